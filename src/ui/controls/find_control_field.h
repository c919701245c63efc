#pragma once
// The find-a-control popup: a search field over the control index, up to eight results with
// their tab and place, arrow keys to choose and Return to go there.
#include <QWidget>

#include <vector>

#include "ui/controls/control_index.h"

class QLineEdit;
class QLabel;
class QVBoxLayout;

namespace k58 {

class ModelState;

// Takes the user to a control: its tab, its section opened and, 120 ms later, revealed.
void goToControl(ModelState& model, const FoundControl& control);

// The next selection for the arrow keys among `count` results.
int moveSelection(int selected, int step, int count);

class FindControlField : public QWidget {
    Q_OBJECT
public:
    explicit FindControlField(ModelState& model, QWidget* parent = nullptr);
    QLineEdit* field() const { return field_; }
    std::vector<FoundControl> results() const;
    int selected() const { return selected_; }
    QString message() const;
    void go(const FoundControl& control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void rebuild();
    ModelState& model_;
    QLineEdit* field_;
    QVBoxLayout* rows_;
    QLabel* none_;
    int selected_ = 0;
};

}  // namespace k58
