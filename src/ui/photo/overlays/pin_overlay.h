#pragma once
// The clear layer over the picture on the Colour tab: it draws the target's pins where they
// were picked, each with its move arrow, and the colour hovered in the colour volume; it
// reports the cloud colour under the pointer; a press on a pin selects and drags it, a press
// elsewhere on the picture pins the colour there and drags the new pin.
#include <optional>
#include <vector>

#include "edit/color_edit.h"
#include "ui/photo/overlays/photo_overlay.h"

namespace k58 {

class PinOverlay : public PhotoOverlay {
    Q_OBJECT
public:
    PinOverlay(ModelState& model, PhotoStage* stage);
    // Each target pin's place in the overlay, in pin order (none when it is not shown).
    std::vector<std::optional<Point>> pinPositions() const;
    // The pin under a point of the overlay.
    std::optional<ColorPin> hit(QPointF at) const;
    bool dragging() const { return dragging_.has_value(); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool wanted() const override;
    void dismiss() override;
    void pressed(QPointF at) override;
    void dragged(QPointF start, QPointF at) override;
    void released(QPointF, QPointF, Qt::KeyboardModifiers) override;
    void hovered(QPointF at) override;
    void left() override;

private:
    void startDrag(QPointF at);
    std::optional<std::pair<Uuid, ColorPin>> dragging_;
};

}  // namespace k58
