#pragma once
// "Lint, hair and dust": the specks a lint search found on the open photo, as close-ups with
// a tick box each; the ticked ones are healed in one step.
#include "ui/controls/sheet.h"

class QStackedWidget;

namespace k58 {

class ModelState;
class LintCell;

// How many 96-point cells, 8 points apart, fit across `width` points (at least one).
int lintGridColumns(int width);

class LintSheet : public Sheet {
    Q_OBJECT
public:
    LintSheet(ModelState& model, QWidget* parent = nullptr);

    QPushButton* healButton() const { return heal_; }
    QPushButton* untickButton() const { return untick_; }
    // 0 looking, 1 the candidates, 2 nothing found.
    int page() const;
    int cellCount() const;

private:
    void rebuild();
    void refresh();

    ModelState& model_;
    QStackedWidget* body_ = nullptr;
    QWidget* grid_ = nullptr;
    int columns_ = 1;
    QPushButton* untick_ = nullptr;
    QPushButton* heal_ = nullptr;
};

// One candidate: its close-up, a red ring round the speck and a tick box; faded while unticked.
class LintCell : public QWidget {
    Q_OBJECT
public:
    LintCell(ModelState& model, int index, QWidget* parent);
    void sync();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ModelState& model_;
    int index_;
    QCheckBox* tick_ = nullptr;
};

}  // namespace k58
