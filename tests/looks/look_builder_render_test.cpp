/*
 * Drives the look builder through a fixture whose scheduler the tests move by hand, so delays,
 * worker jobs and posted results take place when a test says so. The usual path is to start a
 * stack, hand in base pictures, advance past the render delay and read what the builder then
 * publishes: preview, histogram, tiles, checks or range view. The LabRender cases pass their
 * pictures in with setRawBases, while most LabBases cases go through loadBase and a fake renderer
 * set on the host before the load.
 */
#include <atomic>

#include <QColorSpace>

#include <gtest/gtest.h>

#include "lab_fixture.h"
#include "support/file_url.h"

using namespace k58;
using k58::test::LabFixture;

namespace look_builder_render_test {
namespace {

// Holds 8 bits a channel, so a colour given in 8-bit numbers is stored exactly and two equal fills
// can be expected to differ by 0.
QImage flat(QColor c, int w = 160, int h = 100) {
    QImage img(w, h, QImage::Format_RGBA8888);
    img.fill(c);
    return img;
}

// A grey ramp from black on the left to white on the right.
QImage greyRamp(int w = 256, int h = 16) {
    QImage img(w, h, QImage::Format_RGBA8888);
    // Dividing by w - 1 lets the last column reach 255. At the default width of 256, column x
    // holds exactly grey x, so the tests can pick a grey by its column. The width must be at least
    // 2.
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) img.setPixelColor(x, y, QColor(x * 255 / (w - 1), x * 255 / (w - 1), x * 255 / (w - 1)));
    return img;
}

// Red lies far above blue, so a neutral grey under this layer must come out with more red than
// blue.
LookLayer warmFill() {
    LookLayer l("Warm", LayerKind::colour);
    l.fill = {0.9, 0.5, 0.2};
    l.amount = 50;
    return l;
}

// Gives the largest gap in a single channel byte, alpha included: (100, 120, 140) against (100,
// 123, 138) gives 3. Both pictures are brought to one format first so that their bytes line up.
// The loops take their bounds from the first picture, so the second must be at least as large.
int maxDifference(const QImage& a, const QImage& b) {
    int d = 0;
    const QImage x = a.convertToFormat(QImage::Format_RGBA8888), y = b.convertToFormat(QImage::Format_RGBA8888);
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width() * 4; ++c) d = std::max(d, std::abs(int(x.constScanLine(r)[c]) - int(y.constScanLine(r)[c])));
    return d;
}

}  // namespace

TEST(LabRender, ABurstOfRequestsEndsInOneRender) {
    LabFixture f;
    LookBuilder& lab = f.scheduled();
    lab.setRawBases(flat(QColor(100, 120, 140)), {});
    f.scheduler.settle();
    // The render caused by the new bases is run to its end here, so that the burst below starts
    // from an idle builder.
    f.scheduler.advance(Millis(30), true);
    EXPECT_FALSE(lab.rendering());
    for (int i = 0; i < 3; ++i) {
        // The changes fall at 0, 5 and 10 ms. At 15 ms the delay after the last one is still
        // running; at 35 ms, 25 ms after it, it has run out.
        lab.change("Strength", [i](LookStack& s) { s.dials.tone = 90 - i; });
        EXPECT_TRUE(lab.rendering());
        f.scheduler.advance(Millis(5));
    }
    EXPECT_EQ(f.scheduler.pendingWorkers(), 0u) << "nothing baked yet";
    // Advancing without the second argument leaves the worker's job queued, which is what allows
    // it to be counted.
    f.scheduler.advance(Millis(20));
    EXPECT_EQ(f.scheduler.pendingWorkers(), 1u) << "only the last request bakes";
    EXPECT_TRUE(lab.rendering());
    f.scheduler.settle();
    EXPECT_FALSE(lab.rendering());
    ASSERT_TRUE(lab.cube());
    // The cube has 25 points along each axis and 4 values a point, 62,500 values in all.
    EXPECT_EQ(lab.cube()->size(), std::size_t(25 * 25 * 25 * 4));
}

