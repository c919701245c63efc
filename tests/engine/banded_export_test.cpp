// Full-size exports of large sources go through in bands of rows; a small picture with the
// size limit lowered shows that they come out as the whole-frame render does.
#include "edit/edit_settings.h"
#include "edit/enums.h"
#include "engine/engine.h"
#include "engine/export_options.h"
#include "engine/source_info.h"
#include "platform/codec.h"
#include "support/file_url.h"
#include "support/temp_dir.h"

#include <QUrl>
#include <cmath>
#include <functional>
#include <span>
#include <gtest/gtest.h>
#include <stop_token>

using namespace k58;
using k58::test::TempDir;
using k58::test::urlOf;

namespace banded_export_test {
namespace {

// Sets the size above which exports go in bands, for one test.
class BandedAbove {
public:
    explicit BandedAbove(std::uint64_t pixels) : saved_(Engine::bandedExportAbove()) {
        Engine::setBandedExportAbove(pixels);
    }
    ~BandedAbove() { Engine::setBandedExportAbove(saved_); }

private:
    std::uint64_t saved_;
};

// Fine detail everywhere (sharpening bites on every band's edge), and a clear patch in the
// last rows only, so that only the last band says the picture has transparency.
std::filesystem::path detailed(const TempDir& dir, int w, int h, ImageFormat format = ImageFormat::png,
                               const std::string& stem = "in") {
    std::vector<float> px(std::size_t(w) * std::size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = &px[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
            const double n = std::sin(x * 12.9898 + y * 78.233) * 43758.5453;
            const float v = float(0.15 + 0.6 * (n - std::floor(n)));
            const float a = (y >= h - 3 && x < 10) ? 0.4f : 1.0f;
            p[0] = v * a, p[1] = float(0.5 * x / w) * a, p[2] = float(0.2 + 0.5 * y / h) * a, p[3] = a;
        }
    WriteOptions o;
    o.format = format;
    const auto path = dir / (stem + (format == ImageFormat::tiff ? ".tif" : ".png"));
    writeImage(Image::fromPixels({w, h}, std::move(px)), path, o);
    return path;
}

// The default recipe with some fields changed.
EditSettings with(const std::function<void(EditSettings&)>& change) {
    EditSettings s;
    change(s);
    return s;
}

}  // namespace

TEST(BandedExport, MatchesTheWholeFrame) {
    TempDir dir;
    struct Case {
        const char* name;
        EditSettings recipe;
        bool inBands;
    };
    const Case cases[] = {
        {"default recipe", EditSettings(), true},
        {"graded and sharpened", with([](EditSettings& s) {
             s.exposure = 0.7, s.temp = 30, s.contrast = 20, s.saturation = -15, s.sharpening = 60;
         }), true},
        {"unsharpened", with([](EditSettings& s) { s.exposure = -0.5, s.sharpening = 0; }), true},
        {"clarity reads far around", with([](EditSettings& s) { s.clarity = 40; }), false},
    };
    const Engine engine;
    // An 8-bit source and a 16-bit one.
    for (const auto& in : {detailed(dir, 80, 96), detailed(dir, 80, 96, ImageFormat::tiff)}) {
        const SourceInfo info = SourceInfo::read(urlOf(in)).at(0);
        for (const Case& c : cases) {
            for (ExportFormat f : {ExportFormat::png, ExportFormat::tiff, ExportFormat::jpeg}) {
                SCOPED_TRACE(std::string(c.name) + " from " + in.filename().string() + " as " + ext(f));
                ExportOptions o;
                o.format = f;
                const auto whole = dir / (std::string("whole.") + ext(f));
                const auto bands = dir / (std::string("bands.") + ext(f));
                ASSERT_TRUE(engine.exportPhoto(urlOf(in), c.recipe, nullptr, o, whole));
                {
                    const BandedAbove lowered(1000);
                    EXPECT_EQ(engine.bandedExportReach(c.recipe, nullptr, info, o).has_value(), c.inBands);
                    ASSERT_TRUE(engine.exportPhoto(urlOf(in), c.recipe, nullptr, o, bands));
                }
                const Image a = readImage(whole), b = readImage(bands);
                ASSERT_EQ(a.extent(), b.extent());
                EXPECT_EQ(a.readBack(), b.readBack());
            }
        }
    }
}

TEST(BandedExport, FilmMatchesTheWholeFrame) {
    TempDir dir;
    // Film on with halation, grain and the vignette, then what each case changes.
    const auto film = [](const std::function<void(EditSettings&)>& change) {
        return with([&](EditSettings& s) {
            s.filmOn = true;
            s.exposure = 0.4;
            s.halation = 70, s.halationSize = 40;
            s.grain = 45, s.grainSize = 35;
            s.vignette = 30;
            change(s);
        });
    };
    struct Case {
        const char* name;
        EditSettings recipe;
    };
    const Case cases[] = {
        // Pushed and under-exposed, grain large enough to lay on as its field is made (not
        // supersampled) in the larger frame.
        {"coarse particles", film([](EditSettings& s) { s.grainSize = 100, s.push = 3, s.filmExposure = -2; })},
        {"particle grain, glow of every width", film([](EditSettings&) {})},
        // Without the backing the tight glow is reduced too, and the wide one too wide for the
        // frame is blurred exactly, reading the whole height from every band.
        {"no backing, wide halation", film([](EditSettings& s) { s.halationNoBacking = true, s.halationSize = 100; })},
        {"noise grain, focus and dissolve", film([](EditSettings& s) {
             s.grainType = GrainType::classic, s.grainFocus = 60, s.dissolve = 40, s.grainColor = 30;
         })},
        {"halation alone", film([](EditSettings& s) { s.grain = 0, s.vignette = 0, s.sharpening = 0; })},
    };
    const Engine engine;
    // A small frame, whose glows are exact blurs wider than its bands, and one at the size the
    // effects are tuned at (1600 wide), where the wider glows are reduced from the whole frame;
    // then one tall enough for grain to go on as its field is made in all but its first rows.
    const struct {
        std::filesystem::path in;
        std::size_t cases;
    } sources[] = {{detailed(dir, 80, 96), std::size(cases)},
                   {detailed(dir, 1600, 48, ImageFormat::tiff), std::size(cases)},
                   {detailed(dir, 1600, 400, ImageFormat::png, "tall"), 1}};
    for (const auto& [in, count] : sources) {
        const SourceInfo info = SourceInfo::read(urlOf(in)).at(0);
        for (const Case& c : std::span(cases, count)) {
            // A JPEG asks for its rows a block row at a time, from several threads at once.
            for (ExportFormat f : {ExportFormat::png, ExportFormat::tiff, ExportFormat::jpeg}) {
                SCOPED_TRACE(std::string(c.name) + " from " + in.filename().string() + " as " + ext(f));
                ExportOptions o;
                o.format = f;
                const auto whole = dir / (std::string("whole.") + ext(f));
                const auto bands = dir / (std::string("bands.") + ext(f));
                ASSERT_TRUE(engine.exportPhoto(urlOf(in), c.recipe, nullptr, o, whole));
                {
                    const BandedAbove lowered(1000);
                    const auto reach = engine.bandedExportReach(c.recipe, nullptr, info, o);
                    ASSERT_TRUE(reach.has_value());
                    ASSERT_TRUE(engine.exportPhoto(urlOf(in), c.recipe, nullptr, o, bands));
                }
                const Image a = readImage(whole), b = readImage(bands);
                ASSERT_EQ(a.extent(), b.extent());
                EXPECT_EQ(a.readBack(), b.readBack());
            }
        }
    }
}

TEST(BandedExport, RendersWholeWhatNoBandCanShow) {
    TempDir dir;
    const auto in = detailed(dir, 40, 30);
    const SourceInfo info = SourceInfo::read(urlOf(in)).at(0);
    const Engine engine;
    ExportOptions plain;
    plain.format = ExportFormat::png;
    {
        const BandedAbove lowered(40 * 30);  // not above the limit
        EXPECT_FALSE(engine.bandedExportReach(EditSettings(), nullptr, info, plain));
    }
    const BandedAbove lowered(1000);
    EXPECT_EQ(engine.bandedExportReach(EditSettings(), nullptr, info, plain), 2);
    ExportOptions scaled = plain;
    scaled.longEdge = 20;
    ExportOptions outputSharpened = plain;
    outputSharpened.sharpenFor = OutputSharpen::screen;
    ExportOptions hdr = plain;
    hdr.format = ExportFormat::jpeg;
    hdr.hdr = true;
    for (const ExportOptions& o : {scaled, outputSharpened, hdr})
        EXPECT_FALSE(engine.bandedExportReach(EditSettings(), nullptr, info, o));
    // Film stages that read far around each pixel render whole; film that is off reads nothing.
    EditSettings bloom;
    bloom.filmOn = true, bloom.bloom = 50;
    EXPECT_FALSE(engine.bandedExportReach(bloom, nullptr, info, plain));
    EditSettings filmOff = bloom;
    filmOff.filmOn = false, filmOff.grain = 50;
    EXPECT_EQ(engine.bandedExportReach(filmOff, nullptr, info, plain), 2);
}

TEST(BandedExport, AStoppedExportWritesNothing) {
    TempDir dir;
    const auto in = detailed(dir, 40, 30);
    const BandedAbove lowered(1000);
    std::stop_source stop;
    stop.request_stop();
    ExportOptions o;
    o.format = ExportFormat::png;
    EXPECT_FALSE(Engine().exportPhoto(urlOf(in), EditSettings(), nullptr, o, dir / "out.png", std::nullopt, 0, nullptr,
                                      nullptr, stop.get_token()));
    EXPECT_FALSE(std::filesystem::exists(dir / "out.png"));
}
// A stage that reads the whole picture (or a mask found on it) cannot render a band alone:
// every such recipe is exported whole.
TEST(BandedExport, RecipesThatReadTheWholePictureOrAFoundMaskAreExportedWhole) {
    TempDir dir;
    const auto in = detailed(dir, 80, 96);
    const SourceInfo info = SourceInfo::read(urlOf(in)).at(0);
    const auto layerOn = [](MaskPart::Kind kind) {
        return with([kind](EditSettings& s) {
            MaskLayer l;
            l.parts = {MaskPart(kind)};
            l.adjust.exposure = 1;
            s.masks = {l};
        });
    };
    struct Case {
        const char* name;
        EditSettings recipe;
    };
    const Case cases[] = {
        {"a layer on the subject", layerOn(MaskPart::Kind::subject)},
        {"a layer on the background", layerOn(MaskPart::Kind::background)},
        {"a layer on the sky", layerOn(MaskPart::Kind::sky)},
        {"a layer on people", layerOn(MaskPart::Kind::people)},
        {"a layer on depth", layerOn(MaskPart::Kind::depth)},
        {"subject light", with([](EditSettings& s) { s.subjectLight = 30; })},
        {"sky light", with([](EditSettings& s) { s.skyLight = 30; })},
        {"protected halation", with([](EditSettings& s) { s.filmOn = s.halationProtect = true, s.halation = 50; })},
        {"portrait smoothing", with([](EditSettings& s) { s.portrait.smoothing = 40; })},
        {"colour unity", with([](EditSettings& s) { s.filmOn = true, s.colorUnity = 50; })},
        {"a healed spot", with([](EditSettings& s) {
             RetouchSpot spot;
             spot.heal = true, spot.x = 0.7, spot.y = 0.5, spot.sx = 0.2, spot.sy = 0.5, spot.radius = 0.05;
             s.spots = {spot};
         })},
        {"a removal", with([](EditSettings& s) {
             RemoveRegion r;
             r.strokes.push_back({{{0.5, 0.5}}, 0.06, false});
             s.removals = {r};
         })},
        {"a brush stroke", with([](EditSettings& s) {
             s.brush.strokes = {{{{0.5, 0.5}}, 0.2, false}};
             s.brush.exposure = 1;
         })},
        {"a negative", with([](EditSettings& s) { s.negative.enabled = true; })},
        {"straightened", with([](EditSettings& s) { s.crop.angle = 3; })},
    };
    const Engine engine;
    const BandedAbove lowered(1000);
    ExportOptions o;
    ASSERT_TRUE(engine.bandedExportReach(EditSettings(), nullptr, info, o)) << "a plain recipe goes in bands";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(engine.bandedExportReach(c.recipe, nullptr, info, o));
    }
}

}  // namespace banded_export_test
