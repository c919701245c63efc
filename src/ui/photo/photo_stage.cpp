/*
 * Draws the main photo stage and turns pointer, wheel and pinch input into compare, peek, pan and
 * zoom calls on the model. Model changes arrive through handlers that first report the screen
 * colours and fit to the render model, then ask for a repaint. The base class supplies the edited
 * picture, while the unedited one is converted here by a background task. Painting lays the
 * ground, then either the fitted photo with its shadow or mat, or the zoomed view. Geometry comes
 * from one fit calculation shared with the renders, so a picture prepared for the stage can be
 * copied pixel for pixel.
 */
#include "ui/photo/photo_stage.h"
#include "ui/commands/commands.h"

#include "engine/source_info.h"
#include "model/core_calls.h"
#include "model/core_calls_edit_fields.h"
#include "model/core_calls_toast.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_open_photo.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_photo_source.h"
#include "model/core_calls_current_url.h"
#include "model/core_calls_view_mode.h"
#include "model/core_calls_zoom.h"
#include "model/core_calls_compare.h"
#include "model/core_calls_window.h"
#include "model/core_calls_tab.h"
#include "model/core_ids_edit.h"
#include "model/core_ids_photo_view.h"
#include "model/core_ids_photos.h"
#include "model/model_handle.h"
#include "model/core_services.h"
#include "model/masks_model.h"
#include "model/photos_model.h"
#include "model/render_model.h"
#include "model/video_calls.h"
#include "model/looks_calls.h"
#include "ui/controls/control_maths.h"
#include "ui/controls/fonts.h"
#include "ui/controls/glass_button.h"
#include "ui/photo/fit_drawing.h"
#include "ui/controls/photo_geometry.h"
#include "ui/photo/preview_view.h"
#include "ui/photo/screen_colour.h"
#include "ui/controls/theme.h"
#include "engine/screen_picture.h"
#include "platform/plane.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace k58 {

