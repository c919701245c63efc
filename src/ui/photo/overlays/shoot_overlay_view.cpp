/*
 * Paints one guide over the fitted photo and fills the menu that chooses it. The camera model
 * holds the overlay record: a menu choice changes it there, and the model's changed signal makes
 * the view follow. Painting branches on the record's kind. For the retailer and cover guides,
 * layout functions supply the geometry and the helpers here only stroke and fill it, while the
 * ghost and custom kinds draw an image and leave the photo bare when it is null.
 */
#include "ui/photo/overlays/shoot_overlay_view.h"

#include "camera/shoot_overlay.h"
#include "model/camera_model.h"
#include "model/core_calls_view_mode.h"
#include "model/core_ids_photo_view.h"
#include "model/model_row_type.h"
#include "model/studio_calls.h"
#include "retail/retailer_spec.h"
#include "ui/controls/fonts.h"
#include "ui/photo/photo_stage.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace k58 {

namespace {

QRectF qt(const Rect& r) { return QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height); }

QColor whiteShootOverlayView(double alpha) {
    QColor c(Qt::white);
    // Clamped because QColor takes an alpha from 0 to 1 only; 1.3 becomes 1.
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

QColor blackShootOverlayView(double alpha) {
    QColor c(Qt::black);
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

// Everything outside `frame` darkened: the view and the frame in one even-odd path.
void shade(QPainter& p, QSizeF size, const QRectF& frame, double alpha) {
    QPainterPath path;
    // Points within the frame are enclosed by two rectangles and stay clear. This relies on the
    // frame lying inside the view, as a part sticking out is enclosed once and would be filled.
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(QRectF(QPointF(0, 0), size));
    path.addRect(frame);
    p.fillPath(path, blackShootOverlayView(alpha));
}

void dashedShootOverlayView(QPainter& p, const QRectF& r, double alpha, double width, double on, double off) {
    QPen pen(whiteShootOverlayView(alpha), width);
    pen.setDashPattern({on / width, off / width});
    // QPen's default square cap would lengthen each dash by the line's width and eat into the
    // gaps.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
}

const std::vector<RetailerSpec>& specList() { return RetailerSpec::builtIns(); }

void paintRetailer(QPainter& p, QSizeF size, const ShootOverlay& o) {
    const auto& specs = specList();
    std::vector<Uuid> ids;
    // The ids keep the order of the specs, so the index found below fits both lists. When no index
    // comes back, nothing is painted, not even the shade.
    for (const RetailerSpec& s : specs) ids.push_back(s.id);
    const auto index = overlaySpecIndex(ids, o.retailer);
    if (!index) return;
    const RetailerSpec& spec = specs[*index];
    const RetailCropLayout layout = retailCropLayout({size.width(), size.height()}, spec.name, spec.width, spec.height,
                                                     spec.fill, spec.anchor == RetailAnchor::bottom);
    const QRectF frame = qt(layout.frame);
    // Shaded before the outline is drawn, as the outer half of that line lies on the darkened
    // part.
    shade(p, size, frame, o.opacity);
    QPen outline(whiteShootOverlayView(0.9), 1.2);
    outline.setJoinStyle(Qt::MiterJoin);
    outline.setCapStyle(Qt::FlatCap);
    p.setPen(outline);
    p.setBrush(Qt::NoBrush);
    p.drawRect(frame);
    dashedShootOverlayView(p, qt(layout.productBox), 0.7, 1, 5, 4);
    const QFont font = Fonts::p(10.5, FontWeight::semibold);
    p.setFont(font);
    const QString text = QString::fromStdString(layout.labelText);
    const QFontMetricsF metrics(font);
    // The margins add 6 points on each side and 3 above and below: text 80 wide and 14 high gets a
    // box of 92 by 20. The metrics must come from the font set on the painter, or the text would
    // not fit its box.
    const QRectF label(layout.label.x, layout.label.y, metrics.horizontalAdvance(text) + 12, metrics.height() + 6);
    p.setPen(Qt::NoPen);
    p.setBrush(blackShootOverlayView(0.5));
    p.drawRoundedRect(label, 7, 7);
    p.setPen(Qt::white);
    p.drawText(label, Qt::AlignCenter, text);
}

void paintCover(QPainter& p, QSizeF size, const ShootOverlay& o) {
    const CoverLayout c = coverLayout({size.width(), size.height()}, o.opacity);
    shade(p, size, qt(c.cover), c.shade);
    for (const CoverLayout::Block& b : {c.masthead, c.leftLines, c.rightLines, c.corner})
        p.fillRect(qt(b.rect), whiteShootOverlayView(b.opacity));
    // Qt rejects font sizes of zero or less, so a tiny layout size is raised to 1.
    QFont font = Fonts::p(std::max(1.0, c.mastheadFontSize), FontWeight::black);
    p.setFont(font);
    p.setPen(blackShootOverlayView(0.45));
    p.drawText(qt(c.masthead.rect), Qt::AlignCenter, QStringLiteral("MASTHEAD"));
    // Drawn last so that the filled blocks do not cover the dashes.
    dashedShootOverlayView(p, qt(c.safeArea), c.safeOpacity, 1, 4, 4);
}

}  // namespace

void paintShootOverlay(QPainter& p, QSizeF size, const ShootOverlay& o, const QImage& ghost, const QImage& custom) {
    // Opacity, blend mode and render hints set below are undone by the restore at the end, so each
    // case must leave with `break` and not `return`.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    switch (o.kind) {
        case OverlayKind::none:
            break;
        case OverlayKind::retailer:
            paintRetailer(p, size, o);
            break;
        case OverlayKind::cover:
            paintCover(p, size, o);
            break;
        case OverlayKind::ghost: {
            if (ghost.isNull()) break;
            const GhostDrawing d = ghostDrawing(o);
            p.setOpacity(std::clamp(d.opacity, 0.0, 1.0));
            // Difference blending at full opacity turns pixels equal to those beneath black, so
            // what has moved between the frames stands out.
            if (d.differenceBlend) p.setCompositionMode(QPainter::CompositionMode_Difference);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            // The ghost is stretched over the whole view; its own proportions play no part, unlike
            // the custom picture's.
            p.drawImage(QRectF(QPointF(0, 0), size), ghost);
            break;
        }
        case OverlayKind::custom: {
            if (custom.isNull()) break;
            // Fitted whole and centred: a picture of 1000 by 500 in a view of 600 by 600 becomes
            // 600 by 300 and starts at y 150.
            const QSizeF fitted = QSizeF(custom.size()).scaled(size, Qt::KeepAspectRatio);
            p.setOpacity(std::clamp(customOverlayOpacity(o.opacity), 0.0, 1.0));
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(QPointF((size.width() - fitted.width()) / 2, (size.height() - fitted.height()) / 2), fitted),
                        custom);
            break;
        }
    }
    p.restore();
}

