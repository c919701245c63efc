#pragma once
// The brush ring over the photo while the local brush is on, and its dabs: a press starts a
// stroke where it lands on the photo and a drag extends it.
#include "ui/photo/overlays/photo_overlay.h"

namespace k58 {

class BrushOverlay : public PhotoOverlay {
    Q_OBJECT
public:
    BrushOverlay(ModelState& model, PhotoStage* stage);
    // The ring's radius in points for the picture shown (at least 2).
    double ringRadius() const;
    // One change of a drag at a point of the overlay, and its end.
    void paintAt(QPointF at);
    void endStroke() { painting_ = false; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool wanted() const override;
    void dismiss() override;
    void pressed(QPointF at) override { paintAt(at); }
    void dragged(QPointF, QPointF at) override { paintAt(at); }
    void released(QPointF, QPointF, Qt::KeyboardModifiers) override { endStroke(); }

private:
    bool painting_ = false;
};

// The clear layer over the picture while the film base is being picked: a click hands the
// spot (normalised to the picture, y down) to the model; the pointer is a crosshair.
class FilmBasePickOverlay : public PhotoOverlay {
    Q_OBJECT
public:
    FilmBasePickOverlay(ModelState& model, PhotoStage* stage);
    void pickAt(QPointF at);

protected:
    bool wanted() const override;
    void pressed(QPointF at) override { pickAt(at); }
    void hovered(QPointF) override {}
};

}  // namespace k58
