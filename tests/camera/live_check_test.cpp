#include "camera/live_check.h"

#include "platform/codec.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace k58 {
namespace live_check_test {
namespace {

namespace fs = std::filesystem;

QUrl urlOf(const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }

// Stand-ins for the render and the consistency measure: the photo read at the long edge with
// its exposure applied; the product the middle of the picture, the background its border.
LiveMeasure measured(const Image& image) {
    // The loop below finds a pixel by y * w + x with four floats each, so it needs the pixels as
    // one packed block.
    const Image flat = image.flattened();
    const int w = flat.width(), h = flat.height();
    double centreY = 0, n = 0;
    std::array<double, 3> centre{}, border{};
    double bn = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float* p = flat.data() + (std::size_t(y) * w + x) * 4;
            // Both bounds are strict: in a 120 by 80 picture x runs from 31 to 89 and y from 21 to
            // 59, which makes 2301 centre pixels and leaves 7299 for the border.
            const bool inside = x > w / 4 && x < 3 * w / 4 && y > h / 4 && y < 3 * h / 4;
            auto& sum = inside ? centre : border;
            for (int c = 0; c < 3; ++c) sum[c] += p[c];
            if (inside) {
                // Rec. 709 luminance weights; they add up to 1, so a grey of 0.18 counts as 0.18.
                centreY += 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
                ++n;
            } else {
                ++bn;
            }
        }
    auto ab = [](const std::array<double, 3>& s, double count) {
        const double r = s[0] / count, g = s[1] / count, b = s[2] / count;
        // Grey gives 0 and 0 at any brightness, so an exposure edit alone shows no cast. Red 0.2,
        // green 0.16 and blue 0.12 give 4 and 4.
        return std::array<double, 2>{100 * (r - g), 100 * (g - b)};  // a simple stand-in for OKLab a, b
    };
    // The logarithm to base 2 makes the difference of two measures a number of stops: twice the
    // light measures 1 higher.
    return {std::log2(centreY / n), ab(border, bn), ab(centre, n)};
}

// Holds the photos, the stored edits and a count of renders per file name, which the checker's
// callbacks read and write through the rig.
struct CheckRig {
    CheckRig() {
        // ref.png and same.png get the same pixels, so any difference between them comes from an
        // edit; warm.png differs in colour.
        writeImage(Image::constant({120, 80}, 0.18f, 0.18f, 0.18f), dir / "ref.png", {.format = ImageFormat::png});
        writeImage(Image::constant({120, 80}, 0.18f, 0.18f, 0.18f), dir / "same.png", {.format = ImageFormat::png});
        writeImage(Image::constant({120, 80}, 0.2f, 0.16f, 0.12f), dir / "warm.png", {.format = ImageFormat::png});
        checker = std::make_unique<LiveChecker>(
            scheduler,
            [this](const QUrl& photo, const EditSettings& edit, const Look*, double longEdge) -> std::optional<Image> {
                // Counted before anything can fail, so the tests can tell a reference measured
                // again from one whose measure was reused.
                ++renders[photo.fileName().toStdString()];
                if (photo.fileName() == "broken.png") throw std::runtime_error("can't");
                const Image read = readImage(photo.toLocalFile().toStdString(), int(longEdge));
                // An exposure of 1 doubles the colour values and -1 halves them; the fourth value
                // of each pixel is left alone.
                const float k = float(std::exp2(edit.exposure));
                return read.applied([k](float* px, std::size_t count) {
                    for (std::size_t i = 0; i < count; ++i)
                        for (int c = 0; c < 3; ++c) px[4 * i + c] *= k;
                });
            },
            [](const Image& image) -> std::optional<LiveMeasure> { return measured(image); },
            [this](const QUrl& photo) -> std::optional<EditSettings> {
                auto it = stored.find(photo.fileName().toStdString());
                return it == stored.end() ? std::nullopt : std::optional(it->second);
            },
            [](const std::string&) -> std::optional<Look> { return std::nullopt; });
        checker->setOnChange([this] { ++changes; });
    }
    // The exposure belongs to the open photo only. The first photo of the set is ref.png in every
    // frame, so that is the reference to compare with.
    LiveChecker::Frame frame(const std::string& open, double exposure = 0, bool shooting = true) {
        LiveChecker::Frame f;
        f.shooting = shooting;
        f.open = urlOf(dir / open);
        f.openEdit.exposure = exposure;
        f.firstPhoto = urlOf(dir / "ref.png");
        return f;
    }
    // Declared before the checker, as are the folder and the maps, so what its callbacks use
    // outlives it.
    ManualScheduler scheduler;
    test::TempDir dir;
    std::map<std::string, int> renders;
    std::map<std::string, EditSettings> stored;
    std::unique_ptr<LiveChecker> checker;
    int changes = 0;
};

TEST(LiveCheck, AFrameAgainstTheFirstPhotoOfTheSet) {
    CheckRig rig;
    rig.checker->refresh(rig.frame("same.png"));
    rig.scheduler.settle();
    ASSERT_TRUE(rig.checker->liveCheck());
    EXPECT_EQ(rig.checker->liveCheck()->reference, "ref.png");
    EXPECT_NEAR(rig.checker->liveCheck()->exposure, 0, 1e-6);
    EXPECT_NEAR(rig.checker->liveCheck()->background, 0, 1e-6);
    EXPECT_NEAR(rig.checker->liveCheck()->product, 0, 1e-6);
    // One stop brighter by its edit.
    rig.checker->refresh(rig.frame("same.png", 1));
    rig.scheduler.settle();
    EXPECT_NEAR(rig.checker->liveCheck()->exposure, 1, 0.01);
    // A warmer frame: a cast in both the background and the product.
    rig.checker->refresh(rig.frame("warm.png"));
    rig.scheduler.settle();
    EXPECT_GT(rig.checker->liveCheck()->background, 1.8);
    EXPECT_GT(rig.checker->liveCheck()->product, 3);
    // The reference was rendered and measured once.
    EXPECT_EQ(rig.renders["ref.png"], 1);
    // The reference's stored edit is the one it is measured with.
    rig.stored["ref.png"].exposure = -1;
    rig.checker->useAsReference(rig.frame("ref.png"));
    EXPECT_FALSE(rig.checker->liveCheck());  // the reference is open: nothing to compare
    rig.checker->refresh(rig.frame("same.png"));
    rig.scheduler.settle();
    EXPECT_NEAR(rig.checker->liveCheck()->exposure, 1, 0.01);
    // The measure from before is not reused after useAsReference: the count goes from 1 to 2, and
    // the new stored edit takes effect.
    EXPECT_EQ(rig.renders["ref.png"], 2);
}

TEST(LiveCheck, NothingToCompare) {
    CheckRig rig;
    struct Case {
        const char* what;
        LiveChecker::Frame frame;
    } cases[] = {
        {"outside the Shoot workspace", rig.frame("same.png", 0, false)},
        {"the first photo open is its own reference", rig.frame("ref.png")},
        {"a clip", [&] {
             // Starts from a frame that does give a check and changes one field, so that field
             // alone is the reason for having none.
             auto f = rig.frame("same.png");
             f.openIsVideo = true;
             return f;
         }()},
        {"no photo open", [&] {
             auto f = rig.frame("same.png");
             f.open.reset();
             return f;
         }()},
    };
    for (const Case& c : cases) {
        // A check is put in place first, so the test sees it being cleared and not merely that
        // none was ever made.
        rig.checker->refresh(rig.frame("same.png"));
        rig.scheduler.settle();
        ASSERT_TRUE(rig.checker->liveCheck()) << c.what;
        rig.checker->refresh(c.frame);
        // Nothing has been settled since refresh(), so the clearing must happen inside that call;
        // no pending worker means no run was started either.
        EXPECT_FALSE(rig.checker->liveCheck()) << c.what;  // at once
        EXPECT_EQ(rig.scheduler.pendingWorkers(), 0u) << c.what;
        // A run still in flight when there is nothing to compare does not bring its result back.
        rig.checker->refresh(rig.frame("warm.png"));
        rig.checker->refresh(c.frame);
        rig.scheduler.settle();
        EXPECT_FALSE(rig.checker->liveCheck()) << c.what << ", after a run in flight";
    }
    // A photo that cannot be rendered leaves no check.
    test::writeFileBytes(rig.dir / "broken.png", {1});
    // The rig's render throws on this name before it reads the file, so the failure does not
    // depend on the byte written.
    rig.checker->refresh(rig.frame("broken.png"));
    rig.scheduler.settle();
    EXPECT_FALSE(rig.checker->liveCheck());
}

TEST(LiveCheck, OnlyTheLatestRunPublishes) {
    CheckRig rig;
    rig.checker->refresh(rig.frame("warm.png"));
    rig.checker->refresh(rig.frame("same.png", 1));
    // Read after both refresh() calls, so whatever they announced themselves is not counted and
    // the one change left is the published result.
    const int before = rig.changes;
    rig.scheduler.settle();
    EXPECT_EQ(rig.changes, before + 1);  // the first run's result is dropped
    ASSERT_TRUE(rig.checker->liveCheck());
    // The two frames differ in both values: an exposure of 1 with no cast can only come from the
    // second, since warm.png would show a background difference above 1.8.
    EXPECT_NEAR(rig.checker->liveCheck()->exposure, 1, 0.01);
    EXPECT_NEAR(rig.checker->liveCheck()->background, 0, 1e-6);
}

TEST(LiveCheck, VerdictsAndTheirTexts) {
    EXPECT_EQ(exposureText(0.2), "+0.20 EV");
    EXPECT_EQ(exposureText(-0.21), "-0.21 EV");
    EXPECT_EQ(differenceText(1.8), "1.8");
    // A difference exactly at its limit still passes: 0.2 for exposure, 1.8 for the background and
    // 3 for the product. Below, -0.21 fails, so exposure is limited on both sides.
    const auto bounds = verdicts({"r", 0.2, 1.8, 3});
    EXPECT_TRUE(bounds.exposure && bounds.background && bounds.product);
    const auto over = verdicts({"r", -0.21, 1.81, 3.01});
    EXPECT_FALSE(over.exposure || over.background || over.product);
    // Comparisons with NaN are false, so a verdict has to be written as "within the limit";
    // written as "not over the limit", a missing measure would pass.
    const auto nan = verdicts({"r", std::nan(""), std::nan(""), std::nan("")});
    EXPECT_FALSE(nan.exposure || nan.background || nan.product);
}

}  // namespace
}  // namespace live_check_test
}  // namespace k58
