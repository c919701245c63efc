/*
 * Paints two widgets, the tool bar and the pin list, whose buttons are plain rectangles and not
 * child widgets. Each has geometry functions that painting, tooltips and clicks all share, so a
 * change to the layout belongs there. A click only changes the model; the watchers set up in the
 * constructors then bring the repaint. The list reads the pins afresh each time and remembers just
 * their count, which decides its height.
 */
#include "ui/colour/pin_list.h"
#include "ui/commands/commands.h"

#include "model/colour_model.h"
#include "model/core_ids_edit.h"
#include "model/edit_model.h"
#include "model/model_row_type.h"
#include "ui/colour/colour_view_rules.h"
#include "ui/controls/binding.h"
#include "ui/controls/fonts.h"
#include "ui/controls/icons.h"
#include "ui/controls/theme.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace k58 {

namespace {

// The tool bar's size hints in the header repeat this height as 36, so change them together.
constexpr double toolHeight = 36, toolGap = 4;
constexpr double rowHeight = 44, rowGap = 5;

// Scales the alpha the colour already has instead of replacing it: a colour at 0.8 with a factor
// of 0.5 ends at 0.4.
QColor alpha(QColor c, double a) {
    c.setAlphaF(float(c.alphaF() * a));
    return c;
}

void roundRect(QPainter& p, const QRectF& r, double radius, const QBrush& fill, const QPen& pen = Qt::NoPen) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, fill);
    if (pen.style() != Qt::NoPen) {
        p.setPen(pen);
        p.drawPath(path);
    }
}

// A symbol from the icon theme in a colour, or the glyph when the theme has none.
void drawSymbol(QPainter& p, const QRectF& r, std::string_view symbol, const QString& glyph, const QColor& colour,
                double size, FontWeight weight) {
    QIcon icon = symbolIcon(symbol, colour);
    if (!icon.isNull()) {
        // The icon's square is 3 points larger than the text size, so size 11 gives 14, centred in
        // r. toAlignedRect then grows it to whole pixels.
        const double s = size + 3;
        const QRectF at(r.center().x() - s / 2, r.center().y() - s / 2, s, s);
        icon.paint(&p, at.toAlignedRect());
        return;
    }
    p.setPen(colour);
    p.setFont(Fonts::p(size, weight));
    p.drawText(r, Qt::AlignCenter, glyph);
}

// The edit that the Colour tab works on now. It is a reference into the model, so fetch it again
// after a call that may change the pins or the target.
const ColorEdit& target(const ModelState& m) { return core_calls::colourModel(m).targetColour(); }

}  // namespace

// ---- the tool bar ----

PinToolBar::PinToolBar(ModelState& model, QWidget* parent) : QWidget(parent), model_(model) {
    setFixedHeight(int(toolHeight));
    setAccessibleName("Pin tools");
    ModelBinder::of(model).watch(this, ColourProp::pinTool, [this] { update(); });
}

QRectF PinToolBar::buttonRect(PinTool tool) const {
    // Five buttons share the width left by four gaps: at width 300 each is 56.8 wide, and the tool
    // with value 2 starts at 121.6. This needs tool values from 0 to 4; a sixth tool means
    // changing both numbers.
    const double w = (width() - 4 * toolGap) / 5;
    return {int(tool) * (w + toolGap), 0, w, toolHeight};
}

std::optional<PinTool> PinToolBar::toolAt(QPointF at) const {
    for (PinTool t : allCases<PinTool>())
        if (buttonRect(t).contains(at)) return t;
    // Reached for a point in a gap between buttons, where a click changes nothing and a tooltip is
    // hidden.
    return std::nullopt;
}

bool PinToolBar::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        if (auto t = toolAt(help->pos())) QToolTip::showText(help->globalPos(), pinToolHelp(*t), this);
        else QToolTip::hideText();
        return true;
    }
    return QWidget::event(e);
}

void PinToolBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (PinTool t : allCases<PinTool>()) {
        const QRectF r = buttonRect(t);
        const bool on = core_calls::colourModel(model_).pinTool() == t;
        // The chosen tool swaps its colours: the text colour becomes the fill, and the symbol and
        // title take the button foreground.
        const QColor fg = on ? Theme::of(ThemeColour::buttonFg) : Theme::fg();
        roundRect(p, r, 9, on ? QBrush(Theme::fg()) : QBrush(alpha(Theme::fg(), 0.08)));
        drawSymbol(p, QRectF(r.left(), r.top() + 3, r.width(), 17), symbol(t), "\u2022", fg, 11,
                   FontWeight::semibold);
        p.setPen(fg);
        p.setFont(Fonts::p(9.5, FontWeight::semibold));
        // The length is passed along, so the title does not have to end in a null character.
        p.drawText(QRectF(r.left(), r.top() + 19, r.width(), 14), Qt::AlignCenter,
                   QString::fromUtf8(title(t).data(), int(title(t).size())));
    }
}

