#pragma once
// The note on a clip that looks like log footage shown as it is: it says the picture looks
// flat and offers the camera's log format, until one is chosen. Shown at the top of the
// Looks tab and of the Film tab, where a clip's look is made.
#include <QWidget>

class QComboBox;

namespace k58 {

class ModelState;

class LogFootageBanner : public QWidget {
    Q_OBJECT
public:
    explicit LogFootageBanner(ModelState& model, QWidget* parent = nullptr);
    // Whether the note is due: a clip that looks flat with no log format chosen.
    static bool due(const ModelState& model);
    QComboBox* picker() const { return picker_; }

private:
    QComboBox* picker_;
};

}  // namespace k58
