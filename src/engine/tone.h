#pragma once
// Whether the tone stage runs: highlights or shadows set, or a raw or HDR source, whose
// roll-off it always applies. The stage itself is Tone::tone.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/image.h"

namespace k58 {

struct EditSettings;
struct SourceInfo;

bool toneActive(const EditSettings& settings, const SourceInfo& info);

// The brightness maps of the last few pictures tone saw, by a digest of their luminance:
// while a control after tone is dragged (saturation, grain, a look), its input stays the
// same, and its map, the most of tone's work, is looked up instead of made again. A map is
// kept as its values' stops from middle grey and the shadows' reach at each, whose logarithms
// and smoothstep its kernel would otherwise work out again every frame (a live frame's) and
// every settled render of the same picture (a look clicked after another).
// A live frame's picture with nothing pending whose pixels another value holds (a window's
// preview) is kept with its map, and found again by its pixel buffer, with no pass over it: a buffer two values
// share is never written, and the one kept here can be neither written nor freed and reused.
// A settled render's picture is kept so only when a live frame's map holds it already.
class BrightnessMapCache {
public:
    static constexpr std::size_t capacity = 2;
    BrightnessMapCache();
    ~BrightnessMapCache();
    BrightnessMapCache(const BrightnessMapCache&) = delete;
    BrightnessMapCache& operator=(const BrightnessMapCache&) = delete;
    struct Key {
        std::uint64_t digest = 0;  // of every bit of the luminance picture
        int width = 0, height = 0;
        double unit = 0;
        bool quick = false;  // a live frame's map (cheaper weights), never served to a settled one
        friend bool operator==(const Key&, const Key&) = default;
    };
    // What a picture with work pending is made of, when that work is one set of gains: the
    // source they are applied to (nothing pending on it, its pixels held by others), the gains,
    // and whether they go beneath the raw base contrast. A live frame of a control after tone
    // whose gains stay finds its map by these, with no pass over its pixels.
    struct Upstream {
        Image source;
        std::array<double, 3> gains{};
        bool beneath = false;
    };
    std::shared_ptr<const float[]> find(const Key& key) const;
    // The map kept of pictures made so of the same source, gains, size and kind.
    std::shared_ptr<const float[]> find(const Upstream& upstream, Extent extent, double unit, bool quick) const;
    // Says what the map stored under `key` was made from.
    void madeFrom(const Key& key, const Upstream& upstream);
    // The map kept with a picture reading the same pixel buffer, nothing pending on either.
    std::shared_ptr<const float[]> find(const Image& picture, double unit, bool quick) const;
    // `picture`, when not empty, is kept with the map: it must have nothing pending.
    void store(const Key& key, std::shared_ptr<const float[]> plane, Image picture = Image());
    // Whether a map is kept with a picture reading the same pixel buffer.
    bool holds(const Image& picture) const;
    // A live frame's picture rolled off alone (highlights and shadows at 0), kept with the
    // picture it was rolled from (nothing pending on it), found again by that picture's pixel
    // buffer: while a control after tone is dragged, each frame rolls the same pixels.
    std::optional<Image> rolled(const Image& picture) const;
    void keepRolled(Image picture, Image rolled);

