/*
 * Turns plain values and edits into what the Edit and Film tabs show, and turns their choices into
 * writes of the edit. The text functions and tips keep no state: a number or an edit goes in, a
 * string comes out. Writes go the other way, as a lambda over EditSettings handed to
 * core_calls::editModel(model).apply, so callers pass a change instead of touching the edit. The
 * tables and section lists are built on first use and returned by reference.
 */
#include "ui/controls/panel_rules.h"

#include "colour/film_stock_profile.h"
#include "colour/look.h"
#include "edit/field_info.h"
#include "model/edit_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace k58 {

namespace {

// The true minus sign takes several bytes in UTF-8, so it is held as a string and not as a char.
constexpr const char* kMinus = "\u2212";

// Rounded half away from zero, without a negative zero.
double whole(double x) {
    // std::round gives -0.0 for an input such as -0.4, which printf would show as "-0". The test n
    // == 0 holds for both zeros, so either one leaves as plain 0.
    double n = std::round(x);
    return n == 0 ? 0 : n;
}

// The format must take exactly one double. Text beyond 63 characters is cut by snprintf, not
// written past the buffer.
std::string printf1(const char* format, double x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, x);
    return buf;
}

// "+1.0" or "−0.5" (U+2212) with one decimal.
std::string signedTenths(double x) {
    // fabs keeps printf from adding its own hyphen after the sign chosen here. Zero would come out
    // with a minus, so boxSpeed handles values near zero before calling this.
    return std::string(x > 0 ? "+" : kMinus) + printf1("%.1f", std::fabs(x));
}

}  // namespace

namespace panel_format {

std::string plain(double x) { return printf1("%.0f", whole(x)); }

std::string points(double x) {
    double n = whole(x);
    if (n == 0) return "0";
    if (n >= 1) return "+" + printf1("%.0f", n);
    return std::string(kMinus) + printf1("%.0f", -n);
}

std::string grade(double x) {
    // Doubling, rounding and halving snaps to the nearest half: 2.3 becomes 4.6, then 5, then 2.5.
    // An x of -0.75 becomes -1.5, then -2, then -1, and so reads "00"; -0.7 snaps to -0.5 and does
    // not.
    double g = std::round(2 * x) / 2;
    if (g <= -0.75) return "00";
    // Looks idle but turns -0.0 into 0: -0.2 snaps to negative zero, which would print as "-0".
    if (g == 0) g = 0;
    return printf1(g != std::floor(g) ? "%.1f" : "%.0f", g);
}

std::string boxSpeed(double x) {
    if (std::fabs(x) < 0.05) return "Box speed";
    return signedTenths(x);
}

// The limits are tested on the unrounded value, so 14.6 reads "Amber" though it would round to 15,
// and 80.4 reads "Red". falloff works the same way.
std::string halationColour(double x) {
    if (x < 15) return "Amber";
    if (x > 80) return "Red";
    return plain(x);
}

std::string falloff(double x) {
    if (x < 15) return "Quick";
    if (x > 85) return "Long";
    return plain(x);
}

std::string paperTone(double x) {
    if (x == 0) return "0";
    if (x > 0) return "Warm " + plain(x);
    // The word carries the sign, so the number is negated first: -10 reads "Cool 10".
    return "Cool " + plain(-x);
}

// A negative zero is swapped for 0.0, since "%+.2f" would print it as "-0.00"; zero thus reads
// "+0.00 EV". shift does the same.
std::string ev(double x) { return printf1("%+.2f EV", x == 0 ? 0.0 : x); }

std::string shift(double x) { return printf1("%+.1f", x == 0 ? 0.0 : x); }

std::string noise(double x, bool raw) {
    if (x == 0) return raw ? "Auto" : "Off";
    return plain(x);
}

std::string percent(double x) { return plain(x) + "%"; }

}  // namespace panel_format

const std::array<MixerBandInfo, 8>& mixerBands() {
    static const std::array<MixerBandInfo, 8> bands{{{"Red", 0.90, 0.28, 0.30},
                                                     {"Orange", 0.95, 0.48, 0.18},
                                                     {"Yellow", 0.91, 0.77, 0.26},
                                                     {"Green", 0.30, 0.72, 0.40},
                                                     {"Aqua", 0.24, 0.77, 0.79},
                                                     {"Blue", 0.24, 0.48, 0.91},
                                                     {"Purple", 0.54, 0.36, 0.90},
                                                     {"Magenta", 0.84, 0.32, 0.71}}};
    return bands;
}

MixerBand mixerBand(const EditSettings& s, int band) {
    // A band outside the stored mixer reads as a default band, and the edit is not grown by
    // reading it.
    if (band < 0 || std::size_t(band) >= s.mixer.size()) return {};
    return s.mixer[std::size_t(band)];
}

