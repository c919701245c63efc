#pragma once
// The networks' plane mean and hard swish many floats at a time (vision_plane_lanes_avx2.cpp,
// vision_plane_lanes_avx512.cpp), one body for every width (vision_plane_lanes_impl.h): each
// lane the one-by-one loop's operations in its order, so every width gives the same bits.
#include <cstddef>

#include "platform/cpu_dispatch.h"

namespace k58::detail {

// The running sums a plane's mean keeps: value i goes to sum i mod 32.
constexpr int kPlaneSums = 32;

// The sum of `count` values as the one-by-one loop makes it: 32 running sums, then those
// added in order.
inline float planeSumOneByOne(const float* values, std::size_t count) {
    float sums[kPlaneSums] = {};
    for (std::size_t i = 0; i < count; ++i) sums[i % kPlaneSums] = sums[i % kPlaneSums] + values[i];
    float sum = 0;
    for (const float v : sums) sum = sum + v;
    return sum;
}

// x · max(0, min(1, x / 6 + 0.5)), with the operations OpenCV's hard swish uses.
inline float hardSwishOf(float x) {
    const float share = x / 6.0f + 0.5f;
    // std::min(1.0f, share) and std::max(0.0f, upTo1), written out: 1 for a NaN share.
    const float upTo1 = share < 1.0f ? share : 1.0f;
    return x * (0.0f < upTo1 ? upTo1 : 0.0f);
}

struct VisionPlaneLanes {
    float (*planeSum)(const float* values, std::size_t count);
    // dst[i] = hardSwishOf(src[i]) for the first floats of count, a whole number of vectors;
    // returns how many, the caller does the rest.
    std::size_t (*hardSwish)(const float* src, float* dst, std::size_t count);
};
const VisionPlaneLanes& visionPlaneLanes8();   // AVX2 only
const VisionPlaneLanes& visionPlaneLanes16();  // AVX-512 only

// The kernels of the widest width that runs (cpu_dispatch.h); null: neither.
inline const VisionPlaneLanes* visionPlaneLanes() {
    return cpu::runs(cpu::Isa::avx512f) ? &visionPlaneLanes16() : cpu::runs(cpu::Isa::avx2) ? &visionPlaneLanes8() : nullptr;
}

}  // namespace k58::detail
