/*
 * Shows the clip's playback state as a bar and turns input on it into calls on the video model.
 * Neither widget stores a playback position: a press, key or menu item changes the model, the
 * watched rows fire, and the strip repaints or the bar refreshes from what the model then holds.
 * Layout and time arithmetic come from Timeline, with painting and scrubbing both using the
 * duration taken from clipInfo.
 */
#include "ui/window/video_timeline.h"
#include "ui/commands/commands.h"

#include "model/core_calls_edit_fields.h"
#include "model/core_calls_photo_info.h"
#include "model/core_ids_edit.h"
#include "model/core_ids_photos.h"
#include "model/model_row_type.h"
#include "model/video_model.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/window_rules.h"
#include "ui/controls/icons.h"
#include "ui/controls/panel_rows.h"
#include "ui/controls/theme.h"
#include "video/timeline.h"
#include "video/video_track.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace k58 {

namespace {

// Null while the model has no source info. The callers here pass the pointer straight on to
// Timeline without testing it, so a Timeline function called this way has to accept null.
const SourceInfo* clipInfo(const ModelState& m) { return core_calls::info(m) ? &*core_calls::info(m) : nullptr; }

TrimPoints trimOf(const ModelState& m) { return {core_calls::setting::trimStart(m), core_calls::setting::trimEnd(m)}; }

}  // namespace

QString playButtonHelp(bool playing) {
    return commandTip("photo.play", playing ? QStringLiteral("Pause") : QStringLiteral("Play with the grade"));
}

QString playButtonName(bool playing) { return playing ? QStringLiteral("Pause") : QStringLiteral("Play"); }

// ---- the strip ----

