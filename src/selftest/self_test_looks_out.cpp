/*
 * Runs self-tests on what leaves the app as looks: Lightroom profiles and presets, Capture One
 * styles, video and camera LUTs, and a complete pack for sale. The checks work on a shared
 * ModelState and tend to follow one path: export something, read it back from disk or memory,
 * compare it with the source and report through T::check. They change that state as they go,
 * selecting looks, clearing the hand-off and replacing the look and preset lists, so the order of
 * steps inside each function matters. Built-in looks are found by fixed ids, and a colour edit
 * must already be in the settings for colourTabInLUTs to pass. The two Task functions are
 * coroutines that hold the ModelState by reference, so it has to outlive them.
 */
#include "selftest/self_test_looks_out.h"

#include "colour/lut_builder.h"
#include "edit/color_edit.h"
#include "edit/edit_settings.h"
#include "edit/look_recipe.h"
#include "edit/presets.h"
#include "engine/engine.h"
#include "engine/log_footage.h"
#include "looks/capture_one_style.h"
#include "looks/cube_file.h"
#include "looks/lightroom_import.h"
#include "looks/lightroom_install.h"
#include "looks/lightroom_xmp.h"
#include "looks/look_library.h"
#include "looks/look_versions.h"
#include "looks/pack_options.h"
#include "model/core_services.h"
#include "model/edit_model.h"
#include "model/lightroom_model.h"
#include "model/looks_model.h"
#include "model/core_calls_edit.h"
#include "model/core_calls_edit_settings.h"
#include "model/packs_model.h"
#include "packs/camera_luts.h"
#include "packs/look_pack.h"
#include "packs/video_lut.h"
#include "platform/zip_folder.h"
#include "video/video_track.h"
#include "selftest/self_test.h"

#include <QFile>
#include <QImageReader>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string_view>

namespace k58::LooksOutChecks {

namespace {

namespace fs = std::filesystem;
using T = SelfTest;

// The error_code overload keeps a file system error from throwing; an unreadable path counts as
// absent, so the check that asked fails and the run goes on.
bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

// Counts the direct children, files and folders alike, without descending. A missing folder sets
// ec at construction and gives 0, so a comparison with an expected count fails without an
// exception.
std::size_t entries(const fs::path& folder) {
    std::error_code ec;
    std::size_t n = 0;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) ++n;
    return n;
}

// Binary mode keeps line endings as they are on disk. A file that cannot be opened gives an empty
// string, which then fails the text searches made on it.
std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Returns a copy, so the result stays valid after the model's list is replaced. looksForSale
// depends on this when it removes the look at its end.
std::optional<Look> lookWithIDLooksOut(const ModelState& m, const std::string& id) {
    for (const Look& l : core_calls::looksModel(m).looks())
        if (l.id == id) return l;
    return std::nullopt;
}

// The profiles and presets of an import zip, parsed.
std::vector<LightroomImport::Parsed> readImportZip(const fs::path& zip) {
    // A zip that cannot be read gives an empty list, the same as one without .xmp files; callers
    // see both as a wrong count.
    std::vector<LightroomImport::Parsed> out;
    const auto files = topLevelFiles(zip);
    if (!files) return out;
    for (const auto& [name, bytes] : *files)
        if (fs::path(name).extension() == ".xmp") out.push_back(LightroomImport::parse(bytes, name));
    return out;
}

// A preset as Camera Raw writes it: its settings as attributes, the name and tone curve as
// elements.
constexpr const char* kCameraRawPreset =
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
    " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    "  <rdf:Description xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\" crs:PresetType=\"Normal\" "
    "crs:Exposure2012=\"+0.50\" crs:Contrast2012=\"+20\" crs:Clarity2012=\"+15\" crs:Dehaze=\"+10\" "
    "crs:HueAdjustmentRed=\"-10\" crs:SaturationAdjustmentBlue=\"-30\" crs:ColorGradeShadowHue=\"200\" "
    "crs:ColorGradeShadowSat=\"25\" crs:GrainAmount=\"20\" crs:PostCropVignetteAmount=\"-15\">\n"
    "   <crs:Name><rdf:Alt><rdf:li xml:lang=\"x-default\">Test Preset</rdf:li></rdf:Alt></crs:Name>\n"
    "   <crs:ToneCurvePV2012><rdf:Seq><rdf:li>0, 20</rdf:li><rdf:li>128, 128</rdf:li><rdf:li>255, 240</rdf:li></rdf:Seq>"
    "</crs:ToneCurvePV2012>\n"
    "  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>";

// Each part of the preset on the field it belongs to; grain and vignette on our scales, the
// inverse of what a preset of ours writes (Camera Raw's grain 20 is our 20 / 1.3, its
// vignette -15 our 15 / 0.6).
bool presetCarriesOver(const LightroomImport::Parsed& parsed) {
    // The fixture carries no profile table, so it must be classed as a preset, and its name must
    // come from the nested crs:Name element, not from the file name passed to the parser.
    if (parsed.isProfile || parsed.name != "Test Preset") return false;
    const auto [e, groups] = LightroomImport::settings(parsed);
    if (e.exposure != 0.5 || e.contrast != 20) return false;
    if (e.clarity != 15 || e.dehaze != 10) return false;
    // The size test comes first because entry 5 is read next. Red sits at index 0 of the mixer and
    // blue at index 5, so a change in the order of the colour bands shows up here.
    if (e.mixer.size() < 6 || e.mixer[0].hue != -10 || e.mixer[5].sat != -30) return false;
    if (e.gradeShadows.hue != 200) return false;
    // These are exact comparisons, so the importer has to do the same division by the shared scale
    // constants. The vignette also changes sign: -15 in the file must arrive as a positive amount.
    if (e.grain != 20 / Lightroom::grainAmountScale || e.vignette != 15 / Lightroom::vignetteScale) return false;
    // Curve points go from 0..255 to 0..1, so the first point "0, 20" must arrive with y = 20 /
    // 255, about 0.078. The tolerance covers rounding in that division.
    if (e.curve.master.size() != 3 || std::fabs(e.curve.master[0].y - 20.0 / 255) > 1e-9) return false;
    // The import also reports which groups of settings the preset touches. Light and tone colour
    // must be among them; further groups are allowed.
    return groups.count(EditGroup::light) && groups.count(EditGroup::toneColour);
}

}  // namespace

