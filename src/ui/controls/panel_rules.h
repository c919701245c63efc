#pragma once
// The rules of the Edit and Film tabs that need no widget: which half of a tab a section
// stands in, the value texts of their sliders, the mixer's bands, what each section's Reset
// writes, the film's starting values and the one-step writes of choices and switches.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "edit/edit_settings.h"

namespace k58 {

class ModelState;

// Which half of a tab a tab view draws.
enum class PanelPart { all, first, second };
inline bool drawsFirst(PanelPart p) { return p != PanelPart::second; }
inline bool drawsSecond(PanelPart p) { return p != PanelPart::first; }

// ---- value texts ----
namespace panel_format {
// The rounded whole number, no sign ("18", "-1").
std::string plain(double x);
// Printer points: "0", "+3", "−3" (U+2212).
std::string points(double x);
// A paper grade to the nearest half: "00" at −0.75 and below, "2.5", "2".
std::string grade(double x);
// "Box speed" below 0.05 in magnitude, else "+1.0" / "−0.5" (U+2212): rating and push.
std::string boxSpeed(double x);
// "Amber" below 15, "Red" above 80, else the whole number.
std::string halationColour(double x);
// "Quick" below 15, "Long" above 85, else the whole number.
std::string falloff(double x);
// "0", "Warm 25", "Cool 10".
std::string paperTone(double x);
// "%+.2f EV".
std::string ev(double x);
// "%+.1f": the chromatic-aberration shifts.
std::string shift(double x);
// The noise-reduction text: the whole number, or at exactly 0 "Auto" for a raw photo and
// "Off" otherwise.
std::string noise(double x, bool raw);
// "n%" rounded half away from zero.
std::string percent(double x);
}  // namespace panel_format

// ---- the colour mixer ----
struct MixerBandInfo {
    const char* name;
    double r, g, b;  // sRGB swatch
};
const std::array<MixerBandInfo, 8>& mixerBands();
// A band of an edit's mixer, zero when the recipe holds fewer bands.
MixerBand mixerBand(const EditSettings& s, int band);
// Writes one band, completing a short mixer to eight bands first.
void setMixerBand(EditSettings& s, int band, const MixerBand& value);
bool bandChanged(const MixerBand& b);

// ---- section resets ----
// What each Edit-tab Reset writes: its section's fields at their defaults ("light", "color",
// "presence", "vignette", "curve", "grading", "mixer", "lens"); none for ids without a Reset.
std::optional<std::function<void(EditSettings&)>> editSectionReset(std::string_view id);
// Runs a change as one undo step: commit, one write of the edit, commit.
void oneStep(ModelState& model, const std::function<void(EditSettings&)>& change);
// A choice of a film row: one undo step that also turns film on.
void filmChoice(ModelState& model, const std::function<void(EditSettings&)>& change);
// "Reset film": every film value at its starting value, the switch left as it is.
void resetFilm(ModelState& model);
// The film switch: one undo step writing filmOn.
void setFilmOn(ModelState& model, bool on);

// ---- the film tab's titles ----
const std::array<const char*, 13>& filmStockTitles();
// Tips chosen from the recipe.
std::string exposureTip(const EditSettings& s);
std::string densityTip(const EditSettings& s);
std::string toningTip(Toning t);
std::string stockTip(FilmStock stock);
// The film switch's status line.
const char* filmStatus(bool on);

// ---- the halves of the tabs ----
// Section ids of a tab's halves in drawing order (Edit: first then second; Film likewise).
const std::vector<std::string>& editFirstSections();
const std::vector<std::string>& editSecondSections();
const std::vector<std::string>& filmFirstSections();
const std::vector<std::string>& filmSecondSections();

}  // namespace k58
