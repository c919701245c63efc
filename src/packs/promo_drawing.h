#pragma once
// The parts the promo pictures are drawn from, kept apart so the slider video draws its
// labels and brand once and composes each frame from them.
#include <optional>
#include <string>

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QSize>

#include "packs/promo.h"

namespace k58::Promo {

// Text with its shadow, ready to draw: a premultiplied picture and where its top-left
// corner goes on the canvas (rows downwards).
struct Layer {
    QImage image;
    QPoint at;
};

// `baseline` in the canvas's own rows (y downwards).
Layer textLayer(const std::string& text, double size, Weight weight, QPointF baseline, Align align, QColor colour,
                double tracking);
void draw(QImage& canvas, const Layer& layer);
// The brand line for a canvas of this size; none without a brand or with an empty one.
std::optional<Layer> brandLayer(QSize size, const std::optional<std::string>& brand);

struct BeforeAfterLayers {
    bool labels = false;
    Layer before, after;
    std::optional<Layer> brand;
};
BeforeAfterLayers beforeAfterLayers(QSize size, bool labels, const std::optional<std::string>& brand);

// One before/after picture drawn into `frame` (RGB32, the size the layers were made for).
void composeBeforeAfter(QImage& frame, const QImage& before, const QImage& after, double split,
                        const BeforeAfterLayers& layers);

}  // namespace k58::Promo
