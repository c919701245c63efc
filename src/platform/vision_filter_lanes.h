#pragma once
// The networks' own filters' rows many floats at a time (vision_filter_lanes_avx2.cpp,
// vision_filter_lanes_avx512.cpp), one body on the lane layer (vision_filter_lanes_impl.h): a
// depthwise filter's row of taps, each sum a product and a sum a tap (no fused multiply-adds),
// and the 1 × 1 mix of channels, each sum a chain of fused multiply-adds, both with what follows
// a sum applied while it is in registers. The filter rows take eight lanes at AVX-512 too (they
// are laid out in runs of 8, and the networks' narrow rows are slower in runs of 16); the mix's
// block is three vectors of the width's lanes.
#include <cstddef>
#include <vector>

#include "platform/cpu_dispatch.h"

namespace k58::detail {

// One output row: out[x] = Σ taps w · rows[tap][x + shift], summed from zero in tap order.
struct Tap {
    const float* row;  // the source row, already offset by the tap's column
    float weight;
};

// What follows a convolution's sums, value by value while they are in registers: its bias, the
// scales and shifts folded into it and a plain, leaky or clipped ReLU, in the order and with the
// operations OpenCV's layers and OwnLayer::finish take them, so each value is what a pass of its
// own over the channel would make of it (and the outputs need not be read again).
struct Ends {
    static constexpr int maxSteps = 2;
    enum Kind { scale, shift, both };
    enum Activation { none, relu, clip, hardSwish };
    const float* bias = nullptr;  // a value a channel, or none
    int steps = 0;
    Kind kinds[maxSteps]{};
    std::vector<float> a[maxSteps], b[maxSteps];  // a value a channel
    Activation activation = none;
    float slope = 0, lo = 0, hi = 0;
    bool activationAfter = false;  // another activation, applied to each finished channel after
};

struct VisionFilterLanes {
    // Pixels a block of the 1 × 1 mix: three vectors (24 at AVX2, 48 at AVX-512).
    int mixPixels;
    // The bytes a vector: a streamed mix's `out` and `outStride` keep this alignment.
    int vectorBytes;
    // One output row of `count` taps into `out`, in whole runs of 8 past `width` up to the next
    // multiple of 8 (the caller's row has the room, and its source rows the values to read); with
    // `e` applied (channel `c`) when given.
    void (*filterRow)(const Tap* taps, int count, float* out, int width, const Ends* e, int c);
    // Output channels r < rows of a block: out[r · outStride + p] = Σ_i w[r · inputs + i] ·
    // in[i · inStride + p] for the block's mixPixels pixels p, each sum a chain of fused
    // multiply-adds from zero in channel order, then `e` when given. Streamed, the outputs go
    // past the caches (`out` and `outStride` then keep vectorBytes' alignment; a fence after).
    void (*mix)(const float* w, int inputs, int rows, const float* in, std::size_t inStride, float* out,
                std::size_t outStride, const Ends* e, bool stream);
    // Whether each of the block's `inputs` rows of mixPixels values holds one value throughout,
    // to the bit: then each output of the block is one value too.
    bool (*sameAcross)(const float* in, int inputs);
    // The outputs of one pixel whose inputs are `in` (one value a row of mixPixels): each the
    // chain mix makes for each of its pixels, then `e` as mix applies it.
    void (*mixOne)(const float* w, int inputs, int rows, const float* in, float* out, const Ends* e);
};
const VisionFilterLanes& visionFilterLanes8();   // AVX2 with FMA only
const VisionFilterLanes& visionFilterLanes16();  // AVX-512 (and AVX2 with FMA) only

// The kernels of the widest width that runs (cpu_dispatch.h); null: neither.
inline const VisionFilterLanes* visionFilterLanes() {
    if (!cpu::runs(cpu::Isa::avx2Fma)) return nullptr;
    return cpu::runs(cpu::Isa::avx512f) ? &visionFilterLanes16() : &visionFilterLanes8();
}

}  // namespace k58::detail