ClipStrip::ClipStrip(ModelState& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("clipStrip");
    setFixedHeight(38 + 8);  // the playhead stands 4 points out above and below
    setMinimumWidth(120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A click gives the strip the keyboard, which keyPressEvent needs for its arrow keys; Tab
    // passes it by.
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Timeline"));
    namespace P = core;
    // The settings row is here for the trim points, which trimOf reads from the settings. One
    // callback serves all the rows, so the spoken time and the picture are renewed together.
    watchModel(model_, this, {VideoProp::videoTime, VideoProp::videoThumbs, P::settings, P::info, VideoProp::isPlaying}, [this] {
        setAccessibleDescription(QString::fromStdString(
            VideoClip::timecode(core_calls::videoModel(model_).videoTime(), Timeline::fps(clipInfo(model_)))));
        update();
    });
}

// Paints in layers, and the order matters: ground, frames, the played part's veil, the trim shade
// and frame, then the playhead over them all. The rounded clip is dropped before the playhead,
// which stands out above and below the strip and would be cut by it.
void ClipStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF strip(0, 4, width(), 38);
    const double W = strip.width(), H = strip.height();
    const auto& thumbs = core_calls::videoModel(model_).videoThumbs();
    const double duration = Timeline::duration(clipInfo(model_));
    const Timeline::StripLayout l = Timeline::stripLayout(W, core_calls::videoModel(model_).videoTime(), duration, trimOf(model_), int(thumbs.size()));

    QPainterPath rounded;
    rounded.addRoundedRect(strip, 7, 7);
    p.save();
    p.setClipPath(rounded);
    QColor ground = Theme::fg();
    ground.setAlphaF(0.06);
    p.fillRect(strip, ground);
    // The frames fill their cells (aspect fill), each clipped to its cell.
    p.setOpacity(0.85);
    for (std::size_t i = 0; i < thumbs.size(); ++i) {
        const QImage& t = thumbs[i];
        // A missing frame leaves the ground showing; a null image also has zero width and height,
        // by which the scale below would divide.
        if (t.isNull()) continue;
        const QRectF cell(strip.left() + l.cellWidth * double(i), strip.top(), l.cellWidth, H);
        // The larger ratio fills the cell both ways. A frame of 160 by 90 in a cell 60 wide and 38
        // high gives max(0.375, 0.422), so it is drawn about 67.6 by 38 and loses some 3.8 at each
        // side.
        const double scale = std::max(cell.width() / t.width(), cell.height() / t.height());
        QSizeF drawn(t.width() * scale, t.height() * scale);
        QRectF target(QPointF(0, 0), drawn);
        target.moveCenter(cell.center());
        p.save();
        // Intersecting keeps the rounded outline in force; replacing the clip would let the end
        // frames paint over the strip's corners.
        p.setClipRect(cell, Qt::IntersectClip);
        p.drawImage(target, t);
        p.restore();
    }
    p.setOpacity(1);
    p.fillRect(QRectF(strip.left(), strip.top(), l.playedWidth, H), QColor(0, 0, 0, int(0.35 * 255)));
    p.restore();

    if (l.shaded) {
        const QColor shade(0, 0, 0, int(0.6 * 255));
        p.save();
        p.setClipPath(rounded);
        p.fillRect(QRectF(strip.left(), strip.top(), l.inFraction * W, H), shade);
        p.fillRect(QRectF(strip.left() + l.outFraction * W, strip.top(), (1 - l.outFraction) * W, H), shade);
        p.restore();
        p.setPen(QPen(QColor(255, 204, 0), 2));
        p.setBrush(Qt::NoBrush);
        // The pen is 2 wide and centred on its path, so an inset of 1 keeps the whole stroke
        // within the kept part.
        p.drawRoundedRect(QRectF(strip.left() + l.keptX, strip.top(), l.keptWidth, H).adjusted(1, 1, -1, -1), 3, 3);
    }

    // The playhead, with a soft shadow, inside the strip.
    const QRectF head(strip.left() + l.playheadX, 0, 3, H + 8);
    // Widest ring first, with alphas 30, 38 and 51. The rings overlap, so the shadow is darkest
    // against the head. The loop also leaves the pen off, which the head drawn after it relies on.
    for (int i = 3; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, int(0.6 * 255 / (i + 2))));
        p.drawRoundedRect(head.adjusted(-i, -i * 0.5, i, i * 0.5), 1.5 + i, 1.5 + i);
    }
    p.setBrush(Theme::fg());
    p.drawRoundedRect(head, 1.5, 1.5);
}

// Tells the model through first whether this call begins a gesture: true for the press, false for
// the moves that follow it. The strip is drawn across the full width, so the widget's x needs no
// offset.
void ClipStrip::scrubTo(double x) {
    const bool first = !scrubbing_;
    scrubbing_ = true;
    core_calls::videoModel(model_).scrub(Timeline::scrubTime(x, width(), Timeline::duration(clipInfo(model_))), first);
}

void ClipStrip::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    scrubbing_ = false;
    scrubTo(e->position().x());
}

void ClipStrip::mouseMoveEvent(QMouseEvent* e) {
    if (e->buttons() & Qt::LeftButton) scrubTo(e->position().x());
}

void ClipStrip::mouseReleaseEvent(QMouseEvent*) { scrubbing_ = false; }

void ClipStrip::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Right) core_calls::videoModel(model_).stepFrame(1);
    else if (e->key() == Qt::Key_Left) core_calls::videoModel(model_).stepFrame(-1);
    else QWidget::keyPressEvent(e);
}

// ---- the bar ----

