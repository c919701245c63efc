#pragma once
// The rules behind the Lab's layer editors, apart from their widgets: the value texts of
// their sliders, each kind's symbol and title, the adjustment editor's tabs, the gradient's
// middle stop, the black-and-white filters, colours as the wells show them, the dial that
// sets a layer's strength, the look menu's sections and the extras' defaults. Records read
// from files may hold lists of other lengths than the editors write; every read here is
// guarded and every write gives the list its proper length.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "colour/look.h"
#include "looks/look_stack.h"

namespace k58::lab {

// ---- value texts ----
// The nearest whole number, halves away from zero; none for a value that is not finite.
std::optional<double> whole(double value);
// "63", "-3"; "–" for a value that is not finite.
std::string wholeText(double value);
// "63%".
std::string percentText(double value);
// "+12°", "0°", "-30°".
std::string degreesText(double value);
// "+0.00 EV", "-1.50 EV".
std::string exposureText(double value);
// "+12", "0", "-7"; "–" for a value that is not finite.
std::string signedValueText(double value);

// ---- kinds and tabs ----
struct KindInfo {
    const char* symbol;
    const char* title;
};
KindInfo kindInfo(LayerKind kind);

enum class InspectorTab { basics, curve, wheels, mixer, calibration };
const char* title(InspectorTab tab);
// The tabs an adjustment editor offers a layer of this kind: Calibration for adjustment
// layers only.
std::vector<InspectorTab> allowedTabs(LayerKind kind);

// "With the look Name at 63%" for a snapshot layer whose look is found; none otherwise.
std::optional<std::string> snapshotLine(const LookLayer& layer, const std::optional<Look>& look);

// ---- strength and dials ----
// The first custom dial, in stack order, with a link to the layer.
const CustomDial* linkedDial(const LookStack& stack, const Uuid& layer);
// "Strength 40%, set by Dial 1".
std::string linkedStrengthText(const LookStack& stack, const LookLayer& layer, const CustomDial& dial);

// ---- colours ----
// Three components clamped to 0…1 for showing; a list of another length shows as grey.
std::array<double, 3> shownColour(const std::vector<double>& colour);
// The three components stored for a chosen colour; grey when it is not a valid colour.
std::vector<double> storedColour(double red, double green, double blue, bool valid);
// Stop i of a gradient as the wells show it; grey for an index outside the list.
std::array<double, 3> shownStop(const std::vector<std::vector<double>>& gradient, int index);
// The label of gradient well i of n: "Shadows", "Middle" or "Highlights".
const char* stopLabel(int index, int count);

// ---- gradient map ----
// "Add a Middle Colour" up to two stops, "Remove the Middle Colour" above.
const char* middleStopButtonTitle(std::size_t stops);
// Adds the midpoint of two stops in the middle, or takes the middle of three away; any other
// count is left alone. A stop of other than three components counts as grey.
void toggleMiddleStop(std::vector<std::vector<double>>& gradient);

// ---- black and white ----
// The filter menu's title for a layer's mix: a filter's title, or "Your Own Mix".
std::string filterTitle(const std::optional<MonoMix>& mono);
const char* filterTip(MonoMix::Filter filter);
// Band i of a mix; 0 for a missing mix or band.
double monoBand(const std::optional<MonoMix>& mono, int band);
// Sets band i (0…7), giving the layer eight zeros first when it has no mix and padding a
// short mix to eight; other indices change nothing.
void setMonoBand(std::optional<MonoMix>& mono, int band, double value);

// ---- the adjustment editor's mixer ----
// Band i of the recipe's mixer; a zero band when the mixer is shorter.
MixerBand mixerBand(const LookRecipe& recipe, int band);
// Writes band i (0…7), padding a short mixer to eight zero bands first.
void setMixerBand(LookRecipe& recipe, int band, const MixerBand& value);

// ---- look picker ----
struct LookSection {
    std::string group;
    std::vector<const Look*> looks;
};
// The looks by group, the groups in the order of their first look, the looks in list order.
std::vector<LookSection> lookSections(const std::vector<Look>& looks);
// The picker's title: the look's name, or "Choose a look".
std::string lookPickerTitle(const std::optional<Look>& look);

// ---- extras ----
struct ExtrasSlider {
    const char* title;
    double LookExtras::*field;
    double defaultValue;
    const char* help;  // empty: none
};
// The panel's sliders by heading, in order.
struct ExtrasGroup {
    const char* heading;
    std::vector<ExtrasSlider> sliders;
};
const std::vector<ExtrasGroup>& extrasGroups();
// Whether any of the four strengths is set (the sizes and softness alone do nothing).
bool hasExtras(const LookExtras& extras);

}  // namespace k58::lab