// The starting point for the neutral bakes in videoLUTs: film on, with sharpening, grain, halation
// and vignette at zero. With no look applied it has to leave colours unchanged, so a default in
// EditSettings that shifts colour would break the identity check there.
EditSettings filmLabBase() {
    EditSettings s;
    s.sharpening = 0;
    s.filmOn = true;
    s.grain = 0;
    s.halation = 0;
    s.vignette = 0;
    return s;
}

void addToLightroom(ModelState& m) {
    core_calls::lightroomModel(m).addToLightroom();
    bool profile = false, preset = false;
    const fs::path root = Lightroom::cameraRawSettings();
    std::error_code ec;
    // Walks the whole settings tree, because profiles and presets lie in different subfolders.
    // Errors end the walk instead of throwing, which leaves the flags as found so far.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string rel = fs::relative(it->path(), root, ec).string();
        if (it->path().extension() != ".xmp") continue;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test on the path relative to the root. A folder of that name deeper down does not count.
        profile = profile || rel.rfind("Lightroom Profiles", 0) == 0;
        preset = preset || rel.rfind("Lightroom Presets", 0) == 0;
    }
    T::check(profile && preset, "Add to Lightroom writes a profile and a preset");
    // Goes through the same action again with a named look selected, then clears the hand-off so
    // that later steps do not find this one still pending.
    core_calls::looksModel(m).selectLook(std::string("golden-hour-400"));
    core_calls::lightroomModel(m).addToLightroom();
    core_calls::looksModel(m).setLightroomHandoff(std::nullopt);
}

void videoLUTs(ModelState& m) {
    const Engine& engine = *core_calls::engine(m);
    try {
        // No look and no log curve, so each of the 17 x 17 x 17 nodes should come out with its own
        // coordinates as its colour.
        const auto identity = VideoLUT::bake(filmLabBase(), nullptr, LogProfile::none, engine, 17);
        float worst = 0;
        for (int b = 0; b < 17; ++b)
            for (int g = 0; g < 17; ++g)
                for (int r = 0; r < 17; ++r) {
                    // The table has four floats per node, with red running fastest, then green,
                    // then blue; 289 is 17 x 17. Node (1, 2, 0) is number 1 + 34 = 35 and starts
                    // at float 140. Coordinates become levels by dividing by 16, the last index.
                    const std::size_t i = 4 * std::size_t(r + 17 * g + 289 * b);
                    // A table that is too short counts as the largest error, so the check fails
                    // instead of reading past the end.
                    if (i + 2 >= identity.size()) {
                        worst = 1;
                        continue;
                    }
                    worst = std::max({worst, std::fabs(identity[i] - float(r) / 16), std::fabs(identity[i + 1] - float(g) / 16),
                                      std::fabs(identity[i + 2] - float(b) / 16)});
                }
        T::check(worst < 0.003f, T::format("neutral grade bakes to an identity LUT (max error %.4f)", double(worst)));
        const auto slog = VideoLUT::bake(filmLabBase(), nullptr, LogProfile::slog3, engine, 17);
        // Float 9824 is the red of the centre node: (8 + 17 * 8 + 289 * 8) * 4 = 2456 * 4, where
        // the input is 8 / 16 = 0.5 in all channels. A short table gives 0 and fails the check.
        const float grey = slog.size() > 9824 ? slog[9824] : 0;
        T::check(grey > 0.5f, T::format("S-Log3 LUT brightens flat log mid-grey (%.2f \u2192 %.2f)", 0.5, double(grey)));
        const std::string dctl = VideoLUT::dctl(identity, 17, "Test", LogProfile::none);
        // 14739 is 17 * 17 * 17 * 3: the DCTL array holds three values per node, without the
        // fourth float of the baked table. Changing the bake size means changing this number too.
        T::check(dctl.find("transform(int p_Width") != std::string::npos && dctl.find("QF_LUT[14739]") != std::string::npos,
                 "DCTL has the transform and the whole table");
    } catch (const std::exception& e) {
        T::check(false, std::string("video LUTs: ") + e.what());
    }
}

