/*
 * Paints the stage's photo mode and turns mouse input on it into calls on the builder. What is on
 * show is not stored: shows() works it out from the builder and the model each time, and painting,
 * clicks, tooltips and the cursor all branch on it, so they agree. Input changes the builder,
 * whose change signal leads back to refresh(), which updates the tools, the 100 % view and the
 * spinner and asks for a repaint. Geometry comes from shared helpers, so a click is tested against
 * the same rectangles that were painted.
 */
#include "ui/lab/lab_photo_view.h"

#include "looks/look_builder.h"
#include "model/core_calls_has_photo.h"
#include "model/core_ids_photos.h"
#include "ui/controls/binding.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/spinner.h"
#include "ui/controls/icons.h"
#include "ui/controls/panel_rows.h"
#include "ui/lab/lab_controls.h"
#include "ui/lab/lab_parts.h"
#include "ui/lab/lab_rules.h"
#include "ui/controls/theme.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace k58 {

namespace {

// The limit counts copies of all pictures and sizes together, overlays included.
constexpr int maxScaledCopies = 6;

// With a single variant there is nothing to compare, so the setting is ignored and the ordinary
// picture shows.
bool sideBySideShown(const LookBuilder& b) { return b.sideBySide() && b.variants().size() >= 2; }

}  // namespace

LabPhotoView::LabPhotoView(ModelState& model, LookBuilder& builder, QWidget* parent)
    : QWidget(parent), model_(model), builder_(builder) {
    setObjectName("lab-photo");
    // Without tracking, moves arrive only while a button is held, and the crosshair could not
    // follow a hovering pointer.
    setMouseTracking(true);
    tools_ = new QWidget(this);
    auto* row = rowLayout(tools_, {0, 0, 0, 0}, 8);
    pick_ = labButton("Pick a Colour", {}, tools_);
    pick_->setToolTip("Click a colour on the photo for a Colour Shift layer limited to it");
    connect(pick_, &QAbstractButton::clicked, this, [this] {
        // The button is a toggle: pressed during a pick it calls the pick off, whatever that pick
        // was for.
        if (builder_.picking()) builder_.setPicking(std::nullopt);
        else builder_.beginPick(LookBuilder::NewLayerPick{});
    });
    showWhere_ = labButton("Show Where", {}, tools_);
    connect(showWhere_, &QAbstractButton::clicked, this, [this] { builder_.setShowRange(!builder_.showRange()); });
    zoom_ = labButton("100%", {}, tools_);
    connect(zoom_, &QAbstractButton::clicked, this, [this] { builder_.toggleZoom(); });
    hint_ = new QLabel("Click a colour on the photo", tools_);
    hint_->setFont(Fonts::p(12));
    hint_->setContentsMargins(10, 5, 10, 5);
    followTheme(hint_, [this] {
        QColor ground = Theme::bg();
        ground.setAlphaF(0.8);
        hint_->setStyleSheet(QString("QLabel { color: %1; background: %2; border-radius: 12px; }")
                                 .arg(Theme::soft().name(QColor::HexArgb), ground.name(QColor::HexArgb)));
    });
    cancel_ = labButton("Cancel", {}, tools_);
    // Qt does not fire the shortcut of a hidden button, and refresh() hides this one outside a
    // pick, so Escape stays free for other uses then.
    cancel_->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(cancel_, &QAbstractButton::clicked, this, [this] { builder_.setPicking(std::nullopt); });
    for (QWidget* w : {static_cast<QWidget*>(pick_), static_cast<QWidget*>(showWhere_), static_cast<QWidget*>(zoom_),
                       static_cast<QWidget*>(hint_), static_cast<QWidget*>(cancel_)})
        row->addWidget(w);
    spinner_ = new Spinner(Spinner::Size::large, this);
    setButtonSymbol(pick_, "eyedropper.halffull");
    followTheme(this, [this] { update(); });

    // Other kinds of change do not run refresh(), so a new kind that affects this view has to be
    // added here.
    connect(&builder_, &LookBuilder::changed, this, [this](LookBuilder::Change c) {
        using C = LookBuilder::Change;
        if (c == C::view || c == C::pictures || c == C::stack || c == C::zoom) refresh();
    });
    // Whether there is a photo is the model's state, not the builder's, and it decides between the
    // spinner and the message as well as the 100% button.
    ModelBinder::of(model_).watch(this, core::hasPhoto, [this] { refresh(); });
    // Sets the first visibility and texts; it touches all the child widgets, so it has to come
    // after they are made.
    refresh();
}

