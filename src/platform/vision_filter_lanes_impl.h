#pragma once
// The networks' filter rows and 1 × 1 mix over the lanes of `L` (vision_filter_lanes_avx2.cpp,
// vision_filter_lanes_avx512.cpp).
// Compiled for wider vectors than the rest of the program, so it uses no inline function
// shared with other files.
#include <cstddef>

#include "platform/vision_filter_lanes.h"

namespace k58::detail::vision_filter_lanes {

template <class L>
[[gnu::always_inline]] inline typename L::F endOf(const Ends& e, typename L::F v, int c) {
    using F = typename L::F;
    if (e.bias) v = L::add(v, L::set1(e.bias[c]));
    for (int k = 0; k < e.steps; ++k) {
        const std::size_t i = std::size_t(c);
        if (e.kinds[k] != Ends::shift) v = L::mul(v, L::set1(e.a[k].data()[i]));
        if (e.kinds[k] != Ends::scale) v = L::add(v, L::set1(e.b[k].data()[i]));
    }
    if (e.activation == Ends::relu) {
        // x ≥ 0 ? x : slope · x, as OpenCV's ReLU.
        v = L::select(L::ge(v, L::set1(0.0f)), v, L::mul(v, L::set1(e.slope)));
    } else if (e.activation == Ends::clip) {
        v = L::min(L::max(v, L::set1(e.lo)), L::set1(e.hi));
    } else if (e.activation == Ends::hardSwish) {
        // x · max(0, min(1, x / 6 + 0.5)), as OpenCV's hard swish works it out.
        const F share = L::add(L::div(v, L::set1(6.0f)), L::set1(0.5f));
        v = L::mul(v, L::max(L::min(share, L::set1(1.0f)), L::set1(0.0f)));
    }
    return v;
}

// `V` runs of a vector's outputs at once: enough sums in flight that the adds' latency is
// hidden. (The loops over the sums are unrolled so that the sums stay in registers.)
template <class L, int V>
[[gnu::always_inline]] inline void filterBlock(const Tap* taps, int count, float* out, int x, const Ends* e, int c) {
    using F = typename L::F;
    constexpr int k = L::lanes;
    F sum[V];
    _Pragma("GCC unroll 8") for (int v = 0; v < V; ++v) sum[v] = L::set1(0.0f);
    for (int t = 0; t < count; ++t) {
        const F w = L::set1(taps[t].weight);
        const float* row = taps[t].row + x;
        _Pragma("GCC unroll 8") for (int v = 0; v < V; ++v) sum[v] = L::add(sum[v], L::mul(w, L::load(row + k * v)));
    }
    if (e) _Pragma("GCC unroll 8") for (int v = 0; v < V; ++v) sum[v] = endOf<L>(*e, sum[v], c);
    _Pragma("GCC unroll 8") for (int v = 0; v < V; ++v) L::store(out + x + k * v, sum[v]);
}

template <class L>
void filterRow(const Tap* taps, int count, float* out, int width, const Ends* e, int c) {
    constexpr int k = L::lanes;
    int x = 0;
    for (; x + 8 * k <= width; x += 8 * k) filterBlock<L, 8>(taps, count, out, x, e, c);
    // What is left after the whole blocks takes up to eight runs (57 to 63 outputs: eight).
    switch ((width - x + k - 1) / k) {
    case 8: filterBlock<L, 8>(taps, count, out, x, e, c); break;
    case 7: filterBlock<L, 7>(taps, count, out, x, e, c); break;
    case 6: filterBlock<L, 6>(taps, count, out, x, e, c); break;
    case 5: filterBlock<L, 5>(taps, count, out, x, e, c); break;
    case 4: filterBlock<L, 4>(taps, count, out, x, e, c); break;
    case 3: filterBlock<L, 3>(taps, count, out, x, e, c); break;
    case 2: filterBlock<L, 2>(taps, count, out, x, e, c); break;
    case 1: filterBlock<L, 1>(taps, count, out, x, e, c); break;
    default: break;
    }
}

// Pixels a block of the mix: three vectors.
template <class L>
constexpr int kBlock = 3 * L::lanes;

// `Rows` channels × a block's pixels; `in` holds kBlock readable values a row.
template <class L, int Rows, bool Stream>
[[gnu::always_inline]] inline void mixBlock(const float* w, int inputs, const float* in, std::size_t inStride, float* out,
                                            std::size_t outStride, const Ends* e, int row) {
    using F = typename L::F;
    constexpr int k = L::lanes, V = kBlock<L> / k;
    F sum[Rows][V];
    _Pragma("GCC unroll 4") for (int r = 0; r < Rows; ++r) _Pragma("GCC unroll 4") for (int v = 0; v < V; ++v) sum[r][v] = L::set1(0.0f);
    for (int i = 0; i < inputs; ++i) {
        const float* values = in + std::size_t(i) * inStride;
        F a[V];
        _Pragma("GCC unroll 4") for (int v = 0; v < V; ++v) a[v] = L::load(values + k * v);
        _Pragma("GCC unroll 4") for (int r = 0; r < Rows; ++r) {
            const F m = L::set1(w[std::size_t(r) * inputs + i]);
            _Pragma("GCC unroll 4") for (int v = 0; v < V; ++v) sum[r][v] = L::fma(m, a[v], sum[r][v]);
        }
    }
    if (e)
        _Pragma("GCC unroll 4") for (int r = 0; r < Rows; ++r) _Pragma("GCC unroll 4") for (int v = 0; v < V; ++v)
            sum[r][v] = endOf<L>(*e, sum[r][v], row + r);
    _Pragma("GCC unroll 4") for (int r = 0; r < Rows; ++r) {
        float* o = out + std::size_t(r) * outStride;
        _Pragma("GCC unroll 4") for (int v = 0; v < V; ++v) {
            if constexpr (Stream)
                L::stream(o + k * v, sum[r][v]);
            else
                L::store(o + k * v, sum[r][v]);
        }
    }
}

template <class L, bool Stream>
void mixRows(const float* w, int inputs, int rows, const float* in, std::size_t inStride, float* out, std::size_t outStride,
             const Ends* e) {
    int r = 0;
    for (; r + 4 <= rows; r += 4)
        mixBlock<L, 4, Stream>(w + std::size_t(r) * inputs, inputs, in, inStride, out + std::size_t(r) * outStride, outStride, e, r);
    const float* wr = w + std::size_t(r) * inputs;
    float* o = out + std::size_t(r) * outStride;
    switch (rows - r) {
    case 3: mixBlock<L, 3, Stream>(wr, inputs, in, inStride, o, outStride, e, r); break;
    case 2: mixBlock<L, 2, Stream>(wr, inputs, in, inStride, o, outStride, e, r); break;
    case 1: mixBlock<L, 1, Stream>(wr, inputs, in, inStride, o, outStride, e, r); break;
    default: break;
    }
}

template <class L>
void mix(const float* w, int inputs, int rows, const float* in, std::size_t inStride, float* out, std::size_t outStride,
         const Ends* e, bool stream) {
    if (stream)
        mixRows<L, true>(w, inputs, rows, in, inStride, out, outStride, e);
    else
        mixRows<L, false>(w, inputs, rows, in, inStride, out, outStride, e);
}

template <class L>
bool sameAcross(const float* in, int inputs) {
    using M = typename L::M;
    constexpr int k = L::lanes, V = kBlock<L> / k;
    for (int i = 0; i < inputs; ++i) {
        const float* row = in + std::size_t(i) * kBlock<L>;
        const auto first = L::bitsOf(L::set1(row[0]));
        M same = L::eqi(L::bitsOf(L::load(row)), first);
        _Pragma("GCC unroll 4") for (int v = 1; v < V; ++v) same = L::mand(same, L::eqi(L::bitsOf(L::load(row + k * v)), first));
        if (L::bits(same) != (1 << k) - 1) return false;
    }
    return true;
}

// Eight output channels' chains side by side, then one at a time; `e` on each value as a
// vector's lane.
template <class L>
void mixOne(const float* w, int inputs, int rows, const float* in, float* out, const Ends* e) {
    int r = 0;
    for (; r + 8 <= rows; r += 8) {
        float s[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        const float* wr = w + std::size_t(r) * inputs;
        for (int i = 0; i < inputs; ++i) {
            const float v = in[std::size_t(i) * kBlock<L>];
            _Pragma("GCC unroll 8") for (int k = 0; k < 8; ++k) s[k] = __builtin_fmaf(wr[std::size_t(k) * inputs + i], v, s[k]);
        }
        for (int k = 0; k < 8; ++k) out[r + k] = s[k];
    }
    for (; r < rows; ++r) {
        float s = 0;
        for (int i = 0; i < inputs; ++i) s = __builtin_fmaf(w[std::size_t(r) * inputs + i], in[std::size_t(i) * kBlock<L>], s);
        out[r] = s;
    }
    if (e) {
        alignas(64) float lanes[L::lanes];
        for (r = 0; r < rows; ++r) {
            L::store(lanes, endOf<L>(*e, L::set1(out[r]), r));
            out[r] = lanes[0];
        }
    }
}

// The mix's kernels alone (filterRow null), and with the filter rows.
template <class L>
constexpr VisionFilterLanes mixTable() {
    return {kBlock<L>, int(sizeof(typename L::F)), nullptr, mix<L>, sameAcross<L>, mixOne<L>};
}

template <class L>
constexpr VisionFilterLanes table() {
    VisionFilterLanes kernels = mixTable<L>();
    kernels.filterRow = filterRow<L>;
    return kernels;
}

}  // namespace k58::detail::vision_filter_lanes
