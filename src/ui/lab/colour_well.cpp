/*
 * Paints a swatch beside a label and opens a colour dialog on a left click. Each colour picked in
 * the dialog goes through choose() to the write callback; the swatch itself changes only when
 * showColour() is called, so the owner has to feed the new colour back.
 */
#include "ui/lab/colour_well.h"

#include <QColorDialog>
#include <QMouseEvent>
#include <QPainter>

#include "ui/controls/fonts.h"
#include "ui/lab/lab_editor_rules.h"
#include "ui/controls/theme.h"

namespace k58 {

namespace {
constexpr int swatchW = 28, swatchH = 20, gapColourWell = 6;
}

ColourWell::ColourWell(const QString& label, double fontSize, QWidget* parent)
    : QWidget(parent), label_(label), fontSize_(fontSize) {
    setCursor(Qt::PointingHandCursor);
    setToolTip(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ColourWell::setLabel(const QString& label) {
    if (label == label_) return;
    label_ = label;
    setToolTip(label);
    // The size hint depends on the label's width, so the layout has to ask for it again.
    updateGeometry();
    update();
}

void ColourWell::showColour(const std::array<double, 3>& c) {
    QColor next = QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]));
    if (next == colour_) return;
    colour_ = next;
    update();
}

std::vector<double> ColourWell::srgbComponents(const QColor& colour) {
    // An invalid colour stays invalid here, and the flag passed below tells storedColour() so.
    const QColor rgb = colour.isValid() ? colour.toRgb() : QColor();
    return lab::storedColour(rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.isValid());
}

void ColourWell::choose(const QColor& colour) {
    if (write_) write_(srgbComponents(colour));
}

void ColourWell::openChooser() {
    // The dialog is made at the first opening and then reused; as a child of the well it is
    // deleted with it.
    if (!chooser_) {
        chooser_ = new QColorDialog(this);
        chooser_->setOption(QColorDialog::ShowAlphaChannel, false);
        chooser_->setWindowTitle(label_);
        connect(chooser_, &QColorDialog::currentColorChanged, this, &ColourWell::choose);
    }
    // Without the blocker, setting the starting colour could emit currentColorChanged and write a
    // colour nobody chose.
    QSignalBlocker quiet(chooser_);
    chooser_->setCurrentColor(colour_);
    chooser_->show();
    chooser_->raise();
}

QSize ColourWell::sizeHint() const {
    QFontMetrics fm(Fonts::p(fontSize_));
    // A label 30 pixels wide gives 28 + 6 + 30 + 2 = 66; the height never falls below 22, which
    // leaves room for the swatch's outline.
    return {swatchW + gapColourWell + fm.horizontalAdvance(label_) + 2, std::max(swatchH + 2, fm.height())};
}

void ColourWell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF swatch(0.5, (height() - swatchH) / 2.0, swatchW, swatchH);
    p.setPen(QPen(Theme::line2(), 1));
    p.setBrush(colour_);
    p.drawRoundedRect(swatch, 5, 5);
    p.setFont(Fonts::p(fontSize_));
    p.setPen(Theme::fg());
    p.drawText(QRectF(swatchW + gapColourWell, 0, width() - swatchW - gapColourWell, height()), Qt::AlignVCenter | Qt::AlignLeft, label_);
}

void ColourWell::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) openChooser();
}

}  // namespace k58
