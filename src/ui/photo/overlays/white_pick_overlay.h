#pragma once
// The clear layer over the picture while the white-balance picker is on: a ring follows the
// pointer, and a click on the photo hands its source point to the model's picker.
#include <QWidget>

#include <optional>

namespace k58 {

class ModelState;
class PhotoStage;

class WhitePickOverlay : public QWidget {
    Q_OBJECT
public:
    WhitePickOverlay(ModelState& model, PhotoStage* stage);
    // A click at a point of the overlay: picks there when it lands on the photo.
    void pickAt(QPointF at);
    const std::optional<QPointF>& hover() const { return hover_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    ModelState& model_;
    PhotoStage* stage_;
    std::optional<QPointF> hover_;
};

}  // namespace k58
