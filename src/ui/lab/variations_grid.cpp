/*
 * Paints a grid of variations around the current look and lets a click take one. VariationCells
 * draws the tiles by hand and finds the tile under the mouse from the same layout functions, while
 * spinners are child widgets placed over tiles that have no picture. VariationsGrid adds the
 * spread slider and the shuffle button above. Both write to the LookBuilder and react to its
 * changed signal, so a spread changed elsewhere also leads to a new set.
 */
#include "ui/lab/variations_grid.h"

#include <cmath>

#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVBoxLayout>

#include "looks/look_builder.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/spinner.h"
#include "ui/controls/value_slider.h"
#include "ui/controls/icons.h"
#include "ui/lab/lab_binding.h"
#include "ui/lab/dials_bar_rules.h"
#include "ui/lab/variations_layout.h"
#include "ui/photo/screen_colour.h"
#include "ui/controls/theme.h"

namespace k58 {

namespace {

constexpr const char* takeHelp = "Take this variation";

// One tile: the picture fitted whole and centred on the pill colour, a caption on a dark
// capsule in the bottom-left corner, the current one outlined.
void paintTile(QPainter& p, const QRectF& r, const QImage& image, const QString& caption, bool current) {
    p.save();
    QPainterPath shape;
    shape.addRoundedRect(r, 8, 8);
    p.setClipPath(shape);
    p.fillRect(r, Theme::pill());
    if (!image.isNull()) {
        // The cast gives null when the painter is not drawing on a widget.
        const QImage& shown = inScreenColours(image, dynamic_cast<const QWidget*>(p.device()));
        // A 600 by 400 picture in a 300 by 300 tile becomes 300 by 200, leaving 50 of the pill
        // colour above and below.
        QSizeF size = QSizeF(shown.size()).scaled(r.size(), Qt::KeepAspectRatio);
        const QRectF target(r.center().x() - size.width() / 2, r.center().y() - size.height() / 2, size.width(),
                            size.height());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, shown);
    }
    if (!caption.isEmpty()) {
        const QFont f = Fonts::p(11, FontWeight::semibold);
        const QFontMetricsF fm(f);
        // The padding is 8 at each side and 3 above and below; a radius of half the height makes
        // the ends round.
        const QSizeF size(fm.horizontalAdvance(caption) + 16, fm.height() + 6);
        const QRectF capsule(r.left() + 8, r.bottom() - 8 - size.height(), size.width(), size.height());
        QPainterPath pill;
        pill.addRoundedRect(capsule, size.height() / 2, size.height() / 2);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(pill, QColor(0, 0, 0, 153));
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(capsule, Qt::AlignCenter, caption);
    }
    // Drops the rounded clip, which would otherwise still cut the outline drawn next.
    p.restore();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(current ? Theme::fg() : QColor(Qt::transparent), 2));
    p.setBrush(Qt::NoBrush);
    // A pen 2 wide is centred on its path, so insetting by 1 keeps the whole stroke inside the
    // tile; the radius shrinks from 8 to 7 to match.
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 7, 7);
    p.restore();
}

}  // namespace

VariationCells::VariationCells(LookBuilder& lab, QWidget* parent) : QWidget(parent), lab_(lab) {
    // Without tracking, moves arrive only while a button is held, and the cursor would not change
    // on hover.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    for (Spinner*& s : spinners_) {
        s = new Spinner(Spinner::Size::small, this);
        s->hide();
    }
    connect(&lab_, &LookBuilder::changed, this, [this](LookBuilder::Change c) {
        if (c == LookBuilder::Change::variations || c == LookBuilder::Change::pictures || c == LookBuilder::Change::stack)
            refresh();
    });
    onScreenChanged(this, [this] { update(); });
    refresh();
}

// The middle tile shows the preview, or the picture before the look until there is one. Elsewhere
// a null image means that the cell has no variation or its picture is not in the list: with three
// images, variation 3 gives null. refresh turns null into a spinner.
QImage VariationCells::picture(int cell) const {
    if (cell == variationMiddle) return !lab_.preview().isNull() ? lab_.preview() : lab_.before();
    const std::optional<int> v = cellVariation(cell);
    const auto& images = lab_.variationImages();
    if (!v || *v >= int(images.size())) return {};
    return images[std::size_t(*v)];
}

// isVisibleTo reports the spinner's own state even while the grid itself is hidden, where
// isVisible would say false.
bool VariationCells::spinning(int cell) const { return spinners_[std::size_t(cell)]->isVisibleTo(this); }

void VariationCells::click(int cell) {
    if (const std::optional<int> v = cellVariation(cell)) lab_.useVariation(*v);
}

