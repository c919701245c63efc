#pragma once
// The networks' own filters' rows many floats at a time (vision_filter_lanes_avx2.cpp), one body
// on the lane layer (vision_filter_lanes_impl.h): a depthwise filter's row of taps, each sum a
// product and a sum a tap (no fused multiply-adds), and the 1 × 1 mix of channels, each sum a
// chain of fused multiply-adds, both with what follows a sum applied while it is in registers.
// Eight lanes at AVX-512 too: the filters' rows are laid out in runs of 8 and the mix's blocks
// of 24 pixels.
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

// Pixels a block of the 1 × 1 mix: three runs of 8.
constexpr int kMixPixels = 24;

struct VisionFilterLanes {
    // One output row of `count` taps into `out`, in whole runs of 8 past `width` up to the next
    // multiple of 8 (the caller's row has the room, and its source rows the values to read); with
    // `e` applied (channel `c`) when given.
    void (*filterRow)(const Tap* taps, int count, float* out, int width, const Ends* e, int c);
    // Output channels r < rows of a block: out[r · outStride + p] = Σ_i w[r · inputs + i] ·
    // in[i · inStride + p] for the block's kMixPixels pixels p, each sum a chain of fused
    // multiply-adds from zero in channel order, then `e` when given. Streamed, the outputs go
    // past the caches (`out` and `outStride` then keep 32-byte alignment; a fence after).
    void (*mix)(const float* w, int inputs, int rows, const float* in, std::size_t inStride, float* out,
                std::size_t outStride, const Ends* e, bool stream);
    // Whether each of the block's `inputs` rows of kMixPixels values holds one value throughout,
    // to the bit: then each output of the block is one value too.
    bool (*sameAcross)(const float* in, int inputs);
    // The outputs of one pixel whose inputs are `in` (one value a row of kMixPixels): each the
    // chain mix makes for each of its pixels, then `e` as mix applies it.
    void (*mixOne)(const float* w, int inputs, int rows, const float* in, float* out, const Ends* e);
};
const VisionFilterLanes& visionFilterLanes8();  // AVX2 with FMA only

// The kernels where the processor runs them (cpu_dispatch.h); null: it does not.
inline const VisionFilterLanes* visionFilterLanes() {
    return cpu::runs(cpu::Isa::avx2Fma) ? &visionFilterLanes8() : nullptr;
}

}  // namespace k58::detail