void PinToolBar::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // No update() here: the watcher on pinTool repaints.
    if (auto t = toolAt(e->position())) core_calls::colourModel(model_).setPinTool(*t);
}

// ---- the pin list ----

PinList::PinList(ModelState& model, QWidget* parent) : QWidget(parent), model_(model) {
    setAccessibleName("Pins");
    auto& binder = ModelBinder::of(model);
    // Pin contents, the selection, solo and the target each change what the rows show, and a new
    // target can also bring a different number of pins.
    for (ModelRow prop : ModelRows{core::settings, ColourProp::selectedPinID, ColourProp::soloPinID,
                                ColourProp::colourTarget})
        binder.watch(this, prop, [this] { follow(); });
}

void PinList::follow() {
    const int n = int(target(model_).pins.size());
    // The count starts at -1, so the first call sets the height even for an empty list. Later the
    // layout is disturbed only when pins come or go, while the repaint below happens on every
    // call, since a pin can change without the count changing.
    if (n != shownCount_) {
        shownCount_ = n;
        setFixedHeight(int(sizeHint().height()));
        updateGeometry();
    }
    update();
}

QSize PinList::sizeHint() const {
    const int n = int(target(model_).pins.size());
    // Three pins need 3 * 44 + 2 * 5 = 142 points. Zero is a case of its own because the formula
    // would give -5.
    return {300, n == 0 ? 0 : int(n * rowHeight + (n - 1) * rowGap)};
}

// Rows repeat every 49 points, so row 2 covers 98 to 142, which agrees with the height in
// sizeHint().
QRectF PinList::rowRect(int index) const { return {0, index * (rowHeight + rowGap), double(width()), rowHeight}; }

QRectF PinList::partRect(int index, Part part) const {
    const QRectF r = rowRect(index);
    // The buttons are 20 points square and centred on the row's height.
    const double y = r.center().y() - 10;
    switch (part) {
        case Part::row: return r;
        // Placed from the right edge with a margin of 9 and gaps of 8: at width 300, remove starts
        // at 271, solo at 243 and on/off at 215.
        case Part::remove: return {r.right() - 9 - 20, y, 20, 20};
        case Part::solo: return {r.right() - 9 - 20 - 8 - 20, y, 20, 20};
        case Part::onOff: return {r.right() - 9 - 3 * 20 - 2 * 8, y, 20, 20};
    }
    return r;
}

std::optional<std::pair<int, PinList::Part>> PinList::partAt(QPointF at) const {
    const int n = int(target(model_).pins.size());
    for (int i = 0; i < n; ++i) {
        if (!rowRect(i).contains(at)) continue;
        // The row's rectangle contains its buttons, so they are tested first and the row is the
        // answer only when none of them is hit.
        for (Part part : {Part::onOff, Part::solo, Part::remove})
            if (partRect(i, part).contains(at)) return std::pair{i, part};
        return std::pair{i, Part::row};
    }
    return std::nullopt;
}

bool PinList::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        auto hit = partAt(help->pos());
        QString text;
        if (hit) {
            // The index is in range because partAt has just counted the same pins.
            const ColorPin& pin = target(model_).pins[std::size_t(hit->first)];
            switch (hit->second) {
                case Part::onOff: text = pin.enabled ? "Turn this pin off" : "Turn this pin on"; break;
                case Part::solo: text = "Solo: see only this pin's change"; break;
                case Part::remove: text = commandTip("colour.deletePin", QStringLiteral("Remove this pin")); break;
                // Gives the whole summary, which the painted row may have shortened.
                case Part::row: text = QString::fromStdString(pinSummary(pin)); break;
            }
        }
        if (text.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(e);
}