void VariationCells::refresh() {
    for (int n = 0; n < variationCells; ++n) {
        Spinner* s = spinners_[std::size_t(n)];
        const QRectF r = variationCellRect(n, size());
        const QSize hint = s->sizeHint();
        // The spinners are in no layout, so they are centred by hand: a tile centred at x 100 with
        // a spinner 16 wide puts its left edge at 92.
        s->setGeometry(QRect(QPoint(int(r.center().x() - hint.width() / 2.0), int(r.center().y() - hint.height() / 2.0)), hint));
        s->setVisible(picture(n).isNull());
    }
    update();
}

// The tile rectangles depend on the widget's size, so the spinners have to be moved along with
// them.
void VariationCells::resizeEvent(QResizeEvent*) { refresh(); }

void VariationCells::paintEvent(QPaintEvent*) {
    QPainter p(this);
    for (int n = 0; n < variationCells; ++n) {
        const bool middle = n == variationMiddle;
        paintTile(p, variationCellRect(n, size()), picture(n), middle ? QStringLiteral("Now") : QString(), middle);
    }
}

void VariationCells::mouseMoveEvent(QMouseEvent* e) {
    const std::optional<int> cell = variationCellAt(e->position(), size());
    // Positions off the tiles, and tiles without a variation to take, get the plain arrow.
    setCursor(cell && cellVariation(*cell) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void VariationCells::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    if (const std::optional<int> cell = variationCellAt(e->position(), size())) click(*cell);
}

// The help belongs to single tiles, not to the widget, so the tooltip event is answered here.
// Elsewhere the text is hidden, or the last tile's help could linger.
bool VariationCells::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const std::optional<int> cell = variationCellAt(help->pos(), size());
        if (cell && cellVariation(*cell)) QToolTip::showText(help->globalPos(), takeHelp, this);
        else QToolTip::hideText();
        return true;
    }
    return QWidget::event(e);
}

// Reads hint_ and shuffle_, so the constructor calls it once both exist.
void VariationsGrid::recolour() {
    QPalette pal = hint_->palette();
    pal.setColor(QPalette::WindowText, Theme::soft());
    hint_->setPalette(pal);
    shuffle_->setIcon(symbolIcon("shuffle", Theme::fg()));
}

void VariationsGrid::changeEvent(QEvent* e) {
    // recolour sets the palette of the label, which sends the change event to the label and not
    // back here, so this does not loop.
    if (e->type() == QEvent::PaletteChange) recolour();
    QWidget::changeEvent(e);
}

VariationsGrid::VariationsGrid(LookBuilder& lab, QWidget* parent)
    : QWidget(parent), lab_(lab), spreadSeen_(lab.variationSpread()) {
    setObjectName("variationsGrid");
    auto* column = columnLayout(this, {20, 20, 20, 20}, 14);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(14);
    hint_ = new QLabel(hint, this);
    hint_->setFont(Fonts::p(12));
    controls->addWidget(hint_, 0, Qt::AlignVCenter);
    controls->addStretch(1);
    spread_ = new ValueSlider("Subtle \u2194 Bold", {10, 100}, 50, dialNumber, false, this);
    spread_->setFixedWidth(200);
    spread_->setHelp("How far the variations stray from the look");
    // The slider writes straight to the builder, clamped to its scale, so 5 is stored as 10.
    // Making the new set is left to the changed handler below.
    spread_->setSource({[this] { return lab_.variationSpread(); },
                        [this](double v) { lab_.setVariationSpread(ValueRange{10, 100}.clamp(v)); },
                        holdOf(lab_)});
    spread_->showValue(lab_.variationSpread());
    controls->addWidget(spread_, 0, Qt::AlignVCenter);
    shuffle_ = new GlassButton("Shuffle", ButtonLook::glass, this);
    shuffle_->setCompact(true);
    shuffle_->setToolTip("A different set at the same distance");
    connect(shuffle_, &QAbstractButton::clicked, this, [this] { lab_.makeVariations(true); });
    controls->addWidget(shuffle_, 0, Qt::AlignVCenter);
    column->addLayout(controls);
    cells_ = new VariationCells(lab_, this);
    column->addWidget(cells_, 1);
    recolour();

    // Whatever moves the spread, a new set grows at it from the same seed.
    connect(&lab_, &LookBuilder::changed, this, [this](LookBuilder::Change c) {
        if (c != LookBuilder::Change::variations) return;
        spread_->showValue(lab_.variationSpread());
        const double now = lab_.variationSpread();
        // The slider is updated either way, but an unchanged spread makes no new set. NaN never
        // equals itself, so without the second test a NaN spread would count as moved at each
        // signal.
        if (now == spreadSeen_ || (std::isnan(now) && std::isnan(spreadSeen_))) return;
        // Recorded before the new set is asked for: if that reports another variations change, the
        // handler finds the spread unchanged and stops instead of asking again.
        spreadSeen_ = now;
        lab_.makeVariations(false);
    });
}

}  // namespace k58
