/*
 * Draws a titled value over a ruler tape and turns drags, double-clicks, nudges and typed numbers
 * into writes to the source. write() hands the number to source_.set and leaves value_ alone; the
 * drawn value follows when showValue() is called, which updates value_ and shown_ for painting. A
 * drag starts from value_, while nudges and the text field read the source through current(). A
 * non-null field_ means a number is being typed, and eventFilter decides when that field commits,
 * cancels or steps.
 */
#include "ui/controls/value_slider.h"

#include "ui/controls/fonts.h"
#include "ui/controls/slider_accessible.h"
#include "ui/controls/slider_nudge.h"
#include "ui/controls/theme.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace k58 {

namespace {
// One count shared by all sliders; showValue() raises it, while a repaint asked for by
// setDisplay() is not counted.
long long updateCount = 0;
}

// Alt is the fine modifier; Shift does the same, since many window managers take Alt-drags.
bool fineDragHeld(Qt::KeyboardModifiers m) { return m & (Qt::AltModifier | Qt::ShiftModifier); }

QString ValueSlider::dragTip() {
    return QStringLiteral("Drag for the whole range across the ruler; hold Shift or Alt for fine steps (a tenth as fast)");
}

void ValueSlider::setHelp(const QString& help) {
    setToolTip((help.isEmpty() ? title_ : help) + QStringLiteral("\n") + dragTip() +
               QStringLiteral(" \u00b7 double-click to reset"));
}

long long ValueSlider::updates() { return updateCount; }
void ValueSlider::clearUpdates() { updateCount = 0; }

