// Looks learned from other pictures (a style, a film scan) and a shoot matched to the open
// photo: what is saved, what is applied and to which photo, and what the toasts count.
#include "model_fixture.h"
#include "model/edit_model.h"
#include "model/match_model.h"
#include "model/core_calls_history.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_messages.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_photo_list.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_selection_set.h"
#include "model/core_calls_photo_source.h"
#include "model/core_calls_tab.h"
#include "model/photos_model.h"
#include "model/masks_calls.h"
#include "model/looks_model.h"

#include "edit/edit_store.h"
#include "edit/photo_url.h"
#include "looks/look_library.h"
#include "platform/codec.h"
#include "platform/files.h"
#include "support/dng_writer.h"
#include "engine/source_info.h"

#include <filesystem>
#include <random>

using namespace k58;
using namespace k58::test;
namespace fs = std::filesystem;

namespace {

// Checks looks and edits that are derived from other pictures: a style from reference photos, a
// film look from a scan, a shoot evened out to the open photo, and the base colour of a film
// negative. The fixture paints its own test pictures, opens them as a strip and lets the scheduler
// finish the queued work. The tests then compare the list of looks, the open photo's settings, the
// stored edits and the exact toast. Learned looks are files that outlast the model, so the fixture
// deletes them when a test ends.
class LearnedLooksTest : public ModelTest {
protected:
    // Looks left behind would upset the next test's counts. The error code form of remove_all is
    // used because an exception leaving a destructor would end the program.
    ~LearnedLooksTest() override {
        std::error_code ec;
        fs::remove_all(LookLibrary::myLooksDirectory(), ec);
    }

    // A scene of flat colour patches, each channel passed through `tint`.
    static Image patches(std::array<float, 3> tint, std::uint32_t seed = 3) {
        // 240 / 20 = 12 patches across and 160 / 20 = 8 down make 96 colours.
        const int W = 240, H = 160, P = 20;
        // The same seed always gives the same patches here, so two pictures with one seed are the
        // same scene under different tints. Another seed gives another scene.
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> level(0.08f, 0.8f);
        std::vector<std::array<float, 3>> colours(std::size_t((W / P) * (H / P)));
        for (auto& c : colours) c = {level(random), level(random), level(random)};
        std::vector<float> px;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // Finds the patch by whole division: the pixel at x = 45, y = 25 lies in row 1,
                // column 2, which is colour 1 * 12 + 2 = 14.
                const auto& c = colours[std::size_t((y / P) * (W / P) + x / P)];
                // The highest level is 0.8 and the strongest tint used is 1.2, so values stay at
                // or below 0.96 and nothing clips at white.
                px.insert(px.end(), {c[0] * tint[0], c[1] * tint[1], c[2] * tint[2], 1});
            }
        return Image::fromPixels({W, H}, px);
    }
    void writePNG(const Image& image, const std::string& name) {
        WriteOptions options;
        options.format = ImageFormat::png;
        writeImage(image, dir / name, options);
    }
    // Photos of the strip, the first open with its proxy decoded.
    void openStrip(const std::vector<std::string>& names) {
        // Makes the model itself, so the pictures have to be written before this is called and no
        // test needs makeModel beside it.
        makeModel();
        std::vector<PhotoItem> items;
        for (const auto& n : names) items.push_back({photoURL(n)});
        core_calls::setPhotos(*model, items);
        core_calls::photosModel(*model).select(0);
        scheduler.settle();
        // A failed assertion in a helper leaves only the helper, and the test that called it
        // carries on.
        ASSERT_TRUE(core_calls::proxy(*model));
    }
};

}  // namespace