VideoTimeline::VideoTimeline(ModelState& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("videoTimeline");
    setFixedHeight(56);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = rowLayout(this, {10, 0, 10, 0}, 12);

    play_ = new GlassButton(QString(), ButtonLook::glass, this);
    play_->setCompact(true);
    play_->setFixedSize(34, 34);
    play_->setFont(Fonts::p(15, FontWeight::bold));
    connect(play_, &QAbstractButton::clicked, this, [this] { core_calls::videoModel(model_).togglePlay(); });
    row->addWidget(play_);

    strip_ = new ClipStrip(model_, this);
    row->addWidget(strip_, 1);

    trim_ = new QToolButton(this);
    trim_->setObjectName("trimMenu");
    trim_->setAutoRaise(true);
    trim_->setPopupMode(QToolButton::InstantPopup);
    trim_->setStyleSheet("QToolButton { border: none; } QToolButton::menu-indicator { image: none; width: 0; }");
    trim_->setFont(Fonts::p(13, FontWeight::semibold));
    trim_->setToolTip(QStringLiteral("Trim: the part of the clip that's exported (%1 and %2 set the in and out points at the playhead)")
                          .arg(commandKeys("colour.inPoint"), commandKeys("colour.range")));
    trim_->setAccessibleName(QStringLiteral("Trim"));
    // The button owns the menu as its parent, since setMenu does not take ownership.
    auto* menu = new QMenu(trim_);
    // The out point's key is the pin range's, which a clip takes for its out point.
    QAction* in = menu->addAction(commandTip("colour.inPoint", QStringLiteral("Set In Point Here")));
    QAction* out = menu->addAction(commandTip("colour.range", QStringLiteral("Set Out Point Here")));
    menu->addSeparator();
    QAction* whole = menu->addAction(QStringLiteral("Use the Whole Clip"));
    connect(in, &QAction::triggered, this, [this] { core_calls::videoModel(model_).setTrimIn(); });
    connect(out, &QAction::triggered, this, [this] { core_calls::videoModel(model_).setTrimOut(); });
    connect(whole, &QAction::triggered, this, [this] {
        if (Timeline::isTrimmed(trimOf(model_))) core_calls::videoModel(model_).useWholeClip();
    });
    // Worked out at each opening, as the clip or its trim may have changed since the last one.
    connect(menu, &QMenu::aboutToShow, this, [this, whole] { whole->setEnabled(Timeline::isTrimmed(trimOf(model_))); });
    trim_->setMenu(menu);
    row->addWidget(trim_);

    readout_ = new QLabel(this);
    readout_->setObjectName("timeReadout");
    readout_->setTextFormat(Qt::PlainText);
    readout_->setFont(Fonts::mono(12, FontWeight::semibold));
    readout_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    row->addWidget(readout_);

    // The colours are fixed into the style sheet and the icons when these are made, so a change of
    // theme has to make them again.
    followTheme(this, [this] {
        readout_->setStyleSheet(QString("color: %1;").arg(Theme::soft().name()));
        trim_->setIcon(symbolIcon("timeline.selection", Theme::fg()));
        play_->setIcon(symbolIcon(core_calls::videoModel(model_).isPlaying() ? "pause.fill" : "play.fill", Theme::fg()));
    });
    namespace P = core;
    watchModel(model_, this, {VideoProp::isPlaying, VideoProp::videoTime, P::info}, [this] { refresh(); });
    refresh();
}

void VideoTimeline::refresh() {
    const bool playing = core_calls::videoModel(model_).isPlaying();
    play_->setIcon(symbolIcon(playing ? "pause.fill" : "play.fill", Theme::fg()));
    play_->setToolTip(playButtonHelp(playing));
    play_->setAccessibleName(playButtonName(playing));
    const SourceInfo* info = clipInfo(model_);
    const QString text = QString::fromStdString(
        Timeline::readout(core_calls::videoModel(model_).videoTime(), Timeline::fps(info), Timeline::duration(info)));
    readout_->setText(text);
    // Never truncated, and not jumping as the digits change.
    QString widest = text;
    // Each digit is measured as a zero, so 12:41 and 17:38 get the same minimum width.
    for (QChar& c : widest)
        if (c.isDigit()) c = QLatin1Char('0');
    readout_->setMinimumWidth(QFontMetrics(readout_->font()).horizontalAdvance(widest) + 2);
}

void VideoTimeline::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintGlass(p, QRectF(rect()).adjusted(1, 1, -1, -1), 12);
}

}  // namespace k58
