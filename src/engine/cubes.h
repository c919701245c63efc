#pragma once
// The baked colour cubes of an edit and applying them to a picture: the grade's stage. The
// engine bakes them (Engine::cubes); applying them needs nothing but the cubes.
#include <cstddef>
#include <memory>
#include <mutex>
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
    std::shared_ptr<const ColourCube> base;
    std::shared_ptr<const ColourCube> beforeLook;
    std::shared_ptr<const LookPass> look;

    // Whether the render has any grade to apply.
    bool grades() const { return full || look; }
};

// Looks every pixel up in a Display P3 cube; unchanged without one.
Image applyCube(const Image& image, const std::shared_ptr<const ColourCube>& cube,
                CubeLookup lookup = CubeLookup::exact);
// The whole grade of `cubes` (not the base): before the look, the look, after it; a live
// frame's with the live lookup.
Image applyGrade(const Image& image, const Cubes& cubes, CubeLookup lookup = CubeLookup::exact);

}  // namespace k58