TEST_F(LearnedLooksTest, ALearnedStyleMovesTheShootTowardTheReferencesAndIsApplied) {
    writePNG(patches({1, 1, 1}), "shoot.png");
    // The references have seeds of their own, so they share no scene with the shoot. Only their
    // lack of red is there to be learned.
    writePNG(patches({0.55f, 1, 1.1f}, 5), "teal 1.png");
    writePNG(patches({0.5f, 0.95f, 1}, 6), "teal 2.png");
    writeFileAtomically(dir / "broken.png", "not a picture");
    openStrip({"shoot.png"});

    // Even an empty list starts a run: the flag goes up at once, and the message comes only after
    // the scheduler has settled.
    core_calls::matchModel(*model).learnStyle({});
    EXPECT_TRUE(core_calls::looksModel(*model).learningStyle());
    core_calls::matchModel(*model).learnStyle({photoURL("teal 1.png")});  // while one runs: ignored
    scheduler.settle();
    EXPECT_FALSE(core_calls::looksModel(*model).learningStyle());
    EXPECT_EQ(*core_calls::toast(*model), "Couldn't read those photos.");
    const std::size_t count = core_calls::looksModel(*model).looks().size();
    // Neither the empty run nor the ignored call has added a look.
    EXPECT_EQ(count, 2u);

    core_calls::matchModel(*model).learnStyle({photoURL("teal 1.png"), photoURL("broken.png"), photoURL("teal 2.png")});
    scheduler.settle();
    ASSERT_EQ(core_calls::looksModel(*model).looks().size(), count + 1);
    const Look learned = core_calls::looksModel(*model).looks().back();
    // The broken one is passed over, and said so.
    EXPECT_EQ(learned.name, "Style \u2013 2 photos");
    EXPECT_EQ(*core_calls::toast(*model),
              "Learned \u201CStyle \u2013 2 photos\u201D from 2 photos. One photo couldn't be read. Rename it in My Looks.");
    EXPECT_EQ(LookLibrary::entry(learned)->note, "Learned from 2 reference photos.");
    EXPECT_EQ(core_calls::settings(*model).lookID, learned.id);
    EXPECT_EQ(core_calls::tab(*model), PanelTab::looks);
    // Mid grey goes teal: less red than green and blue.
    ASSERT_TRUE(learned.cube.valid());
    // The cube has 33 steps a side and four floats an entry. Step 16 is the middle of 0 to 32, so
    // the entry is (16 * 33 + 16) * 33 + 16 = 17968 and its first float is 71872. With all three
    // steps equal, the order of the axes does not matter.
    const std::size_t mid = std::size_t(((16 * 33 + 16) * 33 + 16) * 4);
    const float r = (*learned.cube.values)[mid], g = (*learned.cube.values)[mid + 1], b = (*learned.cube.values)[mid + 2];
    EXPECT_LT(r, g - 0.02f);
    EXPECT_LT(r, b - 0.02f);
    core_calls::editModel(*model).undo();
    EXPECT_EQ(core_calls::settings(*model).lookID, std::nullopt) << "one undo takes the look off";
}

TEST_F(LearnedLooksTest, ALookLearnedOnAPhotoLeftBehindIsSavedButNotAppliedToTheNextOne) {
    writePNG(patches({1, 1, 1}), "shoot.png");
    writePNG(patches({1, 1, 1}, 4), "other.png");
    writePNG(patches({0.55f, 1, 1.1f}, 5), "teal.png");
    // Uses the default seed, as shoot.png does, so it passes for a scan of that photo and can be
    // lined up with it.
    writePNG(patches({0.9f, 1, 1.2f}), "Scan 07.png");
    openStrip({"shoot.png", "other.png"});
    const std::size_t count = core_calls::looksModel(*model).looks().size();

    core_calls::matchModel(*model).learnStyle({photoURL("teal.png")});
    // The other photo is selected before anything is settled, so the look is finished while a
    // different photo is open.
    core_calls::photosModel(*model).select(1);
    scheduler.settle();
    ASSERT_EQ(core_calls::looksModel(*model).looks().size(), count + 1) << "the look is kept";
    EXPECT_EQ(core_calls::settings(*model).lookID, std::nullopt) << "but not given to a photo it was not learned on";
    // The photo it was learned on does not get the look in the background either; its stored edit
    // stays without one.
    EXPECT_EQ(PhotosModel::storedEdit(photoURL("shoot.png")).lookID, std::nullopt);
    EXPECT_EQ(*core_calls::toast(*model),
              "Saved \u201CStyle \u2013 1 photos\u201D to My Looks. It wasn't applied: another photo is open now.");

    core_calls::photosModel(*model).select(0);
    // Settled here so that the first photo is fully open again before the calibration starts from
    // it.
    scheduler.settle();
    core_calls::matchModel(*model).calibrate(photoURL("Scan 07.png"));
    EXPECT_TRUE(core_calls::looksModel(*model).calibrating());
    core_calls::photosModel(*model).select(1);
    scheduler.settle();
    EXPECT_FALSE(core_calls::looksModel(*model).calibrating());
    // One look from the style and one from the scan: leaving the photo stops a look from being
    // applied, not from being saved.
    ASSERT_EQ(core_calls::looksModel(*model).looks().size(), count + 2);
    EXPECT_EQ(core_calls::looksModel(*model).looks().back().name, "Film \u2013 Scan 07");
    EXPECT_EQ(core_calls::settings(*model).lookID, std::nullopt);
}

