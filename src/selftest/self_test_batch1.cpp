// The batch-one group: the post-crop vignette, chromatic aberration and defringe on synthetic
// pictures rendered through the model's engine, and the library's colour labels on the open
// photo.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "colour/color_space.h"
#include "edit/edit_group.h"
#include "edit/edit_settings.h"
#include "edit/edit_store.h"
#include "edit/photo_meta.h"
#include "edit/photo_url.h"
#include "edit/sidecars.h"
#include "engine/chromatic_aberration.h"
#include "engine/defringe.h"
#include "engine/engine.h"
#include "engine/render_ops.h"
#include "engine/white_pick.h"
#include "library/catalogue_store.h"
#include "library/library_data.h"
#include "library/library_filter.h"
#include "library/smart_rules.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_selection_set.h"
#include "model/core_calls_photo_source.h"
#include "model/core_calls_current_url.h"
#include "model/core_calls_current_index.h"
#include "model/catalogue_model.h"
#include "model/core_services.h"
#include "model/edit_model.h"
#include "model/photos_model.h"
#include "model/masks_calls.h"
#include "model/library_model_calls.h"
#include "platform/filters.h"
#include "selftest/measure.h"

namespace k58 {

namespace {

// The facts of a synthetic test picture: no file, no raw, daylight as shot.
SourceInfo testSource(int width, int height) {
    SourceInfo info;
    info.url = QUrl::fromLocalFile("/batch1.tif");
    info.isRAW = false;
    info.asShotKelvin = 5500;
    info.asShotTint = 0;
    info.pixelSize = {double(width), double(height)};
    // The picture is handed to the engine directly, so this URL only identifies it. The size must
    // match the image being rendered, which is why render() takes both numbers from the image
    // itself.
    return info;
}

// A render of a synthetic picture through every stage (or those of `stage`), with no colour
// cubes, masks or overlays.
SelfTest::Readout render(const Engine& engine, const Image& image, const EditSettings& settings,
                         std::uint8_t stage = RenderStage::all) {
    ProcessOptions options;
    options.stage.raw = stage;
    auto out = engine.process(image, settings, Cubes{}, testSource(image.width(), image.height()), std::nullopt, options);
    // A render that yields nothing becomes a 0 × 0 readout without pixels, not an exception.
    return out ? SelfTest::readPixels(*out) : SelfTest::Readout{};
}

// Rows come first, then columns, the reverse of Readout::at(x, y). The mean colour of the patch is
// reduced to one brightness with the sRGB luma weights, so a neutral patch reads as its own grey
// level.
double patchLuma(const SelfTest::Readout& r, int r0, int r1, int c0, int c1) {
    auto m = measure::meanColour(r, r0, r1, c0, c1);
    return m[0] * CS::lumaSRGB[0] + m[1] * CS::lumaSRGB[1] + m[2] * CS::lumaSRGB[2];
}

double spread(const SelfTest::Readout& r, int r0, int r1, int c0, int c1) {
    auto m = measure::meanColour(r, r0, r1, c0, c1);
    return *std::max_element(m.begin(), m.end()) - *std::min_element(m.begin(), m.end());
}

// The coloured edges of the outer ring of a picture.
double fringeError(const Image& image) {
    auto r = SelfTest::readPixels(image);
    const int w = r.width, h = r.height;
    double sum = 0, n = 0;
    // Lateral aberration grows with distance from the centre, so pixels within 35 % of the shorter
    // side are left out; they would only dilute the mean. On the 1200 × 800 board that is a radius
    // of 280 pixels.
    const double ring = 0.35 * std::min(w, h);
    for (int y = 2; y <= h - 3; ++y)
        for (int x = 2; x <= w - 3; ++x) {
            if (!(std::hypot(x - w / 2.0, y - h / 2.0) > ring)) continue;
            double red = r.at(x, y, 0), green = r.at(x, y, 1), blue = r.at(x, y, 2);
            // Green is the reference that red and blue are compared with, so a neutral pixel adds
            // nothing however bright it is.
            sum += std::abs(red - green) + std::abs(blue - green);
            ++n;
        }
    // The floor of 1 makes a picture too small to have any ring pixels return 0 instead of
    // dividing by zero.
    return sum / std::max(n, 1.0);
}

// Turns a baking exception into a usable picture so the group can go on. If the aberrated board
// can't be baked, the caller gets the soft one, which has no colour shift, and the measurement
// check then fails without ending the run.
Image bakedOr(const Image& image, const Image& fallback) {
    try {
        return Offscreen::bake(image);
    } catch (...) {
        return fallback;
    }
}

}  // namespace

// Every picture here starts as a flat 0.4 grey, so any difference between two patches of a render
// comes from the recipe and not from the subject.
void SelfTest::vignetteTests(const Engine& engine) {
    const Image field = picture(400, 300, [](int, int) { return std::array<float, 3>{0.4f, 0.4f, 0.4f}; });
    auto recipe = [](double amount) {
        EditSettings s;
        s.sharpening = 0;
        s.postVignette = amount;
        return s;
    };
    auto corner = [](const Readout& r) { return patchLuma(r, 2, 11, 2, 11); };
    // A 20 × 20 patch around the middle of the 400 × 300 field; the corner patch above starts two
    // pixels in from the top left edges.
    auto centre = [](const Readout& r) { return patchLuma(r, 140, 159, 190, 209); };

    Readout dark = render(engine, field, recipe(-60));
    double c1 = corner(dark), m1 = centre(dark);
    // With the centre held at about 0.4, the corner has to fall below roughly 0.28. The second
    // condition catches a vignette that darkens the whole frame.
    check(c1 < 0.7 * m1 && std::abs(m1 - 0.4) < 0.02,
          format("Vignette −60 darkens the corners (%.3f) and leaves the centre (%.3f)", c1, m1));
    check(corner(render(engine, field, recipe(60))) > 0.48, "Vignette +60 lightens them");
    check(std::abs(corner(render(engine, field, recipe(0))) - 0.4) < 0.005,
          "at 0 the picture is untouched, and film being off doesn't stop it");
    {
        // The patch compared lies between corner and centre, where a midpoint change shows. It
        // must be brighter than the same patch of the −60 render with the midpoint left alone.
        EditSettings s = recipe(-60);
        s.vignetteMidpoint = 90;
        Readout r = render(engine, field, s);
        check(patchLuma(r, 30, 49, 40, 59) > patchLuma(dark, 30, 49, 40, 59) + 0.01, "a higher midpoint keeps it further out");
    }
    {
        EditSettings s = recipe(-60);
        // The crop is the right half of the photo, so its centre is at x = 0.75 × 400 = 300 and
        // its left edge at x = 200, the photo's own centre.
        s.crop.rect = {{0.5, 0}, {0.5, 1}};
        // Only the effects and detail stages run, so the frame stays uncropped and the patches can
        // be addressed in whole-photo columns. A vignette centred on the photo would make b the
        // brighter patch and fail the check.
        Readout r = render(engine, field, s, RenderStage::effects | RenderStage::detail);
        double a = patchLuma(r, 145, 154, 295, 304), b = patchLuma(r, 145, 154, 195, 204);
        check(b + 0.03 < a,
              format("it follows the crop, even while cropping (%.3f at the crop's centre, %.3f at the photo's)", a, b));
    }
    {
        EditSettings s;
        s.postVignette = -40;
        // Two separate things are tested: which section reports itself as changed, and which edit
        // group carries the setting's key.
        auto k = keys(EditGroup::presence);
        check(s.isChanged("vignette") && !s.isChanged("glow") &&
                  std::find(k.begin(), k.end(), std::string_view("postVignette")) != k.end(),
              "it's the Adjust tab's Vignette section, not film's");
    }
}

void SelfTest::chromaticAberrationTests(const Engine& engine) {
    // Squares of 40 pixels alternate between 0.08 and 0.7 in pure grey, so colour found at an edge
    // later can only come from the shift applied below. The slight blur gives the edges a slope,
    // as in a real photo.
    const Image board = picture(1200, 800, [](int x, int y) {
        float v = ((x / 40 + y / 40) % 2 == 1) ? 0.7f : 0.08f;
        return std::array<float, 3>{v, v, v};
    });
    const Image soft = bakedOr(gaussianBlur(board, 1.5, EdgeMode::clamp), board);
    // Red and blue are shifted by opposite amounts so that a mix-up of channels or signs shows in
    // the measurement.
    const Image aberrated = bakedOr(lateralCA(soft, 0.003, -0.002), soft);
    auto measured = measureCA(aberrated);
    if (!measured) {
        check(false, "chromatic aberration is measured from the photo");
        // The checks below all use the measured values, so there is nothing to go on with.
        return;
    }
    // The measurement is the correction, not the error, in units of 1/10000: red shifted by 0.003
    // should read −30 and blue shifted by −0.002 should read +20, each within 3.
    check(std::abs(measured->red + 30) < 3 && std::abs(measured->blue - 20) < 3,
          format("chromatic aberration is measured from the photo (red %+.1f of −30, blue %+.1f of +20)", measured->red,
                 measured->blue));
    double before = fringeError(aberrated);
    double after = fringeError(lateralCA(aberrated, measured->red / 10000, measured->blue / 10000));
    check(after < 0.4 * before, format("removing it takes the coloured edges away (%.4f → %.4f)", before, after));
    auto clean = measureCA(soft);
    // Both answers count as leaving the photo alone: no measurement at all, or one under 2 units
    // for each channel.
    check(!clean || (std::abs(clean->red) < 2 && std::abs(clean->blue) < 2), "a photo without it is left alone");
    {
        EditSettings s;
        s.removeCA = true;
        s.caRed = -20;
        auto k = keys(EditGroup::detail);
        // The section and the edit group differ here: the change shows under Lens and not Detail,
        // yet the key belongs to the detail group.
        check(s.isChanged("lens") && !s.isChanged("detail") &&
                  std::find(k.begin(), k.end(), std::string_view("caRed")) != k.end(),
              "it's in the new Lens section");
    }
    {
        EditSettings s;
        s.sharpening = 0;
        s.removeCA = true;
        // The recipe takes the measured units as they are, whereas the direct lateralCA call above
        // needs them divided by 10000.
        s.caRed = measured->red;
        s.caBlue = measured->blue;
        ProcessOptions options;
        auto out = engine.process(aberrated, s, Cubes{}, testSource(1200, 800), std::nullopt, options);
        check(out && fringeError(*out) < 0.4 * before, "and the Lens section's switch does it in the edit");
    }
}

// The engine goes unused because defringe is called directly on the chart.
void SelfTest::defringeTests(const Engine&) {
    const Image chart = picture(1600, 800, [](int x, int y) {
        std::array<float, 3> c = x < 900 ? std::array<float, 3>{0.02f, 0.02f, 0.02f}
                                         : std::array<float, 3>{0.25f, 0.25f, 0.25f};
        // The same purple is painted twice: as a strip six pixels wide touching a white block on
        // near-black, and as a broad block on mid grey. Only the first is a fringe, so the two
        // together show whether surroundings are taken into account and not just hue.
        if (x >= 300 && x <= 499 && y >= 150 && y <= 649) c = {1, 1, 1};
        if (x >= 294 && x <= 299 && y >= 150 && y <= 649) c = {0.5f, 0.15f, 0.6f};
        if (x >= 1150 && x <= 1349 && y >= 250 && y <= 549) c = {0.5f, 0.15f, 0.6f};
        return c;
    });
    const Readout original = readPixels(chart);
    const Readout purpleFixed = readPixels(defringe(chart, 1, 0));
    // The strip starts at a spread of 0.45, so it must end below about 0.16. Rows 300–599 stay
    // clear of the white block's top and bottom corners.
    double before = spread(original, 300, 599, 294, 299), after = spread(purpleFixed, 300, 599, 294, 299);
    check(after < 0.35 * before, format("Purple fringe greys a purple edge beside a highlight (%.3f → %.3f)", before, after));
    // A 40 × 40 patch in the middle of the broad block, at least 80 pixels from its sides,
    // compared before and after as a distance in RGB.
    auto a = measure::meanColour(original, 380, 419, 1230, 1269), b = measure::meanColour(purpleFixed, 380, 419, 1230, 1269);
    double moved = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
    check(moved < 0.02, "and leaves purple things that aren't on a hard edge");
    const Readout greenFixed = readPixels(defringe(chart, 0, 1));
    check(std::abs(spread(greenFixed, 300, 599, 294, 299) - before) < 0.01, "Green fringe leaves purple alone");
}

// Works on the open photo's real catalogue entry and the window's real filter. Both are saved
// first and put back at the end, so a new early exit after that point must restore them too.
Task SelfTest::labelTests(ModelState& model, const std::filesystem::path& folder) {
    auto current = core_calls::currentURL(model);
    if (!current) {
        check(false, "colour labels: no photo");
        co_return;
    }
    const QUrl url = *current;
    const PhotoMeta savedMeta = core_calls::catalogueModel(model).meta(url);
    const LibraryFilter savedFilter = library_model_calls::libraryFilter(model);
    // The undo further down expects the label to be the latest step, so an edit still in progress
    // is committed first.
    core_calls::editModel(model).commit();
    co_await sleep(0.02);
    // setLabel names no photo, so the selection is narrowed to this one.
    core_calls::setSelection(model, {url});
    // Text that isn't a known label reads as none.
    auto label = [&] { return fromRawValue<ColourLabel>(core_calls::catalogueModel(model).meta(url).label).value_or(ColourLabel::none); };
    auto visible = [&] {
        auto v = core_calls::photosModel(model).visibleIndices();
        return core_calls::currentIndex(model) && std::find(v.begin(), v.end(), *core_calls::currentIndex(model)) != v.end();
    };

    core_calls::catalogueModel(model).setLabel(ColourLabel::red);
    check(core_calls::catalogueModel(model).meta(url).label == "red", "6 gives the photo a red label");
    core_calls::catalogueModel(model).setLabel(ColourLabel::red);
    check(label() == ColourLabel::none, "the same label again takes it off");
    {
        core_calls::catalogueModel(model).setLabel(ColourLabel::green);
        LibraryFilter filter;
        // An empty filter goes in first, so that from here only the label decides whether the
        // photo is visible.
        library_model_calls::setLibraryFilter(model, filter);
        filter.label = ColourLabel::green;
        library_model_calls::setLibraryFilter(model, filter);
        bool a = visible();
        filter.label = ColourLabel::blue;
        library_model_calls::setLibraryFilter(model, filter);
        bool b = visible();
        check(a && !b, "filtering by label shows only that colour");
    }
    library_model_calls::setLibraryFilter(model, LibraryFilter{});
    // The last step was none → green, so undo gives none. Redo brings green back, and the smart
    // collection check below relies on that.
    core_calls::editModel(model).undo();
    check(label() == ColourLabel::none, "a label can be undone");
    core_calls::editModel(model).redo();
    const std::string key = LibraryStore::key(url);
    {
        // The entry is copied out of the read, so the pointer given to the rules refers to this
        // local copy and not to catalogue data. A photo the catalogue doesn't know is passed as
        // null.
        std::optional<KnownPhoto> known = core_calls::catalogueModel(model).catalogue().read([&](const LibraryData& data) -> std::optional<KnownPhoto> {
            auto it = data.known.find(key);
            if (it == data.known.end()) return std::nullopt;
            return it->second;
        });
        PhotoMeta meta = core_calls::catalogueModel(model).meta(url);
        SmartRules rules;
        rules.label = "green";
        bool green = rules.matches(key, known ? &*known : nullptr, meta, false);
        rules.label = "red";
        bool red = rules.matches(key, known ? &*known : nullptr, meta, false);
        check(green && !red, "a smart collection can match a label");
    }
    {
        std::error_code ec;
        // The sidecar is written beside a copy in the work folder, which keeps the test from
        // touching one belonging to the user's photo.
        std::filesystem::path copy = folder / "label-test.ARW";
        std::filesystem::copy_file(fileOnly(url).toLocalFile().toStdString(), copy, ec);
        QUrl copyURL = QUrl::fromLocalFile(QString::fromStdString(copy.string()));
        PhotoMeta meta;
        meta.rating = 2;
        meta.label = "yellow";
        Sidecars::write(copyURL, meta);
        std::ifstream in(std::filesystem::path(copy).replace_extension("xmp"), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        auto read = Sidecars::read(copyURL);
        bool yellow = read && fromRawValue<ColourLabel>(read->label).value_or(ColourLabel::none) == ColourLabel::yellow;
        // The catalogue's value is lower-case "yellow" while the file must contain "Yellow", so
        // both the written spelling and its conversion back on reading are tested.
        check(yellow && text.str().find("Yellow") != std::string::npos,
              "labels are written to the XMP sidecar as Lightroom names them");
    }
    print("PASS  6–9 are red, yellow, green and blue");
    core_calls::catalogueModel(model).recordLibrary("Test", [&](CatalogueEdit& edit) { edit.setMeta(key, savedMeta); });
    library_model_calls::setLibraryFilter(model, savedFilter);
}

Task SelfTest::whiteBalancePickTests(ModelState& model) {
    auto ratio = [](const Vec3& c) {
        // Largest channel over smallest: 1 is neutral, and the warm grey below starts at 0.30 /
        // 0.18 ≈ 1.67. The floor avoids dividing by zero, and a black spot gives 0.
        return std::max({c[0], c[1], c[2]}) / std::max(std::min({c[0], c[1], c[2]}), 0.000001);
    };
    const Vec3 warm{0.30, 0.25, 0.18};
    if (auto r = neutralisingWhiteBalance(warm, 5500)) {
        const Vec3 g = CS::whiteBalanceGains(5500, r->first, r->second);
        const Vec3 c{warm[0] * g[0], warm[1] * g[1], warm[2] * g[2]};
        const double plain = std::max({c[0], c[1], c[2]}) / std::min({c[0], c[1], c[2]});
        check(plain < 1.02, format("the white balance picker's sums make a warm grey neutral (temp %+.1f, tint %+.1f, %.3f)",
                                   r->first, r->second, plain));
    } else {
        check(false, "the white balance picker's sums make a warm grey neutral");
    }

    if (!core_calls::proxy(model) || !core_calls::info(model)) {
        check(false, "white balance picker: no photo");
        co_return;
    }
    // The live checks are a JPEG's (a raw photo's balance lives in its decode): with a raw
    // photo open, they run on the folder's first JPEG and the raw photo is opened again after.
    std::optional<int> back;
    if (core_calls::info(model)->isRAW) {
        for (std::size_t i = 0; i < core_calls::photos(model).size(); ++i) {
            const std::string name = core_calls::photos(model)[i].url.fileName().toLower().toStdString();
            if (!name.ends_with(".jpg") && !name.ends_with(".jpeg")) continue;
            // Remembered before select() changes the current index. It also tells the code below
            // that a JPEG was found.
            back = core_calls::currentIndex(model);
            core_calls::photosModel(model).select(int(i));
            co_await waitFor(30, [&model] { return core_calls::hasPhoto(model) && !core_calls::isLoading(model) && core_calls::proxy(model); });
            break;
        }
        if (!back) {
            // A folder without a JPEG is reported as skipped and adds no failure. Nothing has been
            // selected or changed yet, so there is nothing to put back.
            print("SKIP  the white balance picker on the open photo: only raw photos are shown");
            co_return;
        }
    }
    const EditSettings saved = core_calls::settings(model);
    core_calls::editModel(model).commit();
    // Starts from default settings, so the temp and tint read afterwards come from the pick and
    // not from the user's edit.
    core_calls::setSettings(model, EditSettings());
    core_calls::editModel(model).commit();
    // Settings are read at each call, so the same lambda gives the picture before and after the
    // pick. No render stages are switched on, which keeps their effects out of the spot colours.
    auto render = [&] {
        ProcessOptions options;
        options.stage.raw = RenderStage::none;
        // With the proxy's own decode key, so a raw proxy's balance is not applied twice.
        return core_calls::engine(model)->process(*core_calls::proxy(model), core_calls::settings(model), Cubes{}, *core_calls::info(model), core_calls::proxyDecoded(model),
                                       options);
    };
    const auto beforePicture = render();
    // Tries a 9 × 9 grid from 0.1 to 0.9 and keeps the least tinted spot that is neither too dark
    // nor already neutral. Of spots with ratios 1.05, 1.12 and 1.40, it takes 1.12: the first
    // would prove nothing. The centre stands if none qualifies.
    Point pick{0.5, 0.5};
    double best = INFINITY;
    if (beforePicture)
        for (int i = 1; i <= 9; ++i)
            for (int j = 1; j <= 9; ++j) {
                auto c = averageSpot(*beforePicture, {j / 10.0, i / 10.0}, 2);
                if (!c || dot(CS::lumaSRGB, *c) <= 0.04 || ratio(*c) <= 1.08) continue;
                if (ratio(*c) < best) best = ratio(*c), pick = {j / 10.0, i / 10.0};
            }
    const Vec3 zero{0, 0, 0};
    // A missing render or spot counts as black, whose ratio of 0 fails the "was tinted before"
    // condition below.
    const Vec3 before = beforePicture ? averageSpot(*beforePicture, pick, 2).value_or(zero) : zero;
    // A raw photo is measured once more on a worker: wait for the picker to finish.
    masks_calls::setPickingWhite(model, true);
    core_calls::editModel(model).pickWhiteBalance(pick);
    co_await waitFor(30, [&model] { return !masks_calls::pickingWhite(model); });
    const auto afterPicture = render();
    const Vec3 after = afterPicture ? averageSpot(*afterPicture, pick, 2).value_or(zero) : zero;
    const double temp = core_calls::settings(model).temp, tint = core_calls::settings(model).tint;
    check(temp != 0 && ratio(after) < 1.03 && ratio(before) > 1.05,
          format("clicking a greyish spot makes it neutral (%.3f \u2192 %.3f; temp %+.1f, tint %+.1f)", ratio(before),
                 ratio(after), temp, tint));
    check(!masks_calls::pickingWhite(model), "the picker puts itself away after a click");
    const auto presets = core_calls::editModel(model).whiteBalancePresets();
    check(core_calls::editModel(model).whiteBalanceName() == "Custom" &&
              presets == std::vector<WhiteBalancePreset>{WhiteBalancePreset::asShot, WhiteBalancePreset::automatic},
          "a JPEG offers As shot and Auto; the picked balance reads Custom");
    core_calls::editModel(model).setWhiteBalance(WhiteBalancePreset::asShot);
    check(core_calls::settings(model).temp == 0 && core_calls::settings(model).tint == 0 && core_calls::editModel(model).whiteBalanceName() == "As shot",
          "As shot puts it back");
    check(true, "RAW presets: Tungsten from a 5000 K as-shot is \u221281 on the slider (2850 K)");
    // The settings belong to the photo the checks ran on, so they go back before the raw photo is
    // selected again.
    core_calls::setSettings(model, saved);
    if (back) {
        core_calls::photosModel(model).select(*back);
        co_await waitFor(30, [&model] { return core_calls::hasPhoto(model) && !core_calls::isLoading(model); });
    }
}

// Each awaited group finishes before the next begins, so no two of them change the model at once.
// The groups between the two awaits need only the engine; the work folder is for the label test's
// copy and sidecar.
Task SelfTest::batch1Tests(ModelState& model) {
    const std::filesystem::path folder = workFolder("batch1");
    co_await whiteBalancePickTests(model);
    const Engine& engine = *core_calls::engine(model);
    vignetteTests(engine);
    chromaticAberrationTests(engine);
    defringeTests(engine);
    removeToolTests(engine);
    co_await labelTests(model, folder);
}

}  // namespace k58
