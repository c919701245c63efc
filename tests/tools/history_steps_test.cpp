// Naming each step of an edit's history, and which steps a snapshot already holds.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <nlohmann/json.hpp>

#include "tools/history_steps.h"
#include "tools/snapshot_rules.h"

using namespace k58;

namespace {

// The two values play different parts: `id` is what an edit's `lookID` is matched against, `name`
// is what the step shows, so id "matte" is reported as "Look: Matte".
Look namedLook(const std::string& id, const std::string& name) {
    Look l;
    l.id = id;
    l.name = name;
    return l;
}

// Two pins built here under the same name do not count as the same pin: the row that calls
// `pin("")` on both sides expects "Pin", not "No change". A test that needs an untouched pin must
// copy the edit that holds it, as the moved pin test does with `b = a`.
ColorPin pin(const std::string& name) {
    ColorPin p;
    p.name = name;
    return p;
}

// Every member but the name keeps its default, so a case changes what it needs afterwards, as the
// opacity row does.
MaskLayer layer(const std::string& name) {
    MaskLayer m;
    m.name = name;
    return m;
}

}  // namespace

TEST(DescribeChange, NamesOneStepAsThePanelShowsIt) {
    struct Case {
        const char* label;
        // Both functions start from a default edit. `after` does not continue from what `before`
        // left, so a row that should keep a pin or a mask has to set it again in `after`.
        std::function<void(EditSettings&)> before;
        std::function<void(EditSettings&)> after;
    };
    // As `before` it means the step starts from the defaults; as `after` it means everything
    // `before` set goes back to them, which is how the "Removed" rows are made.
    auto none = [](EditSettings&) {};
    // A lone numeric change shows its signed difference, so contrast going from its default to -12
    // reads "Contrast -12". With several changed fields two names are spelled out and the rest are
    // counted: three fields give "and 1 more". The order of names does not follow the order of
    // assignment, since exposure is set first but Contrast is named first. Pins, masks and spots
    // are described by what was added, removed or altered, with the name in curly quotes when
    // there is one.
    const std::vector<Case> cases{
        {"Exposure +0.50", none, [](auto& s) { s.exposure = 0.5; }},
        {"Contrast -12", none, [](auto& s) { s.contrast = -12; }},
        // A member without a name of its own is said in words, never by its field.
        {"Vignette feather +5", none, [](auto& s) { s.vignetteFeather += 5; }},
        {"Film, Grain and 1 more", none, [](auto& s) { s.filmOn = true, s.grain = 40, s.halation = 30; }},
        {"Lens correction", [](auto& s) { s.lensCorrection = false; }, [](auto& s) { s.lensCorrection = true; }},
        {"Film stock", none, [](auto& s) { s.stock = FilmStock(1); }},
        {"Contrast and Exposure", none, [](auto& s) { s.exposure = 1, s.contrast = 5; }},
        {"Contrast, Exposure and 1 more", none, [](auto& s) { s.exposure = 1, s.contrast = 5, s.highlights = -3; }},
        {"Added pin", none, [](auto& s) { s.colour.pins = {pin("")}; }},
        {"Added 2 pins", none, [](auto& s) { s.colour.pins = {pin(""), pin("")}; }},
        {"Removed pin", [](auto& s) { s.colour.pins = {pin("")}; }, none},
        {"Pin \u201CSky\u201D", [](auto& s) { s.colour.pins = {pin("Sky")}; },
         [](auto& s) { s.colour.pins = {pin("Sky")}, s.colour.pins[0].dH = 10; }},
        {"Pin", [](auto& s) { s.colour.pins = {pin("")}; }, [](auto& s) { s.colour.pins = {pin("")}; }},
        {"Hue curves", none, [](auto& s) { s.colour.curves.hueSat = {{0, 0.5}, {1, 0.5}}; }},
        {"Even out skin", none, [](auto& s) { s.colour.skinEven = 40; }},
        {"Colour tab", none, [](auto& s) { s.colour.smoothing = 30; }},
        {"Added mask \u201CSubject\u201D", none, [](auto& s) { s.masks = {layer("Subject")}; }},
        {"Removed mask", [](auto& s) { s.masks = {layer("A"), layer("B")}; }, none},
        {"Mask \u201CB\u201D", [](auto& s) { s.masks = {layer("B")}; },
         [](auto& s) { s.masks = {layer("B")}, s.masks[0].opacity = 50; }},
        {"Heal spot", none, [](auto& s) { s.spots = {RetouchSpot{}}; }},
        {"Clone spot", none, [](auto& s) { s.spots = {RetouchSpot{}}, s.spots[0].heal = false; }},
        {"Removed spots", [](auto& s) { s.spots = {RetouchSpot{}, RetouchSpot{}, RetouchSpot{}}; }, none},
        {"Removed spot", [](auto& s) { s.spots = {RetouchSpot{}}; }, none},
        {"Look: Matte", none, [](auto& s) { s.lookID = "matte"; }},
        {"No look", none, [](auto& s) { s.lookID = "gone"; }},
        {"No look", [](auto& s) { s.lookID = "matte"; }, [](auto& s) { s.lookID = "missing"; }},
        {"No change", [](auto& s) { s.lookID = "matte"; }, none},
        // A look brings its strength and film with it: the step is still the look's.
        {"Look: Matte", none, [](auto& s) { s.lookID = "matte", s.strength = 80, s.filmOn = true, s.grain = 20; }},
        {"No look", [](auto& s) { s.lookID = "matte", s.strength = 80, s.filmOn = true; }, none},
        {"No change", none, none},
        {"Edit", none, [](auto& s) { s.exposure = std::nan(""); }},
    };
    // Only "matte" is known here. The ids "gone" and "missing" match nothing in this list, so a
    // step that sets them has no look name to show and reads "No look".
    const std::vector<Look> looks{namedLook("matte", "Matte")};
    for (const auto& c : cases) {
        // A fresh pair for each row keeps one row's changes from reaching the next.
        EditSettings a, b;
        c.before(a);
        c.after(b);
        EXPECT_EQ(describeChange(a, b, looks), c.label);
    }
}