TEST_F(LearnedLooksTest, AFilmLookIsFittedFromAScanOfTheSameScene) {
    writePNG(patches({1, 1, 1}), "digital.png");
    // Has the seed of digital.png, so each patch has its partner in the scan and only the tint
    // differs.
    writePNG(patches({0.85f, 1, 1.15f}), "Scan 07.png");
    // One flat colour has no patches to line up, so the file can be read but the fit has to fail.
    writePNG(Image::constant({240, 160}, 0.3f, 0.25f, 0.2f), "elsewhere.png");
    openStrip({"digital.png"});
    const std::size_t count = core_calls::looksModel(*model).looks().size();

    core_calls::matchModel(*model).calibrate(photoURL("missing.tif"));
    scheduler.settle();
    EXPECT_FALSE(core_calls::looksModel(*model).calibrating());
    EXPECT_EQ(*core_calls::toast(*model), "K-58 can't open \u201Cmissing.tif\u201D.");
    core_calls::matchModel(*model).calibrate(photoURL("elsewhere.png"));
    scheduler.settle();
    EXPECT_EQ(*core_calls::toast(*model), "Couldn't line the scan up with this photo. Use a scan of the same scene.");
    // Both failures, a file that cannot be opened and one that does not match, leave the list as
    // it was.
    EXPECT_EQ(core_calls::looksModel(*model).looks().size(), count);

    core_calls::matchModel(*model).calibrate(photoURL("Scan 07.png"));
    scheduler.settle();
    ASSERT_EQ(core_calls::looksModel(*model).looks().size(), count + 1) << *core_calls::toast(*model);
    const Look film = core_calls::looksModel(*model).looks().back();
    EXPECT_EQ(film.name, "Film \u2013 Scan 07");
    auto entry = LookLibrary::entry(film);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->source, "Scan 07.png");
    // rfind with position 0 is a test for a prefix. The measured figures in the note can vary, so
    // only the words around them are checked.
    EXPECT_EQ(entry->note.rfind("Calibrated from Scan 07.png. Colour difference ", 0), 0u) << entry->note;
    EXPECT_NE(entry->note.find(" colour pairs)."), std::string::npos) << entry->note;
    EXPECT_EQ(core_calls::toast(*model)->rfind("Made \u201CFilm \u2013 Scan 07\u201D: matches the scan to within ", 0), 0u)
        << *core_calls::toast(*model);
    EXPECT_EQ(core_calls::settings(*model).lookID, film.id);
}

TEST_F(LearnedLooksTest, MatchedEditsEvenOutLightAndKeepTheTargetsCrop) {
    EditSettings open;
    open.exposure = 0.3;
    open.temp = 12;
    open.tint = -3;
    // A brush stroke belongs to the open photo's own picture, so the matched edit must come out
    // without it.
    open.brush.strokes.push_back({});
    EditSettings target;
    target.crop.quarterTurns = 1;
    target.crop.rect = {{0.1, 0.1}, {0.5, 0.5}};
    using B = MatchModel::Baseline;
    // The wanted value is the open photo's setting plus the target's baseline minus the open
    // photo's. In the first row exposure is 0.3 + (1.25 - 0.5) = 1.05, temperature 12 + (-6 - 8) =
    // -2 and tint -3 + (4 - 0) = 1. The clamped rows would reach 4.8 and -160 and stop at 4 and
    // -100. Without a target baseline the open photo's values pass unchanged.
    struct Case {
        const char* what;
        double exposure, temp;
        std::optional<B> openBase, targetBase;
        double wantExposure, wantTemp, wantTint;
    };
    const Case cases[] = {
        {"worked example", 0.3, 12, B{0.5, 8, 0}, B{1.25, -6, 4}, 1.05, -2, 1},
        {"exposure clamped", 3.5, 12, B{0.2, 0, 0}, B{1.5, 0, 0}, 4.0, 12, -3},
        {"temperature clamped", 0.3, -90, B{0, 30, 0}, B{0, -40, 0}, 0.3, -100, -3},
        {"target unmeasured", 3.5, 12, B{0.2, 8, 0}, std::nullopt, 3.5, 12, -3},
    };
    for (const Case& c : cases) {
        // Only exposure and temperature change from row to row; tint stays at -3, which is why
        // that value returns in the last three rows.
        open.exposure = c.exposure;
        open.temp = c.temp;
        EditSettings got = MatchModel::matchedEdit(open, c.openBase, target, c.targetBase);
        EXPECT_NEAR(got.exposure, c.wantExposure, 1e-9) << c.what;
        EXPECT_NEAR(got.temp, c.wantTemp, 1e-9) << c.what;
        EXPECT_NEAR(got.tint, c.wantTint, 1e-9) << c.what;
        EXPECT_EQ(got.crop, target.crop) << c.what;
        EXPECT_TRUE(got.brush.strokes.empty()) << c.what;
    }
}

