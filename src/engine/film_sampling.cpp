#include "engine/film_sampling.h"

#include <algorithm>
#include <bit>
#include <utility>

#include <emmintrin.h>
#include <immintrin.h>
#include <tbb/parallel_for.h>

#include "engine/film_light_lanes.h"
#include "platform/cpu_dispatch.h"

namespace k58::film {

namespace {

// One row's four-channel pixels added to their blocks' sums: a pixel's four channels in one
// vector of doubles, each lane the same sum in the same order as alone.
[[gnu::target("avx")]] void addRowToBlocks4(const float* p, int w, int factor, int blocks, double* sums) {
    for (int bx = 0; bx < blocks; ++bx, sums += 4) {
        const int x1 = std::min(w, (bx + 1) * factor);
        __m256d s = _mm256_loadu_pd(sums);
        for (int x = bx * factor; x < x1; ++x) s = _mm256_add_pd(s, _mm256_cvtps_pd(_mm_loadu_ps(p + std::size_t(x) * 4)));
        _mm256_storeu_pd(sums, s);
    }
}

// One row's one-channel pixels added to their blocks' sums, four whole blocks at a time, one
// a lane (its pixels read `factor` apart); the rest one by one. Each sum the same as alone.
[[gnu::target("avx2")]] void addRowToBlocks1(const float* p, int w, int factor, int blocks, double* sums) {
    const int whole = w / factor;  // blocks with all their pixels
    int bx = 0;
    for (; bx + 4 <= whole; bx += 4) {
        const float* first = p + std::size_t(bx) * std::size_t(factor);
        __m256d s = _mm256_loadu_pd(sums + bx);
        // Four loads, not a gather: on some processors (AMD's first Zen among them) the gather
        // takes several times as long.
        for (int i = 0; i < factor; ++i) {
            const float* q = first + i;
            s = _mm256_add_pd(s, _mm256_cvtps_pd(_mm_setr_ps(q[0], q[factor], q[2 * factor], q[3 * factor])));
        }
        _mm256_storeu_pd(sums + bx, s);
    }
    for (; bx < blocks; ++bx) {
        const int x1 = std::min(w, (bx + 1) * factor);
        for (int x = bx * factor; x < x1; ++x) sums[bx] += p[x];
    }
}

// The lanes of the two sixteen-float loads that eight blocks of `factor` pixels (1 to 4) fill:
// those pixels and no more, so eight blocks at a row's end are not read past it.
constexpr std::pair<unsigned, unsigned> smallBlockLanes(int factor) {
    const int n = 8 * factor;
    return {n >= 16 ? 0xFFFFu : (1u << n) - 1, n > 16 ? (1u << (n - 16)) - 1 : 0u};
}
static_assert([] {
    for (int f = 1; f <= 4; ++f)
        if (std::popcount(smallBlockLanes(f).first) + std::popcount(smallBlockLanes(f).second) != 8 * f) return false;
    return true;
}());

// addRowToBlocks1 for blocks of at most four pixels, eight whole blocks at a time: their
// pixels read in one or two vectors and picked out by offset within the block, in the same
// order, so each sum is the same. Returns the blocks it did.
[[gnu::target("avx512f")]] int addRowToSmallBlocks1(const float* p, int w, int factor, double* sums) {
    const int whole = w / factor;
    const __mmask16 all = 0xFFFF;
    const __mmask16 first16 = __mmask16(smallBlockLanes(factor).first), rest = __mmask16(smallBlockLanes(factor).second);
    const __m512i step = _mm512_mullo_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0, 0, 0, 0, 0),
                                            _mm512_set1_epi32(factor));
    int bx = 0;
    for (; bx + 8 <= whole; bx += 8) {
        const float* first = p + std::size_t(bx) * std::size_t(factor);
        const __m512 lo = _mm512_maskz_loadu_ps(first16, first), hi = _mm512_maskz_loadu_ps(rest, first + 16);
        __m512d s = _mm512_loadu_pd(sums + bx);
        for (int i = 0; i < factor; ++i) {
            const __m512 v = _mm512_maskz_permutex2var_ps(all, lo, _mm512_add_epi32(step, _mm512_set1_epi32(i)), hi);
            const __m256 low = _mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(0xF, _mm512_castps_pd(v), 0));
            s = _mm512_add_pd(s, _mm512_maskz_cvtps_pd(0xFF, low));
        }
        _mm512_storeu_pd(sums + bx, s);
    }
    return bx;
}