// The order is the priority: with three variants side by side, an active zoom is not shown. The
// last line is reached when no picture is ready, and tells one still on its way from no photo at
// all.
LabPhotoView::Shows LabPhotoView::shows() const {
    if (sideBySideShown(builder_)) return Shows::sideBySide;
    if (builder_.zoomed()) return Shows::zoomed;
    if (shownPicture()) return Shows::picture;
    return core_calls::hasPhoto(model_) ? Shows::loading : Shows::noPhoto;
}

// Points into the builder's own images, so use it at once and do not keep it. Null means that no
// picture is ready.
const QImage* LabPhotoView::shownPicture() const {
    const LookBuilder& b = builder_;
    switch (stagePicture(b.showBefore(), !b.before().isNull(), b.showRange(), !b.rangeImage().isNull(),
                         !b.preview().isNull())) {
        case StagePicture::before: return &b.before();
        case StagePicture::range: return &b.rangeImage();
        case StagePicture::preview: return &b.preview();
        case StagePicture::none: return nullptr;
    }
    return nullptr;
}

// The larger top margin leaves a strip for the tools, which start 12 from the top.
QRectF LabPhotoView::photoArea() const { return QRectF(rect()).adjusted(28, 48, -28, -28); }

// Shows::picture is returned only when shownPicture() is not null, which is why it can be
// dereferenced here.
QRectF LabPhotoView::pictureRect() const {
    if (shows() != Shows::picture) return {};
    return fittedRect(QSizeF(shownPicture()->size()), photoArea());
}

QString LabPhotoView::tag() const {
    switch (shows()) {
        case Shows::zoomed: return builder_.showBefore() ? "Before \u00b7 100%" : "100%";
        case Shows::picture:
            if (builder_.showBefore()) return "Before";
            // The range image is checked too, because the preview stands in until it arrives and
            // must not carry this tag.
            if (builder_.showRange() && !builder_.rangeImage().isNull()) return "Where it applies";
            return {};
        default: return {};
    }
}

// Brings the child widgets in line with the builder and can be run at any time, since it sets
// everything from the current state instead of toggling it.
void LabPhotoView::refresh() {
    const LookBuilder& b = builder_;
    const bool picking = bool(b.picking());
    const Shows now = shows();
    tools_->setVisible(!b.showBefore());
    pick_->setActive(picking);
    const std::optional<LookLayer> layer = b.selectedLayer();
    // The button needs a selected layer whose range really limits it; otherwise the range picture
    // would have nothing to point out.
    const bool where = layer && rangeIsLimited(layer->range);
    showWhere_->setVisible(where);
    if (where) {
        showWhere_->setActive(b.showRange());
        setButtonSymbol(showWhere_, b.showRange() ? "eye.fill" : "eye");
        showWhere_->setToolTip(QString::fromStdString("Show where \u201c" + layer->name +
                                                      "\u201d applies: the picture there, grey everywhere else"));
    }
    zoom_->setVisible(core_calls::hasPhoto(model_) && !picking);
    zoom_->setActive(b.zoomed());
    zoom_->setText(b.zoomed() ? "Fit" : "100%");
    setButtonSymbol(zoom_, b.zoomed() ? "arrow.down.right.and.arrow.up.left" : "plus.magnifyingglass");
    zoom_->setToolTip(b.zoomed() ? "Back to the whole photo (Z or Escape, or double-click)"
                                 : "100%: the photo's real pixels, to judge grain and smooth gradients (Z, or "
                                   "double-click the photo)");
    hint_->setVisible(picking);
    cancel_->setVisible(picking);
    tools_->adjustSize();

    const bool wantZoom = now == Shows::zoomed;
    // The 100 % view exists only while it is shown. It needs an explicit show(), as a child added
    // to a visible parent starts hidden.
    if (wantZoom && !zoomed_) {
        zoomed_ = makeLabPart(LabPart::zoomedPhoto, model_, builder_, std::nullopt, this);
        zoomed_->show();
    } else if (!wantZoom && zoomed_) {
        // Deletion waits for the event loop because this may run inside a signal the view itself
        // caused. Clearing the pointer at once lets the next zoom make a new view.
        zoomed_->deleteLater();
        zoomed_ = nullptr;
    }
    spinner_->setVisible(now == Shows::loading);
    // Picking can end without a mouse move, for example with Escape, so the crosshair is taken
    // away here as well.
    if (!picking && crosshair_) {
        crosshair_ = false;
        unsetCursor();
    }
    placeChildren();
    // A newly made 100 % view is stacked above its older siblings and would otherwise lie over the
    // tools.
    tools_->raise();
    update();
}

