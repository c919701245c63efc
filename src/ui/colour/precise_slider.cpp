/*
 * Implements two painted sliders, one for a bounded number with a field to type in and one for a
 * hue. Both work through a SliderSource: write() sets the value and then reads it back, so the
 * slider shows what the source kept. A press on the track writes at once, each move reports
 * held(true) before it writes, and the release reports held(false). Changes from outside arrive
 * through refresh().
 */
#include "ui/colour/precise_slider.h"

#include "ui/colour/colour_view_rules.h"
#include "ui/controls/fonts.h"
#include "ui/controls/theme.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <utility>

namespace k58 {

namespace {

// The title row, the gap and the track add up to 44 points, the height both sliders ask for.
constexpr double rowHeightPreciseSlider = 22, gap = 6, trackHeight = 16;

QColor withAlpha(QColor c, double a) {
    c.setAlphaF(float(c.alphaF() * a));
    return c;
}

void paintBar(QPainter& p, const QRectF& r, const QBrush& brush) {
    QPainterPath path;
    // The radius is at most half the height, so a 4 point bar gets a radius of 2 and fully round
    // ends.
    path.addRoundedRect(r, std::min(7.0, r.height() / 2), std::min(7.0, r.height() / 2));
    p.fillPath(path, brush);
}

}  // namespace

void paintSliderKnob(QPainter& p, QPointF centre) {
    p.save();
    p.setPen(Qt::NoPen);
    // A soft shadow: a few widening rings of falling opacity, one point down.
    for (int i = 3; i >= 1; --i) {
        // The largest ring comes first: radius 9.4 at alpha 25, then 8.6 at 34 and 7.8 at 51. The
        // overlap makes the shadow darker towards the knob.
        p.setBrush(QColor(0, 0, 0, int(0.4 * 255 / (i + 1))));
        p.drawEllipse(centre + QPointF(0, 1), 7.0 + i * 0.8, 7.0 + i * 0.8);
    }
    p.setBrush(Theme::fg());
    p.drawEllipse(centre, 7.0, 7.0);
    p.restore();
}

PreciseSlider::PreciseSlider(const QString& title, double lower, double upper, double defaultValue, int digits,
                             const QString& unit, QWidget* parent)
    : QWidget(parent), title_(title), unit_(unit), lower_(lower), upper_(upper), default_(defaultValue),
      digits_(digits), field_(new QLineEdit(this)) {
    // The arrow keys reach keyPressEvent only while the slider has the focus, so it accepts focus
    // by tab and by click.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title);
    setMinimumHeight(int(rowHeightPreciseSlider + gap + trackHeight));
    field_->setFont(Fonts::mono(12.5));
    field_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field_->setFixedWidth(54);
    field_->setFrame(false);
    field_->setAccessibleName(title + " value");
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border-radius: 5px; padding: 1px 5px; }")
                              .arg(Theme::pill().name(QColor::HexArgb)));
    // editingFinished comes on Return and also when the field loses the focus, so a typed number
    // counts in both cases.
    connect(field_, &QLineEdit::editingFinished, this, &PreciseSlider::typed);
    showValue(defaultValue);
}

void PreciseSlider::setSource(SliderSource source) {
    source_ = std::move(source);
    refresh();
}

void PreciseSlider::refresh() {
    if (source_.get) showValue(source_.get());
}

void PreciseSlider::showValue(double v) {
    const bool same = v == value_;
    value_ = v;
    // While the user types, the field keeps their text; only the stored value, the description and
    // the track follow.
    if (!field_->hasFocus()) {
        QString text = QLocale().toString(std::isfinite(v) ? v : 0.0, 'f', digits_);
        if (field_->text() != text) field_->setText(text);
    }
    setAccessibleDescription(QString::fromStdString(preciseValueText(v, digits_, unit_.toStdString())));
    if (!same) update();
}

void PreciseSlider::write(double v) {
    v = clampToRange(v, lower_, upper_);
    if (source_.set) source_.set(v);
    // Reading back picks up whatever the source made of the value. Without a getter the clamped
    // value itself is shown. With bounds -30 and 30, a typed 45 is written as 30.
    showValue(source_.get ? source_.get() : v);
}