// addRowToBlocks1 for blocks of five to sixteen pixels, four whole blocks at a time: their
// pixels read in at most four vectors, and two pixels of each block picked out at once by
// offset within the block, added in the same order, so each sum is the same. Returns the
// blocks it did.
[[gnu::target("avx512f")]] int addRowToMidBlocks1(const float* p, int w, int factor, double* sums) {
    const int whole = w / factor, span = 4 * factor;
    auto part = [span](int from) {
        const int n = std::clamp(span - from, 0, 16);
        return __mmask16((1u << n) - 1);
    };
    const __mmask16 m0 = part(0), m1 = part(16), m2 = part(32), m3 = part(48);
    // Lanes 0-3 pixel i of each block, lanes 4-7 pixel i + 1.
    const __m512i step = _mm512_mullo_epi32(_mm512_setr_epi32(0, 1, 2, 3, 0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0),
                                            _mm512_set1_epi32(factor));
    const __m512i first = _mm512_add_epi32(step, _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0));
    const __m512i thirtyTwo = _mm512_set1_epi32(32);
    int bx = 0;
    for (; bx + 4 <= whole; bx += 4) {
        const float* at = p + std::size_t(bx) * std::size_t(factor);
        const __m512 a0 = _mm512_maskz_loadu_ps(m0, at), a1 = _mm512_maskz_loadu_ps(m1, at + 16),
                     a2 = _mm512_maskz_loadu_ps(m2, at + 32), a3 = _mm512_maskz_loadu_ps(m3, at + 48);
        __m256d s = _mm256_loadu_pd(sums + bx);
        for (int i = 0; i < factor; i += 2) {
            const __m512i idx = _mm512_add_epi32(first, _mm512_set1_epi32(i));
            // Indices from 32 on are in a2 and a3; the permutes read only the low five bits.
            const __m512 v = _mm512_mask_blend_ps(_mm512_cmpge_epi32_mask(idx, thirtyTwo),
                                                  _mm512_maskz_permutex2var_ps(0xFFFF, a0, idx, a1),
                                                  _mm512_maskz_permutex2var_ps(0xFFFF, a2, idx, a3));
            const __m256 low = _mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(0xF, _mm512_castps_pd(v), 0));
            const __m512d d = _mm512_maskz_cvtps_pd(0xFF, low);
            s = _mm256_add_pd(s, _mm512_maskz_extractf64x4_pd(0xF, d, 0));
            if (i + 1 < factor) s = _mm256_add_pd(s, _mm512_maskz_extractf64x4_pd(0xF, d, 1));
        }
        _mm256_storeu_pd(sums + bx, s);
    }
    return bx;
}

bool haveAvx512() { return cpu::runs(cpu::Isa::avx512f); }
bool haveAvx() { return cpu::runs(cpu::Isa::avx); }
bool haveAvx2() { return cpu::runs(cpu::Isa::avx2); }

}  // namespace