namespace {
Rect toRect(const QRectF& r) { return {{r.x(), r.y()}, {r.width(), r.height()}}; }
QRectF toQ(const Rect& r) { return {r.origin.x, r.origin.y, r.size.width, r.size.height}; }
// The view's length is passed along because a string_view need not end in a null character.
QString compareShort(CompareMode mode) {
    std::string_view s = shortTitle(mode);
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
}  // namespace

// Tells whether a change of this property calls for a repaint. Properties not listed count as
// drawn, so a newly added one costs a spare repaint at worst rather than leaving a stale stage.
bool stageDraws(CoreProp p) {
    namespace P = core;
    switch (p) {
        case P::histogram:
        case P::scopeKind:
        case P::scopeImage:
        case P::instantPreview:
        case P::selection:
        case P::stripThumbs:
        case P::editedURLs: return false;
        default: return true;
    }
}

// The handle kept in alive_ lets the destructor ask whether the model still exists, which the
// plain reference m_ cannot tell.
PhotoStage::PhotoStage(ModelState& model, QWidget* parent) : PhotoArea(model, parent), m_(model), alive_(std::make_unique<ModelHandle>(model)) {
    // A press starts this timer, and a release or a move of more than 6 points stops it, so the
    // original is shown only after the pointer has rested for 350 ms.
    hold_.setSingleShot(true);
    hold_.setInterval(350);
    showProfileName();
    connect(&hold_, &QTimer::timeout, this, [this] {
        // Asked again when the timer fires: the mode may have changed during the 350 ms since the
        // press passed the same test.
        if (pressed_ && holdAllowed()) core_calls::setPeekOriginal(m_, true);
    });
    // The screen is reported before the repaint test, so a change that draws nothing here still
    // leaves the render model with the current conversion.
    auto repaint = [this](CoreProp p) {
        reportScreen();
        if (stageDraws(p)) update();
    };
    core_calls::onChanged(model, ChangeGroup::photoView, this, [this](CoreProp p) {
        reportScreen();
        if (p == core::zoom) {
            bool on = zoomed();
            // Space is watched only while zoomed, where a photo tool may own the drag. Holding it
            // hands the drag back to panning in mouseMoveEvent; the condition is a callback so
            // that it can follow a change of tool without another start.
            if (on)
                space_.start([this] { return core_calls::masksModel(m_).photoToolTakesDrags() && !(core_calls::info(m_) && core_calls::info(m_)->isVideo); });
            else
                space_.stop();
            if (on && core_calls::masksModel(m_).photoToolTakesDrags()) core_calls::showToast(m_, "Hold Space and drag to move around");
        }
        if (stageDraws(p)) update();
    });
    core_calls::onChanged(model, ChangeGroup::window, this, repaint);
    core_calls::onChanged(model, ChangeGroup::photos, this, [this](CoreProp p) {
        reportScreen();
        // Runs before the repaint request, so an original that has gone is already cleared when
        // the paint comes.
        if (p == core::original) refreshOriginal();
        if (stageDraws(p)) update();
    });
    connect(&space_, &SpaceToPan::heldChanged, this, [this](bool held) {
        if (held) setCursor(Qt::OpenHandCursor);
        else unsetCursor();
    });
    // One accessible element, named after the edit's look when the model knows it.
    auto name = [this] {
        // A look ID the model does not know falls back to the plain name. Setting the name only
        // when it differs spares assistive tools a change notice with nothing new in it.
        std::optional<Look> look = core_calls::look(m_, core_calls::setting::lookID(m_));
        QString text = look ? QStringLiteral("Photo with ") + QString::fromStdString(look->name) : QStringLiteral("Photo");
        if (text != accessibleName()) setAccessibleName(text);
    };
    // A drag writes the edit at pointer rate; only a change of its look is looked up.
    auto lookShown = std::make_shared<std::optional<std::string>>(core_calls::setting::lookID(m_));
    // The last look ID sits behind a shared pointer, so the handler can update it although a
    // lambda's own captures are const.
    core_calls::onChanged(model, ChangeGroup::edit, this, [this, name, lookShown](CoreProp p) {
        if (p != core::settings || core_calls::setting::lookID(m_) == *lookShown) return;
        *lookShown = core_calls::setting::lookID(m_);
        name();
    });
    // A look can be renamed, or become known, while the edit keeps the same look ID; the
    // comparison in the handler above would miss that, so the name is worked out again here.
    looks_calls::onChanged(model, this, [name] { name(); });
    name();
    refreshOriginal();
    // Each preview's screen picture is made by its render, at the size the stage draws it then.
    reportScreen();
    setAttribute(Qt::WA_AcceptTouchEvents);
    // Every paint lays the opaque ground over the whole stage first: what lies behind it need
    // not be painted.
    setAttribute(Qt::WA_OpaquePaintEvent);
    grabGesture(Qt::PinchGesture);
}

PhotoStage::~PhotoStage() {
    // The render model would otherwise keep a conversion for a stage that is gone. When the model
    // went first there is nothing to clear, and m_ must not be used.
    if (*alive_) core_calls::renderModel(**alive_).clearScreen();
}

// Where the stage fits the photo follows the view's size, the mat, the crop and the zoom: handed
// to the model as each changes, before a render they start reads it.
void PhotoStage::reportScreen() {
    // Called from every change handler and every paint, so it compares before it sets: an
    // unchanged conversion is not handed over again. A null result means none has been set yet.
    const ScreenConversion screen{screenColours(this), fitPlace()};
    const ScreenConversion* shown = core_calls::renderModel(m_).screen();
    if (!shown || !(*shown == screen)) core_calls::renderModel(m_).setScreen(screen);
}

double PhotoStage::backing() const { return devicePixelRatioF(); }

void PhotoStage::showProfileName() {
    // The name comes from the profile file: escaped, never taken for markup.
    setToolTip(QStringLiteral("<qt>Shown in the colours of the screen profile \u201c%1\u201d</qt>")
                   .arg(screenProfileName(this).toHtmlEscaped()));
}

void PhotoStage::screenMoved() {
    showProfileName();
    reportViewport();
    // The model's original is still the same image, so refreshOriginal() would return at its first
    // test. Forgetting which one was converted makes it convert again in the new screen's colours.
    originalShown_ = nullptr;
    refreshOriginal();
    PhotoArea::screenMoved();
    update();
}

bool PhotoStage::zoomed() const { return core_calls::zoom(m_) == ZoomMode::actual; }

// True only once the original has been converted. Until then a compare paints the edited photo
// alone, with no divider or label.
bool PhotoStage::comparing() const {
    const ModelState& m = m_;
    return core_calls::compare(m) && !core_calls::cropMode(m) && !original_.isNull();
}

// Press and hold peeks at the original only where the press has no other use: cropping, comparing,
// brushes, retouching, the pickers, the colour tab and a selected mask part all rule it out, as
// does a playing video.
bool PhotoStage::holdAllowed() const {
    const ModelState& m = m_;
    return !core_calls::cropMode(m) && !core_calls::compare(m) && !core_calls::masksModel(m).brushMode() && !core_calls::masksModel(m).retouchMode() && !video_calls::isPlaying(m) &&
           !core_calls::masksModel(m).pickingFilmBase() && !core_calls::masksModel(m).pickingWhite() && core_calls::tab(m) != PanelTab::colour &&
           !(core_calls::tab(m) == PanelTab::masks && core_calls::masksModel(m).selectedPart());
}

// Converts the model's original on a worker. The previous conversion stays in original_ until the
// new one arrives, unless the model has no original at all.
void PhotoStage::refreshOriginal() {
    ImageRef wanted = core_calls::original(m_);
    if (wanted == originalShown_) return;
    originalShown_ = wanted;
    // Counted up before the null test, so clearing the original also outdates a conversion still
    // under way. Example: request 1 is running when the original goes; the counter becomes 2, and
    // the late result, carrying 1, is dropped.
    int generation = ++*originalGeneration_;
    if (!wanted) {
        original_ = {};
        update();
        return;
    }
    QPointer<PhotoStage> self(this);
    // The counter is shared with the callback, so it can still be held after the stage has been
    // destroyed.
    auto token = originalGeneration_;
    core_calls::scheduler(m_).run<QImage>(
        TaskPriority::userInitiated,
        [wanted, colours = screenColours(this)] { return opaqueAsRgb32(screenPicture(*wanted, *colours)); },
        [self, token, generation](TaskResult<QImage> done) {
            // The stage may have been destroyed, a newer request may have replaced this one, or
            // the task may have ended without a value; in each case what is shown stays.
            if (!self || *token != generation || !done.value) return;
            self->original_ = std::move(*done.value);
            self->update();
        });
}

void PhotoStage::showEvent(QShowEvent* e) {
    PhotoArea::showEvent(e);
    reportViewport();
}

void PhotoStage::resizeEvent(QResizeEvent* e) {
    PhotoArea::resizeEvent(e);
    reportViewport();
}

// Runs on show, resize and a change of screen, as the zoom viewport depends on both the widget's
// size and its backing factor. The viewport is written only when it differs, so a repeated report
// changes nothing in the model.
void PhotoStage::reportViewport() {
    reportScreen();
    double b = backing();
    core_calls::renderModel(m_).setBackingScale(b);
    Size v = PhotoGeometry::viewport({double(width()), double(height())}, b);
    if (!(v == core_calls::zoomViewport(m_))) core_calls::setZoomViewport(m_, v);
}

// The mat gives way to cropping and is not used for videos. This also decides the area in
// fitPlace(), so switching the mat changes the size the picture is prepared at.
bool PhotoStage::matted() const {
    const ModelState& m = m_;
    return core_calls::mat(m) != PhotoMat::none && !core_calls::cropMode(m) && !(core_calls::info(m) && core_calls::info(m)->isVideo);
}

// The single source of the fit: reportScreen() gives it to the renders, preparedSizeFor() to the
// base class's conversions, and fitRectFor() uses it for painting. Working the fit out separately
// in one of them could leave the prepared picture a pixel off and lose the unscaled copy.
FitPlace PhotoStage::fitPlace() const {
    return {toQ(PhotoGeometry::photoArea({double(width()), double(height())}, matted())), devicePixelRatioF(), zoomed()};
}

QRectF PhotoStage::fitRectFor(QSize natural) const { return fitPlace().fitted(natural); }

// From the model image's size, not the picture's: a picture prepared at device size keeps the
// photo where it was.
QRectF PhotoStage::fitRect() const {
    if (picture().isNull()) return {};
    return fitRectFor(naturalSize());
}

QSize PhotoStage::preparedSizeFor(QSize natural) const { return fitPlace().prepared(natural); }

// Where the whole photo lies in view points, fitted or zoomed. Zoomed, it is placed from the
// cropped frame's size, not the preview's, and may reach far beyond the widget. Empty without a
// picture.
QRectF PhotoStage::photoRect() const {
    if (picture().isNull()) return {};
    if (!zoomed()) return fitRect();
    const ModelState& m = m_;
    return toQ(PhotoGeometry::zoomPicture({double(width()), double(height())}, core_calls::renderModel(m).croppedFrameSize(), core_calls::zoomCenter(m),
                                          core_calls::zoomScale(m), backing()));
}

void PhotoStage::paintEvent(QPaintEvent*) {
    reportScreen();  // a change no signal told of (the backing factor's) holds for the next render
    QPainter p(this);
    const ModelState& m = m_;
    // A picture can outlast the library it came from, so both are asked: with no photos the hint
    // to open one is shown even if an old picture is still held.
    bool photo = !picture().isNull() && !core_calls::photos(m).empty();
    // The ground follows the library, not the decode, so it does not flash while a photo opens
    // (the window's loading card stands for the decode). It is laid around an opaque photo
    // drawn as it stands, not beneath it.
    if (photo && !zoomed()) refit();
    // The hole is worked out after refit(), from the same fit the photo is then drawn with. Zoomed
    // there is none, as paintZoomed() lays a translucent tone that needs the ground beneath it.
    const QRect covered = photo && !zoomed() ? coveredByPhoto() : QRect();
    const QColor ground = surroundColour(core_calls::surround(m), !core_calls::photos(m).empty());
    for (const QRect& part : around(rect(), covered)) p.fillRect(part, ground);
    if (!photo) {
        // While a photo is still loading neither branch applies and the stage shows its bare
        // ground.
        if (core_calls::photos(m).empty()) {
            p.setPen(Theme::dim());
            p.setFont(Fonts::p(13));
            p.drawText(rect(), Qt::AlignCenter, commandTip("file.open", QStringLiteral("Open a photo or a folder of photos")));
        } else if (!core_calls::isLoading(m) && core_calls::errorMessage(m)) {
            // A photo that can't be read says why where the photo would be.
            p.setPen(Theme::soft());
            p.setFont(Fonts::p(13));
            QRect box = rect().adjusted(40, 0, -40, 0);
            p.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, QString::fromStdString(*core_calls::errorMessage(m)));
        }
        return;
    }
    if (zoomed()) paintZoomed(p);
    else paintFit(p);
    // Drawn last so that it lies over the photo. The text's bounding box starts at the baseline
    // origin, hence the move to the centre after padding.
    if (core_calls::isPreparingZoom(m)) {
        QString text = QStringLiteral("Loading full resolution\u2026");
        QFont f = Fonts::p(12.5, FontWeight::medium);
        p.setFont(f);
        QRectF box = QFontMetricsF(f).boundingRect(text).adjusted(-14, -8, 14, 8);
        box.moveCenter(QRectF(rect()).center());
        paintGlass(p, box, 12);
        p.setPen(Theme::fg());
        p.drawText(box, Qt::AlignCenter, text);
    }
}

