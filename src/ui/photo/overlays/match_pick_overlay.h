#pragma once
// The clear layer over the picture during a match session: the numbered markers of the match
// points, and, while a photo spot is awaited, the click that picks it. At any other time
// clicks pass through to the photo.
#include "ui/photo/overlays/photo_overlay.h"

class QPainter;
class QPointF;

namespace k58 {

// One numbered match-point marker centred at `centre`: an 18-point circle, white (yellow when
// pending), a thin dark outline and shadow, the number in bold black.
void paintMatchMarker(QPainter& p, const QPointF& centre, int number, bool pending);

class MatchPickOverlay : public PhotoOverlay {
    Q_OBJECT
public:
    MatchPickOverlay(ModelState& model, PhotoStage* stage);
    // A click at a point of the overlay: the photo spot of a match point when it lands on the photo.
    void pickAt(QPointF at);

protected:
    void paintEvent(QPaintEvent*) override;
    bool wanted() const override;
    void arrange() override;
    void pressed(QPointF at) override { pickAt(at); }
};

}  // namespace k58
