/*
 * Runs the retailer export end to end on generated product photos and checks the files it leaves
 * on disk. writeProduct makes the input, smallSpec describes an output, and runRetailExport joins
 * them through a render function, either FileDevelop's plain file read or the engine's own.
 * Results are checked in the returned outcome and again on disk, by listing the output folders or
 * reading files back with vips and exiftool.
 */
#include "retail/retail_export.h"

#include "engine/engine.h"
#include "platform/codec.h"
#include "retail/engine_render.h"
#include "platform/error.h"
#include "support/product_scene.h"
#include "support/other_reader.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <mutex>

namespace k58 {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Photos on disk: small product shots written as PNG.
QUrl writeProduct(const fs::path& path, std::uint32_t seed) {
    // The product box spans x 170 to 310 and y 60 to 270 of 480 × 360, so the centre pixel lies on
    // the product. The seed changes just the noise, not the scene.
    test::ProductScene scene;
    scene.width = 480;
    scene.height = 360;
    scene.x = 170, scene.y = 60, scene.w = 140, scene.h = 210;
    scene.seed = seed;
    WriteOptions o;
    o.format = ImageFormat::png;
    writeImage(test::productPhoto(scene), path, o);
    return QUrl::fromLocalFile(QString::fromStdString(path.string()));
}

// The photo read at the working size, its edit not applied: what a develop gives for a photo
// without an edit. Counts the long edges it was asked for.
struct FileDevelop {
    // Guards edges, since the function from develop() may be called from several threads during an
    // export. Tests read edges without it once runRetailExport has returned.
    std::mutex lock;
    std::vector<double> edges;
    // The returned function captures this, so the FileDevelop must outlive the export that uses
    // it. Calling develop() again gives another function feeding the same edges list.
    PhotoRender develop() {
        return [this](const QUrl& photo, const EditSettings&, const Look*, double longEdge,
                      std::stop_token) -> std::optional<Image> {
            {
                // Held for the push alone, so that slow file reads don't wait for one another.
                std::lock_guard g(lock);
                edges.push_back(longEdge);
            }
            return readImage(photo.toLocalFile().toStdString(), int(longEdge));
        };
    }
};

// Fields not set here keep the defaults of newRetailerSpec, among them a format written as .jpg.
// With the default naming and no shot names, {sku} falls back to the photo's name and {angle} to
// its number: IMG_1.png becomes IMG_1_01.jpg.
RetailerSpec smallSpec(const std::string& name, int w, int h, const std::string& naming = "{sku}_{angle}") {
    RetailerSpec s = newRetailerSpec();
    s.name = name;
    s.width = w;
    s.height = h;
    s.naming = naming;
    return s;
}

TEST(RetailExport, WorkingEdgeAndMessages) {
    EXPECT_EQ(retailWorkingEdge(RetailerSpec::builtIns()), 3500);
    EXPECT_EQ(retailWorkingEdge({RetailerSpec::builtIns()[4]}), 1889);
    // Photos times specs: 2 × 3 = 6.
    EXPECT_EQ(retailStartMessage(2, 3), "Making 6 retailer images\u2026");
    EXPECT_EQ(retailEndMessage({6, {}, {}, false}), "Made 6 retailer images");
    EXPECT_EQ(retailEndMessage({4, {"a.jpg", "b.jpg"}, {}, false}), "Made 4; couldn't do a.jpg, b.jpg");
    // The extension is ignored, the folder is not: a raw and its JPEG side by side are one frame,
    // the same name in another folder is a different one.
    EXPECT_TRUE(sameFrame("/s/IMG_1.CR3", "/s/IMG_1.jpg"));
    EXPECT_FALSE(sameFrame("/s/IMG_1.CR3", "/t/IMG_1.CR3"));
}

TEST(RetailExport, TwoPhotosThreeSpecsMakeSixFilesInThreeFolders) {
    TempDir photos, out;
    RetailExportJob job;
    job.photos = {{writeProduct(photos / "IMG_1.png", 1), {}, {}, {}}, {writeProduct(photos / "IMG_2.png", 2), {}, {}, {}}};
    RetailerSpec cut = smallSpec("Cut: out", 300, 300, "{name}_cutout");
    cut.transparent = true;  // format JPEG: written as PNG
    job.specs = {smallSpec("Square", 400, 400), smallSpec("Tall 2/3", 300, 450), cut};
    job.folder = out.path();
    FileDevelop develop;
    std::vector<std::pair<int, int>> progress;
    // Progress counts photos, not files: the total is 2 although six files are written.
    const auto outcome = runRetailExport(job, develop.develop(), [&](int d, int t) { progress.emplace_back(d, t); });
    EXPECT_EQ(outcome.made, 6);
    EXPECT_TRUE(outcome.failed.empty());
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
    // The largest side over the three specs is the 450 of Tall 2/3, and 450 × 1.4 = 630.
    for (double e : develop.edges) EXPECT_EQ(e, 630) << "developed once at 1.4 × the largest size";
    // Two entries, not six: one develop per photo serves all its specs. This has to be checked
    // before the repeat runs below, which add to the same list.
    EXPECT_EQ(develop.edges.size(), 2u);
    EXPECT_EQ(test::folderNames(out.path()), (std::vector<std::string>{"Cut- out", "Square", "Tall 2-3"}));
    EXPECT_EQ(test::folderNames(out / "Square"), (std::vector<std::string>{"IMG_1_01.jpg", "IMG_2_01.jpg"}));
    EXPECT_EQ(test::folderNames(out / "Cut- out"), (std::vector<std::string>{"IMG_1_cutout.png", "IMG_2_cutout.png"}));
    const auto tall = test::vipsHeader(out / "Tall 2-3" / "IMG_1_01.jpg");
    EXPECT_EQ(tall.at("width"), "300");
    EXPECT_EQ(tall.at("height"), "450");
    EXPECT_EQ(test::vipsHeader(out / "Cut- out" / "IMG_2_cutout.png").at("bands"), "4");

    // Again into the same folder: nothing replaced, every name with -2; a third time -3.
    EXPECT_EQ(runRetailExport(job, develop.develop()).made, 6);
    // This third run finds both the plain names and the -2 names taken.
    EXPECT_EQ(runRetailExport(job, develop.develop()).made, 6);
    EXPECT_EQ(test::folderNames(out / "Square"),
              (std::vector<std::string>{"IMG_1_01-2.jpg", "IMG_1_01-3.jpg", "IMG_1_01.jpg", "IMG_2_01-2.jpg",
                                        "IMG_2_01-3.jpg", "IMG_2_01.jpg"}));
}

// Every built-in preset's file reads back in vips and exiftool at the preset's size, colour space
// and quality, the cutout with its alpha.
TEST(RetailExport, EveryBuiltInSpecsFileReadsBackAsTheSpecSays) {
    TempDir photos, out;
    RetailExportJob job{{{writeProduct(photos / "DSC_1001.png", 5), {}, {}, ShotNames{"AB12", "Navy", "front"}}},
                        RetailerSpec::builtIns(), out.path()};
    FileDevelop develop;
    const auto outcome = runRetailExport(job, develop.develop());
    ASSERT_EQ(outcome.made, 7);
    ASSERT_EQ(outcome.written.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        // With one photo, written follows the order of the specs, so index i pairs a file with its
        // preset.
        const RetailerSpec& spec = job.specs[i];
        const fs::path& file = outcome.written[i];
        SCOPED_TRACE(file.string());
        EXPECT_EQ(file.parent_path().filename().string(), Retail::specFolderName(spec));
        EXPECT_EQ(file.filename().string(), spec.isTransparent() ? "DSC_1001_cutout.png" : "AB12_front.jpg");
        const auto header = test::vipsHeader(file);
        ASSERT_FALSE(header.empty());
        EXPECT_EQ(header.at("width"), std::to_string(spec.width));
        EXPECT_EQ(header.at("height"), std::to_string(spec.height));
        EXPECT_EQ(header.at("bands"), spec.isTransparent() ? "4" : "3");
        // Without exiftool the profile and quality checks are skipped; the size and band checks
        // above have already run.
        if (!test::haveExiftool()) continue;
        const auto tags = test::exiftoolTags(file);
        EXPECT_EQ(test::warningsOf(tags), "");
        const auto profile = tags.find("ICC_Profile:ProfileDescription");
        ASSERT_NE(profile, tags.end());
        EXPECT_EQ(profile->second, "sRGB IEC61966-2.1");
        if (!spec.isTransparent()) {
            EXPECT_NE(test::exiftool({"-s3", "-JPEGQualityEstimate"}, file).find("90"), std::string::npos);
        }
    }
}

// Through the engine: each photo rendered with its own edit, at most the working size.
TEST(RetailExport, TheEngineDevelopsEachPhotoWithItsEdit) {
    TempDir photos, out;
    const QUrl photo = writeProduct(photos / "IMG_7.png", 3);
    const PhotoRender render = enginePhotoRender(std::make_shared<Engine>());
    const auto small = render(photo, EditSettings{}, nullptr, 240, {});
    ASSERT_TRUE(small);
    EXPECT_EQ(small->extent().longEdge(), 240);
    EXPECT_EQ(render(photo, EditSettings{}, nullptr, 0, {})->extent(), (Extent{480, 360})) << "0 asks for the full size";
    EditSettings brighter;
    brighter.exposure = 1;
    const auto lifted = render(photo, brighter, nullptr, 240, {});
    // Pixel (120, 90) is the centre of the 240 × 180 render and lies on the product. Blue is the
    // product's strongest channel, 0.2 against 0.02 and 0.035. The 1.5 asks for a clear lift, not
    // an exact factor.
    EXPECT_GT(lifted->pixel(120, 90)[2], small->pixel(120, 90)[2] * 1.5f);
    // A photo that can't be opened throws rather than giving an empty optional.
    EXPECT_THROW(render(QUrl::fromLocalFile("/nowhere/x.jpg"), EditSettings{}, nullptr, 240, {}), QuillfernError);

    RetailExportJob job{{{photo, brighter, {}, {}}}, {smallSpec("Shop", 300, 300)}, out.path()};
    const auto outcome = runRetailExport(job, render);
    EXPECT_EQ(outcome.made, 1);
    EXPECT_EQ(test::vipsHeader(out / "Shop" / "IMG_7_01.jpg").at("width"), "300");
}

TEST(RetailExport, PhotosOfOneSkuAreNumberedInExportOrder) {
    TempDir photos, out;
    const QUrl a = writeProduct(photos / "A.png", 1), b = writeProduct(photos / "B.png", 2);
    const ShotNames shot{"AB12", "Red", "front"};
    RetailExportJob job;
    job.specs = {smallSpec("Shop", 200, 200, "{sku}_{n}")};
    job.folder = out.path();
    // Two photos share SKU AB12 and take 01 and 02 in list order. The third entry is A.png again
    // without shot names: its SKU falls back to A, which has its own count and starts at 01.
    job.photos = {{a, {}, {}, shot}, {b, {}, {}, shot}, {a, {}, {}, {}}};
    FileDevelop develop;
    EXPECT_EQ(runRetailExport(job, develop.develop(), {}, {}, 3).made, 3);
    EXPECT_EQ(test::folderNames(out / "Shop"), (std::vector<std::string>{"AB12_01.jpg", "AB12_02.jpg", "A_01.jpg"}));
}

TEST(RetailExport, APhotoThatFailsIsNamedAndTheRestGoOn) {
    TempDir photos, out;
    RetailExportJob job;
    job.photos = {{writeProduct(photos / "good.png", 1), {}, {}, {}},
                  {QUrl::fromLocalFile(QString::fromStdString((photos / "gone.jpg").string())), {}, {}, {}},
                  {writeProduct(photos / "fine.png", 3), {}, {}, {}}};
    job.specs = {smallSpec("A", 200, 200), smallSpec("B", 160, 200)};
    job.folder = out.path();
    FileDevelop develop;
    const auto outcome = runRetailExport(job, develop.develop());
    // Two good photos × two specs = 4. The missing photo is listed once in failed, not once per
    // spec.
    EXPECT_EQ(outcome.made, 4);
    EXPECT_EQ(outcome.failed, (std::vector<std::string>{"gone.jpg"}));
    EXPECT_EQ(retailEndMessage(outcome), "Made 4; couldn't do gone.jpg");
    EXPECT_EQ(test::folderNames(out / "A"), (std::vector<std::string>{"fine_01.jpg", "good_01.jpg"}));
    EXPECT_EQ(test::folderNames(out.path()), (std::vector<std::string>{"A", "B"})) << "nothing beside the retailers' folders";
}

TEST(RetailExport, NothingToDoDoesNothingAndAStopLeavesNoPartialFile) {
    TempDir photos, out;
    FileDevelop develop;
    RetailExportJob empty{{}, {smallSpec("A", 100, 100)}, out.path()};
    EXPECT_EQ(runRetailExport(empty, develop.develop()), RetailExportOutcome{});
    RetailExportJob noSpecs{{{writeProduct(photos / "a.png", 1), {}, {}, {}}}, {}, out.path()};
    EXPECT_EQ(runRetailExport(noSpecs, develop.develop()), RetailExportOutcome{});
    // Not even the retailer's folder is created when there is no work.
    EXPECT_TRUE(test::folderNames(out.path()).empty());

    std::stop_source stop;
    RetailExportJob job{{}, {smallSpec("A", 100, 100)}, out.path()};
    for (int i = 0; i < 6; ++i) job.photos.push_back({writeProduct(photos / ("p" + std::to_string(i) + ".png"), 9), {}, {}, {}});
    const auto outcome = runRetailExport(job, develop.develop(), [&](int done, int) {
        // The stop is requested from inside the progress callback, when one photo is done and
        // others remain.
        if (done == 1) stop.request_stop();
    }, stop.get_token(), 1);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_LT(outcome.made, 6);
    // A leading dot marks a file still being written, so none may remain.
    for (const auto& name : test::folderNames(out / "A")) EXPECT_NE(name.front(), '.') << name;
}

}  // namespace
}  // namespace k58
