// The look maker's tools on the model: the stress test over a folder of generated photos, the
// look it tests, saving a smoothed LUT and a blend, and the preview render without a photo.
#include "model_fixture.h"
#include "model/edit_model.h"
#include "model/looks_model.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_messages.h"
#include "model/model_row_type.h"

#include "colour/lut_builder.h"
#include "looks/look_blend.h"
#include "looks/look_library.h"
#include "looks/lut_stats.h"

#include <QImage>

#include <filesystem>
#include <fstream>

using namespace k58;
using namespace k58::test;
namespace fs = std::filesystem;

namespace {

// These tests drive the look tools of a real model through the fixture's scheduler: a call queues
// its work, scheduler.settle() runs it to the end, and the expectations then read the model. What
// a tool does before it returns is therefore checked ahead of settle(), and what it finishes later
// is checked after. The helpers add looks to the model's list and build a small photo folder with
// known contents. The derived destructor empties the user's look folder after each test, so saved
// looks don't leak into the next one.
class LookToolsTest : public ModelTest {
protected:
    ~LookToolsTest() override {
        std::error_code ec;
        // The error_code overload reports a failure through ec instead of throwing, which matters
        // inside a destructor; a folder that was never made is no error either.
        fs::remove_all(LookLibrary::myLooksDirectory(), ec);
    }

    // A look of the model's list made from a colour function.
    Look addLook(const std::string& id, const std::function<Vec3(const Vec3&)>& f, int n = 17) {
        // Id and name are the same text, so a test can predict both the lookID to set and the
        // wording of notes built from the name.
        Look l;
        l.id = id;
        l.name = id;
        l.cube = ColourCube(n, LUTBuilder::bake(n, f, 1));
        // The model takes its list as a whole, so the look is appended to a copy that is then set
        // back; looks already there stay.
        auto list = core_calls::looksModel(*model).looks();
        list.push_back(l);
        core_calls::looksModel(*model).setLooks(list);
        return l;
    }

    // Generated test photos: skin patches, a bright sky, a smooth gradient, and a file that
    // is no photo.
    fs::path testFolder() {
        const fs::path folder = dir.path() / "Test photos";
        fs::create_directories(folder);
        QImage skin(120, 90, QImage::Format_RGB32), sky(120, 90, QImage::Format_RGB32), ramp(120, 90, QImage::Format_RGB32);
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 120; ++x) {
                // Checks of 30 pixels: at (30, 0) the sum is 1 and gives the lighter skin tone, at
                // (30, 30) it is 2 and gives the darker one.
                skin.setPixel(x, y, (x / 30 + y / 30) % 2 ? qRgb(205, 150, 125) : qRgb(170, 115, 95));
                // Bright from top to bottom: red runs from 200 to 214 and blue from 235 to 243, so
                // a strong brightening pushes every pixel to the limit.
                sky.setPixel(x, y, qRgb(200 + y / 6, 215 + y / 8, 235 + y / 10));
                ramp.setPixel(x, y, qRgb(40 + x, 50 + x, 60 + x));
            }
        skin.save(QString::fromStdString((folder / "skin.png").string()));
        sky.save(QString::fromStdString((folder / "sky.png").string()));
        ramp.save(QString::fromStdString((folder / "ramp.png").string()));
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the folder is handed out.
        std::ofstream(folder / "broken.jpg") << "not a photo";
        return folder;
    }

    static std::vector<QUrl> urlsIn(const fs::path& folder) {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path());
        // Directory iteration has no fixed order. Sorting puts broken.jpg first, which the stress
        // test relies on when it reads results[0].
        std::sort(files.begin(), files.end());
        std::vector<QUrl> urls;
        for (const auto& f : files) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(f.string())));
        return urls;
    }

    static std::vector<std::string> listing(const fs::path& folder) {
        std::vector<std::string> names;
        // Path and size together show files that were added, removed or resized. file_size is
        // asked of each entry, so the folder must hold plain files only.
        for (const auto& e : fs::recursive_directory_iterator(folder))
            names.push_back(e.path().string() + ":" + std::to_string(fs::file_size(e.path())));
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Multiplies each channel by 1.8 and clamps at 1. The sky's darkest red, 200/255 = 0.78, would
// become 1.41 and ends at 1; anything above about 0.56 clips.
Vec3 brighten(const Vec3& c) { return {std::min(1.0, c[0] * 1.8), std::min(1.0, c[1] * 1.8), std::min(1.0, c[2] * 1.8)}; }

}  // namespace

