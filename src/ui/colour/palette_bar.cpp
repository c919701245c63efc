/*
 * Lays the palette out as a row of rounded swatches, explains them in tooltips and turns a left
 * click into a pin. No layout is stored: swatches() works out the rectangles from the shares and
 * the current width whenever painting, a tooltip or a click needs them, so what is hit matches
 * what is drawn. A rectangle's index is also its palette index, and the model gets that index on a
 * click.
 */
#include "ui/colour/palette_bar.h"

#include "colour/color_space.h"
#include "model/colour_model.h"
#include "model/model_row_type.h"
#include "ui/colour/colour_view_rules.h"
#include "ui/controls/binding.h"
#include "ui/controls/theme.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <cmath>

namespace k58 {

namespace {

// Rounds to the nearest whole percent, so 0.126 gives 13; a share that is not finite counts as 0,
// because lround has no defined result for it.
int percent(double share) { return int(std::lround(std::isfinite(share) ? share * 100 : 0)); }

}  // namespace

PaletteBar::PaletteBar(ModelState& model, QWidget* parent) : QWidget(parent), model_(model) {
    setFixedHeight(36);
    setMouseTracking(true);
    auto& binder = ModelBinder::of(model);
    for (ModelRow p : ModelRows{ColourProp::colorPalette, ColourProp::paletteNow})
        binder.watch(this, p, [this] {
            update();
            const auto& palette = core_calls::colourModel(model_).colorPalette();
            QStringList names;
            // Spoken numbering starts at 1: a first entry with share 0.25 reads "Palette colour 1,
            // 25 percent".
            for (std::size_t i = 0; i < palette.size(); ++i)
                names << QString("Palette colour %1, %2 percent").arg(i + 1).arg(percent(palette[i].share));
            setAccessibleDescription(names.join("; "));
        });
    setAccessibleName("Palette");
}

std::vector<QRectF> PaletteBar::swatches() const {
    std::vector<double> shares;
    for (const auto& c : core_calls::colourModel(model_).colorPalette()) shares.push_back(c.share);
    std::vector<QRectF> out;
    double x = 0;
    for (double w : paletteWidths(shares, width())) {
        out.emplace_back(x, 0, w, height());
        // The 3 point gap comes on top of the returned widths: widths 100 and 50 put swatches at x
        // 0 and 103. A point in a gap belongs to no swatch.
        x += w + 3;
    }
    return out;
}

int PaletteBar::swatchAt(QPointF at) const {
    auto all = swatches();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].contains(at)) return int(i);
    return -1;
}

bool PaletteBar::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        int i = swatchAt(help->pos());
        if (i < 0) QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(),
                               QString("%1% of the photo (the thin strip is before the Colour tab). Click to pin this "
                                       "colour family.")
                                   .arg(percent(core_calls::colourModel(model_).colorPalette()[std::size_t(i)].share)),
                               this);
        // Returning true ends the handling here, so QWidget's own tooltip code does not run as
        // well.
        return true;
    }
    return QWidget::event(e);
}

void PaletteBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& palette = core_calls::colourModel(model_).colorPalette();
    const auto& now = core_calls::colourModel(model_).paletteNow();
    auto rects = swatches();
    for (std::size_t i = 0; i < rects.size() && i < palette.size(); ++i) {
        // Half a pixel in, so the outline of the swatch at the bar's end is not cut off.
        const QRectF r = rects[i].adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(r, 6, 6);
        p.save();
        p.setClipPath(shape);
        // The current colours can be fewer than the palette entries; a swatch without one takes
        // the entry's own colour.
        const Vec3 lab = i < now.size() ? Vec3{now[i][0], now[i][1], now[i][2]} : palette[i].lab;
        const Vec3 lch = CS::labToLCh(lab);
        // At the fixed height of 36, r runs from 0.5 to 35.5, so this fill ends at 28.5 and the
        // strip takes the last 7 points.
        p.fillRect(QRectF(r.left(), r.top(), r.width(), r.height() - 7), displayColour(lch[0], lch[1], lch[2]));
        const Vec3& before = palette[i].lch;
        p.fillRect(QRectF(r.left(), r.bottom() - 7, r.width(), 7), displayColour(before[0], before[1], before[2]));
        // The clip has to go before the outline is drawn, or it would cut away the outer half of
        // the line.
        p.restore();
        p.setPen(QPen(Theme::line2(), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
    }
}

void PaletteBar::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    int i = swatchAt(e->position());
    if (i >= 0) core_calls::colourModel(model_).addPinFromPalette(i);
}

}  // namespace k58