namespace {

// The photo's shadow: black at 55 %, blurred to a radius of 40 points and dropped 18.
constexpr double kShadowOpacity = 0.55, kShadowRadius = 40, kShadowDrop = 18;
// The blur is made at a quarter of the device pixels: a shadow this soft has nothing finer
// to lose, and a window being resized asks for it at every size.
constexpr double kShadowReduction = 4;

}  // namespace

// Makes the shadow as an image in device pixels and gives its top left corner, in view points,
// through `origin`. For an 800 by 600 photo at whole points and a ratio of 2, 60 points are added
// on each side: 920 by 720 points, 1840 by 1440 pixels, blurred at 460 by 360 and then enlarged.
QImage photoShadow(const QRectF& photo, qreal dpr, QPointF& origin) {
    // A Gaussian has all but vanished three sigmas out, so with a sigma of 20 points a margin of
    // 60 keeps the image's edge from showing.
    const double sigma = kShadowRadius / 2, reach = 3 * sigma;
    const QRectF dropped = photo.translated(0, kShadowDrop);
    const QRectF outer = dropped.adjusted(-reach, -reach, reach, reach);
    // Floored to whole points, so at a whole ratio the shadow starts on a device pixel. The size
    // is measured from this floored corner, so what flooring adds at the left is not lost at the
    // right.
    origin = QPointF(std::floor(outer.left()), std::floor(outer.top()));
    const QSize size(int(std::ceil((outer.right() - origin.x()) * dpr)), int(std::ceil((outer.bottom() - origin.y()) * dpr)));
    if (size.isEmpty()) return {};
    const double scale = dpr / kShadowReduction;
    const int w = std::max(1, int(std::ceil(size.width() / kShadowReduction))),
              h = std::max(1, int(std::ceil(size.height() / kShadowReduction)));
    // The dropped photo's cover of each reduced pixel, then blurred.
    const double left = (dropped.left() - origin.x()) * scale, right = (dropped.right() - origin.x()) * scale;
    // Edges falling inside a reduced pixel count in part. If `left` is 30.25, pixel 30 is covered
    // by 0.75; where the top edge does the same, the corner gets 0.55 × 0.75 × 0.75, about 0.31.
    const double top = (dropped.top() - origin.y()) * scale, bottom = (dropped.bottom() - origin.y()) * scale;
    auto overlap = [](double a0, double a1, double b0, double b1) { return std::max(0.0, std::min(a1, b1) - std::max(a0, b0)); };
    // Can be left uninitialised because the loops below write each sample of it.
    Plane cover = Plane::uninitialised({w, h});
    for (int y = 0; y < h; ++y) {
        const double cy = overlap(y, y + 1, top, bottom);
        float* row = cover.row(y);
        for (int x = 0; x < w; ++x) row[x] = float(kShadowOpacity * cy * overlap(x, x + 1, left, right));
    }
    // Sigma is turned from points into reduced pixels: 20 points at a ratio of 2 are 40 device
    // pixels, or 10 here.
    const Plane blurred = gaussianBlur(cover, sigma * scale);
    QImage reduced(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        const float* in = blurred.row(y);
        auto* out = reinterpret_cast<QRgb*>(reduced.scanLine(y));
        // Black has zero in its colour channels at any alpha, so the value is valid premultiplied
        // as it is. A fully covered spot gets lround(0.55 × 255) = 140.
        for (int x = 0; x < w; ++x) out[x] = qRgba(0, 0, 0, std::clamp(int(std::lround(in[x] * 255)), 0, 255));
    }
    QImage shadow = reduced.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // With the ratio set, the image draws at its size in points; without it, it would be twice too
    // large on a screen with a ratio of 2.
    shadow.setDevicePixelRatio(dpr);
    return shadow;
}

