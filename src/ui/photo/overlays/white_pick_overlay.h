#pragma once
// The clear layer over the picture while the white-balance picker is on: a ring follows the
// pointer, and a click on the photo hands its source point to the model's picker.
#include "ui/photo/overlays/photo_overlay.h"

namespace k58 {

class WhitePickOverlay : public PhotoOverlay {
    Q_OBJECT
public:
    WhitePickOverlay(ModelState& model, PhotoStage* stage);
    // A click at a point of the overlay: picks there when it lands on the photo.
    void pickAt(QPointF at);

protected:
    void paintEvent(QPaintEvent*) override;
    bool wanted() const override;
    void dismiss() override { hover_.reset(); }
    void pressed(QPointF at) override { pickAt(at); }
};

}  // namespace k58