void PreciseSlider::typed() {
    bool ok = false;
    double v = QLocale().toDouble(field_->text(), &ok);
    // The second try reads the C number format, so "1.5" can still be understood under a locale
    // with a decimal comma.
    if (!ok) v = field_->text().toDouble(&ok);
    if (ok) write(v);
    // The focus has to go first, because showValue does not touch a focused field. Text that is
    // not a number is then replaced by the current value.
    field_->clearFocus();
    showValue(value_);
}

QSize PreciseSlider::sizeHint() const { return {200, int(rowHeightPreciseSlider + gap + trackHeight)}; }

QRectF PreciseSlider::titleRect() const {
    // The font must match the one paintEvent uses for the title. The width follows the text, so a
    // double click on the empty part of the row does not reset the value.
    QFontMetricsF fm(Fonts::p(12.5, FontWeight::medium));
    return {0, 0, fm.horizontalAdvance(title_) + 4, rowHeightPreciseSlider};
}

QRectF PreciseSlider::trackRect() const {
    // At least 1 wide, so the drag calculation never gets a track width of 0.
    return {0, rowHeightPreciseSlider + gap, std::max(1.0, double(width())), trackHeight};
}

void PreciseSlider::resizeEvent(QResizeEvent*) {
    QFontMetricsF fm(Fonts::p(12));
    const double unitWidth = unit_.isEmpty() ? 0 : fm.horizontalAdvance(unit_) + 4;
    // The 54 repeats the field's fixed width. At width 200 without a unit the field starts at 146;
    // a unit moves it left by its own width plus 4.
    field_->setGeometry(int(width() - unitWidth - 54), 1, 54, int(rowHeightPreciseSlider) - 2);
}

void PreciseSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Theme::fg());
    p.setFont(Fonts::p(12.5, FontWeight::medium));
    p.drawText(QRectF(0, 0, width(), rowHeightPreciseSlider), Qt::AlignLeft | Qt::AlignVCenter, title_);
    if (!unit_.isEmpty()) {
        p.setPen(Theme::dim());
        p.setFont(Fonts::p(12));
        p.drawText(QRectF(0, 0, width(), rowHeightPreciseSlider), Qt::AlignRight | Qt::AlignVCenter, unit_);
    }
    const QRectF t = trackRect();
    const double w = t.width(), mid = t.center().y();
    // Start, width and knob come as fractions of the track and are multiplied by w below.
    const TrackFill f = preciseTrack(value_, lower_, upper_);
    paintBar(p, QRectF(0, mid - 2, w, 4), withAlpha(Theme::fg(), 0.18));
    if (f.width > 0) paintBar(p, QRectF(f.start * w, mid - 2, f.width * w, 4), Theme::fg());
    // The knob's radius is 7, so its centre stays that far from both ends. The inner max keeps the
    // upper bound from falling below the lower one on a track narrower than 14, which std::clamp
    // does not allow.
    paintSliderKnob(p, QPointF(std::clamp(f.knob * w, 7.0, std::max(7.0, w - 7)), mid));
}

void PreciseSlider::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // The track accepts clicks up to 4 points above and below itself.
    if (trackRect().adjusted(0, -4, 0, 4).contains(e->position())) {
        dragging_ = true;
        write(preciseDragValue(e->position().x(), trackRect().width(), lower_, upper_, default_));
    }
}

void PreciseSlider::mouseMoveEvent(QMouseEvent* e) {
    if (!dragging_) return;
    // Sent on every move, so held must accept repeated true calls.
    if (source_.held) source_.held(true);
    write(preciseDragValue(e->position().x(), trackRect().width(), lower_, upper_, default_));
}

void PreciseSlider::mouseReleaseEvent(QMouseEvent*) {
    // The exchange clears the flag, so a release that did not start on the track reports nothing.
    // A press without a move still reports false with no true before it.
    if (std::exchange(dragging_, false) && source_.held) source_.held(false);
}

// The first click of the pair has already written the value under the pointer; this write replaces
// it with the default. Since dragging_ is not set here, moving on after the double click does not
// drag.
void PreciseSlider::mouseDoubleClickEvent(QMouseEvent* e) {
    if (titleRect().contains(e->position()) || trackRect().adjusted(0, -4, 0, 4).contains(e->position()))
        write(default_);
}

