/*
 * Draws the lines and marks that go with the rendered colour points, taking lab positions through
 * the frame's projection into view points. The functions keep no state: they read the target's
 * colour edit, the camera and the hover from the model at the time of the call. guides() is called
 * twice a frame, once for what lies behind the points and once for what lies in front. The painter
 * comes back with its pen, brush and font changed, so the order of calls matters: wall() strokes
 * open paths that a leftover brush would fill, so it has to come before pins().
 */
#include "ui/colour/colour_volume_drawing.h"

#include <QPainter>
#include <QPainterPath>

#include "colour/volume_renderer.h"
#include "model/colour_model.h"
#include "ui/controls/fonts.h"

namespace k58 {

namespace {

QPointF at(const VolumeProjection& proj, const Vec3& lab) {
    const Projected p = proj.project(lab);
    return {p.x, p.y};
}

// The round default cap closes the joints between the ring's short segments; dashed pens ask for a
// flat cap, as round ends would grow into the gaps.
QPen pen(const QColor& c, double width, Qt::PenCapStyle cap = Qt::RoundCap) {
    QPen p(c, width);
    p.setCapStyle(cap);
    return p;
}

QColor white(double opacity) { return QColor::fromRgbF(1, 1, 1, float(opacity)); }

void label(QPainter& p, const QPointF& centre, const QString& text, const QColor& colour) {
    p.setFont(Fonts::p(9, FontWeight::semibold));
    p.setPen(colour);
    const QRectF box(centre.x() - 40, centre.y() - 8, 80, 16);
    p.drawText(box, Qt::AlignCenter, text);
}

}  // namespace

// Goes through VolumeRenderer's conversion instead of having its own, so a change there also
// reaches the ring and the pins.
QColor VolumeDrawing::colour(const std::array<double, 3>& lch, double opacity) {
    const DisplayColour c = VolumeRenderer::color(lch, opacity);
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.opacity));
}

