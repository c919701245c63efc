#pragma once
// The colour grade of one edit compiled into plain numbers, curves and cubes, so that any
// single colour can be run through the whole grade quickly and in double precision: the cube
// baker evaluates it at every lattice point, grade matching and look stacks on single
// colours. Compiling reads the recipe once (sliders scaled to unit amounts, point lists
// sampled, the camera match, film response, stock profile and look layers resolved); a stage
// that would change nothing is left empty and skipped. A built pipeline is immutable and is
// evaluated from many threads at once.
#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "colour/color_space.h"
#include "colour/color_stage.h"
#include "colour/colour_sources.h"
#include "colour/cube_sampler.h"
#include "colour/curve_1d.h"
#include "colour/film_response.h"
#include "colour/film_stock_profile.h"
#include "colour/look.h"
#include "colour/palette.h"
#include "edit/enums.h"

namespace k58 {

struct EditSettings;

// How much of the Colour tab an evaluation includes.
enum class ColourPart : std::uint8_t {
    all,                 // every stage, the Colour tab with its pins
    withoutPins,         // every stage; the Colour tab without its pins
    withoutColourStage,  // every stage before the Colour tab
};

struct ColorPipeline {
    // One grading wheel: a zero-luma tint toward its hue and its weight.
    struct Wheel {
        Vec3 tint{};
        double weight = 0;
    };
    // Cross-processing: a curve per channel and how far the result is taken.
    struct Cross {
        Curve1D red, green, blue;
        double amount = 0;
    };
    // A tint for the shadows and one for the highlights.
    struct TintPair {
        Vec3 shadow{};
        Vec3 highlight{};
    };
    // A look laid over the grade: its cube, whether it renders black and white, its amount.
    struct Layer {
        ColourCube cube;
        bool isMono = false;
        double amount = 0;
    };

    // Where compiling finds the stored camera matches and the looks of look layers. The
    // defaults are the shared stores; an engine passes its own, tests theirs.
    using Sources = ColourSources;

    LUTDomain domain = LUTDomain::displayP3;
    std::optional<Curve1D> tone;  // contrast, whites and blacks
    double vibrance = 0;
    double saturation = 0;
    std::optional<ColourCube> look;
    bool lookIsMono = false;  // the look's output replaces the colour
    double strength = 1;
    double skin = 0;  // skin protection from the look
    std::optional<Vec3> warmGains;
    double fadeBlack = 0;
    double fadeWhite = 1;
    std::optional<Curve1D> master, red, green, blue;
    std::array<Wheel, 3> grade{};  // shadows, midtones, highlights
    double gradeBalance = 0;
    double gradeExp = 2.5;
    std::optional<std::vector<Vec3>> mixer;  // (hue, sat, lum) per band, unit scale
    double unity = 0;
    std::optional<Palette> palette;
    double density = 0;
    std::optional<FilmResponse> film;
    std::optional<Curve1D> paper;
    double rolloff = 0;
    double paperTone = 0;  // positive warm, negative cool
    std::optional<Cross> cross;
    double expiredAmount = 0;
    bool expiredMono = false;
    std::optional<Curve1D> scannerCurve;
    std::optional<TintPair> scannerTints;
    double filmSaturation = 1;
    std::optional<Vec3> printer;  // printer points, red, green, blue
    std::optional<FilmStockProfile> stock;
    double stockAmount = 0;
    std::optional<Curve1D> stockCurve;
    std::optional<Curve1D> printGrade;
    Toning toning = Toning::none;
    double toningAmount = 0;
    TintPair toneHues;  // split toning's shadow and highlight tints
    std::vector<Layer> layers;
    std::optional<ColourCube> inputMatch;  // the camera match, applied first
    std::optional<ColorStage> colourStage;
    double smoothing = 0;  // read by the cube baker
    Mat3 toSRGB = CS::p3ToSRGB;    // linear domain → linear sRGB
    Mat3 fromSRGB = CS::srgbToP3;  // linear sRGB → linear domain

    // The identity grade in the Display P3 domain.
    ColorPipeline() = default;

    // Compiles `settings`. `look` is the look whose cube is applied (already resolved; null
    // for none); creativeOnly leaves out the photo corrections (camera match and tone
    // curve); filmColor includes the film-colour stages; `palette` (may be null) feeds
    // colour unity. Never fails: whatever cannot be found leaves its stage empty.
    ColorPipeline(const EditSettings& settings, const Look* look, LUTDomain domain, bool creativeOnly,
                  bool filmColor, const Palette* palette, const Sources& sources = Sources::shared());

    // One colour, encoded in the domain, through every stage in the fixed order; each
    // channel of the result in 0…1 (NaN becomes 0).
    Vec3 apply(const Vec3& colour, ColourPart part = ColourPart::all) const;

    // apply(colour, all) and apply(colour, withoutColourStage) together, the stages before
    // the Colour tab worked out once.
    std::pair<Vec3, Vec3> applyWithAndWithoutColourStage(const Vec3& colour) const;

