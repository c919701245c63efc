#pragma once
// The Lab's left column: a catalogue of what can be added to the look, each a row that adds
// it with one click: a new layer of any kind, a colour picked on the photo, one of the
// photo's snapshots, the user's saved ingredients and the built-in ones on their shelves.
#include <QWidget>

namespace k58 {

class AppModel;
class LookBuilder;

class IngredientsColumn : public QWidget {
    Q_OBJECT
public:
    IngredientsColumn(AppModel& model, LookBuilder& builder, QWidget* parent = nullptr);

private:
    AppModel& model_;
    LookBuilder& builder_;
};

}  // namespace k58
