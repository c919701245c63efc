/*
 * Plain functions turn the Lab's records into the texts, colours and lists its editors show, and
 * put edits back into those records, without touching a widget. Whole-number texts all round
 * through whole(), so they agree on halves and on values that are not finite. Band and colour
 * readers check index and length and fall back to zero or grey, while the band writers pad a short
 * list first. Nothing is kept between calls except constant tables.
 */
#include "ui/lab/lab_editor_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace k58::lab {

namespace {
constexpr const char* notANumber = "–";
constexpr std::array<double, 3> grey{0.5, 0.5, 0.5};

std::string number(double rounded) {
    char buf[40];
    // The value comes in rounded, so the format only prints it. For example, -0.4 has become -0.0,
    // which equals 0 and is replaced by a plain zero.
    std::snprintf(buf, sizeof buf, "%.0f", rounded == 0 ? 0.0 : rounded);  // no "-0"
    return buf;
}
}  // namespace

std::optional<double> whole(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    return std::round(value);
}

std::string wholeText(double value) {
    auto n = whole(value);
    return n ? number(*n) : notANumber;
}

std::string percentText(double value) { return wholeText(value) + "%"; }

std::string signedValueText(double value) {
    auto n = whole(value);
    if (!n) return notANumber;
    // The sign is chosen from the rounded number: 0.4 gives "0", 0.5 gives "+1", and a negative
    // number brings its own minus.
    return (*n >= 1 ? "+" : "") + number(*n);
}

std::string degreesText(double value) { return signedValueText(value) + "°"; }

std::string exposureText(double value) {
    if (!std::isfinite(value)) return std::string(notANumber) + " EV";
    char buf[48];
    std::snprintf(buf, sizeof buf, "%+.2f EV", value);
    return buf;
}

KindInfo kindInfo(LayerKind kind) {
    switch (kind) {
        case LayerKind::look: return {"camera.filters", "Look"};
        case LayerKind::adjust: return {"slider.horizontal.3", "Adjustments"};
        case LayerKind::colour: return {"paintbrush.pointed", "Colour Fill"};
        case LayerKind::gradient: return {"circle.lefthalf.filled", "Gradient Map"};
        case LayerKind::snapshot: return {"camera.viewfinder", "Snapshot"};
        case LayerKind::mix: return {"square.grid.2x2", "Look Mix"};
        case LayerKind::shift: return {"eyedropper", "Colour Shift"};
        case LayerKind::curves: return {"point.3.connected.trianglepath.dotted", "Colour Curves"};
        case LayerKind::mono: return {"circle.lefthalf.filled.inverse", "Black & White"};
    }
    // Reached only by a value outside the cases above, which then shows as adjustments. Leaving
    // out a default lets a compiler warn when a new kind has no case.
    return {"slider.horizontal.3", "Adjustments"};
}

const char* title(InspectorTab tab) {
    switch (tab) {
        case InspectorTab::basics: return "Basics";
        case InspectorTab::curve: return "Curve";
        case InspectorTab::wheels: return "Wheels";
        case InspectorTab::mixer: return "Mixer";
        case InspectorTab::calibration: return "Calibration";
    }
    return "";
}

std::vector<InspectorTab> allowedTabs(LayerKind kind) {
    std::vector<InspectorTab> tabs{InspectorTab::basics, InspectorTab::curve, InspectorTab::wheels,
                                   InspectorTab::mixer};
    if (kind == LayerKind::adjust) tabs.push_back(InspectorTab::calibration);
    return tabs;
}

std::optional<std::string> snapshotLine(const LookLayer& layer, const std::optional<Look>& look) {
    // The layer may name a look that was not found, so the id and the look are both checked.
    if (layer.kind != LayerKind::snapshot || !layer.lookID || !look) return std::nullopt;
    return "With the look " + look->name + " at " + percentText(layer.recipe.strength);
}

// A layer linked from two dials is reported under the earlier one. The result points into the
// stack, so it holds only while the dials stay unchanged.
const CustomDial* linkedDial(const LookStack& stack, const Uuid& layer) {
    for (const CustomDial& dial : stack.customDials)
        for (const DialLink& link : dial.links)
            if (link.layer == layer) return &dial;
    return nullptr;
}

std::string linkedStrengthText(const LookStack& stack, const LookLayer& layer, const CustomDial& dial) {
    // The percentage comes from the stack's amount for the layer, not from a field of the layer
    // itself.
    return "Strength " + percentText(stack.amount(layer)) + ", set by " + dial.name;
}

std::array<double, 3> shownColour(const std::vector<double>& colour) {
    if (colour.size() != 3) return grey;
    std::array<double, 3> c{};
    // Each component is mended alone: {1.2, -0.1, NaN} shows as {1, 0, 0.5}. The finite check
    // comes first because clamp would let NaN through.
    for (std::size_t i = 0; i < 3; ++i) c[i] = std::isfinite(colour[i]) ? std::clamp(colour[i], 0.0, 1.0) : 0.5;
    return c;
}

// Finite components are stored as given, even outside 0…1; the clamping happens only in
// shownColour.
std::vector<double> storedColour(double red, double green, double blue, bool valid) {
    if (!valid || !std::isfinite(red) || !std::isfinite(green) || !std::isfinite(blue)) return {0.5, 0.5, 0.5};
    return {red, green, blue};
}