TEST(DescribeChange, APinThatMovedIsNamedAndAnUnnamedOneIsNot) {
    EditSettings a;
    a.colour.pins = {pin("Sky"), pin("")};
    // Copying keeps both pins identical to those in `a`, so the pin edited next is the only
    // difference.
    EditSettings b = a;
    // Index 1 is the pin with the empty name, so the text is the bare word, without empty quotes.
    b.colour.pins[1].dL = 0.2;
    EXPECT_EQ(describeChange(a, b, {}), "Pin");
    // Starting again from `a` drops the change to the second pin; otherwise both pins would differ
    // and the step would no longer be about one.
    b = a;
    b.colour.pins[0].dL = 0.2;
    EXPECT_EQ(describeChange(a, b, {}), "Pin \u201CSky\u201D");
}

TEST(HistorySteps, ListTheUndoStackTheCurrentEditAndTheRedoStackReversed) {
    // The exposure doubles as the position the edit should have in the list, so the order can be
    // checked by comparing it with the index.
    auto edit = [](double exposure) {
        EditSettings s;
        s.exposure = exposure;
        return s;
    };
    // Undo steps A, B; current C; redo steps E, D with D to be redone first.
    std::vector<EditSettings> undo{edit(0), edit(1)}, redo{edit(4), edit(3)};
    EditSettings current = edit(2);
    HistoryList list{undo, current, redo};
    // Two undo steps, the current edit and two redo steps. The check stops the test here on a
    // wrong size, because the loop below indexes up to 4.
    ASSERT_EQ(list.size(), 5);
    // Positions 0 and 1 come from `undo` in its own order and 2 is the current edit. Position 3
    // must be the back of `redo`, edit(3), and position 4 its front, edit(4).
    for (int i = 0; i < 5; ++i) EXPECT_EQ(list[i].exposure, i);
    auto steps = historySteps(list, {});
    ASSERT_EQ(steps.size(), 5u);
    // The first entry has no edit before it to be compared with, so it gets a fixed text.
    EXPECT_EQ(steps[0], (HistoryStep{0, "Opened", false, false}));
    // Each later step is described against the one before it, not against the opened edit: 0 to 1
    // here and 1 to 2 below both give +1.00.
    EXPECT_EQ(steps[1], (HistoryStep{1, "Exposure +1.00", false, false}));
    // The third value marks the current edit, which sits at index 2 because two undo steps come
    // before it.
    EXPECT_EQ(steps[2], (HistoryStep{2, "Exposure +1.00", true, false}));
    EXPECT_TRUE(steps[3].isUndone);
    EXPECT_TRUE(steps[4].isUndone);

    // With both stacks empty the list still has one entry, which is the opened edit and the
    // current one at once.
    std::vector<EditSettings> empty;
    EditSettings opened;
    auto alone = historySteps(HistoryList{empty, opened, empty}, {});
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0], (HistoryStep{0, "Opened", true, false}));
}

