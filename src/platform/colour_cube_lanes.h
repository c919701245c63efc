#pragma once
// The colour cube's pixel kernel many pixels at a time (filters_colour.cpp), for processors with
// AVX2 or AVX-512. The vector forms do the scalar kernel's operations in its order, so they give
// the same bits; only filter sources and the movie rows include this.
#include <cstddef>

namespace k58::detail {

// What one run of the kernel reads; the tables are the curves' CurveTable values.
struct CubeKernel {
    const float* cube = nullptr;
    // Not null: the cube read from here instead, each entry followed by the next along red less
    // it (zero for the last), 8 floats an entry.
    const float* cubeSteps = nullptr;
    int n = 0;
    const float* toP3 = nullptr;    // null: no change of primaries
    const float* fromP3 = nullptr;
    const float* encode = nullptr;  // null: no transfer curve
    const float* decode = nullptr;
    int steps = 0;  // the tables' steps over 0…1
    float (*encodeExact)(float) = nullptr;
    float (*decodeExact)(float) = nullptr;
    // The exact encoding of the first `nearOneCount` floats above 1 (from index 1), the only
    // ones up to 1.01 it takes below 1; every other one there the cube reads as 1. A count
    // below 0: the kernel works each of them out with encodeExact.
    const float* nearOne = nullptr;
    int nearOneCount = -1;
    float keep = 0;  // the share of the (unclamped) looked-up colour added to the cube's value
    // Not null: clampedToGamut's kernel through these matrices on each result, as a second
    // pass would run it, before the result is stored.
    const float* clampTo = nullptr;
    const float* clampFrom = nullptr;
    // The live lookup's: a value down to −1 reads the tables at its magnitude and takes its sign
    // back (the curve is odd), as a wide colour's negative channels are many; only beyond ±1
    // is the curve worked out.
    bool mirror = false;
    // A pass in two halves, for a picture whose cube changes while it does not: `inputOnly`
    // stores what the cube reads (the colour out of its alpha, in the cube's space, encoded;
    // alpha kept) in place of the result; `fromInput` takes such pixels and finishes the
    // lookup (set no toP3 and no encode with it). Only without `keep` or a clamp.
    bool inputOnly = false;
    bool fromInput = false;
    // Each colour as read first rolled off above 0.85 as a raw source's tone does (RollOffSpan in
    // filters.h), alpha kept.
    bool rollOff = false;
};

// Runs the kernel over the largest whole number of vectors in `count` pixels, read from `in`
// and written to `out` (which may be `in`), and returns how many pixels it did; the caller
// does the rest.
using CubeLanesFn = std::size_t (*)(const float* in, float* out, std::size_t count, const CubeKernel& k);
std::size_t cubeLanes8(const float* in, float* out, std::size_t count, const CubeKernel& k);   // AVX2 only
std::size_t cubeLanes16(const float* in, float* out, std::size_t count, const CubeKernel& k);  // AVX-512 only

// The sRGB transfer curve (or its inverse) through `table` on R, G and B of the largest whole
// number of vectors in `count` pixels, `exact` outside 0…1 (with `mirror`, as CubeKernel's,
// beyond ±1); returns how many pixels it did.
using CurveLanesFn = std::size_t (*)(float* rgba, std::size_t count, const float* table, int steps,
                                     float (*exact)(float), bool mirror);
std::size_t curveLanes8(float* rgba, std::size_t count, const float* table, int steps, float (*exact)(float),
                        bool mirror);
std::size_t curveLanes16(float* rgba, std::size_t count, const float* table, int steps, float (*exact)(float),
                         bool mirror);

// A movie frame's display encoding (videorows::displayEncoded) of the largest whole number of
// vectors in `count` premultiplied RGBA pixels, as three planes; returns how many it did.
std::size_t displayLanes8(const float* rgba, std::size_t count, const float* table, int steps, float* r, float* g,
                          float* b);  // AVX2 only
std::size_t displayLanes16(const float* rgba, std::size_t count, const float* table, int steps, float* r, float* g,
                           float* b);  // AVX-512 only

// clampedToGamut's kernel on the largest whole number of vectors in `count` pixels: through
// the 3 × 3 matrix `to`, clamped to 0…1, back through `from`; returns how many pixels it did.
using ClampLanesFn = std::size_t (*)(float* rgba, std::size_t count, const float* to, const float* from);
std::size_t gamutClampLanes8(float* rgba, std::size_t count, const float* to, const float* from);
std::size_t gamutClampLanes16(float* rgba, std::size_t count, const float* to, const float* from);

// The most pixels at a time the colour cube's kernels run now: 16, 8 or 1 (cpu_dispatch.h).
int widestCubeLanes();

}  // namespace k58::detail