ValueSlider::ValueSlider(const QString& title, ValueRange range, double defaultValue, Format format, bool large,
                         QWidget* parent)
    : QWidget(parent), title_(title), range_(range), default_(defaultValue), format_(std::move(format)),
      large_(large) {
    // Before anything here announces the widget, so that its accessible element is ours.
    installSliderAccessible();
    // An empty function may be passed in; replacing it here lets the rest of the class call
    // format_ without a check.
    if (!format_) format_ = signedText;
    shown_ = format_(value_);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setHelp({});
    setAccessibleName(title_);
    // A click doesn't take keyboard focus; the arrow keys reach the slider through SliderNudge
    // instead.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Passing nullopt goes back to the formatted value_. The tape doesn't depend on this text, so an
// unchanged text needs no repaint.
void ValueSlider::setDisplay(std::optional<std::string> display) {
    display_ = std::move(display);
    std::string text = display_ ? *display_ : format_(value_);
    if (text != shown_) {
        shown_ = std::move(text);
        update();
    }
}

bool ValueSlider::showValue(double v) {
    std::string text = display_ ? *display_ : format_(v);
    // NaN never equals itself, so without the isnan pair a NaN value would count as new on every
    // call. The value is compared besides the text because the thumb can move while a rounded or
    // fixed text stays the same.
    bool same = (v == value_ || (std::isnan(v) && std::isnan(value_))) && text == shown_;
    if (same) return false;
    value_ = v;
    shown_ = std::move(text);
    ++updateCount;
    update();
    return true;
}

// Prefers the source over value_, so that a second nudge builds on the first even if showValue()
// hasn't been called in between.
double ValueSlider::current() const { return source_.get ? source_.get() : value_; }

void ValueSlider::write(double v) {
    if (source_.set) source_.set(v);
}

void ValueSlider::nudge(double percent) {
    if (!source_) return;
    write(nudged(current(), percent, range_));
}

void ValueSlider::reset() {
    if (!source_) return;
    // Limits the default to the range, unlike a double-click on the tape, which writes it
    // unchanged.
    write(range_.clamp(default_));
}

QSize ValueSlider::sizeHint() const { return {220, large_ ? 76 : 44}; }
QSize ValueSlider::minimumSizeHint() const {
    // Never so narrow that its title is cut: the whole title beside the value it shows (or
    // above it, large), and 120 at least.
    QFont tf = Fonts::p(large_ ? 11 : 12.5);
    if (large_) {
        tf.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        tf.setCapitalization(QFont::AllUppercase);
    }
    const double title = QFontMetricsF(tf).horizontalAdvance(title_);
    // The font settings repeat those of paintEvent and the 4 is the gap titleRect() leaves; if
    // they drift apart, the title is cut at the minimum width.
    const double needed = large_ ? title : title + 4 + valueRect().width();
    return {std::max(120, int(std::ceil(needed))), large_ ? 76 : 44};
}

// The tape takes the bottom of the widget. At the usual height of 44 it covers 20 to 44, leaving
// 19 for title and value; at the large 76 it covers 36 to 76, right below the value.
QRectF ValueSlider::tapeRect() const {
    double h = large_ ? 40 : 24;
    return {0, height() - h, double(width()), h};
}

QRectF ValueSlider::titleRect() const {
    if (large_) return {0, 0, double(width()), 16};
    // The title gets what the value leaves: 120 wide with a value of 60 gives 56. The lower limit
    // of 0 keeps a long value from making the width negative.
    return {0, 0, std::max(0.0, width() - valueRect().width() - 4), height() - tapeRect().height() - 1};
}

QRectF ValueSlider::valueRect() const {
    if (large_) return {width() / 2.0 - 40, 16, 80, 20};
    // Wide enough for the text shown ("+0.00 EV", "Box speed"), never narrower than 60.
    double w = std::max(60.0, QFontMetricsF(Fonts::mono(12)).horizontalAdvance(QString::fromStdString(shown_)) + 2);
    return {width() - w, 0, w, height() - tapeRect().height() - 1};
}

void ValueSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool moved = changed();
    QFont tf = Fonts::p(large_ ? 11 : 12.5);
    if (large_) {
        tf.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        tf.setCapitalization(QFont::AllUppercase);
    }
    p.setFont(tf);
    p.setPen(moved ? Theme::fg() : (large_ ? Theme::dim() : Theme::soft()));
    QRectF tr = titleRect();
    p.drawText(tr, (large_ ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter,
               QFontMetrics(tf).elidedText(title_, Qt::ElideRight, int(tr.width())));
    // While a number is being typed the field takes the place of the value text.
    if (!field_) {
        p.setFont(Fonts::mono(large_ ? 15 : 12));
        p.setPen(moved ? Theme::fg() : Theme::dim());
        p.drawText(valueRect(), (large_ ? Qt::AlignHCenter : Qt::AlignRight) | Qt::AlignVCenter,
                   QString::fromStdString(shown_));
    }
    paintTape(p, tapeRect());
}

// Collects the ticks in three paths so that each colour is stroked once. Highlighting changes a
// tick's colour but not its length: with h at 24 a major tick runs from 6 to 18 and a minor one
// from 11.4 to 18.
void ValueSlider::paintTape(QPainter& p, const QRectF& r) {
    const double h = r.height(), top = r.top(), w = r.width();
    auto ticks = RulerTape::ticks(value_, range_, default_, w);
    QPainterPath minor, major, lit;
    for (const auto& t : ticks) {
        QPainterPath& path = t.highlighted ? lit : t.major ? major : minor;
        path.moveTo(r.left() + t.x, top + (t.major ? 0.25 : 0.475) * h);
        path.lineTo(r.left() + t.x, top + 0.75 * h);
    }
    // Antialiasing is off for the thin vertical lines, to keep them sharp, and comes back on for
    // the rounded thumb.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.strokePath(minor, QPen(Theme::of(ThemeColour::tickMinor), 1));
    p.strokePath(major, QPen(Theme::of(ThemeColour::tickMajor), 1));
    p.strokePath(lit, QPen(Theme::fg(), 1));
    QColor mark = Theme::fg();
    mark.setAlphaF(mark.alphaF() * 0.85);
    // The half puts the line on a pixel's centre: a position of 40.3 is drawn at 40.5.
    double dx = std::round(RulerTape::position(default_, range_, w)) + 0.5;
    p.setPen(QPen(mark, 1));
    p.drawLine(QPointF(r.left() + dx, top + 0.08 * h), QPointF(r.left() + dx, top + 0.92 * h));
    p.setRenderHint(QPainter::Antialiasing);
    // The thumb is 2 wide, so starting 1 to the left centres it: a position of 40.3 covers 39 to
    // 41.
    double vx = std::round(RulerTape::position(value_, range_, w)) - 1;
    QPainterPath thumb;
    thumb.addRoundedRect(QRectF(r.left() + vx, top + 0.08 * h, 2, 0.84 * h), 1, 1);
    p.fillPath(thumb, Theme::fg());
}

// Records where the press fell but starts no drag; the anchor is set by the first real movement,
// so a plain click on the tape changes nothing.
void ValueSlider::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    QPointF at = e->position();
    pressedOnTape_ = tapeRect().contains(at);
    pressX_ = at.x();
    anchor_.reset();
    if (!pressedOnTape_ && valueRect().contains(at) && e->type() == QEvent::MouseButtonPress) openField();
}

void ValueSlider::mouseMoveEvent(QMouseEvent* e) {
    if (tapeRect().contains(e->position())) setCursor(Qt::SizeHorCursor);
    else unsetCursor();
    if (!(e->buttons() & Qt::LeftButton) || !pressedOnTape_) return;
    double x = e->position().x();
    if (!anchor_ && std::fabs(x - pressX_) < 1) return;  // a drag starts after 1 point
    // Sent before the first write of the drag and repeated with each further move.
    if (source_.held) source_.held(true);
    bool fine = fineDragHeld(e->modifiers());
    // The anchor takes the present value and pointer position, so a drag begins with an offset of
    // 0. Pressing or releasing the fine modifier midway sets a new anchor; otherwise the whole
    // distance so far would be rescaled and the value would jump.
    if (!anchor_ || anchor_->fine != fine) anchor_ = Anchor{value_, x, fine};
    double v = RulerTape::dragged(anchor_->value, x - anchor_->x, tapeRect().width(), range_, default_, fine);
    if (v != value_) write(v);
}