TEST(HistorySteps, PinnedStepsAreTheOnesASnapshotHolds) {
    EditSettings a, b;
    b.exposure = 1;
    // Together with `current` the list reads a, b, a, b, so each edit appears twice and a snapshot
    // can match more than one step.
    std::vector<EditSettings> undo{a, b, a}, redo;
    EditSettings current = b;
    HistoryList list{undo, current, redo};
    // Without snapshots nothing is pinned, not even the current step.
    EXPECT_TRUE(pinnedSteps(list, {}).empty());
    // A snapshot written before newer fields existed still holds the same edit.
    GradeSnapshot old = makeSnapshot("old", b, SnapshotKind::history);
    auto j = nlohmann::json::parse(old.settingsJSON);
    // `b` left this field at its default, so filling the missing key with the default when reading
    // gives back an edit equal to `b`. A field that `b` had changed would not survive this.
    j.erase("vignetteFeather");
    old.settingsJSON = j.dump(2);
    // The match is by the content of the edit, so both places where `b` stands are reported,
    // indices 1 and 3.
    EXPECT_EQ(pinnedSteps(list, {old}), (std::set<int>{1, 3}));
    GradeSnapshot damaged;
    damaged.settingsJSON = "{ not json";
    // `a` is an untouched default edit, which is why its two places, 0 and 2, are the ones that
    // match.
    EXPECT_EQ(pinnedSteps(list, {damaged}), (std::set<int>{0, 2}));  // read as the default edit
}