// Draws the shadow around `covered`, or whole when that is empty. It must run before
// paintCorners(), which takes pieces from the shadow cached here.
void PhotoStage::paintShadow(QPainter& p, const QRectF& r, const QRect& covered) {
    // Made once per size: a drag repaints many frames at one size.
    const qreal dpr = devicePixelRatioF();
    // The image, its origin, the rectangle and the ratio belong together and are replaced in one
    // go; shadowOrigin_ is filled in by the call.
    if (r != shadowFor_ || dpr != shadowDpr_) {
        shadow_ = photoShadow(r, dpr, shadowOrigin_);
        shadowFor_ = r;
        shadowDpr_ = dpr;
    }
    if (shadow_.isNull()) return;
    if (covered.isEmpty()) {
        p.drawImage(shadowOrigin_, shadow_);
        return;
    }
    // Around the photo only, each pixel once (coveredByPhoto gives a hole only at whole device
    // pixels a point, where these parts are the same pixels of the same image). On an opaque
    // ground the shadow is laid on it once a size and ground, so a frame copies those pixels
    // rather than blending them again.
    const QColor ground = surroundColour(core_calls::surround(m_), true);
    // Either image has the same size and ratio, so the source rectangles below fit both. A
    // translucent ground keeps the plain shadow, blended over what the paint has already laid.
    const QImage* laid = &shadow_;
    if (ground.alpha() == 255) {
        // The cache key changes with the shadow image, so a new size outdates this copy without
        // comparing rectangles again; the ground's colour is checked beside it.
        if (shadowOnGround_.isNull() || shadowOnGroundOf_ != shadow_.cacheKey() || shadowGround_ != ground.rgba()) {
            QImage made(shadow_.size(), QImage::Format_RGB32);
            made.fill(ground);
            made.setDevicePixelRatio(dpr);  // the shadow laid pixel for pixel
            QPainter onto(&made);
            onto.drawImage(QPointF(0, 0), shadow_);
            onto.end();
            shadowOnGround_ = std::move(made);
            shadowOnGroundOf_ = shadow_.cacheKey();
            shadowGround_ = ground.rgba();
        }
        laid = &shadowOnGround_;
    }
    // Exact, as a hole is given only at whole ratios. Targets are in points and sources in image
    // pixels: at k = 2, a part starting 10 points into the shadow is read from pixel 20.
    const int k = int(dpr);
    const QRect whole(shadowOrigin_.toPoint(), QSize((shadow_.width() + k - 1) / k, (shadow_.height() + k - 1) / k));
    for (const QRect& part : around(whole, covered))
        p.drawImage(QRectF(part), *laid, QRectF(QPointF(part.topLeft() - whole.topLeft()) * k, QSizeF(part.size()) * k));
}

