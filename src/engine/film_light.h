#pragma once
// What film and lenses do with light, after the grade: halation (a red to orange glow
// around bright light, taken from the scene before tone), bloom (a soft glow of the
// brightest parts and a slight overall softening), the edge effect (extra local contrast
// along real edges) and the film vignette. Sizes are tuned at the reference long edge and
// scaled by `unit`; halation and the edge effect also by the film format.
//
// Wide blurs run on reduced copies (an area reduction, the rest of the blur there) that
// the final kernel reads back bilinearly, so their cost stops growing with the radius and
// no full-size blurred copy is made. Up to a sigma of 6 pixels the blurs are exact
// Gaussians; beyond, a reduced blur is within about a hundredth of the full-size Gaussian
// on smooth glows, its variance matched (the reduction and the read-back are counted in).
#include <memory>
#include <mutex>
#include <optional>

#include "engine/grain_apply.h"
#include "platform/image.h"

namespace k58 {

struct EditSettings;
struct StageContext;

// Halation of `image` from light of `scene` (the picture before tone; the image itself when
// null). Amount, size, hue, range and falloff are fractions (slider / 100); `noBacking` is
// film without an anti-halation layer (lower threshold, stronger and wider glow). Where
// `protect` (a mask, white inside) is full, the glow keeps a tenth of its source. `quick`
// (a live frame while a control is held) blurs at coarser reductions: to the eye the same
// glow, within a code or two of the settled one at preview size.
Image halation(const Image& image, const Image* scene, double amount, double size, double hue, double range,
               double falloff, bool noBacking, double formatScale, double unit, const Image* protect,
               bool quick = false);

// The same in two steps, so the scene need not be kept until the glow is added: the glow of
// the scene's light, blurred (at a reduced size where the blur is wide), then that glow added
// to a picture of the scene's size (a picture of another size is returned as it is). Null
// when nothing glows (an empty scene, a unit or format scale that is not a number).
struct HalationGlow;
std::shared_ptr<const HalationGlow> halationGlow(const Image& scene, double amount, double size, double hue,
                                                 double range, double falloff, bool noBacking, double formatScale,
                                                 double unit, const Image* protect, bool quick = false);
Image withHalation(Image image, const HalationGlow* glow);

// Halation of a picture rendered a band of rows at a time, the pixels of the whole picture's
// (settled, unprotected). The planes whose wide blur is reduced read the whole frame: their
// light is gathered first from every band's scene, in bands that start on multiples of
// gatherRows(); the planes blurred exactly are made in each band from its own scene, which
// then needs reach() rows beyond the rows it renders on each side.
class BandedHalation {
public:
    BandedHalation(const EditSettings& settings, Extent frame, double unit);
    ~BandedHalation();
    BandedHalation(const BandedHalation&) = delete;
    BandedHalation& operator=(const BandedHalation&) = delete;
    // False where the glow cannot be made so (it would reduce the light twice).
    bool bandable() const;
    int reach() const;
    // 0 when no plane reads the whole frame: nothing to gather.
    int gatherRows() const;
    // Rows [top, top + scene.height()) of the frame's scene, as the glow takes it.
    void gather(const Image& scene, int top);
    // Once every row is gathered: the reduced planes blurred.
    void finish();
    // The glow of a band of the scene whose first row is the frame's row `top`.
    std::shared_ptr<const HalationGlow> glowOfBand(const Image& scene, int top) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The glow of the last live frame, kept for the next: while a control after halation is
// dragged (saturation, a look, grain) the glow is made from the same pixels with the same
// settings. A glow is kept only when its scene is a finished picture that another value holds
// (the frozen preview, not one of the render's own intermediates). The key holds that picture
// and the protection mask, so while kept their buffers can be neither freed and reused nor
// written (a shared buffer is copied before any write), and a picture with work pending is
// never keyed: a finished picture's pixels are known by its buffer, with no digest of them.
class HalationGlowCache {
public:
    struct Key {
        Image scene, protect;  // held: see above
        double amount = 0, size = 0, hue = 0, range = 0, falloff = 0, formatScale = 0, unit = 0;
        bool noBacking = false, quick = false;
        // The same buffers and extents, and the numbers to the bit (a NaN matches itself, −0
        // is not 0: nothing is taken to be equal that halationGlow might tell apart).
        bool matches(const Key& other) const;
    };
    // The key of a glow made of these, or none (work pending on either picture, or a scene
    // the render alone holds).
    static std::optional<Key> keyOf(const Image& scene, const Image* protect, double amount, double size, double hue,
                                    double range, double falloff, bool noBacking, double formatScale, double unit,
                                    bool quick);
    std::shared_ptr<const HalationGlow> find(const Key& key) const;
    void store(Key key, std::shared_ptr<const HalationGlow> glow);
    // Lets go of the glow and of the pictures its key holds.
    void clear();

private:
    mutable std::mutex lock_;
    std::optional<Key> key_;
    std::shared_ptr<const HalationGlow> glow_;
};

// The glow's light threshold in scene-linear values: 2^((0.5 − range) × 1.6) × 0.55, with
// range clamped to 0…1, lowered to 60 % without the anti-halation backing.
double halationThreshold(double range, bool noBacking);

// Glow of the light above 0.3 of luma blurred wide, over a slightly softened picture;
// `quick` as for halation (the softening's blur reduced too).
Image bloom(Image image, double amount, double unit, bool quick = false);

// Extra contrast along real edges: a slight softening, then each pixel lifted or lowered
// by its log luminance against the neighbourhood's, gated so noise and deep shadows stay.
Image edgeEffect(Image image, double amount, double unit, double formatScale);

// Darkening (a negative amount brightens) outside a circle at the centre of radius 0.3 of
// the diagonal, over a smooth band whose width is the falloff (0.65) × twice the radius:
// colour × max(1 − amount · smoothstep(radius, radius · (1 + 2 · falloff), distance), 0).
Image filmVignette(const Image& image, double amount);
// The same of a band of rows of a larger picture of extent `frame`, its first row there `top`.
Image filmVignette(const Image& image, double amount, Extent frame, int top);

// A live frame's glow and film vignette laid on in the grain's pass (grainStage) in place of
// the work withHalation and filmVignette would leave pending: the same pixels.
struct FilmBeforeGrain {
    std::shared_ptr<const HalationGlow> glow;  // null (or of another extent): none
    double vignette = 0;                       // filmVignette's amount; 0: none
};
// What the kernels withHalation and filmVignette (of the picture whole, of extent `picture`)
// leave pending do to n pixels of a row from `at`.
void filmBeforeGrainSpan(float* rgba, std::size_t n, SpanStart at, Extent picture, const FilmBeforeGrain& film);
// The same as the terms of the kernel that lays them on with the grain, for n ≤ 256 pixels;
// `scratch` holds 3 × 256 floats and must outlive the terms.
FilmSpan filmSpanOf(const FilmBeforeGrain& film, SpanStart at, std::size_t n, Extent picture, float* scratch);

// The render stages; those taking the picture by value work in its buffer when the caller
// hands it over and nothing else holds it. Halation takes the scene image the tone stage began with and, when
// the recipe protects the subject, its mask (either may be null); the render works out the
// glow from the scene as tone begins and adds it in the halation's place. A live frame's glow
// is looked up in the context's cache (and kept there).
bool halationActive(const EditSettings& settings);
Image halationStage(const Image& image, const EditSettings& settings, const StageContext& context, const Image* scene,
                    const Image* subjectMask);
std::shared_ptr<const HalationGlow> halationGlowStage(const Image& scene, const EditSettings& settings,
                                                      const StageContext& context, const Image* subjectMask);
// halationGlowStage of the scene a render goes on from. A scene with work still pending is
// flattened first, in place: the light reads it and the later stages start from it, where
// each would otherwise do that work again (the same pixels).
std::shared_ptr<const HalationGlow> halationGlowOfScene(Image& scene, const EditSettings& settings,
                                                        const StageContext& context, const Image* subjectMask);
bool bloomActive(const EditSettings& settings);
Image bloomStage(Image image, const EditSettings& settings, const StageContext& context);
bool edgeEffectActive(const EditSettings& settings);
Image edgeEffectStage(Image image, const EditSettings& settings, const StageContext& context);
bool filmVignetteActive(const EditSettings& settings);
Image filmVignetteStage(const Image& image, const EditSettings& settings, const StageContext& context);

}  // namespace k58