// The name each field had in the history when the names were written by hand: each keeps it.
TEST(HistorySteps, EveryFieldKeepsItsName) {
    // Some names are the member split at its capitals: vignetteFeather gives "Vignette feather"
    // and removeCA gives "Remove c a". Others have a wording of their own, such as temp, which
    // gives "Temperature". Names need not be unique: gradeShadows and shadowGrade both read
    // "Shadow grade", so a name cannot be turned back into its member.
    struct Row {
        const char* member;
        const char* name;
    };
    const Row rows[] = {
        {"lookID", "Look"},
        {"strength", "Look strength"},
        {"lookTarget", "Look on"},
        {"warmth", "Warmth"},
        {"fade", "Fade"},
        {"skin", "Protect skin"},
        {"exposure", "Exposure"},
        {"contrast", "Contrast"},
        {"highlights", "Highlights"},
        {"shadows", "Shadows"},
        {"whites", "Whites"},
        {"blacks", "Blacks"},
        {"temp", "Temperature"},
        {"tint", "Tint"},
        {"vibrance", "Vibrance"},
        {"saturation", "Saturation"},
        {"subjectLight", "Subject light"},
        {"backgroundLight", "Background light"},
        {"curve", "Curve"},
        {"gradeShadows", "Shadow grade"},
        {"gradeMidtones", "Midtone grade"},
        {"gradeHighlights", "Highlight grade"},
        {"gradeBalance", "Grading balance"},
        {"gradeBlending", "Grading blending"},
        {"mixer", "Colour mixer"},
        {"sharpening", "Sharpening"},
        {"texture", "Texture"},
        {"clarity", "Clarity"},
        {"dehaze", "Dehaze"},
        {"noiseReduction", "Noise reduction"},
        {"lensCorrection", "Lens correction"},
        {"removeCA", "Remove c a"},
        {"caRed", "Ca red"},
        {"caBlue", "Ca blue"},
        {"defringePurple", "Defringe purple"},
        {"defringeGreen", "Defringe green"},
        {"postVignette", "Post vignette"},
        {"vignetteMidpoint", "Vignette midpoint"},
        {"vignetteRoundness", "Vignette roundness"},
        {"vignetteFeather", "Vignette feather"},
        {"filmOn", "Film"},
        {"format", "Film format"},
        {"grain", "Grain"},
        {"grainSize", "Grain size"},
        {"grainColor", "Grain colour"},
        {"halation", "Halation"},
        {"bloom", "Bloom"},
        {"vignette", "Vignette"},
        {"grainType", "Grain type"},
        {"grainTone", "Grain tone"},
        {"grainSoftness", "Grain softness"},
        {"grainDensity", "Grain density"},
        {"grainLayers", "Grain layers"},
        {"dust", "Dust"},
        {"scratches", "Scratches"},
        {"dustLight", "Dust light"},
        {"dissolve", "Dissolve"},
        {"halationSize", "Halation size"},
        {"halationProtect", "Halation off subject"},
        {"halationHue", "Halation colour"},
        {"grainFocus", "Grain focus"},
        {"halationRange", "Halation range"},
        {"halationFalloff", "Halation falloff"},
        {"halationNoBacking", "No anti-halation backing"},
        {"edgeEffect", "Edge effect"},
        {"colorUnity", "Colour unity"},
        {"density", "Density"},
        {"dye", "Dye response"},
        {"colorSeparation", "Colour separation"},
        {"stock", "Film stock"},
        {"stockAmount", "Stock shift"},
        {"paper", "Paper"},
        {"rolloff", "Roll-off"},
        {"paperTone", "Paper tone"},
        {"shadowGrade", "Shadow grade"},
        {"highlightGrade", "Highlight grade"},
        {"toning", "Toning"},
        {"toningAmount", "Toning amount"},
        {"toneShadowHue", "Tone shadow hue"},
        {"toneHighlightHue", "Tone highlight hue"},
        {"printerRed", "Printer light (red)"},
        {"printerGreen", "Printer light (green)"},
        {"printerBlue", "Printer light (blue)"},
        {"filmExposure", "Film exposure"},
        {"push", "Push / pull"},
        {"crossProcess", "Cross-processing"},
        {"crossAmount", "Cross-process amount"},
        {"expired", "Expired"},
        {"scanner", "Scan"},
        {"skyLight", "Sky light"},
        {"skySaturation", "Sky saturation"},
        {"brush", "Brush"},
        {"spots", "Spots"},
        {"removals", "Removals"},
        {"cameraMatch", "Camera match"},
        {"portrait", "Portrait"},
        {"logProfile", "Log footage"},
        {"gateWeave", "Gate weave"},
        {"flicker", "Flicker"},
        {"trimStart", "Trim start"},
        {"trimEnd", "Trim end"},
        {"crop", "Crop"},
        {"negative", "Negative"},
        {"useLensProfile", "Use lens profile"},
        {"colour", "Colour tab"},
        {"masks", "Masks"},
    };
    // A field added to EditSettings raises the count and stops the test here until the table has a
    // row for it.
    ASSERT_EQ(std::size(rows), EditSettings::fieldCount);
    // The member is printed on failure because the display name alone can belong to two rows.
    for (const Row& r : rows) EXPECT_EQ(memberDisplayName(r.member), r.name) << r.member;
}