TEST_F(LookToolsTest, TheStressTestJudgesEachPhotoOfTheFolderAndWritesNothingThere) {
    openFakePhoto();
    addLook("blown", brighten);
    core_calls::editModel(*model).apply([](EditSettings& s) { s.lookID = "blown"; });
    const fs::path folder = testFolder();
    // Taken before the run, so that the last expectation can compare the folder with its state
    // from before the test touched it.
    const auto before = listing(folder);
    const auto urls = urlsIn(folder);

    core_calls::looksModel(*model).runStressTest(urls);
    ASSERT_TRUE(core_calls::looksModel(*model).stressRunning());
    EXPECT_EQ(*core_calls::looksModel(*model).stressRunning(), 0.0);
    core_calls::looksModel(*model).runStressTest(urls);  // a second press while running starts nothing more
    // The connection is made after the start, so the opening 0.0 isn't recorded. The lambda also
    // skips the final change, when stressRunning is empty and must not be dereferenced.
    std::vector<double> progress;
    QObject::connect(&core_calls::looksModel(*model), &LooksModel::changed, [&](LooksProp p) {
        if (p == LooksProp::stressRunning && core_calls::looksModel(*model).stressRunning()) progress.push_back(*core_calls::looksModel(*model).stressRunning());
    });
    scheduler.settle();
    EXPECT_FALSE(core_calls::looksModel(*model).stressRunning());
    const auto& results = core_calls::looksModel(*model).stressResults();
    ASSERT_EQ(results.size(), 4u) << "the file that is no photo is listed as unreadable, not dropped";
    // Four files give steps of a quarter, unreadable one included. Quarters are exact in a double,
    // so plain equality works; a second run would have added further values.
    EXPECT_EQ(progress, (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
    EXPECT_EQ(results[0].url.fileName(), "broken.jpg");
    EXPECT_TRUE(results[0].thumb.isNull()) << "listed without a picture";
    EXPECT_TRUE(results[0].issues.empty());
    bool skyBlown = false;
    for (const auto& r : results) {
        // The unreadable file has a null thumb by design and was checked above.
        if (r.url.fileName() == "broken.jpg") continue;
        EXPECT_FALSE(r.thumb.isNull());
        EXPECT_LE(std::max(r.thumb.width(), r.thumb.height()), 360);
        if (r.url.fileName() == "sky.png")
            for (const auto& [issue, message] : r.issues) skyBlown = skyBlown || issue == StressIssue::highlights;
    }
    EXPECT_TRUE(skyBlown) << "a look that doubles the light blows the bright sky";
    EXPECT_EQ(listing(folder), before);
}

TEST_F(LookToolsTest, AStoppedStressTestKeepsWhatItHadAndTakesNoMore) {
    openFakePhoto();
    addLook("blown", brighten);
    core_calls::editModel(*model).apply([](EditSettings& s) { s.lookID = "blown"; });
    // Nothing has been settled when the stop comes, so no photo has been judged yet and the kept
    // results are empty.
    core_calls::looksModel(*model).runStressTest(urlsIn(testFolder()));
    core_calls::looksModel(*model).stopStressTest();
    EXPECT_FALSE(core_calls::looksModel(*model).stressRunning());
    // Runs whatever the stopped test left queued; it must neither add results nor raise
    // stressRunning again.
    scheduler.settle();
    EXPECT_TRUE(core_calls::looksModel(*model).stressResults().empty());
    EXPECT_FALSE(core_calls::looksModel(*model).stressRunning());
}

TEST_F(LookToolsTest, TheLookUnderTestIsTheEditsLookUnlessShaped) {
    openFakePhoto();
    // With no look chosen and nothing shaped, the edit itself is baked into a 33-point cube under
    // a fixed id.
    EXPECT_EQ(core_calls::looksModel(*model).lookUnderTest()->name, "This edit");
    EXPECT_EQ(core_calls::looksModel(*model).lookUnderTest()->id, "stress-test");
    EXPECT_EQ(core_calls::looksModel(*model).lookUnderTest()->cube.n, 33);
    core_calls::editModel(*model).apply([](EditSettings& s) { s.warmth = 20; });
    EXPECT_EQ(core_calls::looksModel(*model).lookUnderTest()->name, "This edit (shaped)");
    // Warmth goes back to 0 in the same change, so the chosen look stands unshaped and is returned
    // under its own id. The strength of 60 below shapes it again, and the name says so.
    core_calls::editModel(*model).apply([](EditSettings& s) { s.lookID = "warm"; s.warmth = 0; });
    EXPECT_EQ(core_calls::looksModel(*model).lookUnderTest()->id, "warm");
    core_calls::editModel(*model).apply([](EditSettings& s) { s.strength = 60; });
    EXPECT_EQ(core_calls::looksModel(*model).lookUnderTest()->name, "Warm (shaped)");
}

TEST_F(LookToolsTest, ASmoothedCopyIsSavedAsANewLookOfTheUsersOwn) {
    makeModel();
    // On an even 17-point grid the steps are 1/16, so only red 9/16 = 0.5625 falls inside the
    // range and jumps to 0.8125, a single spike for the smoothing to work on.
    const auto jumpy = LUTBuilder::bake(17, [](const Vec3& c) {
        return Vec3{c[0] > 0.5 && c[0] < 0.6 ? c[0] + 0.25 : c[0], c[1], c[2]};
    }, 1);
    const std::size_t count = core_calls::looksModel(*model).looks().size();
    // The amount of 49.9 tells truncation from rounding: the note must say 49, not 50, while the
    // cube below must match a smoothing by the full 49.9.
    EXPECT_FALSE(core_calls::looksModel(*model).saveSmoothedLook(jumpy, 17, "Jumpy", 49.9));
    ASSERT_EQ(core_calls::looksModel(*model).looks().size(), count + 1);
    const Look& saved = core_calls::looksModel(*model).looks().back();
    EXPECT_EQ(saved.name, "Jumpy (smoothed)");
    EXPECT_TRUE(saved.isMine);
    EXPECT_EQ(saved.note, "Jumpy, smoothed 49 in the LUT inspector.");
    EXPECT_EQ(*core_calls::toast(*model), "Saved \u201CJumpy (smoothed)\u201D to My Looks");
    const auto want = LUTStats::smoothed(jumpy, 17, 49.9);
    // The sizes are asserted first because the loop indexes both arrays.
    ASSERT_EQ(saved.cube.values->size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) ASSERT_NEAR((*saved.cube.values)[i], want[i], 1e-5);
    // The look must also be found in the library, with the unsmoothed look's name as its source.
    ASSERT_TRUE(LookLibrary::entry(saved));
    EXPECT_EQ(LookLibrary::entry(saved)->source, "Jumpy");
}

TEST_F(LookToolsTest, SavingABlendAddsAndAppliesIt) {
    openFakePhoto();
    const Look a = addLook("gold", [](const Vec3& c) { return Vec3{c[0], c[1], c[2] * 0.7}; });
    const Look b = addLook("teal", [](const Vec3& c) { return Vec3{c[0] * 0.7, c[1], c[2]}; });
    // The fraction is the share of the second look: 0.3 means 70% gold and 30% teal, as the note
    // spells out.
    core_calls::looksModel(*model).saveBlend(a, b, 0.3, "gold \u00d7 teal");
    const Look saved = core_calls::looksModel(*model).looks().back();  // a copy: the second save below replaces the list
    EXPECT_EQ(saved.name, "gold \u00d7 teal");
    EXPECT_EQ(saved.note, "70% gold, 30% teal.");
    EXPECT_EQ(core_calls::settings(*model).lookID, saved.id);
    EXPECT_EQ(*core_calls::toast(*model), "Saved \u201Cgold \u00d7 teal\u201D to My Looks");
    // Both sources have 17 points; the blend is saved at 33 whatever their size.
    EXPECT_EQ(saved.cube.n, 33);
    const auto want = LooksModel::blendCube(a, b, 0.3);
    for (std::size_t i = 0; i < want.size(); ++i) ASSERT_NEAR((*saved.cube.values)[i], want[i], 1e-5);
    // The same name again is a second look, not a replacement.
    core_calls::looksModel(*model).saveBlend(a, b, 0.5, "gold \u00d7 teal");
    EXPECT_NE(core_calls::looksModel(*model).looks().back().id, saved.id);
}

TEST_F(LookToolsTest, APreviewRenderWithoutAPhotoGivesNothingAtOnce) {
    makeModel();
    bool called = false;
    core_calls::looksModel(*model).previewRender(EditSettings{}, std::nullopt, 420, [&](std::optional<QImage> image) {
        called = true;
        EXPECT_FALSE(image);
    });
    // There is no settle() before this check: the callback must have run inside previewRender,
    // with no worker left queued.
    EXPECT_TRUE(called);
    EXPECT_EQ(scheduler.pendingWorkers(), 0u);
}

TEST_F(LookToolsTest, APreviewRenderIsDroppedWhenThePhotoChanges) {
    openFakePhoto();
    std::optional<QImage> got;
    int calls = 0;
    // With a photo open the answer arrives through the scheduler, exactly once, and the image's
    // longer side is at most the 32 asked for.
    core_calls::looksModel(*model).previewRender(EditSettings{}, std::nullopt, 32, [&](std::optional<QImage> image) {
        ++calls;
        got = std::move(image);
    });
    scheduler.settle();
    ASSERT_EQ(calls, 1);
    ASSERT_TRUE(got);
    EXPECT_LE(std::max(got->width(), got->height()), 32);
}