// The hue ring is split between the two passes by the depth of a segment's midpoint, so a segment
// is drawn in one of them and not in both.
void VolumeDrawing::guides(QPainter& p, const VolumeProjection& proj, const ModelState& model, bool behind) {
    p.setRenderHint(QPainter::Antialiasing);
    // 96 steps of 3.75° make the full 360°: the first runs from 0 to 3.75, the last from 356.25 to
    // 360.
    for (int i = 1; i <= 96; ++i) {
        const double h0 = (i - 1) * 3.75, h1 = i * 3.75;
        const Vec3 a = volumeLab({0.5, 0.31, h0}), b = volumeLab({0.5, 0.31, h1});
        const Vec3 mid{0.5, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
        const bool far = proj.project(mid).depth > 0;
        if (far != behind) continue;
        p.setPen(pen(colour({0.72, 0.14, h0}, behind ? 0.45 : 0.85), behind ? 2 : 3));
        p.drawLine(at(proj, a), at(proj, b));
    }
    // The neutral axis, the skin line and the labels belong to the back pass, so the points
    // painted later cover them.
    if (!behind) return;
    for (int j = 1; j <= 12; ++j) {
        // The grey runs from 0.15 in the first step to about 0.93 in the twelfth, so the black end
        // still stands out from a dark panel.
        const double g = 0.15 + 0.85 * (j - 1) / 12.0;
        p.setPen(pen(QColor::fromRgbF(float(g), float(g), float(g), 0.55f), 1.5));
        p.drawLine(at(proj, {(j - 1) / 12.0, 0, 0}), at(proj, {j / 12.0, 0, 0}));
    }
    const ColorEdit& target = core_calls::colourModel(model).targetColour();
    // The target's own skin hue counts while skinEven is above 0; otherwise the line stands at
    // 58°.
    const double skin = target.skinEven > 0 ? target.skinHue : 58;
    QPen dashed = pen(QColor::fromRgbF(1, 0.78f, 0.62f, 0.7f), 1.2, Qt::FlatCap);
    // Qt measures dashes in pen widths, so 3 points at a width of 1.2 are written as 3 / 1.2 =
    // 2.5.
    dashed.setDashPattern({3 / 1.2, 3 / 1.2});
    p.setPen(dashed);
    p.drawLine(at(proj, volumeLab({0.66, 0, skin})), at(proj, volumeLab({0.66, 0.17, skin})));
    label(p, at(proj, volumeLab({0.66, 0.2, skin})), QStringLiteral("Skin"), QColor::fromRgbF(1, 0.8f, 0.65f, 0.8f));
    label(p, at(proj, {0, 0, 0}) + QPointF(22, 0), QStringLiteral("Black"), white(0.45));
    label(p, at(proj, {1, 0, 0}) + QPointF(22, 0), QStringLiteral("White"), white(0.45));
}

void VolumeDrawing::wall(QPainter& p, const VolumeProjection& proj, const GamutHull& hull, const ModelState& model) {
    p.setRenderHint(QPainter::Antialiasing);
    QPen dashed = pen(white(0.42), 1, Qt::FlatCap);
    dashed.setDashPattern({3, 3});
    // Follows the hull at one hue from black through its levels to white. The clamp puts a
    // negative chroma on the neutral axis.
    const auto meridian = [&](double hue) {
        QPainterPath path;
        std::vector<double> ls{0};
        for (double l : GamutHull::levels()) ls.push_back(l);
        ls.push_back(1);
        for (std::size_t k = 0; k < ls.size(); ++k) {
            const QPointF q = at(proj, volumeLab({ls[k], std::max(0.0, hull.chroma(ls[k], hue)), hue}));
            k ? path.lineTo(q) : path.moveTo(q);
        }
        p.drawPath(path);
    };
    // While slicing, the outline of the cut replaces the net: the slice's hue and the one
    // opposite, so 250° is joined by 430 - 360 = 70°.
    if (proj.slicing) {
        const double h = core_calls::colourModel(model).volumeCamera().sliceHue;
        p.setPen(pen(white(0.7), 1.5));
        meridian(h);
        meridian(std::fmod(h + 180, 360.0));
        return;
    }
    p.setPen(dashed);
    for (int k = 0; k < 12; ++k) meridian(30.0 * k);
    for (double l : {0.2, 0.35, 0.5, 0.65, 0.8}) {
        QPainterPath ring;
        // k includes 72, so the ring ends at 360° and meets its start.
        for (int k = 0; k <= 72; ++k) {
            const double h = 5.0 * k;
            const QPointF q = at(proj, volumeLab({l, std::max(0.0, hull.chroma(l, h)), h}));
            k ? ring.lineTo(q) : ring.moveTo(q);
        }
        p.drawPath(ring);
    }
}

void VolumeDrawing::pins(QPainter& p, const VolumeProjection& proj, const ModelState& model) {
    p.setRenderHint(QPainter::Antialiasing);
    for (const ColorPin& pin : core_calls::colourModel(model).targetColour().pins) {
        const bool selected = core_calls::colourModel(model).selectedPinID() == pin.id;
        const Vec3 centreLab = volumeLab({pin.l, pin.c, pin.h});
        const auto target = pin.target();
        // A pin with a damaged centre or target is left out whole, which keeps non-finite points
        // from the painter.
        if (!finiteLab(centreLab) || !finiteLab(volumeLab(target))) continue;
        const QPointF centre = at(proj, centreLab), to = at(proj, volumeLab(target));
        if (pin.isMoved()) {
            QPen line = pen(white(selected ? 0.9 : 0.55), 1.5, Qt::FlatCap);
            line.setDashPattern({4 / 1.5, 4 / 1.5});
            p.setPen(line);
            p.drawLine(centre, to);
            p.setPen(Qt::NoPen);
            p.setBrush(white(0.85));
            p.drawEllipse(centre, 3.5, 3.5);
        }
        // The large disc sits where the pin moves its colour and is filled with that moved colour;
        // the small dot drawn before it marks the colour the pin was placed on.
        const double r = selected ? 9 : 7;
        p.setBrush(colour(target, 1));
        p.setPen(pen(white(1), 2));
        p.drawEllipse(to, r, r);
        if (selected) {
            p.setBrush(Qt::NoBrush);
            p.setPen(pen(white(0.6), 1.5));
            p.drawEllipse(to, 15, 15);
            p.setPen(pen(white(0.28), 1.5));
            p.drawEllipse(to, 21, 21);
        }
    }
}

void VolumeDrawing::links(QPainter& p, const VolumeProjection& proj, const ModelState& model,
                          const std::vector<Point>& lasso) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    // The index is checked against the present cloud, so one kept from a larger cloud draws
    // nothing.
    if (auto i = core_calls::colourModel(model).hoverCloudIndex(); i && core_calls::colourModel(model).cloud() && *i >= 0 && std::size_t(*i) < core_calls::colourModel(model).cloud()->after.size()) {
        const Vec3& lab = core_calls::colourModel(model).cloud()->after[std::size_t(*i)];
        if (finiteLab(lab)) {
            const QPointF q = at(proj, lab);
            p.setPen(pen(white(1), 1.5));
            p.drawEllipse(q, 7, 7);
            p.setPen(pen(white(0.5), 1.5));
            p.drawEllipse(q, 13, 13);
        }
    }
    // Lasso points are view points already and need no projection. drawPolygon joins the last to
    // the first, so the area shows closed while it is still being drawn.
    if (lasso.size() >= 2) {
        QPolygonF poly;
        for (Point q : lasso) poly << QPointF(q.x, q.y);
        p.setBrush(white(0.08));
        QPen dashed = pen(white(0.85), 1.2, Qt::FlatCap);
        dashed.setDashPattern({4 / 1.2, 3 / 1.2});
        p.setPen(dashed);
        p.drawPolygon(poly);
    }
}

}  // namespace k58
