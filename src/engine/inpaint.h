#pragma once
// Patch-based hole filling: a hole in a small float RGB picture is filled with texture
// taken from the rest of the picture (a pyramid of nearest-neighbour fields of 7×7
// patches, improved by randomised search and re-synthesised by voting), and the seam's
// low-frequency colour offset is corrected. Everything works on the signed square root of
// the values. Pure: flat arrays in, a flat array out, no shared state; the work is split
// into fixed bands, so the result depends only on the inputs and the seed.
#include <cstdint>
#include <stop_token>
#include <utility>
#include <vector>

namespace k58::Inpaint {

// One flag a pixel (0 or 1), row-major, y down.
using Mask = std::vector<std::uint8_t>;

// One level of the pyramid: interleaved RGB and its hole.
struct Level {
    int w = 0;
    int h = 0;
    std::vector<float> img;
    Mask hole;
};

// What a fill works out from the picture and the hole alone, before any patch is matched:
// the pyramid and, for every level, its source centres, source costs, targets and weights.
struct LevelWork {
    Mask valid;
    std::vector<float> cost;
    Mask target;
    std::vector<float> conf;
};
struct Prepared {
    int w = 0;
    int h = 0;
    std::vector<float> image;  // the picture as given
    std::vector<Level> levels;  // none when there is nothing to fill
    std::vector<LevelWork> work;
};

// The fill's preparation, so it can run beside other work (the sources to avoid). The distance
// of every pixel to the hole (distanceOutside), when the caller has it, is not worked out again.
Prepared prepare(std::vector<float> image, int w, int h, const Mask& hole,
                 const std::vector<float>* outsideDistance = nullptr);

// The filled picture: 3·w·h values; pixels outside the hole are returned bit for bit.
// A picture under 9 pixels a side or a hole without a set pixel comes back unchanged.
// The arrays must have the stated lengths. Once `stop` is set the work ends after the
// current pass and the result is not to be used (a superseded render).
// Texture comes from near the hole unless a farther patch matches clearly better (a source
// pays for its distance beyond a ring of half the hole's width), and never from the pixels
// `avoid` marks (w·h flags) while at least a quarter of the sources remain.
std::vector<float> fill(const std::vector<float>& image, int w, int h, const Mask& hole, std::uint64_t seed,
                        std::stop_token stop = {}, const Mask* avoid = nullptr);
// The same from a prepared picture: the same values.
std::vector<float> fill(Prepared plan, std::uint64_t seed, std::stop_token stop = {}, const Mask* avoid = nullptr);

// The sizes of the pyramid levels `fill` works on, finest first.
std::vector<std::pair<int, int>> pyramidSizes(int w, int h, const Mask& hole);

// Width and height of the bounding box of the hole; (0, 0) when there is none.
std::pair<int, int> holeExtent(const Mask& hole, int w, int h);

// The next coarser level: half size rounded up, a hole where any of the four is one, the
// mean of the known pixels of each four (0 where none is known).
Level downsample(const std::vector<float>& img, const Mask& hole, int w, int h);

// Pixels whose 7×7 patch lies inside the picture and touches no hole pixel.
Mask validSources(const Mask& hole, int w, int h);

// The mask grown by a square of side 2·radius + 1.
Mask dilate(const Mask& mask, int w, int h, int radius);

// 1 outside the hole, 1.3^−d inside it (d the chamfer distance to the outside), at least 1e−6.
std::vector<float> confidence(const Mask& hole, int w, int h);

// Fills the hole layer by layer from its border with the mean of the known neighbours.
void diffuse(std::vector<float>& img, const Mask& hole, int w, int h);

// The distance of every pixel to the nearest hole pixel (chamfer, 0 in the hole).
std::vector<float> distanceOutside(const Mask& hole, int w, int h);

// What each pixel costs as the centre of a source patch, in patch-distance units: nothing
// within a ring of half the hole's width (its bounding box's smaller side; at least two
// patches wide), then growing with the square of the distance beyond it.
std::vector<float> sourceCosts(const Mask& hole, int w, int h);
// The same from the hole's distanceOutside.
std::vector<float> sourceCosts(const Mask& hole, int w, int h, std::vector<float> distance);

// Fills the hole layer by layer, each pixel copying the centre of the best-matching source
// patch (its mean squared difference plus its share of `sourceCost`, which may be empty).
void onionPeel(std::vector<float>& img, const Mask& hole, const std::vector<int>& sources, int w, int h,
               const std::vector<float>& sourceCost = {});

// One randomised improvement pass of the field (propagation, random search, global jump),
// each candidate's patch distance raised by its `sourceCost` (none when empty).
void search(std::vector<std::int32_t>& field, const std::vector<float>& img, const std::vector<float>& conf,
            const Mask& target, const Mask& valid, const std::vector<int>& validList, int w, int h,
            std::uint64_t seed, bool reverse, const std::vector<float>& sourceCost = {});

// Re-synthesises the hole pixels from the field: a weighted mean of the overlapping
// patches' pixels, or with `best` the pixel of the single best patch.
void vote(std::vector<float>& img, const std::vector<std::int32_t>& field, const Mask& hole, const Mask& target,
          const std::vector<float>& conf, int w, int h, bool best);

// Corrects the low-frequency colour offset between the fill and its surroundings.
void matchBoundary(std::vector<float>& img, const std::vector<std::int32_t>& field, const Mask& hole, int w, int h);

// Box blur of side 2·radius + 1 of the RGB values, counting only pixels of weight > 0;
// output only where the pixel's own weight is > 0 (weight 1 there, 0 elsewhere).
std::pair<std::vector<float>, std::vector<float>> normalisedBlur(const std::vector<float>& values,
                                                                 const std::vector<float>& weights, int w, int h,
                                                                 int radius);

// The RGB values with the pixels of weight below 1 interpolated from a coarser grid.
std::vector<float> pushPull(const std::vector<float>& values, const std::vector<float>& weights, int w, int h);

}  // namespace k58::Inpaint