void blockMeansOfBand(int w, int y0, int y1, int channels, int factor, const RowOf& rowOf, float* scratch,
                      std::vector<double>& sums, float* out) {
    const int sw = (w + factor - 1) / factor;
    const std::size_t ch = std::size_t(channels);
    sums.assign(std::size_t(sw) * ch, 0.0);
    for (int y = y0; y < y1; ++y) {
        const float* p = rowOf(y, scratch);
        if (channels == 4 && haveAvx()) {
            addRowToBlocks4(p, w, factor, sw, sums.data());
            continue;
        }
        if (channels == 1 && haveAvx2()) {
            const int done = !haveAvx512()  ? 0
                             : factor <= 4  ? addRowToSmallBlocks1(p, w, factor, sums.data())
                             : factor <= 16 ? addRowToMidBlocks1(p, w, factor, sums.data())
                                            : 0;
            addRowToBlocks1(p + std::size_t(done) * std::size_t(factor), w - done * factor, factor, sw - done,
                            sums.data() + done);
            continue;
        }
        for (int bx = 0; bx < sw; ++bx) {
            double* s = sums.data() + std::size_t(bx) * ch;
            const int x1 = std::min(w, (bx + 1) * factor);
            if (channels == 4) {  // two channels a vector, each lane summed as alone
                __m128d rg = _mm_loadu_pd(s), ba = _mm_loadu_pd(s + 2);
                for (int x = bx * factor; x < x1; ++x) {
                    const __m128 v = _mm_loadu_ps(p + std::size_t(x) * 4);
                    rg = _mm_add_pd(rg, _mm_cvtps_pd(v));
                    ba = _mm_add_pd(ba, _mm_cvtps_pd(_mm_movehl_ps(v, v)));
                }
                _mm_storeu_pd(s, rg);
                _mm_storeu_pd(s + 2, ba);
            } else {
                for (int x = bx * factor; x < x1; ++x)
                    for (std::size_t c = 0; c < ch; ++c) s[c] += p[std::size_t(x) * ch + c];
            }
        }
    }
    // The blocks with all their columns share one count, so their means are taken in vectors.
    int bx = 0;
    if (const detail::FilmLightLanes* lanes = detail::filmLightLanes()) {
        const std::size_t whole = std::size_t(w / factor) * ch;
        bx = int(lanes->means(sums.data(), whole, double(factor) * double(y1 - y0), out) / ch);
    }
    for (; bx < sw; ++bx) {
        const int cols = std::min(w, (bx + 1) * factor) - bx * factor;
        const double n = double(cols) * double(y1 - y0);
        for (std::size_t c = 0; c < ch; ++c) out[std::size_t(bx) * ch + c] = float(sums[std::size_t(bx) * ch + c] / n);
    }
}

void blockMeansOfRows(int w, int h, int channels, int factor, std::size_t scratchFloats, const RowOf& rowOf,
                      float* out, std::size_t outStride) {
    const int sh = (h + factor - 1) / factor;
    tbb::parallel_for(tbb::blocked_range<int>(0, sh), [&](const tbb::blocked_range<int>& range) {
        std::vector<float> scratch(scratchFloats);
        std::vector<double> sums;
        for (int by = range.begin(); by != range.end(); ++by) {
            const int y0 = by * factor, y1 = std::min(h, y0 + factor);
            blockMeansOfBand(w, y0, y1, channels, factor, rowOf, scratch.data(), sums, out + std::size_t(by) * outStride);
        }
    });
}

Image blockMeans(const Image& image, int factor) {
    if (image.empty() || factor <= 1) return image.flattened();
    const int w = image.width(), h = image.height();
    Image out = Image::uninitialised({(w + factor - 1) / factor, (h + factor - 1) / factor});
    // A pending picture is run a row at a time, so it is never held whole.
    const float* flat = image.hasPendingKernels() ? nullptr : image.data();
    blockMeansOfRows(
        w, h, 4, factor, flat ? 0 : std::size_t(w) * 4,
        [&](int y, float* scratch) -> const float* {
            if (flat) return flat + std::size_t(y) * std::size_t(w) * 4;
            image.flattenRows(y, y + 1, scratch);
            return scratch;
        },
        out.mutableData(), std::size_t(out.width()) * 4);
    return out;
}

}  // namespace k58::film
