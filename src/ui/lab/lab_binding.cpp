/*
 * Controls reach the stack through small copyable handles that hold a builder pointer and an id
 * and search the stack again on every read. Reads feed a slider's get, writes go back through the
 * builder as a named step, and the builder's changed signal then runs the refresh given to
 * watchLab. The handles hold a plain pointer, so the builder must outlive them. The rest makes the
 * labels, buttons and layouts the editors share.
 */
#include "ui/lab/lab_binding.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/controls/panel_find.h"
#include "ui/controls/icons.h"
#include "ui/controls/panel_rows.h"

namespace k58 {

// The result points into the builder's own list, so use it at once and look it up again after an
// edit.
const LookLayer* LayerAccess::layer() const {
    for (const LookLayer& l : builder_->stack().layers)
        if (l.id == id_) return &l;
    return nullptr;
}

std::function<void(bool)> holdOf(LookBuilder& builder) {
    // The QPointer turns null when the builder is destroyed, so a control released late calls
    // nothing.
    QPointer<LookBuilder> b(&builder);
    return [b](bool held) {
        if (b) b->setSliderHeld(held);
    };
}

SliderSource LayerAccess::slider(const std::string& step, std::function<double(const LookLayer&)> get,
                                 std::function<void(LookLayer&, double)> set, double fallback) const {
    // The callbacks outlive this call, so they take a copy of the handle; capturing this would
    // leave them with a dangling pointer.
    LayerAccess self = *this;
    return SliderSource{.get = [self, get, fallback] { return self.read<double>(get, fallback); },
                        .set = [self, step, set](double v) { self.write(step, [&](LookLayer& l) { set(l, v); }); },
                        .held = holdOf(builder())};
}

SliderSource LayerAccess::field(double LookLayer::*member, const std::string& step, double fallback) const {
    return slider(
        step, [member](const LookLayer& l) { return l.*member; }, [member](LookLayer& l, double v) { l.*member = v; },
        fallback);
}

const LayerGroup* GroupAccess::group() const {
    for (const LayerGroup& g : builder_->stack().groups)
        if (g.id == id_) return &g;
    return nullptr;
}

void watchLab(QObject* owner, LookBuilder& builder, std::function<void()> refresh, bool viewToo) {
    // The first run must come before the connect, which moves refresh away. With owner as the
    // connection's context, the callback ends with the owner.
    refresh();
    QObject::connect(&builder, &LookBuilder::changed, owner, [refresh = std::move(refresh), viewToo](LookBuilder::Change c) {
        if (c == LookBuilder::Change::stack || (viewToo && c == LookBuilder::Change::view)) refresh();
    });
}

namespace labparts {

QVBoxLayout* column(QWidget* owner, int spacing, int margin) {
    return columnLayout(owner, {margin, margin, margin, margin}, spacing);
}

QWidget* body(QWidget* owner) {
    auto* outer = column(owner, 0);
    auto* inner = new QWidget(owner);
    outer->addWidget(inner);
    return inner;
}

QLineEdit* nameField(const QString& placeholder, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setFrame(false);
    field->setFont(Fonts::p(14, FontWeight::semibold));
    field->setStyleSheet("QLineEdit { background: transparent; border: none; }");
    return field;
}

QLabel* text(const QString& content, double size, ThemeColour colour, QWidget* parent, FontWeight weight, bool oneLine) {
    auto* label = new QLabel(content, parent);
    // Plain text shows a name holding < or & as typed instead of reading it as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(!oneLine);
    label->setFont(Fonts::p(size, weight));
    themeText(label, colour);
    return label;
}

QLabel* strongText(const QString& content, double size, FontWeight weight, QWidget* parent) {
    return text(content, size, ThemeColour::fg, parent, weight, true);
}

QLabel* eyebrow(const QString& content, QWidget* parent) {
    QLabel* label = panelText(PanelText::eyebrow, content, parent);
    label->setText(content);
    return label;
}

QLabel* symbol(const char* name, ThemeColour colour, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    // The callback keeps the bare name pointer for later redraws, so pass a string literal or text
    // that lives as long as the label.
    followTheme(label, [label, name, colour, size] {
        label->setPixmap(symbolIcon(name, Theme::of(colour)).pixmap(size, size));
    });
    label->setFixedSize(size + 2, size + 2);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

void themeIcon(QAbstractButton* button, const char* symbol, ThemeColour colour) {
    followTheme(button, [button, symbol, colour] { button->setIcon(symbolIcon(symbol, Theme::of(colour))); });
}

QToolButton* menuButton(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // setMenu takes no ownership, so the button is made the menu's parent and deletes it.
    button->setMenu(new QMenu(button));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void setTitle(QToolButton* button, const QString& title) {
    if (button->text() != title) button->setText(title);
}

}  // namespace labparts

ValueSlider* SliderSet::add(const QString& title, ValueRange range, double defaultValue, ValueSlider::Format format,
                            SliderSource source, QWidget* parent, const QString& help) {
    auto* slider = new ValueSlider(title, range, defaultValue, std::move(format), false, parent);
    slider->setHelp(help);
    // The getter is copied before the source is moved into the slider, since the set needs it for
    // every refresh.
    std::function<double()> get = source.get;
    slider->setSource(std::move(source));
    slider->showValue(get());
    sliders_.emplace_back(slider, std::move(get));
    return slider;
}

// The set holds plain slider pointers, so do not refresh it once one of its sliders has been
// deleted.
void SliderSet::refresh() const {
    for (const auto& [slider, get] : sliders_) slider->showValue(get());
}

}  // namespace k58