void setMixerBand(EditSettings& s, int band, const MixerBand& value) {
    if (band < 0 || band >= 8) return;
    // Must come before the write: with an empty mixer, setting band 5 would index past the end.
    // The bands added here hold default values.
    if (s.mixer.size() < 8) s.mixer.resize(8);
    s.mixer[std::size_t(band)] = value;
}

bool bandChanged(const MixerBand& b) { return b.hue != 0 || b.sat != 0 || b.lum != 0; }

std::optional<std::function<void(EditSettings&)>> editSectionReset(std::string_view id) {
    static constexpr std::string_view withReset[] = {"light",    "color", "presence", "vignette",
                                                     "curve",    "grading", "mixer",  "lens"};
    if (std::find(std::begin(withReset), std::end(withReset), id) == std::end(withReset)) return std::nullopt;
    // The returned function may run long after the view `id` has gone, so it owns a copy of the
    // name. The edit is then replaced whole by what resetting() returns.
    return [section = std::string(id)](EditSettings& s) { s = s.resetting(section); };
}

void oneStep(ModelState& model, const std::function<void(EditSettings&)>& change) { core_calls::editModel(model).apply(change); }

void filmChoice(ModelState& model, const std::function<void(EditSettings&)>& change) {
    core_calls::editModel(model).apply([&](EditSettings& s) {
        // The switch is set after the change, so film ends up on even when the change itself
        // writes filmOn.
        change(s);
        s.filmOn = true;
    });
}

void resetFilm(ModelState& model) {
    core_calls::editModel(model).apply([](EditSettings& s) { FilmPreset{}.apply(s); });
}

void setFilmOn(ModelState& model, bool on) {
    core_calls::editModel(model).apply([on](EditSettings& s) { s.filmOn = on; });
}

const std::array<const char*, 13>& filmStockTitles() {
    static const std::array<const char*, 13> titles{
        "Off",          "Portrait 160", "Portrait 400", "Pastel 400", "Vivid 100", "Everyday 200", "Snapshot 400",
        "Cine 500T",    "Chrome 50",    "Mono 100",     "Mono 400",   "Mono 3200", "Ortho 80"};
    return titles;
}

std::string exposureTip(const EditSettings& s) {
    if (s.dye == DyeResponse::slide)
        return "How the slide film was exposed, along its curves. Over: highlights wash out. Under: dense, dark and "
               "rich.";
    return "How the film was exposed against its box speed, along each colour layer's curve. Over: shadows clear of "
           "the toe, highlights eased onto the shoulder. Under: shadows slide onto the toe and print flat and muddy "
           "with a green-cyan cast, and more grain. (Dye response \u203A Slide for slide film.)";
}

std::string densityTip(const EditSettings& s) {
    if (s.dye == DyeResponse::slide)
        return "Slide film: grain grows bigger and stronger where the film is thin, in the highlights.";
    return "Grain grows bigger and stronger where the negative is thin: in the shadows, like real negative film.";
}

std::string toningTip(Toning t) { return std::string(caption(t)); }

// `none` has no stock to describe, so its tip is empty and the closing sentence is left off too.
std::string stockTip(FilmStock stock) {
    if (stock == FilmStock::none) return "";
    return std::string(note(stock)) + " A last step on top of the edit and look.";
}

const char* filmStatus(bool on) {
    return on ? "Grain, glow, film colour and print are on." : "Off. Turn it on, or move any control below.";
}

namespace {

// Filters the inspector's section table without sorting, so the order of the table is the order in
// which a half is drawn.
std::vector<std::string> sectionsIn(SectionTab tab, SectionColumn column) {
    std::vector<std::string> ids;
    for (const InspectorSection& s : inspectorSections())
        if (s.tab == tab && s.column == column) ids.emplace_back(s.id);
    return ids;
}

}  // namespace

const std::vector<std::string>& editFirstSections() {
    // Filled once, on the first call, so the reference stays valid for later callers. The three
    // lists below work alike.
    static const std::vector<std::string> ids = sectionsIn(SectionTab::adjust, SectionColumn::first);
    return ids;
}
const std::vector<std::string>& editSecondSections() {
    static const std::vector<std::string> ids = sectionsIn(SectionTab::adjust, SectionColumn::second);
    return ids;
}
const std::vector<std::string>& filmFirstSections() {
    static const std::vector<std::string> ids = sectionsIn(SectionTab::film, SectionColumn::first);
    return ids;
}
const std::vector<std::string>& filmSecondSections() {
    static const std::vector<std::string> ids = sectionsIn(SectionTab::film, SectionColumn::second);
    return ids;
}

}  // namespace k58