// Runs after a resize and from refresh(), since a 100 % view made between two resizes would have
// no geometry yet.
void LabPhotoView::placeChildren() {
    tools_->move(12, 12);
    if (zoomed_) zoomed_->setGeometry(rect().adjusted(12, 50, -12, -12));
    const QSize s = spinner_->sizeHint();
    spinner_->setGeometry(QRect(QPoint(0, 0), s).translated(rect().center() - QPoint(s.width() / 2, s.height() / 2)));
}

void LabPhotoView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeChildren();
}

// Returns the picture at a size in logical pixels, from the cache when possible. An image that
// changes gets a new cacheKey, so old copies need no clearing: they just stop matching. The
// reference points into cache_, and the next call may move or drop it, so draw it before asking
// for another.
const QPixmap& LabPhotoView::scaled(const QImage& picture, QSize size, bool smooth) {
    for (const Scaled& s : cache_)
        if (s.key == picture.cacheKey() && s.size == size && s.smooth == smooth) return s.pixmap;
    // Drops the copy made first, not the one used least recently.
    if (int(cache_.size()) >= maxScaledCopies) cache_.erase(cache_.begin());
    ++scaledCopies_;
    const qreal ratio = devicePixelRatioF();
    // The copy is made in device pixels: 600 by 400 at a ratio of 2 becomes 1200 by 800, and the
    // ratio set on the pixmap makes it draw at 600 by 400 again. The aspect can be ignored because
    // callers pass a size already fitted.
    QImage out = picture.scaled(size * ratio, Qt::IgnoreAspectRatio, smooth ? Qt::SmoothTransformation : Qt::FastTransformation);
    QPixmap pm = QPixmap::fromImage(std::move(out));
    pm.setDevicePixelRatio(ratio);
    cache_.push_back({picture.cacheKey(), size, smooth, std::move(pm)});
    return cache_.back().pixmap;
}

// The point is the tag's top left corner, or its top right one with fromRight. The painter's pen,
// brush and font are left changed, so callers set their own afterwards.
void LabPhotoView::paintTag(QPainter& p, const QString& text, QPointF at, bool fromRight) {
    const QFont f = Fonts::p(11, FontWeight::semibold);
    const QFontMetricsF fm(f);
    QRectF r(0, 0, fm.horizontalAdvance(text) + 16, fm.height() + 8);
    if (fromRight) r.moveTopRight(at);
    else r.moveTopLeft(at);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 153));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, text);
}

// One aspect serves all the tiles, taken from the picture without the look; until that is there,
// 3:2 is assumed.
std::vector<QRectF> LabPhotoView::tileRects() const {
    const QImage& before = builder_.before();
    const double aspect = before.isNull() ? 1.5 : double(before.width()) / std::max(before.height(), 1);
    return sideBySideCells(int(builder_.variants().size()), QRectF(rect()).adjusted(20, 56, -20, -20), aspect);
}

// Gives -1 in the gaps between tiles and in the margin around them.
int LabPhotoView::tileAt(QPointF at) const {
    const std::vector<QRectF> tiles = tileRects();
    for (std::size_t i = 0; i < tiles.size(); ++i)
        if (tiles[i].contains(at)) return int(i);
    return -1;
}

void LabPhotoView::paintTiles(QPainter& p) {
    const std::vector<QRectF> tiles = tileRects();
    const std::vector<std::string> names = builder_.variantNames();
    const std::vector<QImage>& images = builder_.variantImages();
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const QRectF& r = tiles[i];
        const bool current = int(i) == builder_.variant();
        QPainterPath shape;
        shape.addRoundedRect(r, 8, 8);
        p.save();
        p.setClipPath(shape);
        p.fillRect(r, Theme::stage());
        // Holding Before puts the same unedited picture in all the tiles. The image list can be
        // shorter than the tile list, and a tile past its end is drawn as pending.
        const QImage* picture = builder_.showBefore() ? &builder_.before() : i < images.size() ? &images[i] : nullptr;
        if (picture && !picture->isNull()) {
            const QRectF at = fittedRect(QSizeF(picture->size()), r);
            p.drawPixmap(at.topLeft(), scaled(*picture, at.size().toSize(), true));
        } else {
            // A picture still on its way: a quiet ring where the spinner would turn.
            p.setPen(QPen(Theme::dim(), 2));
            p.setBrush(Qt::NoBrush);
            // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock:
            // this starts at the top and draws three quarters of a circle.
            p.drawArc(QRectF(r.center() - QPointF(8, 8), QSizeF(16, 16)), 90 * 16, 270 * 16);
        }
        const QString name = QString::fromStdString(i < names.size() ? names[i] : std::string());
        paintTag(p, current ? name + " \u00b7 working on" : name, r.topLeft() + QPointF(8, 8));
        // The clip has to go before the border is drawn, as half of the line's width lies outside
        // the shape and would be cut off.
        p.restore();
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(current ? Theme::fg() : Theme::line2(), current ? 2 : 1));
        p.drawPath(shape);
    }
}

