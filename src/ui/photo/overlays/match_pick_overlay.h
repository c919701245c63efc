#pragma once
// The clear layer over the picture during a match session: the numbered markers of the match
// points, and, while a photo spot is awaited, the click that picks it. At any other time
// clicks pass through to the photo.
#include <QWidget>

namespace k58 {

class ModelState;
class PhotoStage;

class MatchPickOverlay : public QWidget {
    Q_OBJECT
public:
    MatchPickOverlay(ModelState& model, PhotoStage* stage);
    // A click at a point of the overlay: the photo spot of a match point when it lands on the photo.
    void pickAt(QPointF at);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    ModelState& model_;
    PhotoStage* stage_;
};

}  // namespace k58