// Bakes the current settings twice, once with the Colour tab reset, and wants at least one value
// to differ by more than 0.01. The model must therefore hold a visible colour edit when this is
// called; with a neutral one both tables agree and the check fails.
void colourTabInLUTs(ModelState& m) {
    EditSettings plain = core_calls::settings(m);
    plain.colour = ColorEdit();
    std::vector<float> a, b;
    try {
        a = VideoLUT::bake(plain, nullptr, LogProfile::none, *core_calls::engine(m), 17);
        // If either bake throws, its vector stays empty, and the emptiness tests below turn that
        // into a failed check.
        b = VideoLUT::bake(core_calls::settings(m), nullptr, LogProfile::none, *core_calls::engine(m), 17);
    } catch (const std::exception&) {
    }
    bool differs = false;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()) && !differs; ++i) differs = std::fabs(a[i] - b[i]) > 0.01f;
    T::check(!a.empty() && !b.empty() && differs, "video LUTs include the Colour tab");
}

// Covers both directions: a profile of ours read back, a Camera Raw preset parsed, a folder
// imported through the model, then the import zip for one look and for all the user's looks.
// Imported items are taken out again before the hand-off part, so they do not count there.
Task lightroom(ModelState& m) {
    // A profile written by us reads back as the same look.
    const auto reference = lookWithIDLooksOut(m, "nocturne-cine");
    // The preset and folder checks sit inside this block as well, because the folder import needs
    // the profile text made here. Without this look or its table, control goes straight to the
    // hand-off part.
    if (reference && reference->cube.values) {
        const Lightroom::Package p = Lightroom::package("RT Look", "Test", *reference->cube.values, reference->cube.n,
                                                        reference->isMono, std::nullopt);
        const LightroomImport::Parsed parsed = LightroomImport::parse(p.profile, "RT Look.xmp");
        // Stays empty if the text is not a profile, has no table or has one that cannot be
        // decoded, so one test below covers all three.
        std::vector<float> back;
        try {
            if (parsed.isProfile && parsed.table) back = LightroomImport::cube(*parsed.table);
        } catch (const std::exception&) {
            back.clear();
        }
        if (back.empty()) {
            T::check(false, "a Lightroom profile is read");
        } else {
            // The two tables may have different sizes, so they are compared by sampling both at
            // the same colours, not entry by entry.
            const ColourCube mine(reference->cube.n, *reference->cube.values);
            const ColourCube read(LightroomImport::cubeSize, back);
            double sum = 0;
            for (int bi = 0; bi < 7; ++bi)
                for (int gi = 0; gi < 7; ++gi)
                    for (int ri = 0; ri < 7; ++ri) {
                        // Seven levels per channel from 0.05 to 0.95 in steps of 0.15, which gives
                        // the 7 * 7 * 7 = 343 samples the sum is divided by. Changing the number
                        // of levels means changing the divisor as well.
                        const float r = 0.05f + 0.15f * float(ri), g = 0.05f + 0.15f * float(gi), b = 0.05f + 0.15f * float(bi);
                        const auto x = mine.sample(r, g, b), y = read.sample(r, g, b);
                        sum += std::sqrt(double((x[0] - y[0]) * (x[0] - y[0]) + (x[1] - y[1]) * (x[1] - y[1]) +
                                                (x[2] - y[2]) * (x[2] - y[2])));
                    }
            const double average = sum / 343;
            T::check(parsed.name == "RT Look" && average < 0.01,
                     T::format("a profile imports as the same look (average difference %.4f)", average));

            // A preset as Camera Raw writes it, touching every part the import reads: light,
            // presence, the mixer, grading, the curve, grain and vignette.
            const LightroomImport::Parsed preset = LightroomImport::parse(kCameraRawPreset, "x.xmp");
            T::check(presetCarriesOver(preset),
                     "a Lightroom preset's settings carry over (light, presence, mixer, grading, curve, grain, vignette)");

            // A folder of one profile and one preset, imported through the window.
            const fs::path folder = T::workFolder("lightroom-import");
            // The stream is a temporary, closed at the end of the statement, so the file is
            // complete before the import reads it.
            std::ofstream(folder / "RT Look.xmp", std::ios::binary) << p.profile;
            std::ofstream(folder / "Test Preset.xmp", std::ios::binary) << kCameraRawPreset;
            // Taken before the import, because the check is on growth by exactly one look and one
            // preset, whatever the lists held already.
            const std::size_t looks = core_calls::looksModel(m).looks().size(), presets = core_calls::presets(m).size();
            core_calls::lightroomModel(m).importLightroom({folder});
            // The import carries on after the call returns. Comparing the lists before working()
            // turns false could see them half filled.
            co_await T::waitFor(60, [&m] { return !core_calls::lightroomModel(m).working(); });
            T::check(core_calls::looksModel(m).looks().size() == looks + 1 && core_calls::presets(m).size() == presets + 1,
                     "importing a folder of .xmp files makes looks and presets");
            // Only the last look is considered, and only if it has the imported name and a folder
            // of its own, so a failed import does not lead to some other look being deleted.
            if (!core_calls::looksModel(m).looks().empty() && core_calls::looksModel(m).looks().back().name == "RT Look" && core_calls::looksModel(m).looks().back().folder) {
                std::error_code ec;
                fs::remove_all(*core_calls::looksModel(m).looks().back().folder, ec);
                // Works on a copy and hands it back through the setter; the entry is dropped after
                // its folder, whose path is read from that entry.
                auto list = core_calls::looksModel(m).looks();
                list.pop_back();
                core_calls::looksModel(m).setLooks(std::move(list));
            }
            auto list = core_calls::presets(m);
            // Removes every preset of this name, not just the last. The shortened list goes both
            // to the store and to the model, so disk and memory agree.
            list.erase(std::remove_if(list.begin(), list.end(), [](const EditPreset& p) { return p.name == "Test Preset"; }),
                       list.end());
            PresetStore::save(list);
            core_calls::setPresets(m, std::move(list));
        }
    }

    // The hand-off of one look, then of all the user's own.
    core_calls::looksModel(m).setLightroomHandoff(std::nullopt);
    core_calls::looksModel(m).selectLook(std::string("golden-hour-400"));
    core_calls::lightroomModel(m).addToLightroom();
    // The steps below dereference the hand-off, so the function ends here when there is none.
    if (!core_calls::looksModel(m).lightroomHandoff()) {
        T::check(false, "Add to Lightroom offers the Lightroom import file");
        co_return;
    }
    const LightroomHandoff one = *core_calls::looksModel(m).lightroomHandoff();
    const std::string support = LookLibrary::supportDirectory().string();
    // Another prefix test: the zip's path must begin with the app's support directory, which shows
    // that a test run leaves the user's Downloads folder alone.
    T::check(one.zip.string().rfind(support, 0) == 0 && present(one.zip),
             "Add to Lightroom writes a file for Import Profiles & Presets (test runs: not in Downloads)");
    {
        const auto read = readImportZip(one.zip);
        auto profile = std::find_if(read.begin(), read.end(), [](const auto& p) { return p.isProfile; });
        auto preset = std::find_if(read.begin(), read.end(), [](const auto& p) { return !p.isProfile; });
        bool tableReads = false;
        try {
            // Checks for a found profile and a present table before decoding, in that order, since
            // each step relies on the one before. A decoding error leaves the flag false.
            tableReads = profile != read.end() && profile->table && !LightroomImport::cube(*profile->table).empty();
        } catch (const std::exception&) {
        }
        // Exactly two files, one of each kind, both carrying the title shown in the hand-off. The
        // size test also rules out extra .xmp files in the zip.
        T::check(read.size() == 2 && profile != read.end() && profile->name == one.title && preset != read.end() &&
                     preset->name == one.title && tableReads,
                 "the import file holds the look's profile and preset, and both read back (" + std::to_string(read.size()) +
                     " files)");
    }
    core_calls::looksModel(m).setLightroomHandoff(std::nullopt);
    // The export of all own looks needs at least one to work on. If there is none, an edit is made
    // and saved as a look; the commits on either side of the change keep it apart from whatever
    // was being edited before.
    if (std::none_of(core_calls::looksModel(m).looks().begin(), core_calls::looksModel(m).looks().end(), [](const Look& l) { return l.isMine; })) {
        core_calls::editModel(m).commit();
        EditSettings s = core_calls::settings(m);
        s.warmth = 30;
        s.fade = 20;
        core_calls::setSettings(m, s);
        core_calls::editModel(m).commit();
        core_calls::looksModel(m).saveLook("Handoff Look");
    }
    std::size_t mine = 0;
    // Looks without a table are left out of the expected number, since they have no colours to
    // export.
    for (const Look& l : core_calls::looksModel(m).looks()) mine += l.isMine && l.cube.values ? 1 : 0;
    core_calls::lightroomModel(m).addAllMyLooksToLightroom();
    // Unlike the single look above, this export is waited for before its hand-off is read.
    co_await T::waitFor(60, [&m] { return !core_calls::lightroomModel(m).working(); });
    if (!core_calls::looksModel(m).lightroomHandoff()) {
        T::check(false, "All My Looks makes one import file");
    } else {
        const auto read = readImportZip(core_calls::looksModel(m).lightroomHandoff()->zip);
        // Each look contributes a profile and a preset, so 3 looks must give a count of 3 and 6
        // files.
        T::check(std::size_t(core_calls::looksModel(m).lightroomHandoff()->count) == mine && read.size() == 2 * mine,
                 "All My Looks makes one import file with every look (" + std::to_string(mine) + " looks, " +
                     std::to_string(read.size()) + " files)");
    }
    core_calls::looksModel(m).setLightroomHandoff(std::nullopt);
}