// True when a paint can copy the edited picture unscaled. After a resize the old picture's size no
// longer matches, so paintFit() stretches it until a new one arrives. coveredByPhoto() relies on
// the same answer, which keeps the hole in the ground in step with how the photo is drawn.
bool PhotoStage::drawnAsItStands() const {
    const ModelState& m = m_;
    const bool cmp = comparing();
    const bool split = cmp && (core_calls::compareLayout(m) == CompareLayout::split || core_calls::compareLayout(m) == CompareLayout::splitHorizontal);
    const bool beforeOnly = (cmp && core_calls::compareLayout(m) == CompareLayout::toggle && core_calls::showingBefore(m)) ||
                            (core_calls::peekOriginal(m) && !original_.isNull());
    return pinch_ == 1 && !split && !beforeOnly && !picture().isNull() &&
           picture().size() == deviceRect(fitRect(), devicePixelRatioF()).size();
}

// The whole view points an opaque photo drawn as it stands covers, less a device pixel all
// round (what is laid around it reaches under its edge); empty when nothing is sure to cover
// them. Only at a whole number of device pixels a point, where a point is whole pixels.
QRect PhotoStage::coveredByPhoto() const {
    const qreal dpr = devicePixelRatioF();
    if (dpr < 1 || dpr != std::floor(dpr) || !markedOpaque(picture()) || !drawnAsItStands()) return {};
    const int k = int(dpr);
    const QRect d = deviceRect(fitRect(), dpr);
    // Integer division rounds towards zero, so the sums below would round the wrong way for
    // negative positions; no hole is given then.
    if (d.left() < 0 || d.top() < 0) return {};
    // Example at k = 2 with a photo from pixel 101, 800 wide, ending before pixel 901: left is 103
    // / 2 = 51 and right is 900 / 2 = 450. The hole spans pixels 102 to 899, inside the photo's
    // 101 to 900.
    const int left = (d.left() + k) / k, top = (d.top() + k) / k;  // rounded up past the edge pixel
    const int right = (d.left() + d.width() - 1) / k, bottom = (d.top() + d.height() - 1) / k;
    if (right <= left || bottom <= top) return {};
    return QRect(left, top, right - left, bottom - top);
}

// Rounds a photo already copied with square corners by painting ground and shadow over the part of
// each corner outside the arc. This spares the copy a clip.
void PhotoStage::paintCorners(QPainter& p, const QRectF& photo, double radius) {
    // What lay under each corner before the photo: the surround and the shadow's cached rings.
    const QColor ground = surroundColour(core_calls::surround(m_), true);
    const qreal dpr = devicePixelRatioF();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (int corner = 0; corner < 4; ++corner) {
        const QPainterPath outside = cornerOutside(photo, radius, corner);
        const QRectF square = outside.boundingRect();
        // Replaces the clip of the corner before; the save and restore around the loop give the
        // painter its old clip back.
        p.setClipPath(outside);
        p.fillRect(square, ground);
        // The shadow is cut at the same offset it was drawn with, turned from points into its own
        // pixels, so the patch meets the shadow around it without a seam.
        if (!shadow_.isNull() && !core_calls::cropMode(m_))
            p.drawImage(square, shadow_, QRectF((square.topLeft() - shadowOrigin_) * dpr, square.size() * dpr));
    }
    p.restore();
}