TEST_F(LearnedLooksTest, MatchingAShootCountsOnlyThePhotosItEvenedOut) {
    writePNG(patches({1, 1, 1}), "open.png");
    writePNG(patches({0.5f, 0.5f, 0.5f}, 4), "dark.png");
    writePNG(patches({1, 1, 1}, 5), "copied.png");
    openStrip({"open.png"});
    // With a single photo in the strip there is nothing to match, so the call only shows a message
    // and starts no work.
    core_calls::matchModel(*model).matchShootToThis();
    EXPECT_EQ(*core_calls::toast(*model), "Open more photos to match them to this one.");
    EXPECT_FALSE(core_calls::looksModel(*model).matchingShoot());

    // copy shares the file of copied.png but has a URL of its own, and gone.png is never written,
    // so it cannot be measured.
    const QUrl dark = photoURL("dark.png"), copy = withCopy(photoURL("copied.png"), 1),
               gone = photoURL("gone.png");
    EditSettings darkEdit;
    darkEdit.crop.quarterTurns = 1;
    EditStore::save(darkEdit, dark);
    core_calls::setPhotos(*model, {PhotoItem{photoURL("open.png")}, PhotoItem{dark}, PhotoItem{photoURL("copied.png")},
                      PhotoItem{copy}, PhotoItem{gone}});
    core_calls::editModel(*model).apply([](EditSettings& s) { s.exposure = 0.3; });
    // Four of the five photos are selected. The open one is the model for the rest, which leaves
    // three targets, and copied.png itself must stay untouched.
    core_calls::setSelection(*model, {photoURL("open.png"), dark, copy, gone});
    core_calls::matchModel(*model).matchShootToThis();
    EXPECT_TRUE(core_calls::looksModel(*model).matchingShoot());
    scheduler.settle();
    EXPECT_FALSE(core_calls::looksModel(*model).matchingShoot());
    // The two are dark and copy. gone is counted apart, since it got the edit without being
    // measured.
    EXPECT_EQ(*core_calls::toast(*model), "Matched 2 photos to this one, with exposure and white balance evened out; "
                               "1 photo couldn't be measured and took this edit as it is");
    auto darkNow = EditStore::load(dark);
    ASSERT_TRUE(darkNow);
    EXPECT_EQ(darkNow->crop.quarterTurns, 1) << "the target keeps its crop";
    // Halving the values is one stop in linear light, but the patches differ from the open photo's
    // too, so the test asks only for a rise of more than 0.4.
    EXPECT_GT(darkNow->exposure, 0.3 + 0.4) << "a darker photo is brightened to match";
    auto copyNow = EditStore::load(copy);
    ASSERT_TRUE(copyNow) << "the copy's edit is stored under its own key";
    EXPECT_FALSE(EditStore::load(photoURL("copied.png"))) << "not under its file's";
    auto goneNow = EditStore::load(gone);
    ASSERT_TRUE(goneNow);
    // An exact comparison works because no correction is added to 0.3 for a photo without a
    // measurement.
    EXPECT_EQ(goneNow->exposure, 0.3) << "unmeasured: the edit as it is";
    for (const auto& u : {dark, copy, gone}) EXPECT_TRUE(core_calls::editedURLs(*model).count(u));
    EXPECT_FALSE(EditStore::load(photoURL("copied.png")));
}