void LabPhotoView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    switch (shows()) {
        case Shows::sideBySide: paintTiles(p); return;
        case Shows::zoomed: paintTag(p, tag(), QPointF(width() - 20, 58), true); return;
        // The spinner is a child widget and paints itself.
        case Shows::loading: return;
        case Shows::noPhoto: {
            p.setFont(Fonts::p(13));
            p.setPen(Theme::dim());
            QRectF box(0, 0, 320, height());
            box.moveCenter(QRectF(rect()).center());
            p.drawText(box, Qt::AlignCenter | Qt::TextWordWrap,
                       "Open a photo in the main window to see the look on it. The proof board has a test chart.");
            return;
        }
        case Shows::picture: break;
    }
    const QImage& picture = *shownPicture();
    const QRectF at = pictureRect();
    p.drawPixmap(at.topLeft(), scaled(picture, at.size().toSize(), true));
    const auto& clip = builder_.photoClip();
    // Clipping marks describe the picture with the look, so they are left off the Before and range
    // views. The overlay is scaled to the same size as the picture to line up with it, and without
    // smoothing, so that its marks keep hard edges.
    if (builder_.showClipping() && !builder_.showBefore() && !builder_.showRange() && clip && !clip->overlay.isNull())
        p.drawPixmap(at.topLeft(), scaled(clip->overlay, at.size().toSize(), false));
    const QString t = tag();
    // The tools are hidden during Before, so its tag can sit higher; other tags keep below the
    // tools.
    if (t == "Before") paintTag(p, t, QPointF(36, 36));
    else if (!t.isEmpty()) paintTag(p, t, QPointF(36, 56));
}

void LabPhotoView::mousePressEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // Side by side comes first and ends the handling: a click there chooses a variant, even during
    // a pick.
    if (shows() == Shows::sideBySide) {
        if (int i = tileAt(at); i >= 0) builder_.switchVariant(i);
        return;
    }
    if (builder_.picking() && shows() == Shows::picture) {
        const QRectF r = pictureRect();
        // The builder gets fractions of the picture, independent of the window's size. With the
        // picture at (100, 50) and 600 by 400 large, a click at (400, 150) gives (0.5, 0.25).
        if (r.contains(at)) builder_.pick(unitPoint(at - r.topLeft(), r.size()));
    }
}

// This only leads into the zoom, since the picture must be on show, and it passes the clicked
// point along. During a pick, two quick clicks must not zoom.
void LabPhotoView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || builder_.picking() || !core_calls::hasPhoto(model_) || shows() != Shows::picture)
        return;
    const QRectF r = pictureRect();
    if (r.contains(event->position())) builder_.toggleZoom(unitPoint(event->position() - r.topLeft(), r.size()));
}

void LabPhotoView::updateCursor(QPointF at) {
    const bool want = builder_.picking() && shows() == Shows::picture && pictureRect().contains(at);
    // crosshair_ remembers what was set, so the cursor is touched only when the answer changes.
    if (want == crosshair_) return;
    crosshair_ = want;
    if (want) setCursor(Qt::CrossCursor);
    else unsetCursor();
}

void LabPhotoView::mouseMoveEvent(QMouseEvent* event) {
    updateCursor(event->position());
    QWidget::mouseMoveEvent(event);
}

void LabPhotoView::leaveEvent(QEvent* event) {
    // No more moves arrive once the pointer has left, so updateCursor() cannot do this.
    if (crosshair_) {
        crosshair_ = false;
        unsetCursor();
    }
    QWidget::leaveEvent(event);
}

bool LabPhotoView::event(QEvent* event) {
    // The tiles are painted, not widgets, so Qt cannot give each its own tooltip; the text is
    // chosen here from the tile under the pointer.
    if (event->type() == QEvent::ToolTip && shows() == Shows::sideBySide) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int i = tileAt(help->pos());
        // Between tiles the last tile's text would otherwise linger. Returning true marks the
        // event as handled.
        if (i < 0) {
            QToolTip::hideText();
            return true;
        }
        const std::vector<std::string> names = builder_.variantNames();
        const std::string name = std::size_t(i) < names.size() ? names[std::size_t(i)] : "";
        QToolTip::showText(help->globalPos(), i == builder_.variant() ? "The variant you're working on"
                                                                       : QString::fromStdString("Work on variant " + name),
                           this);
        return true;
    }
    return QWidget::event(event);
}

}  // namespace k58