TEST(LabRender, TheStageShowsTheLookAndItsHistogram) {
    LabFixture f;
    LookBuilder& lab = f.scheduled();
    lab.start(LookStack("x"), std::nullopt);
    lab.setRawBases(greyRamp(), {});
    f.scheduler.advance(Millis(30), true);
    // One step of 8-bit rounding is allowed.
    EXPECT_LE(maxDifference(lab.preview(), lab.before()), 1) << "an empty stack leaves the picture";
    ASSERT_TRUE(lab.histogram());
    lab.add(warmFill());
    f.scheduler.advance(Millis(30), true);
    // Column 128 of the ramp is a neutral grey, so a gap between red and blue can only come from
    // the fill.
    const QColor mid = lab.preview().pixelColor(128, 8);
    EXPECT_GT(mid.red(), mid.blue() + 10);
    // The ramp is made without a colour space, so the sRGB tag has to be put on by the builder.
    EXPECT_EQ(lab.preview().colorSpace(), QColorSpace(QColorSpace::SRgb));
}

TEST(LabRender, ClippingIsMeasuredOnlyOnThePhoto) {
    LabFixture f;
    LookBuilder& lab = f.scheduled();
    lab.start(LookStack("x", {LookLayer("Bright", LayerKind::adjust)}), std::nullopt);
    // The ramp holds every grey from 0 to 255, so a strong lift in exposure has bright tones to
    // push into clipping.
    lab.updateLayer(f.at(0).id, "Exposure", [](LookLayer& l) { l.basic.exposure = 3; });
    lab.setRawBases(greyRamp(), {});
    lab.setShowClipping(true);
    f.scheduler.advance(Millis(30), true);
    ASSERT_TRUE(lab.photoClip());
    EXPECT_GT(lab.photoClip()->high, 0.2);
    lab.setMode(LookBuilder::Mode::proof);
    // The figure from the photo view must be cleared by this render, not left standing beside the
    // proof board.
    lab.render();
    f.scheduler.advance(Millis(30), true);
    EXPECT_FALSE(lab.photoClip());
}

TEST(LabRender, TheProofBoardGetsItsPicturesAndChecks) {
    LabFixture f;
    LookBuilder& lab = f.scheduled();
    lab.start(LookStack("x", {warmFill()}), std::nullopt);
    // The second tile takes the id "chart", which marks the test chart; photo tiles use their path
    // as id.
    lab.setRawBases(flat(Qt::gray), {{"/p/a.jpg", "a.jpg", flat(QColor(90, 100, 110), 48, 32)},
                                     {"chart", "Test chart", flat(QColor(128, 128, 128), 72, 48)}});
    f.scheduler.advance(Millis(30), true);
    ASSERT_EQ(lab.proof().size(), 2u);
    for (const auto& t : lab.proof()) {
        EXPECT_FALSE(t.before.isNull());
        EXPECT_FALSE(t.after.isNull()) << "outside the board the tiles are filled once";
        EXPECT_FALSE(t.clip);
    }
    EXPECT_TRUE(lab.checks().empty());
    lab.setMode(LookBuilder::Mode::proof);
    lab.render();
    f.scheduler.advance(Millis(30), true);
    // The tests read the checks by index, so their order is part of what is fixed here: clipping,
    // banding, skin.
    ASSERT_EQ(lab.checks().size(), 3u);
    EXPECT_EQ(lab.checks()[0].kind, ProofCheck::Kind::clipping);
    EXPECT_EQ(lab.checks()[1].kind, ProofCheck::Kind::banding);
    EXPECT_EQ(lab.checks()[2].kind, ProofCheck::Kind::skin);
    for (const auto& t : lab.proof()) EXPECT_TRUE(t.clip);
    EXPECT_FALSE(lab.rendering());
}