TEST_F(LearnedLooksTest, ANegativeIsMeasuredAndItsFilmBasePicked) {
    // 20 rows of clear orange film over a grey ramp stored as the film holds it.
    const int W = 600, H = 300;
    std::vector<float> px;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (y < 20) {
                px.insert(px.end(), {0.85f, 0.55f, 0.32f, 1});
                continue;
            }
            // v climbs from 0.02 at the left to 0.90 at the right and b from about 0.13 to 0.98.
            // Red therefore falls from about 0.51 to 0.02: the brighter the scene, the darker the
            // film. Each channel has its own slope, 5.5, 6 and 6.5.
            double v = 0.02 + 0.88 * x / (W - 1), b = std::log2(v) / 6.5 + 1;
            px.insert(px.end(), {float(0.85 * std::exp2(-5.5 * b)), float(0.55 * std::exp2(-6 * b)),
                                 float(0.32 * std::exp2(-6.5 * b)), 1});
        }
    WriteOptions options;
    options.format = ImageFormat::tiff;
    writeImage(Image::fromPixels({W, H}, px), dir / "negative.tif", options);
    makeModel();
    // Called before the strip has a photo, to show that the negative is not switched on with
    // nothing to measure.
    core_calls::editModel(*model).setNegative(true);
    EXPECT_FALSE(core_calls::settings(*model).negative.enabled) << "no photo: nothing";
    core_calls::setPhotos(*model, {PhotoItem{photoURL("negative.tif")}});
    core_calls::photosModel(*model).select(0);
    scheduler.settle();

    core_calls::editModel(*model).setNegative(true);
    const NegativeSettings measured = core_calls::settings(*model).negative;
    EXPECT_TRUE(measured.enabled);
    EXPECT_NEAR(measured.base[0], 0.85, 0.02);
    EXPECT_NEAR(measured.base[2], 0.32, 0.02);
    // Counted after the analysis, so the one step added below belongs to the pick alone.
    const std::size_t steps = core_calls::undoStack(*model).size();

    masks_calls::setPickingFilmBase(*model, true);
    // The point is given as fractions of the picture: 0.03 * 300 is row 9, well within the 20 rows
    // of clear film.
    core_calls::editModel(*model).pickFilmBase({0.5, 0.03});
    const NegativeSettings picked = core_calls::settings(*model).negative;
    // Read straight from the clear film, so the pick is held to 0.01 where the analysis was
    // allowed 0.02.
    EXPECT_NEAR(picked.base[0], 0.85, 0.01);
    EXPECT_NEAR(picked.base[1], 0.55, 0.01);
    EXPECT_NEAR(picked.base[2], 0.32, 0.01);
    EXPECT_FALSE(masks_calls::pickingFilmBase(*model));
    EXPECT_EQ(*core_calls::toast(*model), "Film base set");
    EXPECT_EQ(core_calls::undoStack(*model).size(), steps + 1);

    core_calls::editModel(*model).setNegative(true, true);
    EXPECT_EQ(core_calls::settings(*model).negative.base, picked.base) << "a picked base survives a new analysis";
    EXPECT_TRUE(core_calls::settings(*model).negative.mono);
    core_calls::editModel(*model).setNegative(false);
    EXPECT_FALSE(core_calls::settings(*model).negative.enabled);
    EXPECT_EQ(core_calls::settings(*model).negative.base, picked.base) << "turning off keeps the measurement";
}

// The film of a raw negative is measured on the picture the conversion reads: the photo's
// exposure, which the engine applies after the conversion, leaves the measurement alone.
TEST_F(LearnedLooksTest, ARawNegativesFilmIsMeasuredWithoutItsExposure) {
    test::DngSpec spec;
    spec.width = 160;
    spec.height = 120;
    // The scene is a function of position. The top 12 percent, about 14 of 120 rows, is bare film.
    // Below it d runs from 0.05 to 0.55, and green and blue use its square, so their contrast is
    // steeper than red's.
    spec.scene = [](double u, double v) {  // clear film across the top, the frame below
        if (v < 0.12) return std::array<double, 3>{0.7, 0.45, 0.26};
        const double d = 0.05 + 0.5 * u;
        return std::array<double, 3>{0.7 * d, 0.45 * d * d, 0.26 * d * d};
    };
    test::writeDng(dir / "negative.dng", spec);
    makeModel();
    core_calls::setPhotos(*model, {PhotoItem{photoURL("negative.dng")}});
    core_calls::photosModel(*model).select(0);
    scheduler.settle();
    ASSERT_TRUE(core_calls::info(*model) && core_calls::info(*model)->isRAW);
    std::vector<NegativeSettings> measured;
    for (double exposure : {0.0, 1.5}) {
        // Switches off the negative that the first pass left on, so both passes go through the
        // same steps.
        core_calls::editModel(*model).setNegative(false);
        // 1.5 stops multiply the light by about 2.83, so a base measured after exposure would be
        // far from the first one, well beyond the 1e-6 allowed below.
        core_calls::editModel(*model).apply([exposure](EditSettings& s) { s.exposure = exposure; });
        core_calls::editModel(*model).setNegative(true);
        measured.push_back(core_calls::settings(*model).negative);
        ASSERT_TRUE(measured.back().enabled);
    }
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(measured[1].base[std::size_t(c)], measured[0].base[std::size_t(c)], 1e-6) << c;
}
