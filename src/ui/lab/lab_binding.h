#pragma once
// How the Lab's inspectors and editors reach the Lab's model: a layer or group found by id on
// every read (a fallback when it has gone) and written as one named step of the Lab's
// history; a refresh run whenever the stack changes; and the small labelled parts the
// editors are built of.
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "edit/enums.h"
#include "looks/look_builder.h"
#include "ui/controls/control_maths.h"
#include "ui/controls/value_slider.h"
#include "ui/lab/lab_editor_rules.h"
#include "ui/controls/theme.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace k58 {

// What a control of the Lab calls as its drag starts (true) and ends (false).
std::function<void(bool)> holdOf(LookBuilder& builder);

// A layer of the Lab's stack by id.
class LayerAccess {
public:
    LayerAccess(LookBuilder& builder, Uuid id) : builder_(&builder), id_(id) {}
    LookBuilder& builder() const { return *builder_; }
    const Uuid& id() const { return id_; }
    // The first layer with the id; none when it has gone.
    const LookLayer* layer() const;
    template <class T, class Get>
    T read(Get get, T fallback) const {
        const LookLayer* l = layer();
        return l ? T(get(*l)) : fallback;
    }
    // One named step; a layer that has gone changes nothing and makes no step.
    void write(const std::string& step, const std::function<void(LookLayer&)>& edit) const {
        builder_->updateLayer(id_, step, edit);
    }
    // A slider's source over a number of the layer.
    SliderSource slider(const std::string& step, std::function<double(const LookLayer&)> get,
                        std::function<void(LookLayer&, double)> set, double fallback) const;
    // …over a plain field of the layer.
    SliderSource field(double LookLayer::*member, const std::string& step, double fallback) const;

private:
    LookBuilder* builder_;
    Uuid id_;
};

// A group of the Lab's stack by id.
class GroupAccess {
public:
    GroupAccess(LookBuilder& builder, Uuid id) : builder_(&builder), id_(id) {}
    const LayerGroup* group() const;
    void write(const std::string& step, const std::function<void(LayerGroup&)>& edit) const {
        builder_->updateGroup(id_, step, edit);
    }

private:
    LookBuilder* builder_;
    Uuid id_;
};

// The inspector's own state for the adjustment editor, fresh for every inspected layer.
struct InspectorState {
    lab::InspectorTab tab = lab::InspectorTab::basics;
    CurveChannel curveChannel = CurveChannel::master;
    int mixerBand = 1;
};

// Runs `refresh` now and after every change of the Lab's stack (and of its view flags, when
// asked) while `owner` exists.
void watchLab(QObject* owner, LookBuilder& builder, std::function<void()> refresh, bool viewToo = false);

namespace labparts {
// A vertical layout on `owner`: `spacing` between rows, no margins unless given.
QVBoxLayout* column(QWidget* owner, int spacing, int margin = 0);
// A widget filling `owner` that holds all it shows, so all of it can be hidden at once.
QWidget* body(QWidget* owner);
// The borderless one-line name field of an inspector's header (14 points, semibold).
QLineEdit* nameField(const QString& placeholder, QWidget* parent);
// Plain text in the panel font, wrapping unless `oneLine`.
QLabel* text(const QString& text, double size, ThemeColour colour, QWidget* parent,
             FontWeight weight = FontWeight::regular, bool oneLine = false);
// A text in the default text colour.
QLabel* strongText(const QString& text, double size, FontWeight weight, QWidget* parent);
QLabel* eyebrow(const QString& text, QWidget* parent);
// A symbol drawn in a theme colour at a size in points.
QLabel* symbol(const char* name, ThemeColour colour, int size, QWidget* parent);
// Gives a button a symbol in a theme colour, drawn again when the appearance changes.
void themeIcon(QAbstractButton* button, const char* symbol, ThemeColour colour);
// A borderless button that opens its menu, at its natural size.
QToolButton* menuButton(QWidget* parent);
// Sets a text and a tooltip only where they differ (so an open menu is not disturbed).
void setTitle(QToolButton* button, const QString& title);
}  // namespace labparts

// Value sliders over the Lab's model, each shown again from its source on refresh.
class SliderSet {
public:
    ValueSlider* add(const QString& title, ValueRange range, double defaultValue, ValueSlider::Format format,
                     SliderSource source, QWidget* parent, const QString& help = {});
    void refresh() const;
    const std::vector<std::pair<ValueSlider*, std::function<double()>>>& all() const { return sliders_; }

private:
    std::vector<std::pair<ValueSlider*, std::function<double()>>> sliders_;
};

}  // namespace k58