TEST(LabRender, TheRangeViewDarkensWhatTheLayerDoesNotReach) {
    LabFixture f;
    LookBuilder& lab = f.scheduled();
    lab.start(LookStack("x", {LookLayer("Shift", LayerKind::shift)}), std::nullopt);
    lab.setRawBases(greyRamp(), {});
    lab.setShowRange(true);
    f.scheduler.advance(Millis(30), true);
    EXPECT_TRUE(lab.rangeImage().isNull()) << "a range over everything shows nothing";
    // Grey 40 is about 0.16 of full scale and grey 250 about 0.98, so both columns read below lie
    // well clear of the soft edge around 0.4.
    lab.updateLayer(f.at(0).id, "Tones", [](LookLayer& l) {
        l.range.tonesLow = 0.4;
        l.range.softness = 0.05;
    });
    f.scheduler.advance(Millis(30), true);
    ASSERT_FALSE(lab.rangeImage().isNull());
    const QColor dark = lab.rangeImage().pixelColor(40, 8), bright = lab.rangeImage().pixelColor(250, 8);
    // 40 * 0.3 is 12, so 10 to 14 passes.
    EXPECT_NEAR(dark.red(), 40 * 0.3, 2) << "a dark grey at 30 % of its luma";
    EXPECT_NEAR(bright.red(), 250, 2) << "reached fully: its own colour";
    ASSERT_TRUE(lab.rangeCube());
}

TEST(LabRender, SideBySideBakesOnlyTheVariantThatChanged) {
    LabFixture f;
    LookBuilder& lab = f.scheduled();
    lab.start(LookStack("x", {warmFill()}), std::nullopt);
    lab.setRawBases(greyRamp(), {});
    lab.setSideBySide(true);
    f.scheduler.advance(Millis(30), true);
    EXPECT_TRUE(lab.variantImages().empty()) << "one variant: no tiles";
    // The new variant is a copy of the current one and becomes current itself, so the solo and the
    // later change of strength both land on index 1.
    lab.addVariant(true);
    lab.toggleSolo(f.at(0).id);
    f.scheduler.advance(Millis(30), true);
    ASSERT_EQ(lab.variantImages().size(), 2u);
    EXPECT_FALSE(lab.variantCache().at(1).first.solo) << "tiles show every layer";
    // QImage gives a new cache key when a picture is made anew or altered. An equal key therefore
    // shows that the tile is the very same picture, where equal pixels could also come from a
    // second bake.
    const qint64 first = lab.variantImages()[0].cacheKey();
    lab.updateLayer(f.at(0).id, "Strength", [](LookLayer& l) { l.amount = 90; });
    f.scheduler.advance(Millis(30), true);
    EXPECT_EQ(lab.variantImages()[0].cacheKey(), first) << "the other variant comes from the cache";
    EXPECT_EQ(lab.variantCache().at(1).first.layers[0].amount, 90);
}

TEST(LabRender, VariationThumbnailsFillInOneByOne) {
    LabFixture f;
    LookBuilder& lab = f.scheduled();
    lab.start(LookStack("x", {warmFill()}), std::nullopt);
    lab.setRawBases(greyRamp(), {});
    f.scheduler.advance(Millis(30), true);
    lab.makeVariations(false);
    // One worker job and its posted result deliver one thumbnail. The next is still to be made, so
    // index 1 is null at this point.
    f.scheduler.runNextWorker();
    f.scheduler.runPosted();
    EXPECT_FALSE(lab.variationImages()[0].isNull());
    EXPECT_TRUE(lab.variationImages()[1].isNull());
    lab.makeVariations(true);  // a new set stops the old chain
    f.scheduler.settle();
    for (const QImage& i : lab.variationImages()) EXPECT_FALSE(i.isNull());
}