void PinList::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& pins = target(model_).pins;
    const QColor fg = Theme::fg();
    for (int i = 0; i < int(pins.size()); ++i) {
        const ColorPin& pin = pins[std::size_t(i)];
        const bool selected = core_calls::colourModel(model_).selectedPinID() == pin.id;
        // Inset so that the outline of a selected row stays inside it. The buttons use partRect,
        // which works from the full row.
        const QRectF r = rowRect(i).adjusted(0.5, 0.5, -0.5, -0.5);
        roundRect(p, r, 10, alpha(fg, selected ? 0.14 : 0.05), selected ? QPen(alpha(fg, 0.35), 1) : QPen(Qt::NoPen));

        // Swatches: placed → moved, in a hairline outline.
        const double cy = r.center().y();
        double x = r.left() + 9 + 3;
        // The frame is 52 wide: two dots of 15, an arrow of 10, a gap of 3 on either side of the
        // arrow and 3 of padding at both ends.
        const QRectF swatches(x - 3, cy - 7.5 - 3, 15 + 3 + 10 + 3 + 15 + 6, 15 + 6);
        p.setPen(Qt::NoPen);
        p.setBrush(displayColour(pin.l, pin.c, pin.h));
        p.drawEllipse(QRectF(x, cy - 7.5, 15, 15));
        drawSymbol(p, QRectF(x + 15 + 3, cy - 5, 10, 10), "arrow.right", "\u2192", Theme::dim(), 8, FontWeight::bold);
        // drawSymbol sets a pen when it falls back to the glyph, and that pen would outline the
        // second dot.
        p.setPen(Qt::NoPen);
        p.setBrush(displayColour(pin.target()));
        p.drawEllipse(QRectF(x + 15 + 3 + 10 + 3, cy - 7.5, 15, 15));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Theme::line2(), 1));
        p.drawRoundedRect(swatches, 7, 7);

        // Title and summary, dimmed while the pin is off.
        const double textLeft = swatches.right() + 8;
        // The text ends 8 points before the first button. At width 300 it runs from 69.5 to 207,
        // and longer titles and summaries are elided.
        const double textRight = partRect(i, Part::onOff).left() - 8;
        p.setOpacity(pin.enabled ? 1 : 0.45);
        QFont titleFont = Fonts::p(12, FontWeight::semibold);
        p.setFont(titleFont);
        p.setPen(fg);
        const QString titleText = QFontMetricsF(titleFont).elidedText(
            QString::fromStdString(pinRowTitle(i, pin)), Qt::ElideRight, textRight - textLeft);
        p.drawText(QRectF(textLeft, r.top() + 6, textRight - textLeft, 17), Qt::AlignLeft | Qt::AlignVCenter,
                   titleText);
        QFont summaryFont = Fonts::p(10.5);
        p.setFont(summaryFont);
        p.setPen(Theme::dim());
        const QString summary = QFontMetricsF(summaryFont).elidedText(QString::fromStdString(pinSummary(pin)),
                                                                        Qt::ElideRight, textRight - textLeft);
        p.drawText(QRectF(textLeft, r.top() + 23, textRight - textLeft, 15), Qt::AlignLeft | Qt::AlignVCenter,
                   summary);
        // Back to full opacity, or the buttons of this row and all the rows below would be dimmed
        // too.
        p.setOpacity(1);

        // On/off, solo and remove.
        drawSymbol(p, partRect(i, Part::onOff), pin.enabled ? "eye" : "eye.slash", pin.enabled ? "\u25C9" : "\u25CB",
                   alpha(fg, pin.enabled ? 0.85 : 0.4), 10, FontWeight::semibold);
        const QRectF solo = partRect(i, Part::solo);
        const bool soloed = core_calls::colourModel(model_).soloPinID() == pin.id;
        if (soloed) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 214, 10));
            p.drawEllipse(solo);
        }
        p.setPen(soloed ? Theme::of(ThemeColour::buttonFg) : alpha(fg, 0.7));
        p.setFont(Fonts::p(10, FontWeight::heavy));
        p.drawText(solo, Qt::AlignCenter, "S");
        const QRectF remove = partRect(i, Part::remove);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::pill());
        p.drawEllipse(remove);
        drawSymbol(p, remove.adjusted(3, 3, -3, -3), "xmark", "\u00D7", fg, 9, FontWeight::bold);
    }
}

void PinList::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    auto hit = partAt(e->position());
    if (!hit) return;
    // A copy on purpose: the calls below change the model's pins, and a reference into the list
    // might no longer be valid while its id is still in use.
    const ColorPin pin = target(model_).pins[std::size_t(hit->first)];
    switch (hit->second) {
        case Part::row: core_calls::colourModel(model_).setSelectedPinID(pin.id); break;
        case Part::onOff:
            core_calls::colourModel(model_).updatePin(pin.id, [](ColorPin& p) { p.enabled = !p.enabled; });
            // Switching a pin is a complete edit in one click, so it is committed straight away.
            core_calls::editModel(model_).commit();
            break;
        case Part::solo:
            // A click on the pin that is already solo ends solo; on another pin it moves solo
            // there.
            core_calls::colourModel(model_).setSoloPinID(core_calls::colourModel(model_).soloPinID() == pin.id ? std::nullopt : std::optional(pin.id));
            break;
        case Part::remove: core_calls::colourModel(model_).deletePin(pin.id); break;
    }
}

}  // namespace k58