// Paints from the back forwards: mat or shadow, photo, then divider and labels. The photo goes one
// of two ways, an unscaled copy when the prepared picture matches its pixels, otherwise
// paintPreview() with clip, pinch and comparison.
void PhotoStage::paintFit(QPainter& p) {
    const ModelState& m = m_;
    QRectF r = fitRect();
    const bool matted = this->matted();
    p.setRenderHint(QPainter::Antialiasing);
    if (matted) {
        QRectF mat = toQ(PhotoGeometry::matRect(toRect(r)));
        paintGlass(p, mat, 0);  // the mat's shadow
        p.fillRect(mat, matColour(core_calls::mat(m)));
    } else if (!core_calls::cropMode(m)) {
        paintShadow(p, r, coveredByPhoto());
    }
    // Corners are square against a mat and while cropping, and rounded by 6 points otherwise.
    double radius = (core_calls::cropMode(m) || matted) ? 0 : 6;
    const bool cmp = comparing();
    const bool split = cmp && (core_calls::compareLayout(m) == CompareLayout::split || core_calls::compareLayout(m) == CompareLayout::splitHorizontal);
    const bool horizontal = core_calls::compareLayout(m) == CompareLayout::splitHorizontal;
    // The original alone is shown during a held toggle compare or a peek. A peek whose original
    // has not been converted yet goes on showing the edited photo.
    const bool beforeOnly = (cmp && core_calls::compareLayout(m) == CompareLayout::toggle && core_calls::showingBefore(m)) ||
                            (core_calls::peekOriginal(m) && !original_.isNull());
    const qreal dpr = devicePixelRatioF();
    const QRect device = deviceRect(r, dpr);
    if (drawnAsItStands()) {
        // The picture was prepared at the pixels it covers: copied as it stands, its corners
        // cut afterwards.
        const QRectF at(QPointF(device.topLeft()) / dpr, QSizeF(device.size()) / dpr);
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        const QImage& shown = inScreenColours(picture());
        // The direct copy can decline; the ordinary draw then covers the same place.
        if (!copiedAsItStands(p, at, shown)) p.drawImage(at, shown, QRectF(shown.rect()));
        p.restore();
        if (radius > 0) paintCorners(p, at, radius);
    } else {
        p.save();
        if (radius > 0) {
            QPainterPath clip;
            clip.addRoundedRect(r, radius, radius);
            // Set before the pinch scaling, so the clip stays at the fitted size and the photo
            // grows within a still frame.
            p.setClipPath(clip);
        }
        PreviewContent c{&picture(), &original_, split, horizontal, beforeOnly, core_calls::split(m)};
        if (pinch_ != 1) {
            // Scales about the photo's centre. With the centre at x = 400 and a pinch of 1.5, a
            // point at 500 moves to 550 and the centre stays put.
            p.translate(r.center());
            p.scale(pinch_, pinch_);
            p.translate(-r.center());
        }
        paintPreview(p, r, c);
        p.restore();
    }
    if (core_calls::peekOriginal(m) && !original_.isNull()) cornerLabel(p, QStringLiteral("Original"), r, false, true);
    if (split) {
        double s = core_calls::split(m);
        // Two points thick, centred on the split: with the photo from x = 100, 800 wide, a split
        // of 0.25 puts the line from 299 to 301. The dark band beneath reaches a point further all
        // round, so white shows on a light photo too.
        QRectF line = horizontal ? QRectF(r.left(), r.top() + r.height() * s - 1, r.width(), 2)
                                 : QRectF(r.left() + r.width() * s - 1, r.top(), 2, r.height());
        p.fillRect(line.adjusted(-1, -1, 1, 1), QColor(0, 0, 0, 60));
        p.fillRect(line, Qt::white);
        QPointF hc = horizontal ? QPointF(r.center().x(), r.top() + r.height() * s)
                                : QPointF(r.left() + r.width() * s, r.center().y());
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 60));
        p.drawEllipse(hc, 16.5, 16.5);
        p.setBrush(Qt::white);
        p.drawEllipse(hc, 15, 15);
        p.setPen(QPen(Qt::black, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The arrows point the way the handle moves: up and down for a divider lying across the
        // photo, left and right for an upright one.
        if (horizontal) {
            p.drawLine(hc + QPointF(0, -6), hc + QPointF(0, 6));
            p.drawPolyline(QPolygonF({hc + QPointF(-3, -3), hc + QPointF(0, -6), hc + QPointF(3, -3)}));
            p.drawPolyline(QPolygonF({hc + QPointF(-3, 3), hc + QPointF(0, 6), hc + QPointF(3, 3)}));
        } else {
            p.drawLine(hc + QPointF(-6, 0), hc + QPointF(6, 0));
            p.drawPolyline(QPolygonF({hc + QPointF(-3, -3), hc + QPointF(-6, 0), hc + QPointF(-3, 3)}));
            p.drawPolyline(QPolygonF({hc + QPointF(3, -3), hc + QPointF(6, 0), hc + QPointF(3, 3)}));
        }
        QString before = compareShort(core_calls::compareMode(m));
        cornerLabel(p, before, r, false, false);
        // Placed on its own side of the divider: top right for an upright one, bottom left for one
        // lying across. The other label is at the top left in both cases.
        cornerLabel(p, QStringLiteral("After"), r, !horizontal, horizontal);
    } else if (cmp && core_calls::compareLayout(m) == CompareLayout::toggle) {
        cornerLabel(p, core_calls::showingBefore(m) ? compareShort(core_calls::compareMode(m)) : QStringLiteral("After \u00b7 hold to see before"),
                    r, false, true);
    }
}

// The box is measured from the text plus padding and set 14 points in from the chosen corner;
// `trailing` picks the right side and `bottom` the lower one.
void PhotoStage::cornerLabel(QPainter& p, const QString& text, const QRectF& r, bool trailing, bool bottom) {
    QFont f = Fonts::p(12, FontWeight::semibold);
    p.setFont(f);
    QRectF box = QFontMetricsF(f).boundingRect(text).adjusted(-12, -6, 12, 6);
    box.moveTo(trailing ? r.right() - 14 - box.width() : r.left() + 14, bottom ? r.bottom() - 14 - box.height() : r.top() + 14);
    paintGlass(p, box, 12);
    p.setPen(Theme::fg());
    p.drawText(box, Qt::AlignCenter, text);
}

