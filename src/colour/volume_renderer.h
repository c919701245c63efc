#pragma once
// The colour volume drawn on the CPU: the photo's colours as depth-tested round dots (those
// outside a gamut wall in red), the colours before the Colour tab as a faint haze and a
// reference photo's colours in amber, into premultiplied Display P3 pixels.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "colour/color_cloud.h"
#include "colour/gamut_hull.h"
#include "colour/reference_match.h"
#include "colour/volume_projection.h"

namespace k58 {

struct VolumePicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // row-major words: red in the lowest byte, alpha in the highest
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

struct DisplayColour {
    double red = 0, green = 0, blue = 0, opacity = 1;  // sRGB, encoded, 0 … 1
};

// What a cloud's colours after differ in from earlier ones, as their maker knows it: they are
// those of `after` and `afterRGB` but at the samples listed.
struct CloudChanges {
    CloudColumn<Vec3> after;
    CloudColumn<std::uint32_t> afterRGB;
    std::vector<std::uint32_t> samples;
};

// The volume drawn again and again with one camera, size, colours before, reference and wall:
// a drawing after the first redraws only the bands of the picture that a changed colour after
// reaches (a pin drag changes the colours near the pin), and gives the very picture a drawing
// made afresh gives. One thread at a time.
class VolumeCanvas {
public:
    // A drawing that remembers nothing draws every picture afresh, at the cost of one.
    explicit VolumeCanvas(bool remembers = true) : remembers_(remembers) {}
    // Turns words of the picture (red in the lowest byte, alpha in the highest) into the words
    // shown, in place and all at once; it must map each word on its own (a conversion pixel by
    // pixel), so the dots' colours and the layers under them can be mapped apart.
    using MapWords = std::function<void(std::vector<std::uint32_t>&)>;
    // False, with nothing kept, when VolumeRenderer::render gives no picture. `mapKey` names
    // the map: a drawing with another key, or with or without a map, starts afresh.
    // `since`, when it starts from the colours the last drawing had, spares looking at the
    // samples it does not list.
    bool draw(const ColorCloud& cloud, const VolumeCamera& camera, bool showBefore, int width, int height,
              const ReferenceCloud* reference, const GamutHull* hull, const MapWords& map = {},
              std::uint64_t mapKey = 0, const CloudChanges* since = nullptr);
    const VolumePicture& picture() const { return picture_; }
    // The picture, kept no more: the next drawing starts afresh.
    VolumePicture takePicture() {
        key_.reset();
        return std::move(picture_);
    }
    // The next drawing starts afresh.
    void forget() { key_.reset(); }
    // How many blocks of the picture the last drawing redrew, of how many.
    std::pair<std::size_t, std::size_t> redrawn() const { return redrawn_; }
    // Which blocks of the picture the last drawing wrote (all when it started afresh), a mask
    // of column blocks per band of rows, for eachRun.
    const std::vector<std::uint64_t>& redrawnBlocks() const { return redrawnBlocks_; }
    // Calls copy(y, from, to) for each run of columns [from, to) of row y in the blocks marked
    // (masks as redrawnBlocks gives them, for a picture of this size).
    template <class Copy>
    void eachRun(const std::vector<std::uint64_t>& blocks, const Copy& copy) const {
        for (std::size_t band = 0; band + 1 < bandRows_.size() && band < blocks.size(); ++band)
            for (int k = 0; k < 64;) {
                if (!(blocks[band] >> k & 1)) {
                    ++k;
                    continue;
                }
                int e = k;
                while (e < 64 && (blocks[band] >> e & 1)) ++e;
                const int from = std::min(k * blockWidth_, picture_.width), to = std::min(e * blockWidth_, picture_.width);
                for (int y = bandRows_[band]; y < bandRows_[band + 1] && from < to; ++y) copy(y, from, to);
                k = e;
            }
    }

    struct Spot {
        std::int32_t x = std::numeric_limits<std::int32_t>::min();  // left column of its block or dot; none when off
        std::int32_t y = 0;                                          // top row
        float depth = 0;
        std::uint32_t colour = 0;
        std::int32_t size = 0;
    };

private:
    struct Key {
        VolumeCamera camera;
        int width = 0, height = 0;
        bool ghost = false;
        CloudColumn<Vec3> before;  // when the ghost shows
        std::optional<ReferenceCloud> reference;
        std::optional<GamutHull> hull;
        bool mapped = false;
        std::uint64_t mapKey = 0;
    };
    bool holds(const ColorCloud& cloud, const VolumeCamera& camera, bool ghost, int width, int height,
               const ReferenceCloud* reference, const GamutHull* hull, bool mapped, std::uint64_t mapKey) const;
    bool remembers_ = true;
    std::optional<Key> key_;
    std::vector<std::uint32_t> backdrop_;  // the ghost and the reference, mapped
    CloudColumn<Vec3> after_;
    CloudColumn<std::uint32_t> afterRGB_;
    std::vector<Spot> dots_;  // colours mapped
    VolumePicture picture_;
    std::pair<std::size_t, std::size_t> redrawn_{0, 0};
    // The blocks the last drawing wrote: a bit per block of blockWidth_ columns, per band of
    // rows bandRows_[band] … bandRows_[band + 1].
    std::vector<std::uint64_t> redrawnBlocks_;
    std::vector<int> bandRows_;
    int blockWidth_ = 1;
};

namespace VolumeRenderer {

// None when either side is 4 pixels or less or the cloud has no colours. With a hull the
// colours outside it are drawn red and a little larger.
std::optional<VolumePicture> render(const ColorCloud& cloud, const VolumeCamera& camera, bool showBefore, int width,
                                    int height, const ReferenceCloud* reference, const GamutHull* hull = nullptr);

// The dot's side in pixels for a picture size and zoom.
int dotSize(int width, int height, double zoom);

// The display colour of an OKLCh colour (hue in degrees).
DisplayColour color(const std::array<double, 3>& lch, double opacity);

}  // namespace VolumeRenderer

}  // namespace k58
