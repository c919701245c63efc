#pragma once
// The brush ring over the photo while the local brush is on, and its dabs: a press starts a
// stroke where it lands on the photo and a drag extends it.
#include <QWidget>

#include <optional>

#include "edit/sub_records.h"

namespace k58 {

class ModelState;
class PhotoStage;

// A point of the overlay normalised to the picture rectangle (a side under 1 point counts
// as 1).
Point brushNormalised(Point at, const Rect& picture);

class BrushOverlay : public QWidget {
    Q_OBJECT
public:
    BrushOverlay(ModelState& model, PhotoStage* stage);
    // The ring's radius in points for the picture shown (at least 2).
    double ringRadius() const;
    const std::optional<QPointF>& hover() const { return hover_; }
    // One change of a drag at a point of the overlay, and its end.
    void paintAt(QPointF at);
    void endStroke() { painting_ = false; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    Rect picture() const;

    ModelState& model_;
    PhotoStage* stage_;
    std::optional<QPointF> hover_;
    bool painting_ = false, pressed_ = false;
};

}  // namespace k58

namespace k58 {

// The clear layer over the picture while the film base is being picked: a click hands the
// spot (normalised to the picture, y down) to the model; the pointer is a crosshair.
class FilmBasePickOverlay : public QWidget {
    Q_OBJECT
public:
    FilmBasePickOverlay(ModelState& model, PhotoStage* stage);
    void pickAt(QPointF at);

protected:
    void mousePressEvent(QMouseEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    ModelState& model_;
    PhotoStage* stage_;
};

}  // namespace k58