// Paints the stretched preview over the whole frame and the sharp render over the part it covers.
// Both are placed from the same frame, centre and scale, so the detail lands on its blurred
// counterpart.
void PhotoStage::paintZoomed(QPainter& p) {
    const ModelState& m = m_;
    const double b = backing(), s = core_calls::zoomScale(m);
    const Size area{double(width()), double(height())};
    const Size frame = core_calls::renderModel(m).croppedFrameSize();
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 6, 6);
    p.setClipPath(clip);
    // An alpha of 64 darkens the ground by about a quarter wherever the photo does not reach.
    p.fillRect(rect(), QColor(0, 0, 0, 64));
    // The stretched preview stands in where the full-resolution render has not arrived.
    QRectF whole = toQ(PhotoGeometry::zoomPicture(area, frame, core_calls::zoomCenter(m), s, b));
    PreviewContent c{&picture()};
    paintPreview(p, whole, c);
    const QImage& zi = core_calls::zoomImage(m);
    if (!zi.isNull()) {
        QRectF target = toQ(PhotoGeometry::zoomImageTarget(area, frame, core_calls::zoomCenter(m), s, b, core_calls::zoomImageRect(m)));
        // Set either way because the preview painting before it may have left the hint changed. At
        // a scale of 1 or more the render's pixels keep hard edges; below it they are smoothed.
        p.setRenderHint(QPainter::SmoothPixmapTransform, s < 1);
        p.drawImage(target, inScreenColours(zi));
    }
    p.restore();
}

void PhotoStage::contextMenuEvent(QContextMenuEvent* e) {
    // The fitted photo's menu; none while cropping or without an open file.
    if (!contextMenu_ || zoomed() || core_calls::cropMode(m_) || !core_calls::currentURL(m_)) return;
    contextMenu_(e->globalPos());
}

void PhotoStage::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    pressed_ = true;
    panning_ = false;
    // press_ stays where the button went down, to measure how far the pointer has strayed; last_
    // moves along with a pan.
    press_ = last_ = e->position();
    ModelState& m = m_;
    // Comparing takes the press whole: it shows the original or moves the divider at once, and
    // returns before the hold timer can start a peek.
    if (!zoomed() && core_calls::compare(m) && !core_calls::cropMode(m)) {
        QRectF r = fitRect();
        if (core_calls::compareLayout(m) == CompareLayout::toggle) core_calls::setShowingBefore(m, true);
        else if (core_calls::compareLayout(m) == CompareLayout::splitHorizontal) core_calls::setSplit(m, PhotoGeometry::split(press_.y() - r.top(), r.height()));
        else core_calls::setSplit(m, PhotoGeometry::split(press_.x() - r.left(), r.width()));
        return;
    }
    if (!zoomed() && holdAllowed()) hold_.start();
}

void PhotoStage::mouseMoveEvent(QMouseEvent* e) {
    if (!pressed_) return;
    ModelState& m = m_;
    QPointF at = e->position();
    if (!zoomed() && core_calls::compare(m) && !core_calls::cropMode(m)) {
        QRectF r = fitRect();
        if (core_calls::compareLayout(m) == CompareLayout::toggle) core_calls::setShowingBefore(m, true);
        else if (core_calls::compareLayout(m) == CompareLayout::splitHorizontal) core_calls::setSplit(m, PhotoGeometry::split(at.y() - r.top(), r.height()));
        else core_calls::setSplit(m, PhotoGeometry::split(at.x() - r.left(), r.width()));
        return;
    }
    // Six points of travel mean a drag, not a hold. This only stops a peek that has not begun; one
    // already showing lasts until the release.
    if (QLineF(at, press_).length() > 6) hold_.stop();
    if (zoomed() && (!core_calls::masksModel(m).photoToolTakesDrags() || space_.held())) {
        // last_ is left alone until 10 points have been passed, so the pan catches up in its first
        // step: moves to 4 and 9 do nothing, and one to 12 pans by 12. After that panning_ lets
        // even small moves through.
        if (!panning_ && QLineF(at, press_).length() < 10) return;
        panning_ = true;
        QPointF d = at - last_;
        last_ = at;
        double b = backing();
        // The pointer moves in points while the pan is given in device pixels: 12 points at a
        // backing factor of 2 are 24.
        core_calls::renderModel(m).pan({d.x() * b, d.y() * b});
    }
}

// Ends whatever the press began. The two flags are written only if set, so a plain click changes
// nothing in the model.
void PhotoStage::mouseReleaseEvent(QMouseEvent*) {
    pressed_ = false;
    panning_ = false;
    hold_.stop();
    ModelState& m = m_;
    if (core_calls::showingBefore(m)) core_calls::setShowingBefore(m, false);
    if (core_calls::peekOriginal(m)) core_calls::setPeekOriginal(m, false);
}

void PhotoStage::mouseDoubleClickEvent(QMouseEvent* e) {
    ModelState& m = m_;
    if (zoomed()) {
        // While a photo tool takes drags, a double click belongs to it and must not leave the
        // zoom.
        if (!core_calls::masksModel(m).photoToolTakesDrags()) core_calls::renderModel(m).toggleZoom();
        return;
    }
    if (core_calls::cropMode(m) || core_calls::tab(m) == PanelTab::colour || core_calls::tab(m) == PanelTab::masks) return;
    QRectF r = fitRect();
    // An empty rectangle has no extent to take the clicked fraction from.
    if (r.isEmpty()) return;
    core_calls::renderModel(m).toggleZoom(PhotoGeometry::fraction(toRect(r), {e->position().x(), e->position().y()}));
}

