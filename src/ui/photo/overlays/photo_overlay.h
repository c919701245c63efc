#pragma once
// What every clear layer over the photo shares: it lies over the picture (or the whole view)
// and comes up and goes down with the model, following the view's size; it maps points
// between itself, the picture and the source photo; and it turns the left button into one
// gesture (a press, the drag from where it started, the release) and the moves between into
// hovering.
#include <QPainter>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <optional>

#include "edit/sub_records.h"
#include "model/model_row_fwd.h"

namespace k58 {

class PhotoStage;

// A point normalised to a rectangle (a side under 1 point counts as 1).
Point normalisedIn(Point at, const Rect& r);

class PhotoOverlay : public QWidget {
    Q_OBJECT
public:
    // Where the pointer hovers now (none outside or while no hover is drawn).
    const std::optional<QPointF>& hover() const { return hover_; }

protected:
    // What the overlay lies over: the rectangle the host draws the picture in, reaching
    // `margin` beyond it on every side, or the host's whole rectangle.
    enum class Cover { picture, host };
    struct Layout {
        Cover cover = Cover::picture;
        int margin = 0;
        // Follows the host's showing too, not only its resizing.
        bool followsShow = false;
        // Presses of other buttons go on to the host (its context menu) instead of stopping here.
        bool passesOtherButtons = false;
    };
    // Over `host`; `picture` gives the rectangle of the host the photo is shown in (none: the
    // stage's own when the host is the photo stage). Starts hidden: the first follow decides.
    PhotoOverlay(ModelState& model, QWidget* host, Layout layout, std::function<QRectF()> picture = {});

    // Follows (comes up or goes down) after every write of these properties, and once now; or
    // repaints after each.
    void followOn(std::initializer_list<ModelRow> props);
    void repaintOn(std::initializer_list<ModelRow> props);
    // Follows the picture the photo stage shows, as it changes.
    void followPicture();
    void follow();

    // Whether the overlay is up in the model's present state.
    virtual bool wanted() const = 0;
    // Each time it is laid out while up, before it shows: what depends on the model (whether
    // it takes clicks, its cursor).
    virtual void arrange() {}
    // Before it goes down: a gesture in flight ends here.
    virtual void dismiss() {}

    // The overlay's size in points.
    Size viewSize() const { return {double(width()), double(height())}; }
    // The rectangle the picture is drawn in, in the overlay's points: the overlay itself when
    // it lies over the picture; otherwise the host's picture, or the whole overlay without one.
    Rect pictureBox() const;
    // The render's picture frame within the picture box (larger than it while zoomed).
    Rect pictureFrame() const;
    // A point of the overlay normalised to a rectangle, and back.
    static Point unitIn(QPointF at, const Rect& r) { return normalisedIn({at.x(), at.y()}, r); }
    static QPointF placeIn(Point unit, const Rect& r) {
        return {r.origin.x + unit.x * r.size.width, r.origin.y + unit.y * r.size.height};
    }
    // The source photo's point under a point of the overlay, `r` standing for the whole view.
    std::optional<Point> sourceAt(QPointF at, const Rect& r) const;
    // Where a source point is shown, `r` standing for the whole view.
    std::optional<QPointF> viewAt(Point source, const Rect& r) const;

    // The left-button gesture, in the overlay's points. A move while held drags (hovering
    // unless overridden); moves with no button held hover; leaving drops the hover.
    virtual void pressed(QPointF) {}
    virtual void dragged(QPointF, QPointF at) { hovered(at); }
    virtual void released(QPointF, QPointF, Qt::KeyboardModifiers) {}
    virtual void hovered(QPointF at);
    virtual void left();
    // Where the left button went down, while it is held.
    const std::optional<QPointF>& pressedAt() const { return pressedAt_; }

    // A painter on the overlay that draws smooth edges.
    struct Painter : QPainter {
        explicit Painter(QWidget* w) : QPainter(w) { setRenderHint(QPainter::Antialiasing); }
    };

    ModelState& model_;
    QWidget* host_;
    PhotoStage* stage_;  // the host when it is the photo stage, else null
    std::optional<QPointF> hover_;

    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRect placement() const;
    Layout layout_;
    std::function<QRectF()> picture_;
    std::optional<QPointF> pressedAt_;
};

}  // namespace k58