    // While exposure or white balance is dragged, each live frame's gains are new, and so is the
    // picture its map is made of. A map made for gains on a source (a live frame's, or a settled
    // render's) is kept as an anchor; a live frame of gains within kAnchorReach stops of an
    // anchor's, channel by channel, takes that map on to its own gains, with no pass over its
    // pixels: each map value is moved as a grey of that brightness would be by the change of
    // gains (beneath the raw base contrast where they go beneath it). At the edges between deep
    // shadow and light within the map's reach, where the new gains would have weighed the two
    // sides otherwise, and in strong colours, whose luminance the gains move otherwise than a
    // grey's, the lift moves by one 8-bit step (two with the shadows at full strength).
    static constexpr double kAnchorReach = 0.25;
    // The map a live frame of `upstream` takes on from the nearest anchor within reach, as
    // tone's kernel reads a kept map (its stops, then their reach); none without such an anchor.
    std::shared_ptr<const float[]> takenOn(const Upstream& upstream, Extent extent, double unit) const;
    // Keeps `stops` (a kept map: n stops, then n reaches) as an anchor of `upstream`'s gains.
    void anchor(const Upstream& upstream, Extent extent, double unit, const float* stops);
    // Lets the anchors go (a new photo).
    void dropAnchors();
    // How many anchors are kept (for tests).
    std::size_t anchors() const;

private:
    struct Anchors;
    struct Item {
        Key key;
        std::shared_ptr<const float[]> plane;
        Image picture;  // holds the pixels the map was made of, or empty
        std::optional<Upstream> upstream;  // what those pixels were made of, when told
    };
    mutable std::mutex lock_;
    std::vector<Item> items_;  // newest last
    Image rolledFrom_, rolled_;
    std::shared_ptr<Anchors> anchors_;  // made once; shared by what their planes' memory goes back to
};

namespace detail {
// Tone::brightnessMap, or with `quick` the map a live frame (a control held) reads, its
// weights cheaper and within 1.1e-4 of the settled ones. The same values at every vector width.
Image brightnessMap(const Image& image, double unit, bool quick);
}  // namespace detail

namespace Tone {

// Highlights and shadows (fractions, −1…1) judged by local brightness, and the soft
// roll-off above 0.85 of raw and HDR sources.
// With highlights or shadows set, the result is the picture flattened with tone's kernel
// pending (an image handed over is flattened in its own buffer when no other value shares it).
Image tone(Image image, double highlights, double shadows, bool rolloff, double unit);
// The same, its brightness map looked up in `cache` (or made and kept there).
Image tone(Image image, double highlights, double shadows, bool rolloff, double unit, BrightnessMapCache* cache);
// The same; `interactive` (a control held) reads a map of cheaper weights, a fraction of an
// 8-bit step from the settled picture's.
Image tone(Image image, double highlights, double shadows, bool rolloff, double unit, BrightnessMapCache* cache,
           bool interactive);
// Grey local brightness: luminance at an eighth of the size, blurred, brought back
// with an edge-preserving upsample.
Image brightnessMap(const Image& image, double unit);

// The roll-off alone (tone with highlights and shadows at 0, of a raw or HDR source) on a span
// of pixels: its kernel's bits, for a colour cube's pass to run first (RollOffSpan).
void rollOffSpan(float* rgba, std::size_t count);

// A live frame's shadows alone lifted from a kept map: each pixel times 2^(shadows · 1.3 ·
// reach), the map's reach at it, then rolled off where `rolloff` (a raw or HDR source). Left by
// tone for the next stage to run within its own kernel, one pass over the pixels where there
// would be two.
struct LiveLift {
    std::shared_ptr<const float[]> map;  // the kept map: its stops, then their reach
    std::size_t width = 0, pixels = 0;
    float shadows = 0;
    bool rolloff = false;
    // The lift (and roll-off) of n pixels at `at`, the bits of tone's own kernel.
    void apply(float* rgba, std::size_t n, SpanStart at) const;
    // The gains of n pixels (up to 256) of row y from column x on, the ones apply multiplies by
    // before any roll-off, into `gain`, which holds 256 (the last run of 32 is filled whole).
    void gains(int x, int y, std::size_t n, float* gain) const;
};

// A live frame's map kept for the next frames of a picture that changes beneath it (a mask
// layer's, while a control before the layer is dragged): the map's values, and the log₂
// luminance of every kSampledRow-th row of the picture it was made of.
struct MapAnchor {
    static constexpr int kSampledRow = 4;
    // The side of the blocks whose moves are fitted: 16 pixels of a 1,600-pixel picture, as the
    // map's own blur scales.
    static int blockFor(double unit);
    std::shared_ptr<const float[]> map;  // one float a pixel
    Extent extent;
    double unit = 0;
    int block = 16, columns = 0, rows = 0;
    std::vector<float> logLuminance;  // the sampled rows, one after another
    std::size_t bytes() const { return (extent.pixelCount() + logLuminance.size()) * sizeof(float); }
};

// How far a block's level may have moved from the anchor's (in stops) for its map to be taken on.
constexpr double kMapMoveReach = 0.25;

// A live frame's tone of a picture whose map is taken on from `anchor`, with no map made, when
// every block (blockFor) moved by at most kMapMoveReach stops on average:
// each map value moved as the pixels of its brightness moved in its block (the change of log
// luminance, over its sampled rows, fitted as a line in the log luminance before, blended
// bilinearly between block centres). Otherwise the map is made afresh and `anchor` replaced by it. Within the tolerance
// the drags' tests state; never for a settled render. `made`: whether the map was made afresh.
Image toneFromAnchor(Image image, double highlights, double shadows, bool rolloff, double unit,
                     std::shared_ptr<const MapAnchor>& anchor, bool* made = nullptr);

// tone() of a live frame; where `deferred` is given and the frame lifts the shadows alone from
// a kept map, the lift (with the roll-off, if any) is not appended but left in *deferred, for
// the caller to run (every other frame leaves it empty).
Image tone(Image image, double highlights, double shadows, bool rolloff, double unit, BrightnessMapCache* cache,
           bool interactive, std::optional<LiveLift>* deferred);
// The same of a picture whose pending work is `upstream`'s gains on its source (or nothing
// said of it, null): its map is looked up by that, then kept under it too.
Image tone(Image image, double highlights, double shadows, bool rolloff, double unit, BrightnessMapCache* cache,
           bool interactive, std::optional<LiveLift>* deferred, const BrightnessMapCache::Upstream* upstream);

}  // namespace Tone

}  // namespace k58