std::array<double, 3> shownStop(const std::vector<std::vector<double>>& gradient, int index) {
    if (index < 0 || std::size_t(index) >= gradient.size()) return grey;
    return shownColour(gradient[std::size_t(index)]);
}

const char* stopLabel(int index, int count) {
    // The first test wins, so a lone stop is labelled "Shadows" although it is also the last.
    if (index == 0) return "Shadows";
    if (index == count - 1) return "Highlights";
    return "Middle";
}

const char* middleStopButtonTitle(std::size_t stops) {
    return stops > 2 ? "Remove the Middle Colour" : "Add a Middle Colour";
}

void toggleMiddleStop(std::vector<std::vector<double>>& gradient) {
    if (gradient.size() == 2) {
        auto component = [&](std::size_t stop, std::size_t c) {
            return gradient[stop].size() == 3 ? gradient[stop][c] : 0.5;
        };
        // Stops {0, 0, 0} and {1, 0.5, 0} give {0.5, 0.25, 0}. The middle is finished before the
        // insert, which may move the stops it is read from.
        std::vector<double> middle(3);
        for (std::size_t c = 0; c < 3; ++c) middle[c] = (component(0, c) + component(1, c)) / 2;
        gradient.insert(gradient.begin() + 1, std::move(middle));
    } else if (gradient.size() == 3) {
        gradient.erase(gradient.begin() + 1);
    }
}

std::string filterTitle(const std::optional<MonoMix>& mono) {
    // A missing mix and a mix for which filter() gives nothing both end at the title below.
    if (mono)
        if (auto f = mono->filter()) return MonoMix::title(*f);
    return "Your Own Mix";
}

const char* filterTip(MonoMix::Filter filter) {
    switch (filter) {
        case MonoMix::Filter::none: return "Each colour as light as it looks";
        case MonoMix::Filter::yellow: return "A little deeper sky, clouds stand out";
        case MonoMix::Filter::orange: return "Darker sky, smoother skin";
        case MonoMix::Filter::red: return "Dramatic dark skies, pale skin and lips";
        case MonoMix::Filter::green: return "Lighter leaves, deeper skin tones";
        case MonoMix::Filter::blue: return "Lighter skies and water, darker skin and warm colours";
    }
    return "";
}

double monoBand(const std::optional<MonoMix>& mono, int band) {
    if (!mono || band < 0 || std::size_t(band) >= mono->mix.size()) return 0;
    return mono->mix[std::size_t(band)];
}

void setMonoBand(std::optional<MonoMix>& mono, int band, double value) {
    // The index is checked before anything is created, so a bad band does not leave an empty mix
    // on a layer that had none.
    if (band < 0 || band >= 8) return;
    if (!mono) mono = MonoMix{};
    // Only a short list is resized, since a plain resize to 8 would cut a longer one. With 3
    // entries and band 5, five zeros are added and then entry 5 is set.
    if (mono->mix.size() < 8) mono->mix.resize(8, 0.0);
    mono->mix[std::size_t(band)] = value;
}

MixerBand mixerBand(const LookRecipe& recipe, int band) {
    if (band < 0 || std::size_t(band) >= recipe.mixer.size()) return {};
    return recipe.mixer[std::size_t(band)];
}

void setMixerBand(LookRecipe& recipe, int band, const MixerBand& value) {
    if (band < 0 || band >= 8) return;
    // As with the mono mix, a mixer longer than eight bands keeps its extra entries.
    if (recipe.mixer.size() < 8) recipe.mixer.resize(8);
    recipe.mixer[std::size_t(band)] = value;
}

std::vector<LookSection> lookSections(const std::vector<Look>& looks) {
    std::vector<LookSection> sections;
    for (const Look& look : looks) {
        auto it = std::find_if(sections.begin(), sections.end(),
                               [&](const LookSection& s) { return s.group == look.group; });
        // Groups A, B, A give section A with looks 1 and 3, then B with look 2. Taking the
        // iterator from insert matters, because growing the vector makes the old one invalid.
        if (it == sections.end()) it = sections.insert(sections.end(), LookSection{look.group, {}});
        // The sections point into the caller's list, which must stay alive and unchanged while
        // they are used.
        it->looks.push_back(&look);
    }
    return sections;
}

std::string lookPickerTitle(const std::optional<Look>& look) { return look ? look->name : "Choose a look"; }

// Built once on the first call, so the returned reference stays valid. Each row names its field by
// member pointer, so one loop can build all the sliders.
const std::vector<ExtrasGroup>& extrasGroups() {
    static const std::vector<ExtrasGroup> groups{
        {"Grain",
         {{"Grain", &LookExtras::grain, 0, ""},
          {"Grain size", &LookExtras::grainSize, 35, ""},
          {"Grain softness", &LookExtras::grainSoftness, 15, ""}}},
        {"Glow",
         {{"Halation", &LookExtras::halation, 0, "Red-orange glow round bright lights, as on film"},
          {"Halation size", &LookExtras::halationSize, 40, ""},
          {"Bloom", &LookExtras::bloom, 0, "Highlights spread, like a diffusion filter"}}},
        {"Vignette", {{"Vignette", &LookExtras::vignette, 0, ""}}},
    };
    return groups;
}

// A new strength has to be added here too, or a layer with only that one set counts as having no
// extras.
bool hasExtras(const LookExtras& e) { return e.grain != 0 || e.halation != 0 || e.bloom != 0 || e.vignette != 0; }

}  // namespace k58::lab
