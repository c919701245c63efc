#pragma once
// The Lab's history pane: "Start", the steps of the current variant oldest first, the steps
// that redo brings back dimmed below them, and a click on a step going back to it.
#include <QScrollArea>

#include <optional>
#include <vector>

#include "ui/lab/history_rows.h"

namespace k58 {

class LookBuilder;

// The painted rows (one widget for all of them) and the hint under them.
class LabHistoryRows : public QWidget {
    Q_OBJECT
public:
    explicit LabHistoryRows(LookBuilder& lab, QWidget* parent = nullptr);
    const std::vector<HistoryRow>& rows() const { return rows_; }
    QRect rowRect(int row) const;
    std::optional<int> rowAt(QPoint at) const;
    // A click on a row: back to its step (undone rows take none).
    void click(int row);
    QSize sizeHint() const override;
    static constexpr int rowHeight = 28;
    static constexpr int rowGap = 2;
    static constexpr const char* hint = "Click a step to go back to it. Steps after it stay until you change something.";

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void refresh();
    int hintHeight(int width) const;
    LookBuilder& lab_;
    std::vector<HistoryRow> rows_;
};

class LabHistoryList : public QScrollArea {
    Q_OBJECT
public:
    explicit LabHistoryList(LookBuilder& lab, QWidget* parent = nullptr);
    LabHistoryRows* rows() const { return rows_; }

private:
    LabHistoryRows* rows_;
};

}  // namespace k58
