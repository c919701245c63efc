#pragma once
// The baked colour cubes of an edit and applying them to a picture: the grade's stage. The
// engine bakes them (Engine::cubes); applying them needs nothing but the cubes.
#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/colour_cube.h"
#include "platform/image.h"

namespace k58 {

// A look sampled on its own lattice: its corrections (entry minus lattice point, strength
// taken in) in the sRGB domain, and the share of each colour it keeps (applyColourCubeOver).
// With skin protection, which acts on colours beyond the sRGB gamut too, the cube's axes span
// the sRGB-encoded values from `low` over `width` (a lattice reaching past 0…1 whose planes
// still fall on 0 and 1) and hold the corrections scaled to that span.
struct LookPass {
    ColourCube cube;
    float keep = 1;
    float low = 0, width = 1;
};

struct ColorPipeline;

// The look passes of recent grades. A pass depends only on the look's cube, whether it renders
// black and white, its strength and its skin protection, so a drag of any other control keeps
// it. An entry holds the look's very buffer (immutable, so its address stays its own) and
// those numbers. The lock is held only to look up and to store, never while a pass is baked.
class LookPassCache {
public:
    static constexpr std::size_t capacity = 2;

    std::shared_ptr<const LookPass> find(const ColorPipeline& p) const;
    void store(const ColorPipeline& p, std::shared_ptr<const LookPass> pass);

private:
    struct Entry {
        std::shared_ptr<const std::vector<float>> source;
        int n = 0;
        bool isMono = false;
        double strength = 0, skin = 0;
        std::shared_ptr<const LookPass> pass;
        bool holds(const ColorPipeline& p) const;
    };
    mutable std::mutex lock_;
    std::vector<Entry> entries_;  // oldest first
};

// The baked colour cubes of one edit: the whole grade, and the grade without the look for a
// look aimed at the subject or the background. Empty when nothing changes.
//
// With a look, the grade is split about it, so the look's own cube is sampled once rather than
// resampled into a cube of another lattice (whose cells would cut across the look's clamp at the
// sRGB gamut's faces): `beforeLook` (none when nothing precedes the look), `look`, and `full`
// holding the grade after the look (none when only the clamp to the gamut follows it).
struct Cubes {
    std::shared_ptr<const ColourCube> full;
    // With `aimed`, the grade without the look; none when that grade changes nothing.
    std::shared_ptr<const ColourCube> base;
    std::shared_ptr<const ColourCube> beforeLook;
    std::shared_ptr<const LookPass> look;
    bool aimed = false;  // the look goes on the subject or the background alone

    // Whether the render has any grade to apply.
    bool grades() const { return full || look; }
};

// What the picture beneath a live frame's cubes is made of, where the render can say: a source
// whose pixels others hold, with nothing pending on it, and with `gains` the white balance and
// exposure worked on it alone (beneath the raw base contrast with `beneath`, rolled off there
// with `rolled`). Two pictures made of one buffer so are the same picture.
struct CubeInput {
    Image source;
    std::optional<std::array<double, 3>> gains;
    bool beneath = false, rolled = false;
    bool operator==(const CubeInput& other) const;
};

// The first cube's input of a live frame (colourCubeInput: the picture as the cube reads it),
// kept while a colour control is dragged: its frames change the cubes, not the picture beneath
// them, so each looks the kept input up and does none of the work before it. Made on the second
// frame in a row of one picture, so a drag that changes the picture makes none. One picture is
// kept (its input is the size of a frame, 16 bytes a pixel), till clear(); none larger than a
// preview.
class CubeInputCache {
public:
    static constexpr std::size_t mostPixels = 5'000'000;

    // The input of the picture made as `made` is (`picture`), kept or made now; empty when this
    // is the first frame of it in a row.
    Image input(const CubeInput& made, const Image& picture);
    void clear();

private:
    std::mutex lock_;
    std::optional<CubeInput> seen_;  // the last picture asked for
    Image input_;                    // its input, once made
};

// Looks every pixel up in a Display P3 cube; unchanged without one.
Image applyCube(const Image& image, const std::shared_ptr<const ColourCube>& cube,
                CubeLookup lookup = CubeLookup::exact);
// The whole grade of `cubes` (not the base): before the look, the look, after it; a live
// frame's with the live lookup. `rolledFirst`: the grade of the picture tone's roll-off alone
// would make (Tone::tone with highlights and shadows at 0), rolled off in the grade's first pass
// rather than in one of its own.
Image applyGrade(const Image& image, const Cubes& cubes, CubeLookup lookup = CubeLookup::exact, bool rolledFirst = false);
// The same for a live frame that keeps its first cube's input in `kept`: the picture beneath
// made as `made` says, or when that is not known, a picture with nothing pending whose pixels
// others hold (found by them). The same bits. With `rolledFirst` (as above) nothing is kept.
Image applyGrade(const Image& image, const Cubes& cubes, CubeLookup lookup, CubeInputCache& kept,
                 const std::optional<CubeInput>& made, bool rolledFirst = false);

}  // namespace k58