    // The OKLab colour the Colour tab's pins are placed on: the grade without the pins.
    Vec3 prePinLab(const Vec3& colour) const;

    // Whether the pipeline leaves every colour unchanged, so no cube needs baking.
    bool isIdentity() const;

    // The grade in three parts about the look, so a render can sample the look's own cube
    // instead of a resampling of it: apply(c) = afterLook(fromCube(throughLook(toCube(
    // beforeLook(c))))). beforeLook is unclamped and the identity when nothing precedes the
    // look (hasStagesBeforeLook false); throughLook works in sRGB cube space (the look's own);
    // afterLook finishes as apply does, the Colour tab with its pins included.
    bool hasStagesBeforeLook() const;
    bool afterLookIsIdentity() const;  // apart from its clamp to 0…1
    Vec3 beforeLook(const Vec3& colour) const;
    // Whether beforeLook starts with the colour's OKLCh (no camera match or tone curve before
    // vibrance and saturation), and beforeLook of a colour given that OKLCh (lchOf): the same
    // operations, so the same bits, for a baker that keeps the lattice's OKLCh.
    bool beforeLookStartsInLCh() const { return !inputMatch && !tone && (vibrance != 0 || saturation != 0); }
    // The stages from there keep the hue, so a baker that also keeps its cosine and sine
    // (hueCosSin) spares the trip back through them.
    Vec3 beforeLookFromLCh(const Vec3& lch, const std::array<double, 2>* hueCosSin = nullptr) const;
    static std::array<double, 2> hueCosSin(const Vec3& lch);
    Vec3 lchOf(const Vec3& c) const { return toLCh(c); }
    Vec3 throughLook(const Vec3& o) const;
    Vec3 afterLook(const Vec3& c) const;
    // What afterLook comes to when afterLookIsIdentity: each channel clamped to 0…1, NaN as 0.
    static Vec3 finish(Vec3 c);
    // The share of the colour the look keeps: all but its strength for a black-and-white
    // look (whose output replaces the colour), all of it for any other (which adds its
    // correction).
    double lookKeep() const { return lookIsMono ? 1 - strength : 1; }
    // Domain-encoded colours to the look's sRGB cube space and back.
    Vec3 toLookSpace(const Vec3& c) const { return toCube(c); }
    Vec3 fromLookSpace(const Vec3& c) const { return fromCube(c); }

    // ---- Stage operations (pipeline_ops.cpp) ----
    // Colours are encoded in the domain unless stated.
    Vec3 vibranceSaturation(const Vec3& c) const;
    Vec3 unify(const Vec3& c, const Palette& palette) const;
    // Both colours in sRGB cube space.
    Vec3 protectSkin(const Vec3& original, const Vec3& graded) const;
    Vec3 deepen(const Vec3& c) const;
    Vec3 mix(std::span<const Vec3> bands, const Vec3& c) const;
    Vec3 stocked(const FilmStockProfile& profile, const Vec3& c) const;
    Vec3 toned(const Vec3& c) const;

private:
    // The same stages on a colour already in OKLCh, giving OKLCh, so that neighbouring
    // stages share one trip there and back. stocked takes c0's OKLCh when known.
    Vec3 vibranceSaturationLCh(const Vec3& lch) const;
    Vec3 deepenLCh(const Vec3& lch) const;
    Vec3 mixLCh(std::span<const Vec3> bands, const Vec3& lch) const;
    Vec3 stocked(const FilmStockProfile& profile, const Vec3& c0, const Vec3* lch0) const;

    Vec3 beforeColourStage(const Vec3& colour) const;  // unclamped
    Vec3 afterLookBeforeColourStage(Vec3 c) const;     // unclamped
    bool deepensWithVibrance() const;
    Vec3 throughColourStage(const Vec3& c, bool withPins) const;
    Vec3 toCube(const Vec3& c) const;
    Vec3 fromCube(const Vec3& c) const;
    Vec3 toLCh(const Vec3& c) const;
    Vec3 fromLCh(const Vec3& lch) const;
    Vec3 toLab(const Vec3& c) const;
    double luma(const Vec3& c) const;
};

namespace LUTBuilder {

// The whole grade of a pipeline as a cube of n points a side in the pipeline's domain, with
// the Colour tab's change smoothed across the lattice when the pipeline asks for it.
// maxConcurrency as for bake (0: all cores; 1: the calling thread).
std::vector<float> bake(const ColorPipeline& pipeline, int n, int maxConcurrency = 0);

// A cube of greys showing how strongly `pin` acts on each colour: the pin's weight at the
// colour the pins are placed on, sRGB-encoded.
std::vector<float> rangeCube(const ColorPipeline& pipeline, const ColorPin& pin, int n, int maxConcurrency = 0);

}  // namespace LUTBuilder

}  // namespace k58
