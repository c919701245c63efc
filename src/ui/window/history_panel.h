#pragma once
// The history popover under the header's history button: the open photo's edit steps, newest
// at the top, a click going back or forward to one, and a pin keeping one as a snapshot.
#include <QWidget>

#include <optional>
#include <set>
#include <string>

#include "tools/history_steps.h"

class QLabel;
class QScrollArea;

namespace k58 {

class ModelState;
class HistoryRows;

// "0 steps", "1 step", "4 steps": the steps after the opened edit.
std::string historyCountText(std::size_t stepCount);
// The symbol of a step's row.
const char* historyStepSymbol(const HistoryStep& step);
// Whether a row shows its pin button, and what the button's help says.
bool historyPinShown(int id, const std::set<int>& pinned, std::optional<int> hovered);
const char* historyPinHelp(bool pinned);

class HistoryPanel : public QWidget {
    Q_OBJECT
public:
    explicit HistoryPanel(ModelState& model, QWidget* parent = nullptr);
    HistoryRows* rows() const { return rows_; }

private:
    void refresh();
    ModelState& model_;
    QLabel* count_;
    QScrollArea* scroll_;
    HistoryRows* rows_;
};

// The painted rows of the list (one widget, not one per step).
class HistoryRows : public QWidget {
    Q_OBJECT
public:
    explicit HistoryRows(ModelState& model, QWidget* parent = nullptr);
    void setSteps(std::vector<HistoryStep> steps);  // oldest first, as the model gives them
    void readPinned();
    const std::set<int>& pinned() const { return pinned_; }
    std::optional<int> hovered() const { return hovered_; }
    // The row at a point (newest at the top) and the pin rectangle of a row.
    std::optional<int> stepAt(QPoint at) const;
    QRect rowRect(int row) const;
    QRect pinRect(int row) const;
    QSize sizeHint() const override;
    static constexpr int rowHeight = 26;
    static constexpr int rowGap = 2;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    bool event(QEvent*) override;

private:
    ModelState& model_;
    std::vector<HistoryStep> steps_;
    std::set<int> pinned_;
    std::optional<int> hovered_;
};

}  // namespace k58
