#pragma once
// The chips of one SKU's shots on the shot-list board: an adaptive grid (columns of at least
// 116 points, 6 between), each chip showing its state, its name and frame count. A click
// makes the shot current; the context menu marks it for a reshoot or shows its last frame.
#include <optional>
#include <vector>

#include <QWidget>

#include "platform/uuid.h"
#include "projects/shot_list.h"

class QToolButton;

namespace k58 {

class ModelState;

// The chip's text: its name, and the frame count when it has frames ("front 2").
QString chipText(const Shot& shot);

class ShotBoard : public QWidget {
    Q_OBJECT
public:
    ShotBoard(ModelState& model, std::vector<Shot> shots, std::optional<Uuid> current, QWidget* parent = nullptr);
    const std::vector<QToolButton*>& chips() const { return chips_; }
    int columns() const { return columns_; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    ModelState& model_;
    std::vector<Shot> shots_;
    std::vector<QToolButton*> chips_;
    int columns_ = 1;
};

}  // namespace k58