void PreciseSlider::keyPressEvent(QKeyEvent* e) {
    const int k = e->key();
    if (k == Qt::Key_Right || k == Qt::Key_Up) write(preciseStep(value_, lower_, upper_, true));
    else if (k == Qt::Key_Left || k == Qt::Key_Down) write(preciseStep(value_, lower_, upper_, false));
    else return QWidget::keyPressEvent(e);
}

// ---- the hue slider ----

HueSlider::HueSlider(const QString& title, QWidget* parent) : QWidget(parent), title_(title) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title);
    setMinimumHeight(int(rowHeightPreciseSlider + gap + trackHeight));
}

void HueSlider::setSource(SliderSource source) {
    source_ = std::move(source);
    refresh();
}

void HueSlider::refresh() {
    if (!source_.get) return;
    const double h = source_.get();
    // An equal hue needs neither a new description nor a repaint.
    if (h == hue_) return;
    hue_ = h;
    setAccessibleDescription(QString::fromStdString(hueAccessibleValue(h)));
    update();
}

void HueSlider::write(double hue) {
    if (source_.set) source_.set(hue);
    // With a getter, refresh() shows what the source kept; without one, the slider keeps the hue
    // itself.
    if (source_.get) refresh();
    else if (hue != hue_) {
        hue_ = hue;
        update();
    }
}

QSize HueSlider::sizeHint() const { return {200, int(rowHeightPreciseSlider + gap + trackHeight)}; }

QRectF HueSlider::trackRect() const { return {0, rowHeightPreciseSlider + gap, std::max(1.0, double(width())), trackHeight}; }

void HueSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Theme::fg());
    p.setFont(Fonts::p(12.5, FontWeight::medium));
    const QRectF row(0, 0, width(), rowHeightPreciseSlider);
    p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, title_);
    p.setFont(Fonts::mono(12.5));
    p.setPen(Theme::soft());
    const QString shown = QString::fromStdString(hueLabel(hue_));
    // Measured after the mono font is set, since the dot's place depends on this width: a 30 point
    // label at width 200 puts its centre at 158.
    const double textWidth = QFontMetricsF(p.font()).horizontalAdvance(shown);
    p.drawText(row, Qt::AlignRight | Qt::AlignVCenter, shown);
    p.setPen(Qt::NoPen);
    p.setBrush(displayColour(0.72, 0.13, hue_));
    p.drawEllipse(QPointF(width() - textWidth - 12, row.center().y()), 5.5, 5.5);

    const QRectF t = trackRect();
    const double w = t.width(), mid = t.center().y();
    QLinearGradient ramp(0, 0, w, 0);
    // Thirteen stops, one every 30 degrees from 0 to 360. Lightness and chroma are those of the
    // dot above, so the dot's colour agrees with the ramp.
    for (int i = 0; i <= 12; ++i) ramp.setColorAt(i / 12.0, displayColour(0.72, 0.13, i * 30.0));
    paintBar(p, QRectF(0, mid - 3, w, 6), ramp);
    // A hue outside 0 to 360 is held at the nearer end and not wrapped. On a track of 200, hue 90
    // lies at 50.
    const double x = std::clamp(hue_, 0.0, 360.0) / 360 * w;
    paintSliderKnob(p, QPointF(std::clamp(x, 7.0, std::max(7.0, w - 7)), mid));
}

void HueSlider::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !trackRect().adjusted(0, -4, 0, 4).contains(e->position())) return;
    dragging_ = true;
    // A double click has no handler of its own here, so QWidget passes it on as another press.
    write(hueDragValue(e->position().x(), trackRect().width()));
}

void HueSlider::mouseMoveEvent(QMouseEvent* e) {
    if (!dragging_) return;
    if (source_.held) source_.held(true);
    write(hueDragValue(e->position().x(), trackRect().width()));
}

void HueSlider::mouseReleaseEvent(QMouseEvent*) {
    if (std::exchange(dragging_, false) && source_.held) source_.held(false);
}

void HueSlider::keyPressEvent(QKeyEvent* e) {
    const int k = e->key();
    if (k == Qt::Key_Right || k == Qt::Key_Up) write(hueStep(hue_, true));
    else if (k == Qt::Key_Left || k == Qt::Key_Down) write(hueStep(hue_, false));
    else return QWidget::keyPressEvent(e);
}

}  // namespace k58