ShootOverlayView::ShootOverlayView(ModelState& model, PhotoStage* stage) : PhotoOverlay(model, stage, {}) {
    setObjectName("shootOverlay");
    // Clicks go through to whatever lies beneath the overlay.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    namespace P = core;
    followOn({studio_calls::ghostImageRow(), P::cropMode, P::compare, P::showingBefore});
    // The overlay's kind lives in the camera model, so a change of it arrives by this signal and
    // not through the rows above.
    connect(&core_calls::cameraModel(model), &CameraModel::changed, this, [this] { follow(); });
    followPicture();
}

// Does not ask whether an image exists: a ghost or custom overlay without one still counts as
// wanted and simply paints nothing.
bool ShootOverlayView::wanted() const {
    return core_calls::cameraModel(model_).overlay().kind != OverlayKind::none && !core_calls::cropMode(model_) && !core_calls::compare(model_);
}

const QImage& ShootOverlayView::customImage() {
    const auto& path = core_calls::cameraModel(model_).overlay().customPath;
    const QString file = path ? QString::fromStdString(*path) : QString();
    const QDateTime time = file.isEmpty() ? QDateTime() : QFileInfo(file).lastModified();
    // Path and time are stored even when reading fails, so an unreadable file yields a null image
    // and is not read again at each paint until one of them changes.
    if (file != customPath_ || time != customTime_) {
        customPath_ = file;
        customTime_ = time;
        custom_ = file.isEmpty() ? QImage() : QImageReader(file).read();
    }
    return custom_;
}

void ShootOverlayView::paintEvent(QPaintEvent*) {
    const ShootOverlay& o = core_calls::cameraModel(model_).overlay();
    QPainter p(this);
    // The custom file is looked up only for its own kind, which spares the other kinds a file
    // check at each paint.
    paintShootOverlay(p, QSizeF(size()), o, studio_calls::ghostImage(model_),
                      o.kind == OverlayKind::custom ? customImage() : QImage());
}

void fillOverlayMenu(QMenu* menu, ModelState& model) {
    CameraModel& cm = core_calls::cameraModel(model);
    // Wraps an edit as a slot. The record is read when the action fires, not when the menu is
    // filled, so changes made in between to other fields survive. The camera model is held by
    // reference and must outlive the menu's actions.
    auto change = [&cm = cm](auto edit) {
        return [&cm = cm, edit] {
            ShootOverlay o = cm.overlay();
            edit(o);
            cm.setOverlay(o);
        };
    };
    for (OverlayKind kind : overlayKinds) {
        const QString title = QString::fromStdString(menuTitle(kind));
        if (kind == OverlayKind::retailer) {
            QMenu* sub = menu->addMenu(title);
            for (const RetailerSpec& spec : specList()) {
                // Copied, because the action fires long after the loop has ended.
                const Uuid id = spec.id;
                QObject::connect(sub->addAction(QString::fromStdString(spec.name)), &QAction::triggered, menu,
                                 change([id](ShootOverlay& o) {
                                     o.kind = OverlayKind::retailer;
                                     o.retailer = id;
                                 }));
            }
        } else if (kind == OverlayKind::custom) {
            // The model handles the whole choice here, so this action does not set the kind
            // itself.
            QObject::connect(menu->addAction(title), &QAction::triggered, menu, [&cm = cm] { cm.chooseCustomOverlay(); });
        } else {
            QObject::connect(menu->addAction(title), &QAction::triggered, menu,
                             change([kind](ShootOverlay& o) { o.kind = kind; }));
        }
    }
    menu->addSeparator();
    // The title is fixed when the menu is filled, while the toggle flips the value found on
    // triggering; a menu has to be filled again to show the new title.
    QObject::connect(menu->addAction(QString::fromStdString(differenceTitle(cm.overlay().difference))), &QAction::triggered,
                     menu, change([](ShootOverlay& o) { o.difference = !o.difference; }));
    QMenu* strength = menu->addMenu(QStringLiteral("Strength"));
    // A strength changes the opacity alone and leaves the kind as it is, even when that is none.
    for (double step : overlayStrengths)
        QObject::connect(strength->addAction(QString::fromStdString(strengthTitle(step))), &QAction::triggered, menu,
                         change([step](ShootOverlay& o) { o.opacity = step; }));
}

}  // namespace k58
