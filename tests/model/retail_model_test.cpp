// The retail tools on the window model: the export and its cutout route, the consistency
// check and matching, the lint search and healing, the preset list's store and finished
// pictures joining the strip. Photos are "rendered" by a stand-in that draws them.
#include "model_fixture.h"

#include "edit/edit_store.h"
#include "library/history_store.h"
#include "library/library_source.h"
#include "model/catalogue_model.h"
#include "model/edit_model.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_messages.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_open_photo_set.h"
#include "model/core_calls_photo_list.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_selection_set.h"
#include "model/core_calls_current_index.h"
#include "model/photos_model.h"
#include "model/retail_model.h"
#include "model/snapshots_calls.h"
#include "tools/history_steps.h"
#include "model/sheets_model.h"
#include "model/studio_model.h"
#include "platform/codec.h"
#include "platform/error.h"
#include "retail/retail_files.h"
#include "retail/retail_store.h"
#include "engine/source_info.h"

#include <QImageReader>

#include <atomic>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>

using namespace k58;
using namespace k58::test;
namespace fs = std::filesystem;

namespace retail_model_test {
namespace {

// A dark product on light paper; `gain` is the light on both, `warm` tints the paper.
Image productPhoto(float gain = 1, float warm = 0) {
    // The product fills x 160 to 319 and y 80 to 299, so paper shows on all four sides of it.
    const int w = 480, h = 360;
    // Pixels are four interleaved floats in row order. The fill with 1.0 sets the fourth channel
    // for good, because the loop writes only the first three.
    std::vector<float> px(std::size_t(w) * h * 4, 1.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = &px[(std::size_t(y) * w + x) * 4];
            const bool product = x >= 160 && x < 320 && y >= 80 && y < 300;
            // The paper darkens evenly from 0.7 in the top row to about 0.6 in the bottom row, so
            // the background is never one flat value.
            const float paper = 0.7f - 0.1f * float(y) / h;
            // The tint raises the paper's red and lowers its blue by the same share and leaves the
            // product's own colour alone, while the gain scales both. With warm at 0.08 the top
            // row's red goes from 0.7 to 0.756 and its blue to 0.644.
            p[0] = (product ? 0.08f : paper * (1 + warm)) * gain;
            p[1] = (product ? 0.12f : paper) * gain;
            p[2] = (product ? 0.25f : paper * (1 - warm)) * gain;
        }
    return Image::fromPixels({w, h}, std::move(px));
}

// Fabric with light specks.
Image speckledFabric() {
    const int w = 800, h = 600;
    std::vector<float> px(std::size_t(w) * h * 4, 1.0f);
    // The centres lie far apart and well inside the frame, so the specks can neither merge nor be
    // cut off by an edge.
    const int specks[3][2] = {{200, 150}, {600, 300}, {400, 480}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = &px[(std::size_t(y) * w + x) * 4];
            p[0] = 0.30f, p[1] = 0.26f, p[2] = 0.22f;
            // The test compares squared distance, so a speck is a disc of 21 pixels, five across:
            // an offset of (2, 1) gives 5 and is in, (2, 2) gives 8 and is out.
            for (const auto& s : specks)
                if ((x - s[0]) * (x - s[0]) + (y - s[1]) * (y - s[1]) <= 6) p[0] = p[1] = p[2] = 0.85f;
        }
    return Image::fromPixels({w, h}, std::move(px));
}

// Starts from the defaults of a new spec and overrides only what the tests look at. The 200 by 200
// size differs from the 480 by 360 source, and the bare name pattern makes the output names easy
// to predict.
RetailerSpec smallSpec(const std::string& name, bool transparent = false) {
    RetailerSpec s = newRetailerSpec();
    s.name = name;
    s.width = s.height = 200;
    s.naming = "{name}";
    s.format = ExportFormat::png;
    // withTransparent returns the changed spec, so its result has to be assigned back. It comes
    // last, after the format is set to PNG.
    if (transparent) s = withTransparent(s, true);
    return s;
}

// Fixture for all the tests below: a fresh model whose renderer is replaced by drawn pictures,
// chosen by file name. A test changes a picture through its name or its edit settings, never
// through the file's content.
class RetailModelTest : public ModelTest {
protected:
    RetailModelTest() {
        // The model must exist before the next line, since retail() dereferences it.
        makeModel();
        retail().setPhotoRender([this](const QUrl& url, const EditSettings& settings, const Look*, double,
                                       std::stop_token) -> std::optional<Image> {
            ++renders;
            const std::string name = url.fileName().toStdString();
            // Checked as a prefix, so any name that starts with "broken" takes the failure path.
            // The throw stands for a render that fails on one photo while others go on.
            if (name.rfind("broken", 0) == 0) throw QuillfernError("Rendering failed.");
            if (name.rfind("fabric", 0) == 0) return speckledFabric();
            // The exposure and temperature sliders reach the stand-in like a render.
            const float gain = float(std::exp2(settings.exposure)) * (name == "odd.png" ? 1.6f : 1.0f);
            // At neutral sliders odd.png is 1.6 times as bright as the others, about 0.68 stops,
            // and 0.08 warmer. An exposure near -0.68 with a temperature near -32 would cancel
            // both, which gives matching a reachable target.
            const float warm = float(settings.temp) / 400 + (name == "odd.png" ? 0.08f : 0.0f);
            return productPhoto(gain, warm);
        });
    }
    RetailModel& retail() { return retailModel(*model); }
    // Makes the named files and puts them in the strip in the given order. One byte is enough to
    // make a file exist, because the pixels come from the renderer set in the constructor.
    void strip(const std::vector<std::string>& names) {
        std::vector<PhotoItem> items;
        for (const auto& n : names) {
            std::ofstream(dir / n) << "x";
            items.push_back({photoURL(n)});
        }
        core_calls::setPhotos(*model, items);
    }
    // Names in a folder, sorted because directory order is unspecified. The error code overload
    // turns a missing folder into an empty list instead of an exception, which lets tests use it
    // for exports that wrote nothing.
    std::vector<std::string> listing(const fs::path& folder) const {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    std::atomic<int> renders{0};
};

}  // namespace

TEST_F(RetailModelTest, ExportsEveryPhotoToEverySpecAndNeverReplacesAFile) {
    strip({"a.png", "b.png"});
    const fs::path out = dir / "out";
    const std::vector<RetailerSpec> specs{smallSpec("Shop: one"), smallSpec("Shop two")};
    retail().exportForRetail({photoURL("a.png"), photoURL("b.png")}, specs, out);
    // Checked before settle(), so the toast and the zero progress must be set by the call itself
    // and not by the background work. The count is photos times specs: 2 x 2 = 4.
    EXPECT_EQ(core_calls::toast(*model), std::optional<std::string>("Making 4 retailer images\u2026"));
    EXPECT_EQ(core_calls::studioModel(*model).retailProgress(), std::optional<double>(0.0));
    scheduler.settle();
    EXPECT_FALSE(core_calls::studioModel(*model).retailProgress());
    EXPECT_EQ(core_calls::toast(*model), std::optional<std::string>("Made 4 retailer images"));
    // The colon in "Shop: one" becomes a hyphen in the folder name. "Shop two" sorts first because
    // a space comes before a hyphen.
    EXPECT_EQ(listing(out), (std::vector<std::string>{"Shop two", "Shop- one"}));
    EXPECT_EQ(listing(out / "Shop- one"), (std::vector<std::string>{"a.png", "b.png"}));
    QImageReader back(QString::fromStdString((out / "Shop two" / "a.png").string()));
    EXPECT_EQ(back.size(), QSize(200, 200));
    // The same export again: new names beside the first files.
    retail().exportForRetail({photoURL("a.png")}, specs, out);
    scheduler.settle();
    // Only a.png was exported again, so it alone gains a "-2" sibling. That name is listed first
    // because a hyphen sorts before a dot.
    EXPECT_EQ(listing(out / "Shop two"), (std::vector<std::string>{"a-2.png", "a.png", "b.png"}));
}

TEST_F(RetailModelTest, AFailedPhotoIsNamedAndNothingStartsWithoutPhotosOrSpecs) {
    strip({"a.png", "broken.png"});
    const fs::path out = dir / "out";
    // The toast is cleared first so that its absence below proves that neither empty call said
    // anything.
    core_calls::setToast(*model, std::nullopt);
    retail().exportForRetail({}, {smallSpec("S")}, out);
    retail().exportForRetail({photoURL("a.png")}, {}, out);
    EXPECT_FALSE(core_calls::toast(*model));
    EXPECT_FALSE(core_calls::studioModel(*model).retailProgress());
    retail().exportForRetail({photoURL("a.png"), photoURL("broken.png")}, {smallSpec("S")}, out);
    // A second export while one runs is refused: it would race the first for names.
    retail().exportForRetail({photoURL("a.png")}, {smallSpec("T")}, out);
    scheduler.settle();
    // The failure is kept to its own photo: a.png is still written, and the toast gives both the
    // count made and the name that failed.
    EXPECT_EQ(core_calls::toast(*model), std::optional<std::string>("Made 1; couldn't do broken.png"));
    EXPECT_EQ(listing(out / "S"), (std::vector<std::string>{"a.png"}));
    EXPECT_FALSE(fs::exists(out / "T"));
}

TEST_F(RetailModelTest, AStoppedExportSaysSoAndClearsItsProgress) {
    strip({"a.png", "b.png"});
    retail().exportForRetail({photoURL("a.png"), photoURL("b.png")}, {smallSpec("S")}, dir / "out");
    // The cancel arrives before settle() has let the queued work finish. The run must still end in
    // the normal way, with its progress cleared and a closing toast that counts 0 images.
    retail().cancelRetail();
    scheduler.settle();
    EXPECT_FALSE(core_calls::studioModel(*model).retailProgress());
    EXPECT_EQ(core_calls::toast(*model), std::optional<std::string>("Stopped after 0 retailer images"));
}

// Covers which photos a cutout export takes, when it asks for a folder and when it declines to
// start.
TEST_F(RetailModelTest, CutoutsGoWithTheFirstTransparentSpecIntoTheChosenFolder) {
    strip({"a.png", "b.png", "clip.mov"});
    core_calls::setCurrentIndex(*model, 0);
    std::vector<std::string> asked;
    std::optional<fs::path> answer;
    // Stands in for the folder dialog. It records each question and returns the current answer,
    // where nullopt means cancelled. The captures are by reference so that each case can change
    // the answer without installing a new panel.
    retail().cutoutFolderPanel = [&](const std::string& message) {
        asked.push_back(message);
        return answer;
    };
    struct Case {
        std::optional<std::vector<QUrl>> photos;
        bool cancel;
        std::vector<std::string> written;
    } cases[] = {
        {std::nullopt, false, {"a_cutout.png"}},             // one selected: the open photo alone
        {std::vector<QUrl>{photoURL("clip.mov")}, false, {}},  // only a clip: nothing, not even a question
        {std::vector<QUrl>{photoURL("b.png")}, true, {}},      // the panel cancelled
        {std::vector<QUrl>{photoURL("b.png")}, false, {"b_cutout.png"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own folder, cut0 to cut3, so the listing shows that case's files and
        // none left by an earlier one.
        const fs::path out = dir / ("cut" + std::to_string(n++));
        answer = c.cancel ? std::nullopt : std::optional<fs::path>(out);
        asked.clear();
        retail().exportCutouts(c.photos);
        scheduler.settle();
        // The expected subfolder is taken from the same preset the export should pick. The
        // dereference relies on the starting list holding at least one transparent preset.
        const auto spec = *firstCutoutSpec(retail().specList());
        EXPECT_EQ(listing(out / Retail::specFolderName(spec)), c.written);
        // A cancelled panel still counts as one question. Only the clip case expects none, since
        // it must be turned away before the panel opens.
        EXPECT_EQ(asked.size(), c.photos && c.photos->front().fileName() == "clip.mov" ? 0u : 1u);
    }
    // While retailer images are being made no folder is asked for: the cutouts would be refused.
    retail().exportForRetail({photoURL("a.png")}, {smallSpec("S")}, dir / "busy");
    asked.clear();
    retail().exportCutouts(std::vector<QUrl>{photoURL("b.png")});
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(core_calls::toast(*model), std::optional<std::string>("Wait for the retailer images to finish."));
    // The running export has to finish here. Otherwise the last check could pass because the model
    // is busy and not because the transparent presets are gone.
    scheduler.settle();
    // Without a transparent preset there is nothing to make.
    std::vector<RetailerSpec> plain;
    for (const auto& s : retail().specList())
        if (!s.isTransparent()) plain.push_back(s);
    retail().setSpecList(plain);
    asked.clear();
    retail().exportCutouts(std::vector<QUrl>{photoURL("a.png")});
    EXPECT_TRUE(asked.empty());
}

TEST_F(RetailModelTest, TheSpecStoreKeepsADamagedFileAside) {
    fs::create_directories(RetailStore::file().parent_path());
    // Well-formed JSON, but the entry has nothing except a name, so this tests an incomplete spec
    // and not a syntax error.
    std::ofstream(RetailStore::file()) << "[{\"name\": \"half a spec\"}]";
    // The constructor's model was made before the damaged file existed. A new one is needed to
    // read it, and it falls back to the built-in presets.
    makeModel();
    EXPECT_EQ(retailModel(*model).specList().size(), RetailerSpec::builtIns().size());
    auto list = retailModel(*model).specList();
    list.push_back(smallSpec("Mine"));
    // Saving is the moment when the damaged content could be lost, so the search for the renamed
    // copy comes after it.
    retailModel(*model).setSpecList(list);
    bool keptAside = false;
    for (const auto& e : fs::directory_iterator(RetailStore::file().parent_path()))
        keptAside = keptAside || e.path().filename().string().find("(damaged)") != std::string::npos;
    EXPECT_TRUE(keptAside);
    // A third model reads the list back from disk, which shows that the added preset was stored
    // and not just held in memory.
    makeModel();
    ASSERT_EQ(retailModel(*model).specList().size(), RetailerSpec::builtIns().size() + 1);
    EXPECT_EQ(retailModel(*model).specList().back().name, "Mine");
    // The preset file is removed so that a later test using the same path does not start with
    // "Mine" in its list.
    fs::remove(RetailStore::file());
}

TEST_F(RetailModelTest, APresetsFileThatCantBeWrittenIsSaid) {
    // A folder where the file goes: nothing can be written in its place.
    fs::create_directories(RetailStore::file());
    core_calls::setToast(*model, std::nullopt);
    auto list = retail().specList();
    list.push_back(smallSpec("Mine"));
    retail().setSpecList(list);
    EXPECT_EQ(core_calls::toast(*model), std::optional<std::string>("Couldn't save your retailer presets."));
    // A failed save does not roll the list back: the new preset stays usable in this session.
    EXPECT_EQ(retail().specList().back().name, "Mine");
    fs::remove_all(RetailStore::file());
}

TEST_F(RetailModelTest, TheCheckFlagsTheOddPhotoAndMatchingBringsItIn) {
    strip({"a.png", "odd.png", "c.png"});
    core_calls::setCurrentIndex(*model, 0);
    // A selection of one photo does not narrow the check. All three photos of the strip are
    // expected in the results.
    core_calls::setSelection(*model, {photoURL("a.png")});
    retail().checkConsistency();
    EXPECT_TRUE(core_calls::sheetsModel(*model).showingConsistency());
    EXPECT_EQ(core_calls::studioModel(*model).consistencyRunning(), std::optional<double>(0.0));
    scheduler.settle();
    EXPECT_FALSE(core_calls::studioModel(*model).consistencyRunning());
    const auto& results = retail().consistency();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].exposure, 0);  // the open photo is the reference
    EXPECT_FALSE(results[0].flagged());
    EXPECT_TRUE(results[1].flagged());
    EXPECT_GT(results[1].exposure, 0.35);
    EXPECT_FALSE(results[2].flagged());

    retail().fixConsistency({photoURL("odd.png")});
    scheduler.settle();
    EXPECT_EQ(core_calls::toast(*model), std::optional<std::string>("Matched 1 photo to the set"));
    const auto stored = EditStore::load(photoURL("odd.png"));
    ASSERT_TRUE(stored);
    // The photo had no exposure edit before, so the stored value is the whole correction. It must
    // be negative, because odd.png is the brighter one.
    EXPECT_LT(stored->exposure, -0.4);
    ASSERT_EQ(retail().consistency().size(), 3u);
    // The results are refreshed after the match without another call to check: the list keeps its
    // three entries, and the difference for odd.png falls from above 0.35 to below 0.15.
    EXPECT_LT(std::abs(retail().consistency()[1].exposure), 0.15);
    EXPECT_TRUE(core_calls::editedURLs(*model).count(photoURL("odd.png")));
}

// The match is one step of the library's undo: one Undo puts back every photo it changed,
// the open one too, and leaves an older rating alone; each photo's History names the match;
// the reference stays the photo the check began with, whichever is open later.
TEST_F(RetailModelTest, AMatchIsOneUndoStepForEveryPhotoAndEachHistoryNamesIt) {
    const fs::path shoot = dir / "shoot";
    fs::create_directories(shoot);
    // Real image files are written here because the photos come in by opening a folder through the
    // catalogue, not by setting the strip directly.
    for (const char* name : {"a.png", "odd.png", "odd2.png"}) writeImage(greyImage({16, 12}, 0.4f), shoot / name, WriteOptions{});
    auto urlOf = [&](const std::string& name) { return QUrl::fromLocalFile(QString::fromStdString((shoot / name).string())); };
    // Replaces the fixture's renderer, which singles out only the exact name odd.png. This one
    // matches the prefix, so odd2.png is equally bright and warm and needs the same correction.
    retail().setPhotoRender([](const QUrl& url, const EditSettings& settings, const Look*, double,
                               std::stop_token) -> std::optional<Image> {
        const bool odd = url.fileName().startsWith("odd");
        return productPhoto(float(std::exp2(settings.exposure)) * (odd ? 1.6f : 1.0f),
                            float(settings.temp) / 400 + (odd ? 0.08f : 0.0f));
    });
    core_calls::catalogueModel(*model).openSource(LibrarySource::folder(shoot.string()));
    scheduler.settle();
    ASSERT_EQ(core_calls::photos(*model).size(), 3u);
    // Looks photos up by URL so that the test does not depend on the order in which the catalogue
    // lists the folder. It returns -1 when the photo is absent.
    auto indexOf = [&](const std::string& name) {
        for (std::size_t i = 0; i < core_calls::photos(*model).size(); ++i)
            if (core_calls::photos(*model)[i].url == urlOf(name)) return int(i);
        return -1;
    };
    // An older, unrelated library step.
    core_calls::photosModel(*model).select(indexOf("odd2.png"));
    scheduler.settle();
    core_calls::catalogueModel(*model).setRating(3);
    core_calls::photosModel(*model).select(indexOf("a.png"));
    scheduler.settle();

    retail().checkConsistency();
    scheduler.settle();
    EXPECT_EQ(retail().consistencyReferencePhoto(), std::optional<QUrl>(urlOf("a.png")));
    // Another photo opened and the check made again: still against a.png.
    core_calls::photosModel(*model).select(indexOf("odd.png"));
    scheduler.settle();
    // checkAgain keeps the stored reference although odd.png is now open. Taking the open photo
    // instead would give odd.png a difference of 0 and flag a.png.
    retail().checkAgain();
    scheduler.settle();
    EXPECT_EQ(retail().consistencyReferencePhoto(), std::optional<QUrl>(urlOf("a.png")));
    ASSERT_EQ(retail().consistency().size(), 3u);
    for (const auto& r : retail().consistency()) {
        if (r.url == urlOf("a.png")) EXPECT_EQ(r.exposure, 0);
        else EXPECT_TRUE(r.flagged()) << r.url.fileName().toStdString();
    }

    // odd.png is open: its live edit is matched; odd2.png's stored edit is.
    retail().fixConsistency({urlOf("odd.png"), urlOf("odd2.png")});
    scheduler.settle();
    EXPECT_EQ(core_calls::toast(*model), std::optional<std::string>("Matched 2 photos to the set"));
    EXPECT_LT(core_calls::settings(*model).exposure, -0.4);
    // The assertion guards the dereference on the next line, since load returns an empty optional
    // for a photo with no stored edit.
    ASSERT_TRUE(EditStore::load(urlOf("odd2.png")));
    EXPECT_LT(EditStore::load(urlOf("odd2.png"))->exposure, -0.4);
    EXPECT_EQ(retail().consistencyReferencePhoto(), std::optional<QUrl>(urlOf("a.png")));
    for (const auto& r : retail().consistency()) EXPECT_FALSE(r.flagged()) << r.url.fileName().toStdString();
    // Reads the newest history step of whichever photo is open at the time of the call, so the
    // same helper serves odd.png now and odd2.png at the end.
    auto lastStep = [&] { return snapshots_calls::historySteps(*model).back().label; };
    EXPECT_EQ(lastStep(), "Match to \u201ca.png\u201d");

    // A single undo must reach two places: the live settings of the open photo and the stored edit
    // of the other. Undoing only the open photo's own history would leave odd2.png matched.
    core_calls::editModel(*model).undo();
    EXPECT_EQ(core_calls::toast(*model), std::optional<std::string>("Undid match set"));
    EXPECT_EQ(core_calls::settings(*model).exposure, 0) << "the open photo is put back";
    EXPECT_FALSE(EditStore::load(urlOf("odd2.png"))) << "so is the other, to no edit at all";
    EXPECT_FALSE(core_calls::editedURLs(*model).count(urlOf("odd2.png")));
    // The rating is an earlier step on the same photo. An undo that restored too much of odd2.png
    // would lose it.
    EXPECT_EQ(core_calls::catalogueModel(*model).meta(urlOf("odd2.png")).rating, 3) << "the older rating stays";
    EXPECT_NE(lastStep(), "Match to \u201ca.png\u201d");
    core_calls::editModel(*model).redo();
    EXPECT_EQ(core_calls::toast(*model), std::optional<std::string>("Redid match set"));
    EXPECT_LT(core_calls::settings(*model).exposure, -0.4);
    EXPECT_LT(EditStore::load(urlOf("odd2.png"))->exposure, -0.4);
    EXPECT_EQ(lastStep(), "Match to \u201ca.png\u201d");

    // The photo that was not open shows the step when it is opened.
    core_calls::photosModel(*model).select(indexOf("odd2.png"));
    scheduler.settle();
    EXPECT_LT(core_calls::settings(*model).exposure, -0.4);
    EXPECT_EQ(lastStep(), "Match to \u201ca.png\u201d");
}

// A photo edited while the set is matched keeps the user's edit; one that can't be rendered
// is not counted as matched.
TEST_F(RetailModelTest, MatchingKeepsAnEditMadeMeanwhileAndCountsOnlyWhatItMatched) {
    strip({"a.png", "odd.png", "broken.png"});
    core_calls::setCurrentIndex(*model, 0);
    core_calls::setSelection(*model, {photoURL("a.png")});
    retail().checkConsistency();
    scheduler.settle();
    // Matching needs a reference, so without one the rest of the test would prove nothing.
    ASSERT_TRUE(retail().consistencyReference());

    retail().fixConsistency({photoURL("odd.png"), photoURL("broken.png")});
    EditSettings mine;
    mine.exposure = 1.25;
    // Saved after the match has started and before settle() completes it, so the stored edit no
    // longer is what the match began from. The match must notice this and leave the file alone.
    EditStore::save(mine, photoURL("odd.png"));  // while the match runs
    scheduler.settle();
    EXPECT_EQ(core_calls::toast(*model), std::optional<std::string>("Matched 0 photos to the set; kept your changes to odd.png"));
    const auto stored = EditStore::load(photoURL("odd.png"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->exposure, 1.25);
    // A failed render must not leave an edit behind, not even a neutral one.
    EXPECT_FALSE(EditStore::load(photoURL("broken.png")));
}

TEST_F(RetailModelTest, ASetOfOneSaysOpenASetAndAStoppedCheckPublishesNothing) {
    // Two items, but the clip does not count as a photo, so the set is one photo and there is
    // nothing to compare it with.
    strip({"a.png", "clip.mov"});
    core_calls::setToast(*model, std::nullopt);
    retail().checkConsistency();
    EXPECT_EQ(core_calls::toast(*model), std::optional<std::string>("Open a set of photos first."));
    EXPECT_FALSE(core_calls::sheetsModel(*model).showingConsistency());
    strip({"a.png", "b.png"});
    retail().checkConsistency();
    retail().cancelConsistency();
    // Read before settle(): cancelling clears the progress at once, without waiting for the work
    // to wind down. The empty results after settle() show that the late work publishes nothing.
    EXPECT_FALSE(core_calls::studioModel(*model).consistencyRunning());
    scheduler.settle();
    EXPECT_TRUE(retail().consistency().empty());
    // Matching without a reference does nothing.
    retail().fixConsistency({photoURL("a.png")});
    EXPECT_FALSE(core_calls::studioModel(*model).consistencyRunning());
}

TEST_F(RetailModelTest, LintIsFoundOnTheOpenPhotoAndHealedAsOneUndoStep) {
    openFakePhoto({800, 600});
    // The open photo is a fabric the stand-in draws.
    std::vector<PhotoItem> items{{photoURL("fabric.png")}, {photoURL("other.png")}};
    core_calls::setPhotos(*model, items);
    core_calls::setCurrentIndex(*model, 0);
    // Copies the fake photo's details and changes only the URL, so that the open photo and the
    // strip's first item are the same file.
    SourceInfo info = *core_calls::info(*model);
    info.url = items[0].url;
    core_calls::setInfo(*model, info);
    core_calls::setHasPhoto(*model, true);
    retail().findLint();
    EXPECT_TRUE(core_calls::studioModel(*model).lintSearching());
    EXPECT_TRUE(core_calls::sheetsModel(*model).showingLint());
    EXPECT_TRUE(retail().lintCandidates().empty());
    scheduler.settle();
    EXPECT_FALSE(core_calls::studioModel(*model).lintSearching());
    // A copy, taken before untickAll changes the model's own candidates. It is also what the later
    // calls pass to fixLint.
    const auto found = retail().lintCandidates();
    // Three specks are drawn. The check is a lower bound, so further finds do not fail it, but the
    // assertion is needed before found[0] to found[2] are read.
    ASSERT_GE(found.size(), 3u);
    retail().untickAll();
    for (const auto& c : retail().lintCandidates()) EXPECT_FALSE(c.accepted);

    const std::size_t before = core_calls::settings(*model).spots.size();
    core_calls::setToast(*model, std::nullopt);
    // An empty list must do nothing and stay silent, which is why the toast was cleared just
    // before.
    retail().fixLint({});
    EXPECT_FALSE(core_calls::toast(*model));
    retail().fixLint({found[0], found[1], found[2]});
    EXPECT_EQ(core_calls::toast(*model), std::optional<std::string>("Healed 3 specks"));
    ASSERT_EQ(core_calls::settings(*model).spots.size(), before + 3);
    EXPECT_DOUBLE_EQ(core_calls::settings(*model).spots.back().feather, 0.6);
    // One undo takes away all three spots, so the healing was recorded as a single step and not as
    // one per speck.
    core_calls::editModel(*model).undo();
    EXPECT_EQ(core_calls::settings(*model).spots.size(), before);

    // The specks of one photo are never healed onto another.
    core_calls::setCurrentIndex(*model, 1);
    retail().fixLint({found[0]});
    EXPECT_EQ(core_calls::settings(*model).spots.size(), before);
}

TEST_F(RetailModelTest, FinishedPicturesFollowTheirSourceAndTheFirstOpens) {
    strip({"a.png", "b.png", "c.png"});
    const QUrl x = photoURL("b_Navy_recolour.jpg"), y = photoURL("b_Rust_recolour.jpg");
    // The two pictures go in right after b.png in the order given, ahead of c.png, and not at the
    // end of the strip.
    retail().addFinished({x, y}, photoURL("b.png"));
    std::vector<std::string> names;
    for (const auto& p : core_calls::photos(*model)) names.push_back(p.url.fileName().toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"a.png", "b.png", "b_Navy_recolour.jpg", "b_Rust_recolour.jpg", "c.png"}));
    // Index 2 is b_Navy_recolour.jpg, the first of the two new pictures: a.png is 0 and b.png is
    // 1.
    EXPECT_EQ(core_calls::currentIndex(*model), std::optional<int>(2));
}
}  // namespace retail_model_test