// The first taker wins, in this order: brush size, Ctrl zoom, panning while zoomed, then the swipe
// between photos. Events nobody takes are ignored, so that they can pass on to the parent widget.
void PhotoStage::wheelEvent(QWheelEvent* e) {
    ModelState& m = m_;
    SwipeEvent s = swipeEvent(*e);
    if (!core_calls::cropMode(m) && !core_calls::compare(m)) {
        BrushScroll scroll{s.dx, s.dy, s.precise, s.momentum, e->inverted()};
        if (core_calls::masksModel(m).scrollBrushSize(scroll)) return e->accept();
    }
    // Ctrl+wheel stands in for the pinch where the desktop delivers none.
    if (e->modifiers() & Qt::ControlModifier) {
        // One notch of an ordinary wheel is 120 units, giving a factor of exp(0.15), about 1.16.
        // Being exponential, a notch up and a notch down cancel out exactly.
        double factor = std::exp(e->angleDelta().y() / 120.0 * 0.15);
        if (zoomed()) {
            core_calls::renderModel(m).zoomTo(core_calls::zoomScale(m) * factor, {e->position().x(), e->position().y()}, {double(width()), double(height())});
            // The scale is read again after zoomTo() has changed it. Within 2 % of the fitted
            // scale the view returns to fit: with a fit of 0.25, at 0.255 or less.
            if (core_calls::zoomScale(m) <= core_calls::renderModel(m).fitZoomScale() * 1.02) core_calls::renderModel(m).toggleZoom();
        } else if (factor > 1 && !core_calls::cropMode(m)) {
            QRectF r = fitRect();
            QPointF at = e->position();
            // Given the photo's fraction under the pointer and the pointer's distance from the
            // photo's centre. One notch asks for about 1.16 × 1.1 = 1.28 times the fitted scale,
            // clear of the 1.02 at which zooming out ends.
            core_calls::renderModel(m).enterZoom(PhotoGeometry::fraction(toRect(r), {at.x(), at.y()}), {at.x() - r.center().x(), at.y() - r.center().y()},
                        factor * 1.1 * core_calls::renderModel(m).fitZoomScale());
        }
        return e->accept();
    }
    if (zoomed()) {
        // Only fine-grained scrolling pans, and not during a brush stroke, where it would shift
        // the photo under the stroke.
        if (s.precise && !core_calls::masksModel(m).brushPainting()) {
            double b = backing();
            core_calls::renderModel(m).pan({s.dx * b, s.dy * b});
            return e->accept();
        }
        return e->ignore();
    }
    if (core_calls::cropMode(m) || core_calls::compare(m) || core_calls::masksModel(m).brushMode()) return e->ignore();
    if (swipe_.handle(s, [&m] { core_calls::photosModel(m).stepPhoto(1); }, [&m] { core_calls::photosModel(m).stepPhoto(-1); })) return e->accept();
    e->ignore();
}

// Handles the trackpad pinch. Zoomed, each step goes straight to the model; fitted, it only grows
// pinch_, which paintFit() shows by scaling, and the model hears of it when the gesture ends.
bool PhotoStage::event(QEvent* e) {
    if (e->type() == QEvent::NativeGesture) {
        auto* g = static_cast<QNativeGestureEvent*>(e);
        if (g->gestureType() == Qt::ZoomNativeGesture) {
            ModelState& m = m_;
            QPointF at = g->position();
            if (zoomed()) {
                core_calls::renderModel(m).zoomTo(core_calls::zoomScale(m) * (1 + g->value()), {at.x(), at.y()}, {double(width()), double(height())});
            } else if (!core_calls::cropMode(m)) {
                // Each event carries a change, not a total, so they multiply: two steps of 0.05
                // give 1.1025. Pinching inwards stops at 0.85, a small give with no zoom behind
                // it.
                pinch_ = std::max(pinch_ * (1 + g->value()), 0.85);
                update();
            }
            return true;
        }
        if (g->gestureType() == Qt::EndNativeGesture) {
            ModelState& m = m_;
            if (zoomed()) {
                // Past 1.08 the pinch becomes a real zoom at the scale it had reached: 1.1025
                // enters at 1.1025 times the fitted scale. A smaller one springs back.
                if (core_calls::zoomScale(m) <= core_calls::renderModel(m).fitZoomScale() * 1.02) core_calls::renderModel(m).toggleZoom();
            } else if (pinch_ > 1.08 && !core_calls::cropMode(m)) {
                QRectF r = fitRect();
                QPointF at = g->position();
                core_calls::renderModel(m).enterZoom(PhotoGeometry::fraction(toRect(r), {at.x(), at.y()}),
                            {at.x() - r.center().x(), at.y() - r.center().y()}, pinch_ * core_calls::renderModel(m).fitZoomScale());
            }
            // Set to exactly 1, which drawnAsItStands() compares with; anything else would keep
            // the photo on the scaled path.
            pinch_ = 1;
            update();
            return true;
        }
    }
    return PhotoArea::event(e);
}

}  // namespace k58
