#pragma once
// The resampler's passes across over the lanes of `L` (resample_lanes_avx2.cpp, _avx512.cpp).
// Compiled for wider vectors than the rest of the program, so it uses no inline function
// shared with other files.
#include <cstddef>
#include <cstring>

#include "platform/resample_lanes.h"

namespace k58::detail::resample_lanes {

// Outputs x … x + G − 1 of the interleaved rows at `in` (L floats a source position): each
// output's sum one chain in tap order; the G chains are independent, so they overlap in the
// adder. Output j's weight of tap t is w[t · tapStep + j · outStep]: (G, 1) for a group laid
// out as acrossGroupWeights lays it, (1, taps) for the taps' own weights.
template <class L, int G>
[[gnu::always_inline]] inline void outputs(const float* in, AcrossTaps across, const float* w, int tapStep, int outStep,
                                           int x, typename L::F (&acc)[G]) {
    constexpr std::size_t k = L::lanes;
    const int taps = across.taps;
    const int* idx = across.index + std::size_t(x) * std::size_t(taps);
    _Pragma("GCC unroll 16") for (int j = 0; j < G; ++j) acc[j] = L::set1(0.0f);
    bool inside = true;
    _Pragma("GCC unroll 16") for (int j = 0; j < G; ++j) inside = inside && idx[j * taps + taps - 1] - idx[j * taps] == taps - 1;
    if (inside) {
        // Away from the edges the taps are neighbouring positions: no index to look up.
        const float* p[G];
        _Pragma("GCC unroll 16") for (int j = 0; j < G; ++j) p[j] = in + std::size_t(idx[j * taps]) * k;
        for (int t = 0; t < taps; ++t, w += tapStep)
            _Pragma("GCC unroll 16") for (int j = 0; j < G; ++j)
                acc[j] = L::add(acc[j], L::mul(L::set1(w[j * outStep]), L::load(p[j] + std::size_t(t) * k)));
    } else {
        for (int t = 0; t < taps; ++t, w += tapStep)
            _Pragma("GCC unroll 16") for (int j = 0; j < G; ++j)
                acc[j] = L::add(acc[j], L::mul(L::set1(w[j * outStep]), L::load(in + std::size_t(idx[j * taps + t]) * k)));
    }
}

// One row a lane: the rows' floats turned into positions a vector at a time.
template <class L>
void planeRows(const float* const* rows, int width, AcrossTaps across, int n, float* const* out, int count, float* scratch) {
    using F = typename L::F;
    constexpr int k = L::lanes;
    int x = 0;
    for (; x + k <= width; x += k) {
        F v[k];
        _Pragma("GCC unroll 16") for (int r = 0; r < k; ++r) v[r] = L::load(rows[r] + x);
        L::transpose(v);
        _Pragma("GCC unroll 16") for (int j = 0; j < k; ++j) L::store(scratch + std::size_t(x + j) * k, v[j]);
    }
    for (; x < width; ++x)
        for (int r = 0; r < k; ++r) scratch[std::size_t(x) * k + std::size_t(r)] = rows[r][x];
    const int taps = across.taps;
    // A vector of outputs four chains at a time, turned back into rows.
    x = 0;
    for (; x + k <= n; x += k) {
        F acc[k];
        _Pragma("GCC unroll 4") for (int j = 0; j < k; j += 4) {
            F four[4];
            outputs<L, 4>(scratch, across, across.weight + std::size_t(x + j) * std::size_t(taps), 1, taps, x + j, four);
            acc[j] = four[0], acc[j + 1] = four[1], acc[j + 2] = four[2], acc[j + 3] = four[3];
        }
        L::transpose(acc);
        for (int r = 0; r < count; ++r) L::store(out[r] + x, acc[r]);
    }
    alignas(64) float one[k];
    for (; x < n; ++x) {
        F acc[1];
        outputs<L, 1>(scratch, across, across.weight + std::size_t(x) * std::size_t(taps), 1, taps, x, acc);
        L::store(one, acc[0]);
        for (int r = 0; r < count; ++r) out[r][x] = one[r];
    }
}

// One row's RGBA pixels a quarter of a vector: the rows' pixels turned into positions a
// vector at a time, each group's outputs turned back into rows.
template <class L>
void pixelRows(const float* const* rows, int width, AcrossTaps across, const float* grouped, int n, float* const* out,
               int count, float* scratch) {
    using F = typename L::F;
    constexpr int k = L::lanes, P = k / 4;
    static_assert(kAcrossGroup % P == 0);
    int x = 0;
    for (; x + P <= width; x += P) {
        F v[P];
        _Pragma("GCC unroll 4") for (int r = 0; r < P; ++r) v[r] = L::load(rows[r] + std::size_t(x) * 4);
        L::transposePixels(v);
        _Pragma("GCC unroll 4") for (int j = 0; j < P; ++j) L::store(scratch + std::size_t(x + j) * k, v[j]);
    }
    for (; x < width; ++x)
        for (int r = 0; r < P; ++r) std::memcpy(scratch + std::size_t(x) * k + std::size_t(r) * 4, rows[r] + std::size_t(x) * 4, 16);
    const int taps = across.taps;
    x = 0;
    for (; x + kAcrossGroup <= n; x += kAcrossGroup) {
        F acc[kAcrossGroup];
        outputs<L, kAcrossGroup>(scratch, across, grouped + std::size_t(x) * std::size_t(taps), kAcrossGroup, 1, x, acc);
        _Pragma("GCC unroll 8") for (int j = 0; j < kAcrossGroup; j += P) {
            F v[P];
            _Pragma("GCC unroll 4") for (int q = 0; q < P; ++q) v[q] = acc[j + q];
            L::transposePixels(v);
            for (int r = 0; r < count; ++r) L::store(out[r] + std::size_t(x + j) * 4, v[r]);
        }
    }
    alignas(64) float one[k];
    for (; x < n; ++x) {
        F acc[1];
        outputs<L, 1>(scratch, across, across.weight + std::size_t(x) * std::size_t(taps), 1, taps, x, acc);
        L::store(one, acc[0]);
        for (int r = 0; r < count; ++r) std::memcpy(out[r] + std::size_t(x) * 4, one + 4 * r, 16);
    }
}

// One row's outputs with taps of their own (SpreadTaps): a vector of lanes / 4 outputs where
// spreadAt marks one, each lane's products summed in tap order from zero as the plain loop does.
template <class L>
void pixelsSpread(const float* row, SpreadTaps t, int width, float* out) {
    using F = typename L::F;
    constexpr int k = L::lanes, P = k / 4;
    for (int x = 0; x < width;) {
        const int n = t.count[x];
        if (t.spreadAt[x] < 0) {
            float acc[4] = {0, 0, 0, 0};
            const float* w = t.weight + t.offset[x];
            const float* p = row + std::size_t(t.first[x]) * 4;
            for (int i = 0; i < n; ++i, p += 4)
                for (int c = 0; c < 4; ++c) acc[c] += w[i] * p[c];
            std::memcpy(out + std::size_t(x) * 4, acc, sizeof acc);
            ++x;
            continue;
        }
        const float* w = t.spread + t.spreadAt[x];
        const float* p[P];
        _Pragma("GCC unroll 4") for (int q = 0; q < P; ++q) p[q] = row + std::size_t(t.first[x + q]) * 4;
        F acc = L::set1(0.0f);
        for (int i = 0; i < n; ++i, w += k)
            acc = L::add(acc, L::mul(L::load(w), L::pixelsFrom([&](int q) { return p[q] + std::size_t(i) * 4; })));
        L::store(out + std::size_t(x) * 4, acc);
        x += P;
    }
}

}  // namespace k58::detail::resample_lanes