// Takes one look through its life as a product: saved, updated, restored, listed, fitted to a
// Capture One style and built into a pack with every option on. Later stages use the earlier
// results; the readme check, for instance, looks for the change note written by the update.
Task looksForSale(ModelState& m) {
    const auto source = lookWithIDLooksOut(m, "nocturne-cine");
    if (!source || !source->cube.values) {
        T::check(false, "selling: a built-in look");
        co_return;
    }
    const std::vector<float> cube = *source->cube.values;
    const int n = source->cube.n;
    std::optional<Look> saved;
    try {
        // The empty optional after the recipe means there is no earlier look to update, so a new
        // one is created and its versions start at 1.0.
        saved = LookLibrary::save("Test Dusk", "Soft dusk colour.", cube, n, source->film, std::nullopt, ColourCube(n, cube),
                                  LookRecipe(), std::nullopt, "Updated", std::nullopt);
    } catch (const std::exception&) {
        T::check(false, "a look is saved");
        co_return;
    }
    T::check(saved->version == "1.0", "a new look starts at version 1.0");
    // A visibly warmer table: red up 6 %, blue down 6 %, so mid grey 0.5 becomes 0.53, 0.5, 0.47.
    // Only red needs the limit at 1, because blue can only shrink.
    const std::vector<float> warm = LUTBuilder::bake(17, [](const Vec3& c) {
        return Vec3{std::min(1.06 * c[0], 1.0), c[1], 0.94 * c[2]};
    });
    std::optional<Look> updated;
    try {
        // Passing the saved look makes this an update of it, not a second look with the same name.
        updated = LookLibrary::save("Test Dusk", "Soft dusk colour.", warm, 17, source->film, std::nullopt, ColourCube(17, warm),
                                    LookRecipe(), saved, "Warmer highlights", std::nullopt);
    } catch (const std::exception&) {
    }
    T::check(updated && updated->version == "1.1" && LookLibrary::versions(*updated).size() == 2,
             "updating a look makes version 1.1 and keeps 1.0");
    {
        const auto log = updated ? LookLibrary::changelog(*updated) : std::vector<LookChange>{};
        T::check(!log.empty() && log.back().note == "Warmer highlights", "the change note goes into the changelog");
    }
    if (updated) {
        try {
            const Look restored = LookLibrary::restore(*updated, "1.0");
            // Restoring adds a new version on top and leaves the history in place, hence 1.2 and
            // not 1.0. The table must equal the original float for float, so it has to be stored
            // without loss.
            T::check(restored.version == "1.2" && restored.cube.values && *restored.cube.values == cube,
                     "restoring 1.0 brings it back as version 1.2");
        } catch (const std::exception&) {
            T::check(false, "restoring a version");
        }
    }
    try {
        // Rebuilds the model's list from the library, because the saves above went to the library
        // and not through the model.
        std::vector<Look> list = LookLibrary::builtIn();
        const auto mine = LookLibrary::mine();
        list.insert(list.end(), mine.begin(), mine.end());
        core_calls::looksModel(m).setLooks(std::move(list));
    } catch (const std::exception&) {
        core_calls::looksModel(m).setLooks(core_calls::looksModel(m).looks());
    }
    // Looks up the id from the first save, so updating and restoring must not change it. The copy
    // found here goes into the pack and is what the cleanup at the end removes.
    const auto listed = lookWithIDLooksOut(m, saved->id);
    if (!listed) {
        T::check(false, "the saved look is listed");
        co_return;
    }

    // Capture One styles.
    const CaptureOneStyle::Fit fit = CaptureOneStyle::fit(cube, n, source->isMono);
    const std::string xml = CaptureOneStyle::xml(source->name, fit, source->film, source->isMono);
    // The E elements directly under the root SL, read with the stream reader.
    std::vector<std::string> keys;
    std::string uuid;
    QXmlStreamReader reader(QByteArray::fromStdString(xml));
    int depth = 0;
    bool rootIsSL = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            ++depth;
            if (depth == 1) rootIsSL = reader.name() == QStringLiteral("SL");
            // Depth 1 is the root, so depth 2 means a direct child; an E nested further down is
            // not counted as one of the style's own keys.
            if (depth == 2 && rootIsSL && reader.name() == QStringLiteral("E")) {
                const auto k = reader.attributes().value("K").toString().toStdString();
                keys.push_back(k);
                if (uuid.empty() && k == "UUID") uuid = reader.attributes().value("V").toString().toStdString();
            }
        } else if (reader.isEndElement()) {
            --depth;
        }
    }
    const bool parses = !reader.hasError() && rootIsSL;
    // With broken XML a UUID may have been read before the error. Clearing it makes the format
    // check below fail too.
    if (!parses) uuid.clear();
    auto has = [&](const char* k) { return std::find(keys.begin(), keys.end(), k) != keys.end(); };
    T::check(parses && has("GradationCurveRed") && has("Name") && has("UUID"),
             "Capture One style is valid XML with Capture One's own keys");
    static const QRegularExpression dashed("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
    T::check(dashed.match(QString::fromStdString(uuid)).hasMatch(),
             "\u2026with a UUID in Capture One's dashed form (" + uuid + ")");
    // An identity table should need no correction: the fitted saturation has to stay within 1 of
    // zero and the remaining error below 0.3.
    const auto neutral = CaptureOneStyle::fit(LUTBuilder::bake(17, [](const Vec3& c) { return c; }), 17, false);
    T::check(std::fabs(neutral.saturation) < 1 && neutral.error < 0.3, "a neutral look makes a neutral Capture One style");
    T::check(fit.error < 8, T::format("Capture One style is close to the look (%.1f \u0394E)", fit.error));

    // The whole pack.
    PackOptions o;
    o.name = "Test Pack";
    o.version = "2.0";
    o.author = "Test Studio";
    o.website.clear();
    o.licence = PackOptions::Licence::personal;
    // Switches on every kind of output in one chained assignment, as the checks below look for
    // files from each of them.
    o.lightroom = o.cube = o.captureOne = o.dctl = o.videoLog = o.previews = o.promo = o.sliderVideo = o.zip = o.cameraMatched = true;
    LookPack::Inputs inputs;
    inputs.looks = {*listed};
    inputs.samples = core_calls::packsModel(m).packSamples();
    inputs.options = o;
    const fs::path destination = T::workFolder("pack");
    // The self-test's work runs on the window's thread, as its other renders do.
    LookPack::Report report;
    try {
        report = LookPack::build(inputs, *core_calls::engine(m), destination, [](double, const std::string&) {});
    } catch (const std::exception& e) {
        T::check(false, std::string("a look pack is made (") + e.what() + ")");
        co_return;
    }
    const fs::path f = report.folder;
    T::check(present(f / "Lightroom and Camera Raw/Profiles/Test Dusk.xmp") && present(f / "Lightroom and Camera Raw/Presets/Test Dusk.xmp"),
             "the pack has the Lightroom profile and preset");
    T::check(present(f / "LUTs (.cube)/Test Dusk.cube") && present(f / "Capture One/Test Dusk.costyle"),
             "\u2026a .cube and a Capture One style");
    T::check(entries(f / "Video LUTs (log footage)") == 3 && present(f / "DaVinci Resolve (DCTL)"),
             "\u2026log video LUTs (S-Log3, Apple Log, V-Log) and a DCTL");
    // One look in the pack means one before/after per sample photo, so the two counts must be
    // equal. With a second look in the inputs this comparison would have to change.
    T::check(entries(f / "Previews") == inputs.samples.size() && present(f / "Cover.jpg"),
             "\u2026a before/after for each sample photo, and a cover");
    std::vector<fs::path> promo;
    std::error_code ec;
    for (auto it = fs::directory_iterator(f / "Promo (Instagram 4\u00D75)", ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        promo.push_back(it->path());
    // Directory order is unspecified; sorting makes the first .jpg the same slide on each run,
    // both for the size check and for the copy made below.
    std::sort(promo.begin(), promo.end());
    auto slide = std::find_if(promo.begin(), promo.end(), [](const fs::path& p) { return p.extension() == ".jpg"; });
    // Reads the dimensions through the image reader without decoding the whole picture. With no
    // slide, the default QSize is invalid and cannot equal the expected size.
    const QSize size = slide == promo.end() ? QSize() : QImageReader(QString::fromStdString(slide->string())).size();
    T::check(size == QSize(1080, 1350), "Instagram slides are 1080 \u00D7 1350");
    const auto video = std::find_if(promo.begin(), promo.end(), [](const fs::path& p) { return p.extension() == ".mp4"; });
    if (video == promo.end()) {
        T::check(false, "the slider video is made");
    } else {
        // Read as any clip is: its track, its length and size, and a frame from its middle.
        const auto track = VideoClip::track(*video);
        const double seconds = track ? track->duration : 0;
        bool decodes = false;
        if (track) {
            try {
                const Image frame = VideoClip::frame(*video, seconds / 2);
                decodes = frame.extent() == Extent{1080, 1350};
            } catch (const std::exception&) {
            }
        }
        // The duration gets 0.3 s of slack around 6 s, since a track's length need not be exact,
        // while the track and the decoded frame must both match the size exactly.
        T::check(track && std::fabs(seconds - 6) < 0.3 && track->size == Extent{1080, 1350} && decodes,
                 T::format("the slider video plays (%.1f s, 1080 \u00D7 1350)", seconds));
    }
    const std::string readme = readText(f / "Read me.txt"), licence = readText(f / "Licence.txt");
    T::check(readme.find("Test Pack \u2014 version 2.0") != std::string::npos && readme.find("Import Presets") != std::string::npos &&
                 readme.find("Import Styles") != std::string::npos && readme.find("Warmer highlights") != std::string::npos,
             "the readme has install steps for each app and the changelog");
    T::check(licence.find("Test Studio") != std::string::npos && licence.find("may not share") != std::string::npos,
             "the licence names you and what buyers may do");
    T::check(report.zip && present(*report.zip), "the pack is zipped");
    // With --out given, a cover, a preview and a slide are copied there for viewing. Files already
    // present are kept, and copy errors go into ec without affecting any check.
    if (auto out = T::value("--out")) {
        const fs::path to(*out);
        fs::copy_file(f / "Cover.jpg", to / "pack-cover.jpg", fs::copy_options::skip_existing, ec);
        std::vector<fs::path> previews;
        for (auto it = fs::directory_iterator(f / "Previews", ec); !ec && it != fs::directory_iterator(); it.increment(ec))
            previews.push_back(it->path());
        std::sort(previews.begin(), previews.end());
        if (!previews.empty()) fs::copy_file(previews.front(), to / "pack-preview.jpg", fs::copy_options::skip_existing, ec);
        if (slide != promo.end()) fs::copy_file(*slide, to / "pack-slide.jpg", fs::copy_options::skip_existing, ec);
    }
    // Takes the test look out of the model first and then deletes its folder, so the list does not
    // point to files that are gone.
    auto list = core_calls::looksModel(m).looks();
    list.erase(std::remove_if(list.begin(), list.end(), [&](const Look& l) { return l.id == listed->id; }), list.end());
    core_calls::looksModel(m).setLooks(std::move(list));
    if (listed->folder) fs::remove_all(*listed->folder, ec);
}

namespace {

// Each log curve encoded by the engine and decoded by its published inverse, at scene values
// from deep shadow to four times diffuse white; the worst relative error (1 when none).
double worstRoundTrip(LogProfile profile) {
    double worst = 0;
    bool any = false;
    for (double x : {0.005, 0.05, 0.18, 0.9, 4.0}) {
        const double back = logToLinear(logEncode(x, profile), profile);
        // Needed before the maximum: std::max(worst, NaN) returns worst, so a NaN would vanish and
        // the curve would seem to pass. Returning 1 reports it as a 100 % error.
        if (!std::isfinite(back)) return 1;
        // Dividing by x weighs shadows and highlights alike: an error of 0.0001 is 2 % at 0.005
        // but only 0.0025 % at 4.0.
        worst = std::max(worst, std::fabs(back - x) / x);
        any = true;
    }
    return any ? worst : 1;
}

// The curve's own level of 18 % grey: legal-range code values of the 10-bit curves turned
// back into the full-range value their makers publish.
double midGreyLevel(LogProfile profile) {
    const double y = logEncode(0.18, profile);
    // Legal range puts 0 at code 64 and 1 at code 940 of 1023, so y = 0.5 becomes 502 / 1023,
    // about 0.491. Canon Log 3 is passed through because its encoded value is already full range.
    return profile == LogProfile::canonLog3 ? y : (876 * y + 64) / 1023;
}

// The green out of a camera's preview LUT for footage of mid grey, interpolated along the
// neutral diagonal; NaN when the LUT cannot be baked.
double greyOut(LogProfile profile, const Engine& engine) {
    std::vector<float> lut;
    try {
        lut = VideoLUT::bake(EditSettings(), nullptr, profile, engine, 33);
    } catch (const std::exception&) {
        return std::nan("");
    }
    if (lut.size() != std::size_t(4) * 33 * 33 * 33) return std::nan("");
    // Position of the encoded grey on the 33-point axis, whose last index is 32. An encoded level
    // of 0.41 gives 13.12: node 13 with 12 % of node 14 mixed in. The clamp keeps both nodes
    // inside the table.
    const double e = std::clamp(logEncode(0.18, profile), 0.0, 1.0) * 32;
    // At the very top e is 32, and the upper neighbour is held at 32 as well, so nothing past the
    // last node is read.
    const int g = int(std::floor(e)), h = std::min(g + 1, 32);
    const double t = e - g;
    // One step along the neutral diagonal moves one node in red, 33 in green and 1089 in blue, so
    // node i lies at i * 1123. Times four floats, plus one for green.
    const auto green = [&lut](int i) { return double(lut[(std::size_t(i) * (1 + 33 + 33 * 33)) * 4 + 1]); };
    return (1 - t) * green(g) + t * green(h);
}

}  // namespace

// Checks the curves in three ways before any file is written: against their own inverse, against
// published grey levels, and against each other through the LUTs. The last part writes the camera
// files and examines their number, names and contents.
void cameraLUTs(ModelState& m) {
    for (LogProfile p : {LogProfile::canonLog3, LogProfile::fLog, LogProfile::fLog2, LogProfile::nLog}) {
        const double worst = worstRoundTrip(p);
        T::check(worst < 0.01, T::format("log curves: %s decodes what it encodes (worst %.2f%%)",
                                         std::string(title(p)).c_str(), worst * 100));
    }
    // The makers' levels of 18 % grey: Canon Log 3 at 34.3 %, F-Log at 45.9 %, F-Log2 at 39.1 %.
    const double canon = midGreyLevel(LogProfile::canonLog3), fLog = midGreyLevel(LogProfile::fLog),
                 fLog2 = midGreyLevel(LogProfile::fLog2);
    T::check(std::fabs(canon - 0.343) < 0.002 && std::fabs(fLog - 0.459) < 0.002 && std::fabs(fLog2 - 0.391) < 0.002,
             T::format("log curves: mid grey lands where the makers say (Canon Log 3 %.3f, F-Log %.3f, F-Log2 %.3f)", canon,
                       fLog, fLog2));
    // S-Log3 is the yardstick. If its own LUT fails this is NaN, every difference below becomes
    // NaN too, and the check fails.
    const double reference = greyOut(LogProfile::slog3, *core_calls::engine(m));
    double largest = 0;
    for (LogProfile p :
         {LogProfile::canonLog3, LogProfile::fLog, LogProfile::fLog2, LogProfile::nLog, LogProfile::vlog}) {
        const double d = std::fabs(greyOut(p, *core_calls::engine(m)) - reference);
        // A difference that is not finite is recorded as 1, far above the limit, and later
        // profiles cannot lower it because only the maximum is kept.
        largest = std::isfinite(d) ? std::max(largest, d) : 1;
    }
    T::check(largest < 0.03,
             T::format("log curves: mid grey from every camera matches S-Log3's in the LUTs (within %.3f)", largest));

    const fs::path folder = T::workFolder("studio") / "camera LUTs";
    std::optional<Look> look = lookWithIDLooksOut(m, "golden-hour-400");
    // Falls back to the first look in the list, and with an empty list to no look at all and the
    // name "Test", so the files are still written and checked.
    if (!look && !core_calls::looksModel(m).looks().empty()) look = core_calls::looksModel(m).looks().front();
    const std::string name = look ? look->name : std::string("Test");
    std::vector<fs::path> written;
    try {
        written = CameraLUTs::write(EditSettings(), look ? &*look : nullptr, name, CameraLUTTarget::all(), *core_calls::engine(m), folder);
    } catch (const std::exception&) {
    }
    std::vector<fs::path> cubes;
    for (const fs::path& p : written)
        if (p.extension() == ".cube") cubes.push_back(p);
    bool shortNames = true;
    for (const fs::path& p : cubes) {
        const std::string file = p.filename().string();
        // The limit of 18 bytes includes the extension: ".cube" takes 5 and leaves 13 for the
        // name. The bytes must also be plain ASCII.
        shortNames = shortNames && file.size() <= 18 &&
                     std::all_of(file.begin(), file.end(), [](char c) { return static_cast<unsigned char>(c) < 128; });
    }
    const std::string first = cubes.empty() ? std::string() : readText(cubes.front());
    std::size_t dataLines = 0;
    // Counts the lines that start with a digit, a minus sign or a point, which skips blank lines
    // and keywords such as LUT_3D_SIZE. The last line may lack a newline: find then gives npos,
    // the minimum turns it into the text's length, and the loop ends.
    for (std::size_t at = 0; at < first.size();) {
        const std::size_t end = std::min(first.find('\n', at), first.size());
        if (end > at && std::string_view("0123456789-.").find(first[at]) != std::string_view::npos) ++dataLines;
        at = end + 1;
    }
    const bool howTo = std::any_of(written.begin(), written.end(), [](const fs::path& p) { return p.filename() == "How to load.txt"; });
    // Just the first file's contents are examined; it must hold one line per node, 33 * 33 * 33 =
    // 35937. If writing threw, the list is empty and the check fails on the absent how-to file.
    T::check(cubes.size() == CameraLUTTarget::all().size() && shortNames && first.find("LUT_3D_SIZE 33") != std::string::npos &&
                 dataLines == 33 * 33 * 33 && howTo,
             "camera LUTs: " + std::to_string(cubes.size()) + " short-named 33-point .cube files and how to load them (" +
                 (cubes.empty() ? std::string() : cubes.front().filename().string()) + ")");
}

}  // namespace k58::LooksOutChecks
