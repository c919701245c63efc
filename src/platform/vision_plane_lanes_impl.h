#pragma once
// The networks' plane mean and hard swish over the lanes of `L` (vision_plane_lanes_avx2.cpp,
// _avx512.cpp). Compiled for wider vectors than the rest of the program, so it uses no inline
// function shared with other files.
#include <cstddef>

#include "platform/vision_plane_lanes.h"

namespace k58::detail::vision_plane_lanes {

template <class L>
float planeSum(const float* values, std::size_t count) {
    using F = typename L::F;
    constexpr int k = L::lanes, vectors = kPlaneSums / k;
    F acc[vectors];
    for (F& a : acc) a = L::set1(0.0f);
    std::size_t i = 0;
    for (; i + kPlaneSums <= count; i += kPlaneSums)
        for (int j = 0; j < vectors; ++j) acc[j] = L::add(acc[j], L::load(values + i + std::size_t(j * k)));
    alignas(64) float sums[kPlaneSums];
    for (int j = 0; j < vectors; ++j) L::store(sums + j * k, acc[j]);
    for (std::size_t j = 0; i < count; ++i, ++j) sums[j] = sums[j] + values[i];
    float sum = 0;
    for (const float v : sums) sum = sum + v;
    return sum;
}

template <class L>
std::size_t hardSwish(const float* src, float* dst, std::size_t count) {
    constexpr std::size_t k = L::lanes;
    std::size_t i = 0;
    for (; i + k <= count; i += k) {
        const auto v = L::load(src + i);
        const auto share = L::add(L::div(v, L::set1(6.0f)), L::set1(0.5f));
        L::store(dst + i, L::mul(v, L::max(L::min(share, L::set1(1.0f)), L::set1(0.0f))));
    }
    return i;
}

template <class L>
constexpr VisionPlaneLanes table() {
    return {planeSum<L>, hardSwish<L>};
}

}  // namespace k58::detail::vision_plane_lanes