TEST(LabBases, TheBoardFromTheStripOrTheChosenSet) {
    LabFixture f;
    std::vector<std::filesystem::path> photos;
    for (int i = 0; i < 8; ++i) {
        photos.push_back(f.dir / ("photo" + std::to_string(i) + ".jpg"));
        test::touch(photos.back());
    }
    // The photo stays in the strip but is gone from the disk, so it must be counted as missing and
    // get no tile.
    std::filesystem::remove(photos[4]);
    // The width follows the size asked for, so the widths checked below show which size each base
    // has.
    f.host.renderer = [](const std::filesystem::path&, int maxPixel, bool) { return flat(Qt::darkCyan, maxPixel, maxPixel / 2); };
    f.host.open = photos[2];
    f.host.strip = photos;
    LookBuilder& lab = f.scheduled();
    lab.loadBase(true);
    // The count is ready when loadBase returns, before the scheduler has run.
    EXPECT_EQ(lab.missingProofPhotos(), 1);
    f.scheduler.settle();
    std::vector<std::string> ids;
    for (const auto& t : lab.proof()) ids.push_back(t.id);
    // The open photo 2 leads, then the strip follows in order without repeating it: 0, 1, 3, and 5
    // in place of the missing 4. That makes five photos, so 6 and 7 are left out and the chart
    // closes the board.
    EXPECT_EQ(ids, (std::vector<std::string>{photos[2].string(), photos[0].string(), photos[1].string(),
                                             photos[3].string(), photos[5].string(), "chart"}));
    // Tiles are captioned by the file's own name.
    EXPECT_EQ(lab.proof()[0].name, "photo2.jpg");
    EXPECT_EQ(lab.proof()[1].name, "photo0.jpg");
    EXPECT_EQ(lab.base().width(), 1400);
    EXPECT_EQ(lab.smallBase().width(), 420);
    EXPECT_EQ(lab.mediumBase().width(), 900);

    // Photo 4 and /gone.jpg do not exist, which gives the two missing; 0 and 7 remain in the order
    // of the set.
    lab.saveProofSet("Two", std::vector<std::string>{photos[0].string(), photos[4].string(), photos[7].string(), "/gone.jpg"});
    lab.setChartInProofSet(false);
    f.scheduler.settle();
    EXPECT_EQ(lab.missingProofPhotos(), 2);
    EXPECT_EQ(lab.proofPhotoPaths(), (std::vector<std::string>{photos[0].string(), photos[7].string()}));

    const int loads = lab.baseLoads();
    lab.loadBase(false);
    EXPECT_EQ(lab.baseLoads(), loads) << "the same photo: only a render";
}

TEST(LabBases, WithoutAPhotoTheChartStandsIn) {
    LabFixture f;
    LookBuilder& lab = f.scheduled();
    // The host is given neither an open photo nor a strip, so the chart serves both as base and as
    // the only tile.
    lab.loadBase(true);
    f.scheduler.settle();
    EXPECT_EQ(lab.base().size(), QSize(720, 480));
    ASSERT_EQ(lab.proof().size(), 1u);
    EXPECT_EQ(lab.proof()[0].id, "chart");
    EXPECT_EQ(lab.proof()[0].name, "Test chart");
}

TEST(LabBases, OnlyTheLatestLoadPublishes) {
    LabFixture f;
    const std::filesystem::path first = f.dir / "first.jpg", second = f.dir / "second.jpg";
    // The colour tells which photo a picture was made from.
    f.host.renderer = [first](const std::filesystem::path& photo, int, bool) {
        return flat(photo == first ? Qt::red : Qt::blue, 64, 32);
    };
    f.host.open = first;
    LookBuilder& lab = f.scheduled();
    lab.loadBase(true);
    // Both loads are asked for before the scheduler runs. A red pixel at the end would mean that
    // the older one had published over the newer.
    f.host.open = second;
    lab.loadBase(true);
    f.scheduler.settle();
    EXPECT_EQ(lab.before().pixelColor(5, 5), QColor(Qt::blue));
}

