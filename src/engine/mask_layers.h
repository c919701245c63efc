#pragma once
// Mask layers in the render: each part of a layer as a grey mask of the picture (red carries
// the selection, 0…1; kernels write it to red, green and blue with alpha 1), a layer's parts
// combined and shaped by its invert, expand, snap, feather and opacity, and each enabled
// layer's adjustments mixed into the picture through its mask, layer after layer.
//
// A mask that cannot be computed is absent, never an error: a layer never fails a render.
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "edit/mask_layer.h"
#include "edit/portrait_settings.h"
#include "engine/vision_masks.h"
#include "edit/sub_records.h"
#include "platform/colour_cube.h"
#include "platform/image.h"
#include "platform/rects.h"
#include "platform/uuid.h"

namespace k58 {

struct EditSettings;
struct ColourSources;
namespace Tone {
struct MapAnchor;
}

// What a render hands to the mask computation.
struct LayerContext {
    Size size;               // the source's pixels, before the edit's geometry: drawn parts are drawn at it
    CropSettings crop;       // the edit's geometry
    bool applyCrop = false;  // whether this render applies the crop rectangle
    Extent extent;           // the picture after the geometry: every mask has this size
    double unit = 1;         // the picture's long edge / 1600
    std::optional<Image> subject;  // found masks already fitted to the picture
    std::vector<Image> instances;
    std::optional<Image> people;
    std::optional<Image> sky;
    std::optional<Image> depth;
    bool isVideo = false;
    // The found masks as they came to the render, before fitting: what a layer mask that
    // uses them is remembered under (by their pixel buffers, which the cache keeps alive).
    // Empty: masks of found content are not remembered.
    std::vector<Image> foundInputs;
    // Fits the found masks that need it (people, depth, instances) into the fields above. Run
    // once, and only when a layer mask is made rather than found kept: a render whose masks
    // are all kept fits none. Empty: the fields are filled already.
    std::function<void(LayerContext&)> fitFound;
};

// Where a mask selects anything, row by row: the runs of pixels above 0, gaps of a few pixels
// bridged (so a run may hold a few pixels at 0). Found once a mask and kept beside it.
struct MaskRuns {
    RectI area;                              // the runs' bounding box; empty when none
    std::vector<std::uint32_t> rowStart;     // per row of the mask and one more: where its runs start
    std::vector<std::pair<int, int>> runs;   // columns [first, last + 1)
    // The mask's red clamped to 0…1 over every run, run after run, and where each run's
    // values start: what a mix reads, a quarter of the mask's own pixels.
    std::vector<float> weights;
    std::vector<std::size_t> weightStart;
};

// A layer's mask and, once worked out, its runs.
struct KeptLayerMask {
    std::optional<Image> mask;
    std::shared_ptr<const MaskRuns> runs;
};

// Recent layer masks by what they are made of: the layer's mask settings and parts, the
// context's geometry and found masks, and for masks that read the picture itself (a colour or
// luminance part, snapping) a digest of the picture's pixels, or of a picture and the layers
// applied to it since. One lock, held only to look up and to store.
class LayerMaskCache {
public:
    struct Entry;
    // A layer whose mask reads the picture keeps the parts before that as a mask of their own:
    // two a layer, for sixteen layers and more.
    static constexpr std::size_t capacity = 48;
    // What the kept masks may take in all: a full-size photo's masks are four floats a pixel,
    // and sixteen of a 45-MP photo's would take 14 GB. Thirty-two of a 2,400-px preview's fit.
    static constexpr std::size_t defaultBytes = std::size_t(2) << 30;
    explicit LayerMaskCache(std::size_t byteCapacity = defaultBytes) : byteCapacity_(byteCapacity) {}
    // `picture`: the digest of the picture the mask is made on (pictureDigest); needed only
    // by layers that read it, which are neither found nor kept without one.
    std::optional<std::optional<Image>> find(const MaskLayer& layer, const LayerContext& ctx,
                                             std::optional<std::uint64_t> picture = std::nullopt) const;
    void store(const MaskLayer& layer, const LayerContext& ctx, const std::optional<Image>& mask,
               std::optional<std::uint64_t> picture = std::nullopt);
    // The same for a mask made on the picture of digest `picture` after the layers `before`
    // were applied to it in order (what the render does, so it takes one digest, not one a
    // layer).
    std::optional<KeptLayerMask> find(const MaskLayer& layer, const LayerContext& ctx,
                                      std::optional<std::uint64_t> picture, const std::vector<MaskLayer>& before) const;
    void store(const MaskLayer& layer, const LayerContext& ctx, const KeptLayerMask& mask,
               std::optional<std::uint64_t> picture, const std::vector<MaskLayer>& before);
    // A live frame's tone map of a layer (its highlights and shadows), kept for the next frames
    // while the picture beneath it changes, by the layer, the layers applied before it and the
    // photo the render began from (a picture others hold, whose pixels the entry holds too):
    // another layer, other layers before it or another photo find none. A photo let go drops its
    // maps. They count in the same allowance, and give way first.
    std::shared_ptr<const Tone::MapAnchor> toneMap(const MaskLayer& layer, const std::vector<MaskLayer>& before,
                                                   const Image& photo);
    void keepToneMap(const MaskLayer& layer, const std::vector<MaskLayer>& before, const Image& photo,
                     std::shared_ptr<const Tone::MapAnchor> map);
    std::size_t toneMaps() const;  // how many are kept
    std::size_t size() const;
    std::size_t bytes() const;  // what the kept masks and maps take
    std::size_t hits() const;  // look-ups answered, for tests and benchmarks

private:
    struct ToneEntry;
    void fitAllowance();  // these two with the lock held
    void dropToneMaps();
    const std::size_t byteCapacity_;
    mutable std::mutex lock_;
    mutable std::list<std::shared_ptr<Entry>> entries_;  // most recently stored or found first
    mutable std::list<std::shared_ptr<ToneEntry>> toneMaps_;  // the same
    mutable Image mapsPhoto_;  // the photo they are of, held
    std::size_t bytes_ = 0;
    mutable std::size_t hits_ = 0;
};

// The colour cubes of layers' colour recipes by their recipe text; a null cube records that
// the recipe changes no colour. Holds 24 recipes, dropping the first stored; one lock, never
// held while a cube is baked.
class MaskCubeCache {
public:
    static constexpr std::size_t capacity = 24;
    // Found: the cube (null: none needed).
    std::optional<std::shared_ptr<const ColourCube>> find(const std::string& key) const;
    void set(const std::string& key, std::shared_ptr<const ColourCube> cube);
    std::size_t size() const;
    bool contains(const std::string& key) const;

private:
    mutable std::mutex lock_;
    std::unordered_map<std::string, std::shared_ptr<const ColourCube>> items_;
    std::deque<std::string> order_;
};

// Where the mask computation finds the engine's caches and colour sources; any may be null.
struct MaskCaches {
    MaskCubeCache* cubes = nullptr;
    LayerMaskCache* layers = nullptr;
    const ColourSources* sources = nullptr;
    // A live frame's: the picture the render began from when others hold its pixels (a window's
    // preview). With it, each layer's tone map is kept in `layers` and taken on by the next live
    // frames (Tone::toneFromAnchor); a settled render leaves it empty and makes every map afresh.
    Image livePhoto;
};

namespace Masks {

// Sizes of local effects are tuned for a picture of this long edge.
constexpr double referenceLongEdge = 1600;

// The grey-mask kernels (each reads red, clamped to 0…1).
Image inverted(const Image& mask);
// mode add: max(x, y); subtract: x·(1 − y); intersect: x·y. Sizes must match.
Image combinedMasks(const Image& acc, const Image& m, MaskPart::Mode mode);
// smoothstep(lo − soft, lo, l) · (1 − smoothstep(hi, hi + soft, l)), l the red channel when
// `direct`, else the cube root of the picture's luma.
Image lumaRange(const Image& picture, double lo, double hi, double soft, bool direct);
// 1 − smoothstep(inner, 1, d), d the OKLab distance of each pixel from the picked colour in
// widths (hue counting only where both colours carry chroma).
Image colourRange(const Image& picture, double l, double c, double h, double inner, double hueWidth,
                  double chromaWidth, double lightWidth);
// One pixel's colourRange by libm's cube roots and arc tangent in double: the form colourRange's
// vector kernel keeps to within 10⁻⁶.
float colourRangeExact(const float* px, double l, double c, double h, double inner, double hueWidth, double chromaWidth,
                       double lightWidth);
// smoothstep(0.38, 0.62, red).
Image firmed(const Image& mask);

// The band softness of luminance and depth parts for a feather.
double bandSoftness(double feather);
// The radial part's inner radius for an outer radius and feather.
double radialInner(double outer, double feather);
// The expand radius in pixels (applied only from 0.5).
double expandRadius(double expand, double unit);
// The snap radius as a fraction of the long edge.
double snapRadius(double snap);

// One part's mask in the picture's frame, before or after its own invert; absent when the
// part selects nothing it could compute. When QUILLFERN_DEBUG_MASKS names a folder, the mask
// before the part's invert is written there as part-<kind>.png.
std::optional<Image> partMask(const MaskPart& part, const Image& picture, const LayerContext& ctx);
// A layer's mask: its parts combined in order, then invert, expand, snap, feather, opacity.
std::optional<Image> layerMask(const MaskLayer& layer, const Image& picture, const LayerContext& ctx,
                               LayerMaskCache* cache = nullptr);

// Where the mask selects anything (its red above 0).
std::shared_ptr<const MaskRuns> maskRuns(const Image& mask);

// Whether the layer's mask depends on the picture's pixels.
bool readsPicture(const MaskLayer& layer);
// A 64-bit digest of every pixel of the picture and its size.
std::uint64_t pictureDigest(const Image& picture);

// The layer's colour recipe as a cube in Display P3; null when it changes no colour.
std::shared_ptr<const ColourCube> layerCube(const LayerAdjust& adjust, MaskCubeCache* cache,
                                            const ColourSources* sources);
// The whole picture with the layer's adjustments: gains, highlights and shadows, its colour
// cube, clarity, sharpness.
Image adjustLayer(const Image& image, const LayerAdjust& adjust, double unit, const MaskCaches& caches = {});

// Every enabled layer applied in order, each masked on the picture as the ones before left
// it; and the mask of the layer `overlay` names (none when not given, disabled or maskless).
// A picture handed over that no other value holds is worked in its own buffer.
std::pair<Image, std::optional<Image>> applyLayers(Image picture, const EditSettings& edit,
                                                   const LayerContext& ctx, const std::optional<Uuid>& overlay,
                                                   const MaskCaches& caches = {});
// Whether the edit has a layer that changes the picture or is shown.
bool layersActive(const EditSettings& edit, const std::optional<Uuid>& overlay);
// Whether a layer is applied: enabled, above opacity 0, with parts and adjustments.
bool layerActive(const MaskLayer& layer);

// The picture with a mask shown in red: (1, 0.12, 0.16) mixed in by half the mask.
Image overlaid(const Image& picture, const Image& mask);

}  // namespace Masks

}  // namespace k58