void ValueSlider::mouseReleaseEvent(QMouseEvent*) {
    bool dragged = anchor_.has_value();
    anchor_.reset();
    pressedOnTape_ = false;
    // An anchor exists only if held(true) was said, so a click without movement sends no unmatched
    // false.
    if (dragged && source_.held) source_.held(false);
}

// The second press arrives here and not in mousePressEvent, and the first release cleared
// pressedOnTape_, so moving before the second release doesn't drag.
void ValueSlider::mouseDoubleClickEvent(QMouseEvent* e) {
    QPointF at = e->position();
    if (tapeRect().contains(at)) {
        write(default_);  // the tape writes the default as it stands
    } else if (titleRect().contains(at)) {
        reset();
    } else if (valueRect().contains(at)) {
        openField();
    }
}

void ValueSlider::enterEvent(QEnterEvent*) { SliderNudge::shared().hover(this); }
void ValueSlider::leaveEvent(QEvent*) { SliderNudge::shared().hover(nullptr); }
void ValueSlider::hideEvent(QHideEvent*) {
    // Naming itself as the second argument leaves the registration alone when another slider holds
    // it.
    SliderNudge::shared().hover(nullptr, this);
    // Typed text is dropped, not written, when the slider is hidden.
    if (field_) cancelField();
}

void ValueSlider::openField() {
    if (field_) return;
    field_ = new QLineEdit(this);
    field_->setFrame(false);
    field_->setFont(Fonts::mono(large_ ? 15 : 12));
    field_->setAlignment(large_ ? Qt::AlignHCenter : Qt::AlignRight);
    // Starts from the source's number, not from shown_, which may be a fixed text or carry a unit.
    field_->setText(QString::fromStdString(plainNumber(current(), range_.span())));
    double w = Fonts::largeText() ? 58 : 48;
    QRectF vr = valueRect();
    field_->setGeometry(QRect(int(large_ ? vr.center().x() - w / 2 : vr.right() - w), int(vr.center().y() - 9), int(w),
                              18));
    QPalette pal = field_->palette();
    pal.setColor(QPalette::Base, Theme::pill());
    pal.setColor(QPalette::Text, Theme::fg());
    field_->setPalette(pal);
    field_->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 4px; padding: 0 4px; }")
                              .arg(Theme::line2().name(QColor::HexArgb)));
    // Brings the field's focus loss, Escape, Up and Down to eventFilter; Return comes through the
    // signal connected below.
    field_->installEventFilter(this);
    connect(field_, &QLineEdit::returnPressed, this, &ValueSlider::commitField);
    field_->show();
    field_->setFocus();
    field_->selectAll();
    update();
}

void ValueSlider::commitField() {
    if (!field_) return;
    QLineEdit* f = field_;
    // Cleared first, because hiding a focused field makes it lose focus, and that would lead back
    // here and write twice. With field_ null a second call returns at once.
    field_ = nullptr;
    auto v = parseNumber(f->text().toStdString());
    // Text that doesn't parse writes nothing and the old value stays; a number beyond the range is
    // written as the nearest limit.
    if (v && source_) write(range_.clamp(*v));
    f->removeEventFilter(this);
    f->hide();
    // Deletion waits for the event loop, since this can run inside the field's own signal or
    // event.
    f->deleteLater();
    update();
}

// Takes the field down in the same order as commitField(), without reading its text.
void ValueSlider::cancelField() {
    if (!field_) return;
    QLineEdit* f = field_;
    field_ = nullptr;
    f->removeEventFilter(this);
    f->hide();
    f->deleteLater();
    update();
}

bool ValueSlider::eventFilter(QObject* watched, QEvent* event) {
    if (watched != field_) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::FocusOut) {
        // Clicking elsewhere or tabbing away therefore keeps the typed number, as Return does.
        commitField();
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Escape) {
            cancelField();
            return true;
        }
        if (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) {
            double step = (k->modifiers() & Qt::ShiftModifier) ? 10 : 1;
            // Steps from the source's value, so text typed but not yet committed is replaced by
            // the stepped number.
            nudge(k->key() == Qt::Key_Up ? step : -step);
            // Checked again because the write runs the source's function, which may have closed
            // the field. The text is read back through current(), so it shows what the source
            // accepted.
            if (field_) field_->setText(QString::fromStdString(plainNumber(current(), range_.span())));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace k58