// A load that a newer one outdates stops rendering pictures whose result would be dropped, so
// a burst of loads does not hold the workers: only the newest renders its photos.
TEST(LabBases, AnOutdatedLoadRendersNoMorePictures) {
    LabFixture f;
    std::vector<std::filesystem::path> photos;
    for (int i = 0; i < 4; ++i) {
        photos.push_back(f.dir / ("photo" + std::to_string(i) + ".jpg"));
        test::touch(photos.back());
    }
    auto calls = std::make_shared<std::atomic<int>>(0);
    // The renderer has to be set before the builder is fetched, so it captures this pointer by
    // reference. The pointer must be filled in before the first load runs.
    LookBuilder* lab = nullptr;
    f.host.renderer = [&lab, calls](const std::filesystem::path&, int maxPixel, bool open) {
        // The first load's main picture asks for a newer load while it renders.
        if (++*calls == 1 && open && maxPixel == 1400) lab->loadBase(true);
        return flat(Qt::darkCyan, maxPixel, maxPixel / 2);
    };
    f.host.open = photos[0];
    f.host.strip = photos;
    lab = &f.scheduled();
    lab->loadBase(true);
    f.scheduler.settle();
    // The first load: its main picture only; the newer one: main, own tile and three others.
    EXPECT_EQ(calls->load(), 1 + 5);
    EXPECT_EQ(lab->proof().size(), 5u);  // the newer load's tiles and the chart
}

// A newer load sets the stop it gave the running load's renderer, so that a picture whose
// result would be dropped stops being made part way; the newer load's own stop stays clear.
TEST(LabBases, ANewerLoadStopsThePictureTheRunningLoadIsMaking) {
    LabFixture f;
    const std::filesystem::path photo = f.dir / "photo.jpg";
    test::touch(photo);
    LookBuilder* lab = nullptr;
    // For each main picture made, whether its load's stop was set by the time it was done.
    auto stopped = std::make_shared<std::vector<bool>>();
    auto loads = std::make_shared<int>(0);
    // The host makes one renderer for each load and hands it that load's stop token. The load
    // number is copied into the renderer, so each one knows which load it works for.
    f.host.stoppable = [&lab, loads, stopped](std::stop_token stop) -> LabPhotoRenderer {
        const int load = ++*loads;
        return [&lab, load, stopped, stop](const std::filesystem::path&, int maxPixel, bool open) {
            const bool main = open && maxPixel == 1400;
            // The newer load is asked for before the token is read, so the first load must already
            // find its stop set on the next line.
            if (main && load == 1) lab->loadBase(true);
            if (main) stopped->push_back(stop.stop_requested());
            return flat(Qt::darkCyan, maxPixel, maxPixel / 2);
        };
    };
    f.host.open = photo;
    lab = &f.scheduled();
    lab->loadBase(true);
    f.scheduler.settle();
    EXPECT_EQ(*stopped, (std::vector<bool>{true, false}));
    EXPECT_EQ(lab->base().width(), 1400);
}

TEST(LabBases, EvenOutChangesThePicturesButNotTheChart) {
    LabFixture f;
    LookBuilder& lab = f.scheduled();
    const QImage cast = flat(QColor(110, 120, 160));
    // Both tiles start from the same bluish colour, so only the id "chart" can explain why one
    // changes and the other does not.
    lab.setRawBases(cast, {{"/p/a.jpg", "a.jpg", cast}, {"chart", "Test chart", flat(QColor(110, 120, 160))}});
    lab.setNormalise(true);
    EXPECT_TRUE(lab.baseNormaliser());
    EXPECT_GT(maxDifference(lab.before(), cast), 10);
    EXPECT_GT(maxDifference(lab.proof()[0].before, cast), 10);
    EXPECT_EQ(maxDifference(lab.proof()[1].before, cast), 0);
    lab.setNormalise(false);
    EXPECT_FALSE(lab.baseNormaliser());
    // A difference of 0 shows that the pictures go back to the raw bases; undoing the correction
    // by calculation would leave rounding errors.
    EXPECT_EQ(maxDifference(lab.before(), cast), 0);
}
}  // namespace look_builder_render_test
