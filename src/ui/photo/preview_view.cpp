/*
 * Draws a preview picture into a rectangle in the screen's colours, with the before image over its
 * first part or in its place. PreviewView holds the two shared images and the compare settings.
 * Its setters store a value and ask for a repaint, and paintEvent passes pointers to the images to
 * paintPreview, which keeps nothing between calls.
 */
#include "ui/photo/preview_view.h"

#include <QPainter>

#include "ui/photo/screen_colour.h"

namespace k58 {

void paintPreview(QPainter& p, const QRectF& target, const PreviewContent& c) {
    if (!c.image || c.image->isNull()) return;
    // A painter on something other than a widget, such as a QImage, gives null here, and the
    // primary screen's colours are used.
    const auto* view = dynamic_cast<const QWidget*>(p.device());
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, !c.sharp);
    const bool hasOriginal = c.original && !c.original->isNull();
    if (c.beforeOnly && hasOriginal) {
        p.drawImage(target, inScreenColours(*c.original, view));
        p.restore();
        return;
    }
    p.drawImage(target, inScreenColours(*c.image, view));
    if (c.compare && hasOriginal) {
        // The before image over the part before the split, drawn from the matching source part.
        QRectF part = target, source(QPointF(0, 0), QSizeF(c.original->size()));
        // Target and source are cut by the same share, so the before image lines up with the edit:
        // at split 0.3, the left 300 of 1000 points show the first 600 of 2000 pixels.
        if (c.horizontal) {
            part.setHeight(target.height() * c.split);
            source.setHeight(source.height() * c.split);
        } else {
            part.setWidth(target.width() * c.split);
            source.setWidth(source.width() * c.split);
        }
        p.drawImage(part, inScreenColours(*c.original, view), source);
    }
    p.restore();
}

PreviewView::PreviewView(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the widget first, so paintEvent has to fill the whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    onScreenChanged(this, [this] { update(); });
}

void PreviewView::setImage(const QImage& image) {
    if (image.cacheKey() == image_.cacheKey()) return;
    image_ = image;
    update();
}

void PreviewView::setOriginal(const QImage& original) {
    if (original.cacheKey() == original_.cacheKey()) return;
    original_ = original;
    update();
}

void PreviewView::setCompare(bool compare, bool horizontal, double split, bool beforeOnly) {
    compare_ = compare, horizontal_ = horizontal, split_ = split, beforeOnly_ = beforeOnly;
    update();
}

void PreviewView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    PreviewContent c{&image_, &original_, compare_, horizontal_, beforeOnly_, split_};
    paintPreview(p, QRectF(rect()), c);
}

}  // namespace k58
