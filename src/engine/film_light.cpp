#include "engine/film_light.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <emmintrin.h>
#include <immintrin.h>
#include <xmmintrin.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "edit/edit_settings.h"
#include "engine/film_maths.h"
#include "engine/film_sampling.h"
#include "engine/stage_context.h"
#include "platform/blur_plan.h"
#include "platform/cpu_dispatch.h"
#include "platform/filters.h"

namespace k58 {

using film::addLight;
using film::clamp01;
using film::kMaxSpan;
using film::luma;
using film::mix;
using film::smoothstep;

namespace {

// Block means of a picture, kept so that wider blurs can reduce further from them.
struct Blocks {
    Image means;
    int factor = 1;
};

// A Gaussian blur with the edges extended, read back over the picture by the kernel that
// uses it. Up to sigma 6 it is the exact blur at full size; beyond, the picture is reduced to
// the means of f × f blocks (f about sigma / 3; a multiple of the factor of `base` when it is
// given, so the reduction starts from it) and blurred there by what is left of the variance
// once the block mean's (f² − 1) / 12 and the bilinear read-back's f² / 6 are taken off.
// A reduced blur reads a pending picture band by band and never holds it whole.
struct Blurred {
    Image image;
    int factor = 0;  // the block size it was reduced by; 0 for the exact blur at full size
};

// Whether a blur of `sigma` over a picture of extent `e` is the exact one at full size.
bool exactAtFullSize(Extent e, double sigma) { return blurReduction(e, sigma) == 0; }

// The block size of a live frame's blur while a control is held: a settled frame's, but
// a blur from a sigma of 2.5 to 6, exact there, reduced by 2 (the reduced blur then has a
// sigma of 1.1 to 2.9 of its own pixels, its variance matched): a quarter of the work, to
// the eye the same glow or softening at preview size. 0 keeps the exact blur.
int quickReduction(Extent e, double sigma) {
    const int f = blurReduction(e, sigma);
    return f > 0 || !(sigma >= 2.5) || e.width < 4 || e.height < 4 ? f : 2;
}

// The block size of a blur `quick` or settled reduced further from blocks of `base`: a
// whole number of them, rounded down for a settled frame, up for a quick one (whose
// finest blocks, of 2, would otherwise leave its wider blurs at blocks finer than settled).
int reducedFrom(int f, int base, bool quick) { return (quick ? f + base - 1 : f) / base * base; }

// `meansOf(f)`, when given, makes film::blockMeans(image, f) its own way.
Blurred blurredSmall(const Image& image, double sigma, const Blocks* base, Blocks* made,
                     const std::function<Image(int)>& meansOf = {}) {
    int f = blurReduction(image.extent(), sigma);
    if (f == 0) return {gaussianBlur(image, sigma, EdgeMode::clamp)};
    Image means;
    if (base && base->factor > 1 && f >= base->factor) {
        f = f / base->factor * base->factor;
        means = film::blockMeans(base->means, f / base->factor);
    } else {
        means = meansOf ? meansOf(f) : film::blockMeans(image, f);
    }
    if (made) *made = {means, f};
    return {gaussianBlur(means, reducedBlurSigma(sigma, f), EdgeMode::clamp), f};
}

// Whether the sixteen-pixel (AVX-512) forms below run.
bool sixteenLanes() { return cpu::runs(cpu::Isa::avx512f); }
// Whether the eight-pixel (AVX2) forms run, where the sixteen-pixel ones do not.
bool eightLanes() { return !sixteenLanes() && cpu::runs(cpu::Isa::avx2); }

// blendRows sixteen floats a step where AVX-512 runs; returns how many it did.
[[gnu::target("avx512f")]] std::size_t blendRows16(const float* a, const float* b, float t, std::size_t n, float* out) {
    const __m512 tv = _mm512_set1_ps(t);
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m512 va = _mm512_loadu_ps(a + i);
        _mm512_storeu_ps(out + i, _mm512_add_ps(va, _mm512_mul_ps(_mm512_sub_ps(_mm512_loadu_ps(b + i), va), tv)));
    }
    return i;
}

// out = a + (b − a) · t over n floats, four at a time: the blend of a bilinear read-back.
void blendRows(const float* a, const float* b, float t, std::size_t n, float* out) {
    const __m128 tv = _mm_set1_ps(t);
    const bool wide = sixteenLanes();
    std::size_t i = wide ? blendRows16(a, b, t, n, out) : 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 va = _mm_loadu_ps(a + i);
        _mm_storeu_ps(out + i, _mm_add_ps(va, _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(b + i), va), tv)));
    }
    for (; i < n; ++i) out[i] = a[i] + (b[i] - a[i]) * t;
}

// A blur of `channels` floats a pixel read back over the picture, stretched bilinearly (a
// reduced blur's pixel x centred at (x + 0.5) / factor − 0.5). Where the rows
// stretched across fit in kStretchedBytes they are made once: a picture row is then one
// blend of two stretched rows, the same values as blending two stretched pixels pixel by
// pixel. Beyond (a full-size export's mildly reduced blurs) each pixel is blended as it is
// read, so no frame-sized copy is held. `keep` holds the pixels alive.
constexpr std::size_t kStretchedBytes = std::size_t(16) << 20;

class StretchedRows {
public:
    // `ahead` false: never stretched ahead (for rowBlendedFirst).
    template <typename Keep>
    StretchedRows(Keep keep, const float* px, Extent e, std::size_t stride, int channels, int factor, Extent target,
                  bool ahead = true)
        : keep_(std::make_shared<Keep>(std::move(keep))), px_(px), stride_(stride), channels_(channels) {
        same_ = factor <= 1 && e == target;
        if (same_ || e.empty()) return;
        const double rx = factor ? 1.0 / factor : double(e.width) / target.width;
        const double ry = factor ? 1.0 / factor : double(e.height) / target.height;
        cols_ = film::bilinearTaps(0, target.width, rx, e.width);
        rows_ = film::bilinearTaps(0, target.height, ry, e.height);
        if (factor == 2 && channels == 4) findHalves();
        if (channels == 1 || channels == 4) {
            // The taps side by side, for stretchGrey16's and stretchPixels16's vectors.
            for (const film::Tap& c : cols_) los_.push_back(c.lo), his_.push_back(c.hi), fs_.push_back(c.f);
            srcWidth_ = e.width;
        }
        const std::size_t rowFloats = std::size_t(target.width) * std::size_t(channels);
        if (!ahead || rowFloats * std::size_t(e.height) * sizeof(float) > kStretchedBytes) return;
        // The stretched rows in a pooled buffer: an image a quarter as wide per channel.
        across_ = Image::uninitialised({int((rowFloats + 3) / 4), e.height});
        const std::size_t acrossStride = std::size_t(across_.width()) * 4;
        float* out = across_.mutableData();
        tbb::parallel_for(0, e.height,
                          [&](int y) { stretch(px + std::size_t(y) * stride, 0, cols_.size(), out + std::size_t(y) * acrossStride); });
        px_ = out, stride_ = acrossStride;
    }

    // Target pixels x0 … x0 + n − 1 of row y: a pointer into the blur when it has the
    // target's size, otherwise `scratch` (n × channels floats) filled and returned.
    const float* row(int y, int x0, std::size_t n, float* scratch) const {
        const std::size_t at = std::size_t(x0) * std::size_t(channels_);
        if (same_) return px_ + std::size_t(y) * stride_ + at;
        const film::Tap t = rows_[std::size_t(y)];
        const std::size_t floats = n * std::size_t(channels_);
        if (!across_.empty()) {
            blendRows(px_ + std::size_t(t.lo) * stride_ + at, px_ + std::size_t(t.hi) * stride_ + at, t.f, floats, scratch);
            return scratch;
        }
        // Both rows stretched across, then blended: the same sums, pixel by pixel. A thread is
        // handed a frame's rows one after another, each spanning the width, and a reduced row
        // is the lower or upper one of several: it is stretched across once for all of them.
        float* rows[2];
        stretchedPair(t.lo, t.hi, rows);
        blendRows(rows[0] + at, rows[1] + at, t.f, floats, scratch);
        return scratch;
    }

    // row()'s pixels with the two rows blended first and the blend stretched across: half
    // the work where nothing is stretched ahead, the sums in another order (a live frame's).
    const float* rowBlendedFirst(int y, int x0, std::size_t n, float* scratch) const {
        if (same_ || !across_.empty() || channels_ != 4 || n == 0) return row(y, x0, n, scratch);
        const film::Tap t = rows_[std::size_t(y)];
        const film::Tap *first = &cols_[std::size_t(x0)], *last = &cols_[std::size_t(x0) + n - 1];
        const int lo = first->lo, hi = last->hi;
        float blended[(film::kMaxSpan + 4) * 4];
        if (std::size_t(hi - lo + 1) > film::kMaxSpan + 4) return row(y, x0, n, scratch);
        blendRows(px_ + std::size_t(t.lo) * stride_ + std::size_t(lo) * 4, px_ + std::size_t(t.hi) * stride_ + std::size_t(lo) * 4,
                  t.f, std::size_t(hi - lo + 1) * 4, blended);
        // Where the taps are halves', four target pixels a vector; the rest one by one.
        const bool wide = sixteenLanes();
        const int end = x0 + int(n);
        int v0 = std::max(x0, halvesFrom_), v1 = std::min(end, halvesTo_);
        v0 += v0 & 1;
        const int groups = wide && v1 > v0 ? (v1 - v0) / 4 : 0;
        if (groups == 0) v0 = v1 = end;
        else v1 = v0 + 4 * groups;
        float* dst = scratch;
        const auto oneByOne = [&](int from, int to) {
            for (const film::Tap* c = &cols_[std::size_t(from)]; c < &cols_[0] + to; ++c, dst += 4) {
                const __m128 a = _mm_loadu_ps(blended + std::size_t(c->lo - lo) * 4), b = _mm_loadu_ps(blended + std::size_t(c->hi - lo) * 4);
                _mm_storeu_ps(dst, _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), _mm_set1_ps(c->f))));
            }
        };
        oneByOne(x0, v0);
        if (groups > 0) {
            halves16(blended + std::size_t(v0 / 2 - 1 - lo) * 4, groups, dst);
            dst += std::size_t(groups) * 16;
        }
        oneByOne(v1, end);
        return scratch;
    }

    // Where row y is a blend of two stretched rows (the preview's reduced blurs): those rows
    // from target pixel x0 on and the blend's weight, for a kernel to blend as it reads.
    bool blendOf(int y, int x0, const float*& lo, const float*& hi, float& t) const {
        if (same_ || across_.empty()) return false;
        const film::Tap r = rows_[std::size_t(y)];
        const std::size_t at = std::size_t(x0) * std::size_t(channels_);
        lo = px_ + std::size_t(r.lo) * stride_ + at, hi = px_ + std::size_t(r.hi) * stride_ + at, t = r.f;
        return true;
    }

private:
    // The last two source rows a thread stretched across the whole width, and whose (a
    // kernel may read several such blurs a span).
    struct Stretched {
        std::uint64_t owner = 0, used = 0;
        int row[2] = {-1, -1};
        std::vector<float> px[2];
    };
    static constexpr int kKeptBlurs = 4;
    static std::uint64_t newId() {
        static std::atomic<std::uint64_t> next{1};
        return next++;
    }
    // Source rows `lo` and `hi` stretched across, from this thread's last two or made now
    // (the one of the lower row given up first).
    void stretchedPair(int lo, int hi, float* out[2]) const {
        thread_local Stretched keptOf[kKeptBlurs];
        thread_local std::uint64_t uses = 0;
        Stretched* found = nullptr;
        for (Stretched& k : keptOf)
            if (k.owner == id_) found = &k;
        if (!found) {
            found = &keptOf[0];
            for (Stretched& k : keptOf)
                if (k.used < found->used) found = &k;
            found->owner = id_, found->row[0] = found->row[1] = -1;
        }
        Stretched& kept = *found;
        kept.used = ++uses;
        const auto slotOf = [&](int r, int spare) {
            for (int s = 0; s < 2; ++s)
                if (kept.row[s] == r) return s;
            const int s = spare >= 0 ? 1 - spare : kept.row[0] <= kept.row[1] ? 0 : 1;
            kept.px[s].resize(cols_.size() * std::size_t(channels_));
            stretch(px_ + std::size_t(r) * stride_, 0, cols_.size(), kept.px[s].data());
            kept.row[s] = r;
            return s;
        };
        const int a = slotOf(lo, -1), b = slotOf(hi, a);
        out[0] = kept.px[a].data(), out[1] = kept.px[b].data();
    }

    // The target pixels [halvesFrom_, halvesTo_) whose taps are those of a reduction by 2
    // away from the edges: pixel 2k between source pixels k − 1 and k at 0.75, 2k + 1
    // between k and k + 1 at 0.25.
    void findHalves() {
        const auto half = [&](int i) {
            const film::Tap& c = cols_[std::size_t(i)];
            const int k = i / 2;
            return i % 2 == 0 ? c.lo == k - 1 && c.hi == k && c.f == 0.75f : c.lo == k && c.hi == k + 1 && c.f == 0.25f;
        };
        const int n = int(cols_.size());
        int a = 0;
        while (a < n && !half(a)) ++a;
        int b = a;
        while (b < n && half(b)) ++b;
        halvesFrom_ = a, halvesTo_ = b;
    }
    // `groups` fours of target pixels from an even one whose taps are halves' (findHalves),
    // `src` at the source pixel left of the first: each pixel blended from its two as the
    // one-by-one loop does, the pairs picked out of four source pixels.
    [[gnu::target("avx512f")]] static void halves16(const float* src, int groups, float* dst) {
        const __m512i lo = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 4, 5, 6, 7, 8, 9, 10, 11);
        const __m512i hi = _mm512_setr_epi32(4, 5, 6, 7, 8, 9, 10, 11, 8, 9, 10, 11, 12, 13, 14, 15);
        const __m512 f = _mm512_setr_ps(0.75f, 0.75f, 0.75f, 0.75f, 0.25f, 0.25f, 0.25f, 0.25f, 0.75f, 0.75f, 0.75f,
                                         0.75f, 0.25f, 0.25f, 0.25f, 0.25f);
        for (int g = 0; g < groups; ++g, src += 8, dst += 16) {
            const __m512 w = _mm512_loadu_ps(src);
            const __m512 a = _mm512_maskz_permutexvar_ps(0xFFFF, lo, w), b = _mm512_maskz_permutexvar_ps(0xFFFF, hi, w);
            _mm512_storeu_ps(dst, _mm512_add_ps(a, _mm512_mul_ps(_mm512_sub_ps(b, a), f)));
        }
    }

    // Sixteen target pixels of a one-channel row a vector while their sources lie in the
    // sixteen floats from the first one's lower tap (within the row): each blended as
    // stretch() blends it. Returns how many it did; the caller does the rest.
    [[gnu::target("avx512f")]] static std::size_t stretchGrey16(const float* src, const int* lo, const int* hi,
                                                                const float* f, std::size_t n, int width, float* dst) {
        std::size_t i = 0;
        for (; i + 16 <= n; i += 16) {
            const int base = lo[i];
            if (hi[i + 15] - base >= 16 || base + 16 > width) break;
            const __m512 w = _mm512_loadu_ps(src + base);
            const __m512i b = _mm512_set1_epi32(base);
            const __m512 a = _mm512_maskz_permutexvar_ps(0xFFFF, _mm512_sub_epi32(_mm512_loadu_si512(lo + i), b), w);
            const __m512 c = _mm512_maskz_permutexvar_ps(0xFFFF, _mm512_sub_epi32(_mm512_loadu_si512(hi + i), b), w);
            _mm512_storeu_ps(dst + i, _mm512_add_ps(a, _mm512_mul_ps(_mm512_sub_ps(c, a), _mm512_loadu_ps(f + i))));
        }
        return i;
    }

    // stretchGrey16 eight target pixels a vector, for AVX2.
    [[gnu::target("avx2")]] static std::size_t stretchGrey8(const float* src, const int* lo, const int* hi,
                                                             const float* f, std::size_t n, int width, float* dst) {
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            const int base = lo[i];
            if (hi[i + 7] - base >= 8 || base + 8 > width) break;
            const __m256 w = _mm256_loadu_ps(src + base);
            const __m256i b = _mm256_set1_epi32(base);
            const __m256i kl = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(lo + i)), b);
            const __m256i kh = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(hi + i)), b);
            const __m256 a = _mm256_permutevar8x32_ps(w, kl), c = _mm256_permutevar8x32_ps(w, kh);
            _mm256_storeu_ps(dst + i, _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(c, a), _mm256_loadu_ps(f + i))));
        }
        return i;
    }

    // Four target pixels of a four-channel row a vector while their sources lie in the four
    // pixels from the first one's lower tap (within the row): each blended as stretch()
    // blends it. Returns how many pixels it did; the caller does the rest.
    [[gnu::target("avx512f")]] static std::size_t stretchPixels16(const float* src, const int* lo, const int* hi,
                                                                  const float* f, std::size_t n, int width, float* dst) {
        const __m512i at = _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
        const __m512i channel = _mm512_setr_epi32(0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3);
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            const int base = lo[i];
            if (hi[i + 3] - base >= 4 || base + 4 > width) break;
            const __m512 w = _mm512_loadu_ps(src + std::size_t(base) * 4);
            const __m128i b = _mm_set1_epi32(base);
            const __m128i kl = _mm_slli_epi32(_mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lo + i)), b), 2);
            const __m128i kh = _mm_slli_epi32(_mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hi + i)), b), 2);
            const __m512i il = _mm512_add_epi32(_mm512_maskz_permutexvar_epi32(0xFFFF, at, _mm512_castsi128_si512(kl)), channel);
            const __m512i ih = _mm512_add_epi32(_mm512_maskz_permutexvar_epi32(0xFFFF, at, _mm512_castsi128_si512(kh)), channel);
            const __m512 a = _mm512_maskz_permutexvar_ps(0xFFFF, il, w);
            const __m512 c = _mm512_maskz_permutexvar_ps(0xFFFF, ih, w);
            const __m512 t = _mm512_maskz_permutexvar_ps(0xFFFF, at, _mm512_castps128_ps512(_mm_loadu_ps(f + i)));
            _mm512_storeu_ps(dst + i * 4, _mm512_add_ps(a, _mm512_mul_ps(_mm512_sub_ps(c, a), t)));
        }
        return i;
    }

    // Target pixels x0 … x0 + n − 1 of one source row, stretched across.
    void stretch(const float* src, std::size_t x0, std::size_t n, float* dst) const {
        const int channels = channels_;
        if (channels == 4) {
            const bool wide = sixteenLanes();
            const std::size_t done =
                wide ? stretchPixels16(src, los_.data() + x0, his_.data() + x0, fs_.data() + x0, n, srcWidth_, dst) : 0;
            dst += done * 4;
            // A pixel's four channels in one register, each blended as below.
            for (std::size_t i = x0 + done; i < x0 + n; ++i, dst += 4) {
                const film::Tap c = cols_[i];
                const __m128 lo = _mm_loadu_ps(src + std::size_t(c.lo) * 4), hi = _mm_loadu_ps(src + std::size_t(c.hi) * 4);
                _mm_storeu_ps(dst, _mm_add_ps(lo, _mm_mul_ps(_mm_sub_ps(hi, lo), _mm_set1_ps(c.f))));
            }
            return;
        }
        const bool wide = sixteenLanes();
        std::size_t i = x0;
        if (channels == 1 && (wide || eightLanes())) {
            const std::size_t done = (wide ? stretchGrey16 : stretchGrey8)(src, los_.data() + x0, his_.data() + x0,
                                                                            fs_.data() + x0, n, srcWidth_, dst);
            i += done, dst += done;
        }
        for (; i < x0 + n; ++i) {
            const film::Tap c = cols_[i];
            for (int k = 0; k < channels; ++k, ++dst) {
                const float lo = src[c.lo * channels + k], hi = src[c.hi * channels + k];
                *dst = lo + (hi - lo) * c.f;
            }
        }
    }

    std::uint64_t id_ = newId();
    std::shared_ptr<const void> keep_;
    Image across_;
    const float* px_ = nullptr;
    std::size_t stride_ = 0;
    int channels_ = 4;
    bool same_ = true;
    std::vector<film::Tap> cols_, rows_;
    int halvesFrom_ = 0, halvesTo_ = 0;
    std::vector<int> los_, his_;  // one channel's taps side by side
    std::vector<float> fs_;
    int srcWidth_ = 0;
};

std::shared_ptr<const StretchedRows> blurredView(const Image& image, double sigma, const Blocks* base = nullptr,
                                                 Blocks* made = nullptr, const std::function<Image(int)>& meansOf = {}) {
    Blurred b = blurredSmall(image, sigma, base, made, meansOf);
    const Image flat = b.image.flattened();
    return std::make_shared<const StretchedRows>(flat, flat.data(), flat.extent(), std::size_t(flat.width()) * 4, 4,
                                                 b.factor, image.extent());
}

// One value a pixel, row by row: the grey light of halation and its blurs, a quarter of the
// work and memory of a four-channel picture. Its buffer comes from the image pool (an image
// a quarter as wide holds it), so a preview's planes are not faulted in afresh every frame.
class Plane {
public:
    Plane() = default;
    explicit Plane(Extent e) : extent_(e) {
        if (e.empty()) return;
        store_ = Image::uninitialised({(e.width + 3) / 4, e.height});
        data_ = store_.mutableData();
        stride_ = std::size_t(store_.width()) * 4;
    }
    Extent extent() const { return extent_; }
    std::size_t stride() const { return stride_; }  // floats a row
    float* row(int y) { return data_ + std::size_t(y) * stride_; }
    const float* row(int y) const { return data_ + std::size_t(y) * stride_; }

private:
    Extent extent_;
    Image store_;
    float* data_ = nullptr;
    std::size_t stride_ = 0;
};

// The means of f × f blocks of rows made by `rowOf(y, out, scratch)` (which returns the row,
// in `out` of width floats or elsewhere; `scratch` holds width × 4): the sums of
// film::blockMeans, so the values of its first channel.
template <typename RowOf>
Plane planeBlockMeans(Extent e, int f, RowOf rowOf) {
    Plane out({(e.width + f - 1) / f, (e.height + f - 1) / f});
    if (out.extent().empty()) return out;
    const std::size_t w = std::size_t(e.width);
    film::blockMeansOfRows(
        e.width, e.height, 1, f, w * 5, [&](int y, float* scratch) { return rowOf(y, scratch, scratch + w); },
        out.row(0), out.stride());
    return out;
}

Plane planeBlockMeans(const Plane& plane, int f) {
    return planeBlockMeans(plane.extent(), f, [&plane](int y, float*, float*) { return plane.row(y); });
}

// The Gaussian blur gaussianBlur makes of a grey picture, on one channel. The reduced blur
// of a wide sigma (which a plane already reduced hardly ever needs) goes through
// gaussianBlur itself.
Plane planeGaussian(const Plane& plane, double sigma) {
    const Extent e = plane.extent();
    Plane out(e);
    if (e.empty()) return out;
    if (exactAtFullSize(e, sigma)) {
        exactGaussianPlane(plane.row(0), out.row(0), e, plane.stride(), sigma);
        return out;
    }
    std::vector<float> px(e.pixelCount() * 4);
    for (int y = 0; y < e.height; ++y)
        for (int x = 0; x < e.width; ++x) {
            float* p = &px[(std::size_t(y) * std::size_t(e.width) + std::size_t(x)) * 4];
            p[0] = p[1] = p[2] = plane.row(y)[x];
            p[3] = 1;
        }
    const Image blurred = gaussianBlur(Image::fromPixels(e, std::move(px)), sigma, EdgeMode::clamp);
    const float* b = blurred.data();
    for (int y = 0; y < e.height; ++y)
        for (int x = 0; x < e.width; ++x) out.row(y)[x] = b[(std::size_t(y) * std::size_t(e.width) + std::size_t(x)) * 4];
    return out;
}

// A blurred plane and the block size it was reduced by (0: the exact blur at full size).
struct GreyBlurred {
    Plane plane;
    int factor = 0;
};

std::shared_ptr<const StretchedRows> greyView(GreyBlurred blurred, Extent target) {
    const Plane& p = blurred.plane;
    return std::make_shared<const StretchedRows>(p, p.row(0), p.extent(), p.stride(), 1, blurred.factor, target);
}

// The light halation spreads, made row by row from the scene (its pending work run a row at
// a time): luma above the threshold with a soft knee, more where light clips, and a tenth
// of it where the protection mask is full. Kept whole only when the tight plane is an exact
// blur; otherwise only its block means are made, so a full-size scene leaves nothing
// full-size behind.
class HaloLight {
public:
    HaloLight(const Image& scene, float t, float knee, const Image* protect)
        : scene_(scene), t_(t), knee_(knee) {
        if (!scene_.hasPendingKernels()) pixels_ = scene_.data();
        if (protect && !protect->empty()) protect_ = protect->flattened();
    }
    Extent extent() const { return scene_.extent(); }

    // Row y of the light into `out` (width floats); `scratch` holds width × 4.
    void row(int y, float* out, float* scratch) const {
        const int w = scene_.width();
        const float* px = pixels_ ? pixels_ + std::size_t(y) * std::size_t(w) * 4 : scratch;
        if (!pixels_) scene_.flattenRows(y, y + 1, scratch);
        lightOf(px, y, w, out);
    }

    // The light of row y from `px`, the scene's row y (w pixels) with its pending work run.
    void lightOf(const float* px, int y, int w, float* out) const {
        const bool wide = sixteenLanes();
        int x = 0;
        if (wide)
            for (; x + 16 <= w; x += 16, px += 64) light16(px, out + x);
        else if (eightLanes())
            for (; x + 8 <= w; x += 8, px += 32) light8(px, out + x);
        for (; x + 4 <= w; x += 4, px += 16) _mm_storeu_ps(out + x, light4(px));
        for (; x < w; ++x, px += 4) {
            const float r = std::max(px[0], 0.0f), g = std::max(px[1], 0.0f), b = std::max(px[2], 0.0f);
            const float l = luma(r, g, b);
            const float over = std::max(0.0f, l - t_ + knee_);
            float v = std::min(std::max(over * over / (4 * knee_ + 0.00001f), l - t_), 6.0f);
            const float lo = std::min({r, g, b});
            v *= 1 + 1.5f * smoothstep(0.97f, 1.0f, lo) + 2.5f * smoothstep(1.0f, 1.8f, lo);
            out[x] = v;
        }
        // Outside a smaller mask nothing is protected.
        if (protect_.empty() || y >= protect_.height()) return;
        const float* m = protect_.data() + std::size_t(y) * std::size_t(protect_.width()) * 4;
        for (int x = 0, n = std::min(w, protect_.width()); x < n; ++x) out[x] *= 1 - 0.9f * clamp01(m[x * 4]);
    }

    Plane whole() const {
        Plane plane(extent());
        tbb::parallel_for(tbb::blocked_range<int>(0, extent().height, 8), [&](const tbb::blocked_range<int>& r) {
            std::vector<float> scratch(pixels_ ? 0 : std::size_t(extent().width) * 4);
            for (int y = r.begin(); y != r.end(); ++y) row(y, plane.row(y), scratch.data());
        });
        return plane;
    }

    Plane blockMeans(int f) const {
        return planeBlockMeans(extent(), f, [this](int y, float* out, float* scratch) {
            row(y, out, scratch);
            return static_cast<const float*>(out);
        });
    }

    // The means of 2 × 2 blocks summed in floats (a block cut by an edge averages what it
    // holds): a live frame's tight plane needs no more.
    Plane halfMeans() const {
        const Extent e = extent();
        Plane out({(e.width + 1) / 2, (e.height + 1) / 2});
        const int w = e.width;
        tbb::parallel_for(tbb::blocked_range<int>(0, out.extent().height, 4), [&](const tbb::blocked_range<int>& r) {
            std::vector<float> rows(std::size_t(w) * 2 + 8), scratch(pixels_ ? 0 : std::size_t(w) * 4);
            float *top = rows.data(), *bottom = rows.data() + w + 4;
            for (int by = r.begin(); by != r.end(); ++by) {
                const bool two = 2 * by + 1 < e.height;
                row(2 * by, top, scratch.data());
                if (two) row(2 * by + 1, bottom, scratch.data());
                halfRow(top, bottom, two, w, out.row(by));
            }
        });
        return out;
    }

    // One row of halfMeans from the light of its two rows (`two` false: the last row alone).
    static void halfRow(const float* top, const float* bottom, bool two, int w, float* o) {
        const float k = two ? 0.25f : 0.5f;
        int x = two && eightLanes() ? halfMeans8(top, bottom, w, o) : 0;
        for (; x + 2 <= w; x += 2) o[x / 2] = (top[x] + top[x + 1] + (two ? bottom[x] + bottom[x + 1] : 0.0f)) * k;
        if (x < w) o[x / 2] = (top[x] + (two ? bottom[x] : 0.0f)) * (two ? 0.5f : 1.0f);
    }

private:
    // halfMeans' means of two whole rows, sixteen pixels (eight means) a step where AVX2 runs:
    // the even and odd pixels picked out and added, then the rows, as halfMeans adds them.
    // Returns how many pixels it did.
    [[gnu::target("avx2")]] static int halfMeans8(const float* top, const float* bottom, int w, float* out) {
        const __m256 k = _mm256_set1_ps(0.25f);
        int x = 0;
        for (; x + 16 <= w; x += 16) {
            const __m256 t0 = _mm256_loadu_ps(top + x), t1 = _mm256_loadu_ps(top + x + 8);
            const __m256 b0 = _mm256_loadu_ps(bottom + x), b1 = _mm256_loadu_ps(bottom + x + 8);
            // Means 0 1 4 5 2 3 6 7 of the sixteen pixels, then put in order.
            const __m256 t = _mm256_add_ps(_mm256_shuffle_ps(t0, t1, 0x88), _mm256_shuffle_ps(t0, t1, 0xDD));
            const __m256 b = _mm256_add_ps(_mm256_shuffle_ps(b0, b1, 0x88), _mm256_shuffle_ps(b0, b1, 0xDD));
            const __m256 m = _mm256_mul_ps(_mm256_add_ps(t, b), k);
            _mm256_storeu_ps(out + x / 2, _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(m), 0xD8)));
        }
        return x;
    }

    // The light of four pixels side by side, each lane worked as the scalar loop works it
    // (the same operations, a NaN passing where it passes there).
    __m128 light4(const float* px) const {
        const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1);
        __m128 r = _mm_loadu_ps(px), g = _mm_loadu_ps(px + 4), b = _mm_loadu_ps(px + 8), a = _mm_loadu_ps(px + 12);
        _MM_TRANSPOSE4_PS(r, g, b, a);
        r = _mm_max_ps(zero, r), g = _mm_max_ps(zero, g), b = _mm_max_ps(zero, b);
        const __m128 l = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(lumaWeightsF[0]), r), _mm_mul_ps(_mm_set1_ps(lumaWeightsF[1]), g)),
                                    _mm_mul_ps(_mm_set1_ps(lumaWeightsF[2]), b));
        const __m128 above = _mm_sub_ps(l, _mm_set1_ps(t_));
        const __m128 over = _mm_max_ps(_mm_add_ps(above, _mm_set1_ps(knee_)), zero);
        const __m128 soft = _mm_div_ps(_mm_mul_ps(over, over), _mm_set1_ps(4 * knee_ + 0.00001f));
        __m128 v = _mm_min_ps(_mm_set1_ps(6.0f), _mm_max_ps(above, soft));
        const __m128 lo = _mm_min_ps(b, _mm_min_ps(g, r));
        auto step = [&](float e0, float e1) {
            const __m128 t = _mm_min_ps(one, _mm_max_ps(zero, _mm_div_ps(_mm_sub_ps(lo, _mm_set1_ps(e0)), _mm_set1_ps(e1 - e0))));
            return _mm_mul_ps(_mm_mul_ps(t, t), _mm_sub_ps(_mm_set1_ps(3), _mm_mul_ps(_mm_set1_ps(2), t)));
        };
        const __m128 boost = _mm_add_ps(_mm_add_ps(one, _mm_mul_ps(_mm_set1_ps(1.5f), step(0.97f, 1.0f))),
                                        _mm_mul_ps(_mm_set1_ps(2.5f), step(1.0f, 1.8f)));
        return _mm_mul_ps(v, boost);
    }

    // light4's smoothstep of `lo` from e0 to e1, sixteen lanes.
    [[gnu::target("avx512f")]] static __m512 step16(__m512 lo, float e0, float e1) {
        const __mmask16 all = 0xFFFF;
        const __m512 t = _mm512_maskz_min_ps(
            all, _mm512_set1_ps(1),
            _mm512_maskz_max_ps(all, _mm512_setzero_ps(), _mm512_div_ps(_mm512_sub_ps(lo, _mm512_set1_ps(e0)), _mm512_set1_ps(e1 - e0))));
        return _mm512_mul_ps(_mm512_mul_ps(t, t), _mm512_sub_ps(_mm512_set1_ps(3), _mm512_mul_ps(_mm512_set1_ps(2), t)));
    }

    // light4's values of sixteen pixels into `out`, each lane worked as there (the same
    // operations in the same order, so the same values).
    [[gnu::target("avx512f")]] void light16(const float* px, float* out) const {
        const __mmask16 all = 0xFFFF;
        const __m512 zero = _mm512_setzero_ps(), one = _mm512_set1_ps(1);
        const __m512 v0 = _mm512_loadu_ps(px), v1 = _mm512_loadu_ps(px + 16), v2 = _mm512_loadu_ps(px + 32),
                     v3 = _mm512_loadu_ps(px + 48);
        // Red and green, then blue and alpha, of eight pixels a vector; then the channels.
        const __m512i rg = _mm512_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28, 1, 5, 9, 13, 17, 21, 25, 29);
        const __m512i ba = _mm512_setr_epi32(2, 6, 10, 14, 18, 22, 26, 30, 3, 7, 11, 15, 19, 23, 27, 31);
        const __m512i first = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23);
        const __m512i second = _mm512_setr_epi32(8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 29, 30, 31);
        const __m512 rg01 = _mm512_permutex2var_ps(v0, rg, v1), rg23 = _mm512_permutex2var_ps(v2, rg, v3);
        const __m512 ba01 = _mm512_permutex2var_ps(v0, ba, v1), ba23 = _mm512_permutex2var_ps(v2, ba, v3);
        __m512 r = _mm512_permutex2var_ps(rg01, first, rg23), g = _mm512_permutex2var_ps(rg01, second, rg23),
               b = _mm512_permutex2var_ps(ba01, first, ba23);
        r = _mm512_maskz_max_ps(all, zero, r), g = _mm512_maskz_max_ps(all, zero, g), b = _mm512_maskz_max_ps(all, zero, b);
        const __m512 l = _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(_mm512_set1_ps(lumaWeightsF[0]), r),
                                                     _mm512_mul_ps(_mm512_set1_ps(lumaWeightsF[1]), g)),
                                       _mm512_mul_ps(_mm512_set1_ps(lumaWeightsF[2]), b));
        const __m512 above = _mm512_sub_ps(l, _mm512_set1_ps(t_));
        const __m512 kneed = _mm512_add_ps(above, _mm512_set1_ps(knee_));
        // Sixteen pixels all below the knee (so none has a NaN or an infinity): the light below
        // is +0 times a finite boost, +0 in every lane, so it is stored without its divisions.
        if (_mm512_cmp_ps_mask(kneed, zero, _CMP_LE_OQ) == all) {
            _mm512_storeu_ps(out, zero);
            return;
        }
        const __m512 over = _mm512_maskz_max_ps(all, kneed, zero);
        const __m512 soft = _mm512_div_ps(_mm512_mul_ps(over, over), _mm512_set1_ps(4 * knee_ + 0.00001f));
        const __m512 v = _mm512_maskz_min_ps(all, _mm512_set1_ps(6.0f), _mm512_maskz_max_ps(all, above, soft));
        const __m512 lo = _mm512_maskz_min_ps(all, b, _mm512_maskz_min_ps(all, g, r));
        // No pixel's least channel above 0.97 (nor a NaN): both smoothsteps are +0, the boost is
        // exactly 1, and the light is v itself, so it is stored without their divisions.
        if (_mm512_cmp_ps_mask(lo, _mm512_set1_ps(0.97f), _CMP_LE_OQ) == all) {
            _mm512_storeu_ps(out, v);
            return;
        }
        const __m512 s1 = step16(lo, 0.97f, 1.0f), s2 = step16(lo, 1.0f, 1.8f);
        const __m512 boost = _mm512_add_ps(_mm512_add_ps(one, _mm512_mul_ps(_mm512_set1_ps(1.5f), s1)),
                                           _mm512_mul_ps(_mm512_set1_ps(2.5f), s2));
        _mm512_storeu_ps(out, _mm512_mul_ps(v, boost));
    }

    // light4's smoothstep of `lo` from e0 to e1, eight lanes.
    [[gnu::target("avx2")]] static __m256 step8(__m256 lo, float e0, float e1) {
        const __m256 t = _mm256_min_ps(_mm256_set1_ps(1), _mm256_max_ps(_mm256_setzero_ps(),
                                                                        _mm256_div_ps(_mm256_sub_ps(lo, _mm256_set1_ps(e0)), _mm256_set1_ps(e1 - e0))));
        return _mm256_mul_ps(_mm256_mul_ps(t, t), _mm256_sub_ps(_mm256_set1_ps(3), _mm256_mul_ps(_mm256_set1_ps(2), t)));
    }

    // light4's values of eight pixels into `out`, each lane worked as there (the same
    // operations in the same order, so the same values); light16's shortcuts below the knee
    // and away from clipping.
    [[gnu::target("avx2")]] void light8(const float* px, float* out) const {
        const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1);
        // Each half of a register two pixels; transposed, a channel of pixels 0 2 4 6 1 3 5 7.
        __m256 r = _mm256_loadu_ps(px), g = _mm256_loadu_ps(px + 8), b = _mm256_loadu_ps(px + 16),
               a = _mm256_loadu_ps(px + 24);
        const __m256 t0 = _mm256_unpacklo_ps(r, g), t1 = _mm256_unpacklo_ps(b, a), t2 = _mm256_unpackhi_ps(r, g),
                     t3 = _mm256_unpackhi_ps(b, a);
        r = _mm256_shuffle_ps(t0, t1, 0x44), g = _mm256_shuffle_ps(t0, t1, 0xEE), b = _mm256_shuffle_ps(t2, t3, 0x44);
        r = _mm256_max_ps(zero, r), g = _mm256_max_ps(zero, g), b = _mm256_max_ps(zero, b);
        const __m256 l = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(lumaWeightsF[0]), r),
                                                     _mm256_mul_ps(_mm256_set1_ps(lumaWeightsF[1]), g)),
                                       _mm256_mul_ps(_mm256_set1_ps(lumaWeightsF[2]), b));
        const __m256 above = _mm256_sub_ps(l, _mm256_set1_ps(t_));
        const __m256 kneed = _mm256_add_ps(above, _mm256_set1_ps(knee_));
        if (_mm256_movemask_ps(_mm256_cmp_ps(kneed, zero, _CMP_LE_OQ)) == 0xFF) {
            _mm256_storeu_ps(out, zero);
            return;
        }
        const __m256 over = _mm256_max_ps(kneed, zero);
        const __m256 soft = _mm256_div_ps(_mm256_mul_ps(over, over), _mm256_set1_ps(4 * knee_ + 0.00001f));
        const __m256 v = _mm256_min_ps(_mm256_set1_ps(6.0f), _mm256_max_ps(above, soft));
        const __m256 lo = _mm256_min_ps(b, _mm256_min_ps(g, r));
        const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
        // light16's shortcut where no least channel is above 0.97.
        if (_mm256_movemask_ps(_mm256_cmp_ps(lo, _mm256_set1_ps(0.97f), _CMP_LE_OQ)) == 0xFF) {
            _mm256_storeu_ps(out, _mm256_permutevar8x32_ps(v, order));
            return;
        }
        const __m256 boost = _mm256_add_ps(_mm256_add_ps(one, _mm256_mul_ps(_mm256_set1_ps(1.5f), step8(lo, 0.97f, 1.0f))),
                                           _mm256_mul_ps(_mm256_set1_ps(2.5f), step8(lo, 1.0f, 1.8f)));
        // Back to the pixels' order.
        _mm256_storeu_ps(out, _mm256_permutevar8x32_ps(_mm256_mul_ps(v, boost), order));
    }

    Image scene_;
    const float* pixels_ = nullptr;
    Image protect_;
    float t_, knee_;
};

// Block means of the light, kept so that wider planes can reduce further from them.
struct GreyBlocks {
    Plane means;
    int factor = 1;
};

// What blurredSmall makes of the light's grey, on one channel (`whole`: the light at full
// size, when it was made).
GreyBlurred greyBlurred(const HaloLight& light, const Plane* whole, double sigma, const GreyBlocks* base,
                        GreyBlocks* made, bool quick, std::optional<Plane>* halfMade = nullptr) {
    int f = quick ? quickReduction(light.extent(), sigma) : blurReduction(light.extent(), sigma);
    if (f == 0) return {planeGaussian(whole ? *whole : light.whole(), sigma)};
    Plane means;
    if (base && base->factor > 1 && f >= base->factor) {
        f = reducedFrom(f, base->factor, quick);
        means = planeBlockMeans(base->means, f / base->factor);
    } else {
        means = whole                                    ? planeBlockMeans(*whole, f)
                : quick && f == 2 && halfMade && *halfMade ? std::move(**halfMade)
                : quick && f == 2                          ? light.halfMeans()
                                                           : light.blockMeans(f);
    }
    if (made) *made = {means, f};
    return {planeGaussian(means, reducedBlurSigma(sigma, f)), f};
}

// Runs `fn(px, count, at)` over pieces of a span no longer than the samplers' scratch.
template <typename Fn>
void inPieces(float* px, std::size_t n, SpanStart at, Fn fn) {
    for (std::size_t done = 0; done < n; done += kMaxSpan)
        fn(px + done * 4, std::min(kMaxSpan, n - done), SpanStart{at.x + int(done), at.y});
}

// film::addLight on the four lanes of a pixel, the same operations lane by lane (a NaN
// passes through as there); storeRgb puts the pixel back with its alpha as it was.
inline __m128 addLight4(__m128 a, __m128 glow, bool squared) {
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1);
    const __m128 room = _mm_sub_ps(one, _mm_min_ps(one, _mm_max_ps(zero, a)));
    return _mm_add_ps(a, _mm_mul_ps(_mm_max_ps(zero, glow), squared ? _mm_mul_ps(room, room) : room));
}

inline void storeRgb(float* px, __m128 v) {
    const float alpha = px[3];
    _mm_storeu_ps(px, v);
    px[3] = alpha;
}

}  // namespace

double halationThreshold(double range, bool noBacking) {
    const double r = std::clamp(range, 0.0, 1.0);
    const double t = std::exp2((0.5 - r) * 1.6) * 0.55;
    return noBacking ? t * 0.6 : t;
}

struct HalationGlow {
    Extent extent;
    std::shared_ptr<const StretchedRows> tight, mid, wide;  // one channel each
    // The row of each plane that the picture's first row reads: a band's glow reads the
    // planes made of the whole frame in its place there.
    int tightTop = 0, midTop = 0, wideTop = 0;
    struct Weights {
        float r[3], g[3], b[3];  // each plane's share of the added red, green and blue
    } weights;
};

namespace {

// What a glow is made of besides the scene: the light's threshold and knee, the sigmas of the
// tight, mid and wide planes, and each plane's share of the added colour.
struct GlowTerms {
    float t = 0, knee = 0;
    double sigma[3] = {0, 0, 0};
    HalationGlow::Weights weights{};
};

GlowTerms glowTerms(double amount, double size, double hue, double range, double falloff, bool noBacking,
                    double formatScale, double unit) {
    GlowTerms terms;
    size = film::slider(size, 0, 1);  // a hand-edited recipe may hold any number
    amount = film::slider(amount, 0, 10);
    // 1. Threshold and knee.
    terms.t = float(halationThreshold(std::isnan(range) ? 0 : range, noBacking));
    terms.knee = terms.t * 0.25f / 0.55f;

    // 2–3. The glowing light (made from the scene as the planes need it).

    // 4. How the glow divides among the tight, mid and wide radius.
    const double fo = std::isnan(falloff) ? 0 : std::clamp(falloff, 0.0, 1.0);
    double Ft, Fm, Fw;
    if (fo < 0.5) {
        const double x = 2 * fo;
        Ft = 0.75 - 0.3 * x, Fm = 0.3 + 0.1 * x, Fw = 0.08 + 0.22 * x;
    } else {
        const double x = 2 * (fo - 0.5);
        Ft = 0.45 - 0.2 * x, Fm = 0.4 - 0.02 * x, Fw = 0.3 + 0.25 * x;
    }
    double a = amount;
    if (noBacking) Ft *= 0.8, Fw *= 1.5, a *= 1.7;
    // 5. Hue: 0 an orange glow, 1 a redder one.
    const double h = std::isnan(hue) ? 0 : std::clamp(hue, 0.0, 1.0);
    const double G = (1.5 - 1.15 * h) * a, B = (1.6 - 1.3 * h) * a;

    // 6. Three planes, blurred from the light with its edges extended.
    const double r = (size * 1.5 + 0.45) * unit * formatScale;
    const double k[3] = {noBacking ? 4.0 : 3.0, noBacking ? 14.0 : 9.0, noBacking ? 40.0 : 24.0};
    for (int i = 0; i < 3; ++i) terms.sigma[i] = r * k[i];

    // 7. The planes mixed to colour.
    const double wr[3] = {Ft * a, Fm * a, Fw * a};
    const double wg[3] = {Ft / 0.45 * G * 0.13, Fm / 0.4 * G * 0.075, Fw / 0.3 * G * 0.03};
    const double wb[3] = {Ft / 0.45 * B * 0.05, Fm / 0.4 * B * 0.015, 0.0};
    HalationGlow::Weights& w = terms.weights;
    for (int i = 0; i < 3; ++i) w.r[i] = float(wr[i]), w.g[i] = float(wg[i]), w.b[i] = float(wb[i]);
    return terms;
}

}  // namespace

namespace {

// halationGlow of a scene whose light's half means (HaloLight::halfMeans), when a quick tight
// plane reads them, may be made already.
std::shared_ptr<const HalationGlow> glowOfScene(const Image& scene, const GlowTerms& terms, const Image* protect,
                                                bool quick, std::optional<Plane> halfMade = std::nullopt) {
    const Extent E = scene.extent();
    const HaloLight light(scene, terms.t, terms.knee, protect);
    const double* sigma = terms.sigma;
    // The light is made once: whole when the tight plane is an exact blur, otherwise only into
    // the block means the wider planes then reduce further.
    std::optional<Plane> whole;
    if (quick ? quickReduction(E, sigma[0]) == 0 : exactAtFullSize(E, sigma[0])) whole = light.whole();
    const Plane* full = whole ? &*whole : nullptr;
    auto glow = std::make_shared<HalationGlow>();
    glow->extent = E;
    GreyBlocks blocks;
    glow->tight = greyView(greyBlurred(light, full, sigma[0], nullptr, &blocks, quick, &halfMade), E);
    GreyBlocks* base = blocks.factor > 1 ? &blocks : nullptr;
    GreyBlocks midBlocks;
    glow->mid = greyView(greyBlurred(light, full, sigma[1], base, base ? nullptr : &midBlocks, quick), E);
    if (!base && midBlocks.factor > 1) base = &midBlocks;
    glow->wide = greyView(greyBlurred(light, full, sigma[2], base, nullptr, quick), E);
    glow->weights = terms.weights;
    return glow;
}

}  // namespace

std::shared_ptr<const HalationGlow> halationGlow(const Image& scene, double amount, double size, double hue,
                                                 double range, double falloff, bool noBacking, double formatScale,
                                                 double unit, const Image* protect, bool quick) {
    if (scene.empty() || !std::isfinite(unit) || !std::isfinite(formatScale)) return nullptr;
    return glowOfScene(scene, glowTerms(amount, size, hue, range, falloff, noBacking, formatScale, unit), protect, quick);
}

// How the whole frame's glow is made, plane by plane, as halationGlow makes it settled: each
// plane exact at full size (factor 0), reduced from block means of the light (from −1), or
// reduced further from the means of a narrower plane (from that plane).
struct BandedHalation::State {
    Extent frame;
    bool glows = false;
    bool bandable = true;
    GlowTerms terms;
    int factor[3] = {0, 0, 0};
    int from[3] = {-1, -1, -1};
    int gathered = -1;  // the plane whose means are gathered from the light
    Plane means;        // those means, filled band by band
    std::shared_ptr<const StretchedRows> planes[3];  // the reduced planes, once finished
};

BandedHalation::BandedHalation(const EditSettings& s, Extent frame, double unit) : state_(std::make_unique<State>()) {
    State& st = *state_;
    st.frame = frame;
    const double format = grainScale(s.format);
    st.glows = !frame.empty() && std::isfinite(unit) && std::isfinite(format);
    if (!st.glows) return;
    st.terms = glowTerms(s.halation / 100, s.halationSize / 100, s.halationHue / 100, s.halationRange / 100,
                         s.halationFalloff / 100, s.halationNoBacking, format, unit);
    // halationGlow's chain: the first reduced plane reduces the light, the wider ones reduce
    // its means further (or the light's, when they are finer than its blocks).
    int base = -1;
    for (int i = 0; i < 3; ++i) {
        int f = blurReduction(frame, st.terms.sigma[i]);
        if (f > 0 && base >= 0 && f >= st.factor[base]) {
            f = reducedFrom(f, st.factor[base], false);
            st.from[i] = base;
        } else if (f > 0) {
            if (st.gathered >= 0) st.bandable = false;  // a second reduction of the light itself
            st.gathered = i;
            if (base < 0 && f > 1) base = i;
        }
        st.factor[i] = f;
    }
}

BandedHalation::~BandedHalation() = default;

bool BandedHalation::bandable() const { return state_->bandable; }

int BandedHalation::reach() const {
    const State& st = *state_;
    int reach = 0;
    if (!st.glows) return reach;
    for (int i = 0; i < 3; ++i)
        if (st.factor[i] == 0) reach = std::max(reach, std::max(1, int(std::ceil(st.terms.sigma[i] * 3.0))));
    return reach;
}

int BandedHalation::gatherRows() const {
    const State& st = *state_;
    return st.glows && st.gathered >= 0 ? st.factor[st.gathered] : 0;
}

void BandedHalation::gather(const Image& scene, int top) {
    State& st = *state_;
    const int f = gatherRows();
    if (f == 0 || scene.empty() || scene.width() != st.frame.width) return;
    if (st.means.extent().empty()) st.means = Plane({(st.frame.width + f - 1) / f, (st.frame.height + f - 1) / f});
    const HaloLight light(scene, st.terms.t, st.terms.knee, nullptr);
    const int W = st.frame.width, end = std::min(st.frame.height, top + scene.height());
    // The blocks whose rows all lie in the band.
    const int first = (top + f - 1) / f, last = end == st.frame.height ? (end + f - 1) / f : end / f;
    tbb::parallel_for(tbb::blocked_range<int>(first, std::max(first, last)), [&](const tbb::blocked_range<int>& r) {
        std::vector<float> scratch(std::size_t(W) * 5);
        std::vector<double> sums;
        for (int by = r.begin(); by != r.end(); ++by) {
            const int y0 = by * f, y1 = std::min(st.frame.height, y0 + f);
            film::blockMeansOfBand(
                W, y0, y1, 1, f,
                [&](int y, float* rows) {
                    light.row(y - top, rows, rows + W);
                    return static_cast<const float*>(rows);
                },
                scratch.data(), sums, st.means.row(by));
        }
    });
}

void BandedHalation::finish() {
    State& st = *state_;
    if (!st.glows) return;
    Plane means[3];
    for (int i = 0; i < 3; ++i) {
        if (st.factor[i] == 0) continue;
        means[i] = st.from[i] < 0 ? st.means : planeBlockMeans(means[st.from[i]], st.factor[i] / st.factor[st.from[i]]);
        st.planes[i] = greyView({planeGaussian(means[i], reducedBlurSigma(st.terms.sigma[i], st.factor[i])), st.factor[i]},
                                st.frame);
    }
    st.means = Plane();
}

std::shared_ptr<const HalationGlow> BandedHalation::glowOfBand(const Image& scene, int top) const {
    const State& st = *state_;
    const Extent e = scene.extent();
    if (!st.glows || e.empty()) return nullptr;
    auto glow = std::make_shared<HalationGlow>();
    glow->extent = e;
    glow->weights = st.terms.weights;
    std::optional<Plane> whole;
    std::shared_ptr<const StretchedRows>* planes[3] = {&glow->tight, &glow->mid, &glow->wide};
    int* tops[3] = {&glow->tightTop, &glow->midTop, &glow->wideTop};
    for (int i = 0; i < 3; ++i) {
        if (st.factor[i] > 0) {
            *planes[i] = st.planes[i];
            *tops[i] = top;
            continue;
        }
        if (!whole) whole = HaloLight(scene, st.terms.t, st.terms.knee, nullptr).whole();
        *planes[i] = greyView({planeGaussian(*whole, st.terms.sigma[i])}, e);
    }
    return glow;
}

namespace {

// A span of one grey plane's row as a kernel reads it: where the row is a blend of two
// stretched rows, blended as it is read (blendRows' sums), otherwise the row itself.
class PlaneRead {
public:
    PlaneRead(const StretchedRows& plane, SpanStart at, std::size_t n, float* scratch) {
        blended_ = plane.blendOf(at.y, at.x, lo_, hi_, t_);
        if (!blended_) lo_ = plane.row(at.y, at.x, n, scratch);
    }
    __m128 four(std::size_t i) const {
        const __m128 a = _mm_loadu_ps(lo_ + i);
        return blended_ ? _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(hi_ + i), a), _mm_set1_ps(t_))) : a;
    }
    float operator[](std::size_t i) const { return blended_ ? lo_[i] + (hi_[i] - lo_[i]) * t_ : lo_[i]; }
    // The row read, the row it is blended with (null: none) and the blend's weight.
    const float* lo() const { return lo_; }
    const float* hi() const { return blended_ ? hi_ : nullptr; }
    float t() const { return t_; }
    // four()'s values of sixteen pixels, each lane blended as there.
    [[gnu::target("avx512f")]] __m512 sixteen(std::size_t i) const {
        const __m512 a = _mm512_loadu_ps(lo_ + i);
        return blended_ ? _mm512_add_ps(a, _mm512_mul_ps(_mm512_sub_ps(_mm512_loadu_ps(hi_ + i), a), _mm512_set1_ps(t_))) : a;
    }

private:
    const float *lo_, *hi_ = nullptr;
    float t_ = 0;
    bool blended_;
};

}  // namespace

// halationGlow16's step of four pixels at `p`: their glow `g` (each pixel's red, green and
// blue glow over its lanes, made and clamped at 0 as below) added where there is room below 1.
[[gnu::target("avx512f")]] inline void glowFour16(float* p, __m512 g) {
    const __mmask16 rgb = 0x7777, all = 0xFFFF;
    const __m512 zero = _mm512_setzero_ps(), one = _mm512_set1_ps(1);
    const __m512 a = _mm512_loadu_ps(p);
    const __m512 room = _mm512_sub_ps(one, _mm512_maskz_min_ps(all, one, _mm512_maskz_max_ps(all, zero, a)));
    const __m512 out = _mm512_add_ps(a, _mm512_mul_ps(g, _mm512_mul_ps(room, room)));
    _mm512_mask_storeu_ps(p, rgb, out);
}

// One channel's glow of sixteen pixels, t · w0 + m · w1 + v · w2 as written out, at least 0.
[[gnu::target("avx512f")]] inline __m512 glowChannel16(__m512 T, __m512 M, __m512 V, const float* w) {
    const __m512 g = _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(T, _mm512_set1_ps(w[0])), _mm512_mul_ps(M, _mm512_set1_ps(w[1]))),
                                   _mm512_mul_ps(V, _mm512_set1_ps(w[2])));
    return _mm512_maskz_max_ps(0xFFFF, _mm512_setzero_ps(), g);
}

// withHalation's glow on sixteen pixels a vector where the processor has AVX-512: each
// channel's glow of sixteen pixels at once, then spread over the pixels' lanes as they lie;
// a lane does the operations the loop of four pixels does on its channel, in their order
// (this file is built without fused multiply-adds), and alpha is not stored, so the pixels
// are the same. Returns how many pixels it did, a whole number of sixteens; the caller does
// the rest.
[[gnu::target("avx512f")]] std::size_t halationGlow16(float* px, std::size_t n, const PlaneRead& pt,
                                                      const PlaneRead& pm, const PlaneRead& pw,
                                                      const HalationGlow::Weights& w) {
    const __mmask16 all = 0xFFFF;
    // Red and green of four pixels side by side, then blue put in: four pixels' lanes.
    __m512i redGreen[4], withBlue[4];
    for (int q = 0; q < 4; ++q) {
        alignas(64) int rg[16], b[16];
        for (int j = 0; j < 4; ++j) {
            rg[4 * j] = 4 * q + j, rg[4 * j + 1] = 16 + 4 * q + j, rg[4 * j + 2] = rg[4 * j + 3] = 0;
            b[4 * j] = 4 * j, b[4 * j + 1] = 4 * j + 1, b[4 * j + 2] = 16 + 4 * q + j, b[4 * j + 3] = 4 * j + 3;
        }
        redGreen[q] = _mm512_load_si512(rg), withBlue[q] = _mm512_load_si512(b);
    }
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m512 T = pt.sixteen(i), M = pm.sixteen(i), V = pw.sixteen(i);
        const __m512 r = glowChannel16(T, M, V, w.r), g = glowChannel16(T, M, V, w.g), b = glowChannel16(T, M, V, w.b);
        for (int q = 0; q < 4; ++q) {
            const __m512 rg = _mm512_maskz_permutex2var_ps(all, r, redGreen[q], g);
            glowFour16(px + (i + 4 * std::size_t(q)) * 4, _mm512_maskz_permutex2var_ps(all, rg, withBlue[q], b));
        }
    }
    return i;
}

// withHalation's work on `count` pixels of a row from `start`.
void haloSpan(float* rgba, std::size_t count, SpanStart start, const HalationGlow& glow) {
    const StretchedRows &tightPlane = *glow.tight, &midPlane = *glow.mid, &widePlane = *glow.wide;
    const HalationGlow::Weights& w = glow.weights;
    const std::array<int, 3> tops{glow.tightTop, glow.midTop, glow.wideTop};
    inPieces(rgba, count, start, [&](float* px, std::size_t n, SpanStart at) {
        float s0[kMaxSpan], s1[kMaxSpan], s2[kMaxSpan];
        const auto placed = [&](int top) { return SpanStart{at.x, at.y + top}; };
        const PlaneRead pt(tightPlane, placed(tops[0]), n, s0), pm(midPlane, placed(tops[1]), n, s1),
            pw(widePlane, placed(tops[2]), n, s2);
        // Red, green and blue side by side: each v0 · w0 + v1 · w1 + v2 · w2 as written out.
        const __m128 w0 = _mm_setr_ps(w.r[0], w.g[0], w.b[0], 0), w1 = _mm_setr_ps(w.r[1], w.g[1], w.b[1], 0),
                     w2 = _mm_setr_ps(w.r[2], w.g[2], w.b[2], 0);
        // Four pixels at a time, channel by channel: the same sums as the loop below, alpha
        // untouched.
        const bool wide = sixteenLanes();
        std::size_t i = wide ? halationGlow16(px, n, pt, pm, pw, w) : 0;
        px += i * 4;
        for (; i + 4 <= n; i += 4, px += 16) {
            __m128 r = _mm_loadu_ps(px), g = _mm_loadu_ps(px + 4), b = _mm_loadu_ps(px + 8), a = _mm_loadu_ps(px + 12);
            _MM_TRANSPOSE4_PS(r, g, b, a);
            const __m128 t = pt.four(i), m = pm.four(i), v = pw.four(i);
            auto glowOf = [&](const float* wc) {
                return _mm_add_ps(_mm_add_ps(_mm_mul_ps(t, _mm_set1_ps(wc[0])), _mm_mul_ps(m, _mm_set1_ps(wc[1]))),
                                  _mm_mul_ps(v, _mm_set1_ps(wc[2])));
            };
            r = addLight4(r, glowOf(w.r), true), g = addLight4(g, glowOf(w.g), true), b = addLight4(b, glowOf(w.b), true);
            _MM_TRANSPOSE4_PS(r, g, b, a);
            _mm_storeu_ps(px, r), _mm_storeu_ps(px + 4, g), _mm_storeu_ps(px + 8, b), _mm_storeu_ps(px + 12, a);
        }
        for (; i < n; ++i, px += 4) {
            const __m128 g = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(pt[i]), w0), _mm_mul_ps(_mm_set1_ps(pm[i]), w1)),
                                        _mm_mul_ps(_mm_set1_ps(pw[i]), w2));
            storeRgb(px, addLight4(_mm_loadu_ps(px), g, true));
        }
    });
}

Image withHalation(Image image, const HalationGlow* glow) {
    // A glow of another frame has nothing to add here.
    if (!glow || image.extent() != glow->extent) return image;
    // 8. The glow added where there is room below 1.
    return image.applied(PlacedKernel(
        [g = *glow](float* rgba, std::size_t count, SpanStart start) { haloSpan(rgba, count, start, g); }));
}

Image halation(const Image& image, const Image* scene, double amount, double size, double hue, double range,
               double falloff, bool noBacking, double formatScale, double unit, const Image* protect, bool quick) {
    const Extent E = image.extent();
    if (E.empty()) return image;
    const Image light = scene && !scene->empty() ? crop(*scene, RectI{0, 0, E.width, E.height}) : image;
    const auto glow = halationGlow(light, amount, size, hue, range, falloff, noBacking, formatScale, unit, protect, quick);
    return withHalation(image, glow.get());
}

namespace {

// Bloom's bright pass of each pixel of `src` (`stride` floats a pixel: 4, or 3 for packed red,
// green and blue with a float to spare after the last) into `dst` of four floats a pixel (which
// may be `src` when that has four): luma from 0.3 to 1 fades the light in, colour kept (each
// channel at most 4), alpha 1. Four pixels at a time, each lane worked as the loop at the end
// works a pixel (a NaN passing as there).
void brightPass(const float* src, float* dst, std::size_t n, std::size_t stride = 4) {
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1), four = _mm_set1_ps(4.0f);
    const __m128 lo = _mm_set1_ps(0.3f), span = _mm_set1_ps(1.0f - 0.3f), three = _mm_set1_ps(3), two = _mm_set1_ps(2);
    const __m128 wr = _mm_set1_ps(lumaWeightsF[0]), wg = _mm_set1_ps(lumaWeightsF[1]), wb = _mm_set1_ps(lumaWeightsF[2]);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4, src += 4 * stride, dst += 16) {
        __m128 r = _mm_loadu_ps(src), g = _mm_loadu_ps(src + stride), b = _mm_loadu_ps(src + 2 * stride),
               a = _mm_loadu_ps(src + 3 * stride);
        _MM_TRANSPOSE4_PS(r, g, b, a);
        const __m128 y = _mm_add_ps(_mm_add_ps(_mm_mul_ps(wr, r), _mm_mul_ps(wg, g)), _mm_mul_ps(wb, b));
        const __m128 t = _mm_min_ps(_mm_max_ps(_mm_div_ps(_mm_sub_ps(y, lo), span), zero), one);
        const __m128 k = _mm_mul_ps(_mm_mul_ps(t, t), _mm_sub_ps(three, _mm_mul_ps(two, t)));
        // std::min(v, 4) keeps a NaN, as _mm_min_ps(4, v) does.
        r = _mm_mul_ps(_mm_min_ps(four, r), k), g = _mm_mul_ps(_mm_min_ps(four, g), k),
        b = _mm_mul_ps(_mm_min_ps(four, b), k), a = one;
        _MM_TRANSPOSE4_PS(r, g, b, a);
        _mm_storeu_ps(dst, r), _mm_storeu_ps(dst + 4, g), _mm_storeu_ps(dst + 8, b), _mm_storeu_ps(dst + 12, a);
    }
    for (; i < n; ++i, src += stride, dst += 4) {
        const float k = smoothstep(0.3f, 1.0f, luma(src[0], src[1], src[2]));
        float out[3];
        for (int c = 0; c < 3; ++c) out[c] = std::min(src[c], 4.0f) * k;
        dst[0] = out[0], dst[1] = out[1], dst[2] = out[2], dst[3] = 1;
    }
}

void brightPassInPlace(float* px, std::size_t n) { brightPass(px, px, n); }

// film::blockMeans of the bright pass of a flattened picture, the pass made a row at a time
// as the sums are taken instead of into a band first.
Image brightBlockMeans(const Image& flat, int f) {
    const int w = flat.width(), h = flat.height();
    Image out = Image::uninitialised({(w + f - 1) / f, (h + f - 1) / f});
    const std::size_t rowFloats = std::size_t(w) * 4;
    film::blockMeansOfRows(
        w, h, 4, f, rowFloats,
        [&](int y, float* scratch) -> const float* {
            brightPass(flat.data() + std::size_t(y) * rowFloats, scratch, std::size_t(w));
            return scratch;
        },
        out.mutableData(), std::size_t(out.width()) * 4);
    return out;
}

}  // namespace

namespace {

// The glow blended from its rows `lo` and `hi` by `t` as it is read and added where there is
// room below 1, four pixels a vector where the processor has AVX-512; with `soften`, over the
// picture mixed `blend` of the way to the softening's blur `soft` (a live frame's bloom). Each
// lane does addLight4's and the blends' operations in their order (this file is built without
// fused multiply-adds), and alpha is not stored, so the pixels are the same. Returns how many
// pixels it did, a whole number of fours; the caller does the rest.
template <bool soften>
[[gnu::target("avx512f")]] std::size_t glowLanes16(float* px, const float* soft, const float* lo, const float* hi,
                                                   float t, float gain, float blend, std::size_t count) {
    const __m512 zero = _mm512_setzero_ps(), one = _mm512_set1_ps(1);
    const __m512 g = _mm512_set1_ps(gain), tv = _mm512_set1_ps(t), bv = _mm512_set1_ps(blend);
    const __mmask16 rgb = 0x7777, all = 0xFFFF;
    // The zero-masking forms of min and max keep every lane: GCC 12 warns of the plain ones'
    // undefined pass-through operand.
    const std::size_t whole = count / 4 * 4;
    for (std::size_t i = 0; i < whole; i += 4) {
        const __m512 a = _mm512_loadu_ps(lo + i * 4);
        const __m512 glowed = _mm512_add_ps(a, _mm512_mul_ps(_mm512_sub_ps(_mm512_loadu_ps(hi + i * 4), a), tv));
        __m512 p = _mm512_loadu_ps(px + i * 4);
        if constexpr (soften) p = _mm512_add_ps(p, _mm512_mul_ps(_mm512_sub_ps(_mm512_loadu_ps(soft + i * 4), p), bv));
        const __m512 room = _mm512_sub_ps(one, _mm512_maskz_min_ps(all, one, _mm512_maskz_max_ps(all, zero, p)));
        const __m512 out = _mm512_add_ps(p, _mm512_mul_ps(_mm512_maskz_max_ps(all, zero, _mm512_mul_ps(glowed, g)), room));
        _mm512_mask_storeu_ps(px + i * 4, rgb, out);
    }
    return whole;
}

// The glow added to a softened picture, where there is room below 1.
Image withBloomGlow(const Image& softened, std::shared_ptr<const StretchedRows> glow, float gain) {
    return softened.applied(PlacedKernel([glow = std::move(glow), gain](float* rgba, std::size_t count, SpanStart start) {
        const float *lo, *hi;
        float t;
        if (glow->blendOf(start.y, start.x, lo, hi, t)) {
            // The glow's two stretched rows blended as they are read: blendRows' sums, pixel by pixel.
            const bool wide = sixteenLanes();
            const std::size_t done = wide ? glowLanes16<false>(rgba, nullptr, lo, hi, t, gain, 0, count) : 0;
            const __m128 g = _mm_set1_ps(gain), tv = _mm_set1_ps(t);
            float* px = rgba + done * 4;
            for (std::size_t i = done; i < count; ++i, px += 4) {
                const __m128 a = _mm_loadu_ps(lo + i * 4);
                const __m128 glowed = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(hi + i * 4), a), tv));
                storeRgb(px, addLight4(_mm_loadu_ps(px), _mm_mul_ps(glowed, g), false));
            }
            return;
        }
        inPieces(rgba, count, start, [&](float* px, std::size_t n, SpanStart at) {
            float s[kMaxSpan * 4];
            const float* pg = glow->row(at.y, at.x, n, s);
            const __m128 g = _mm_set1_ps(gain);
            for (std::size_t i = 0; i < n; ++i, px += 4)
                storeRgb(px, addLight4(_mm_loadu_ps(px), _mm_mul_ps(_mm_loadu_ps(pg + i * 4), g), false));
        });
    }));
}

// The softened picture with the glow added: `flat` mixed `blend` of the way to `soft`, the
// glow where there is room below 1; both blurs read back as the kernel runs (`quick`: as a
// live frame may, rowBlendedFirst and four pixels a vector).
Image withSoftenedGlow(const Image& flat, std::shared_ptr<const StretchedRows> soft,
                       std::shared_ptr<const StretchedRows> glow, float gain, float blend, bool quick = false) {
    return flat.applied(PlacedKernel([glow = std::move(glow), soft = std::move(soft), gain, blend, quick](
                                         float* rgba, std::size_t count, SpanStart start) {
        inPieces(rgba, count, start, [&](float* px, std::size_t n, SpanStart at) {
            float s0[kMaxSpan * 4], s1[kMaxSpan * 4];
            const float* ps = quick ? soft->rowBlendedFirst(at.y, at.x, n, s0) : soft->row(at.y, at.x, n, s0);
            std::size_t i = 0;
            const float *lo, *hi;
            float tg;
            const bool wide = sixteenLanes();
            if (quick && wide && glow->blendOf(at.y, at.x, lo, hi, tg)) {
                i = glowLanes16<true>(px, ps, lo, hi, tg, gain, blend, n);
                px += i * 4;
            }
            const float* pg = i == n ? nullptr : glow->row(at.y, at.x, n, s1);
            const __m128 g = _mm_set1_ps(gain), t = _mm_set1_ps(blend);
            for (; i < n; ++i, px += 4) {
                const __m128 a = _mm_loadu_ps(px);
                const __m128 softened = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(ps + i * 4), a), t));
                storeRgb(px, addLight4(softened, _mm_mul_ps(_mm_loadu_ps(pg + i * 4), g), false));
            }
        });
    }));
}

std::shared_ptr<const StretchedRows> stretchedBlur(const Image& means, double sigma, int f, Extent target,
                                                   bool ahead = true) {
    const Image b = gaussianBlur(means, reducedBlurSigma(sigma, f), EdgeMode::clamp);
    return std::make_shared<const StretchedRows>(b, b.data(), b.extent(), std::size_t(b.width()) * 4, 4, f, target,
                                                 ahead);
}

// halfMeans' sums eight pixels (four means) a step where the processor has AVX-512: the
// even and odd pixels of each row picked out and added, then the rows, as halfMeans adds them.
// Returns how many pixels it did, a whole number of eights.
[[gnu::target("avx512f")]] int halfMeans16(const float* top, const float* bottom, int w, float* out) {
    const __m512i even = _mm512_setr_epi32(0, 1, 2, 3, 8, 9, 10, 11, 16, 17, 18, 19, 24, 25, 26, 27);
    const __m512i odd = _mm512_setr_epi32(4, 5, 6, 7, 12, 13, 14, 15, 20, 21, 22, 23, 28, 29, 30, 31);
    const __m512 scale = _mm512_set1_ps(bottom ? 0.25f : 0.5f);
    int x = 0;
    for (; x + 8 <= w; x += 8, out += 16) {
        const __m512 t0 = _mm512_loadu_ps(top + x * 4), t1 = _mm512_loadu_ps(top + x * 4 + 16);
        __m512 s = _mm512_add_ps(_mm512_permutex2var_ps(t0, even, t1), _mm512_permutex2var_ps(t0, odd, t1));
        if (bottom) {
            const __m512 b0 = _mm512_loadu_ps(bottom + x * 4), b1 = _mm512_loadu_ps(bottom + x * 4 + 16);
            s = _mm512_add_ps(s, _mm512_add_ps(_mm512_permutex2var_ps(b0, even, b1), _mm512_permutex2var_ps(b0, odd, b1)));
        }
        _mm512_storeu_ps(out, _mm512_mul_ps(s, scale));
    }
    return x;
}

// The means of 2 × 2 blocks of two rows of `w` pixels (`bottom` null past the last row; a
// block cut by the right edge averages what it holds), in floats: a live frame's softening
// needs no more.
void halfMeans(const float* top, const float* bottom, int w, float* out) {
    const __m128 quarter = _mm_set1_ps(0.25f), half = _mm_set1_ps(0.5f);
    const bool wide = sixteenLanes();
    int x = wide ? halfMeans16(top, bottom, w, out) : 0;
    out += x * 2;
    for (; x + 2 <= w; x += 2, out += 4) {
        __m128 s = _mm_add_ps(_mm_loadu_ps(top + x * 4), _mm_loadu_ps(top + x * 4 + 4));
        if (bottom) s = _mm_add_ps(s, _mm_add_ps(_mm_loadu_ps(bottom + x * 4), _mm_loadu_ps(bottom + x * 4 + 4)));
        _mm_storeu_ps(out, _mm_mul_ps(s, bottom ? quarter : half));
    }
    if (x < w) {
        __m128 s = _mm_loadu_ps(top + x * 4);
        if (bottom) s = _mm_mul_ps(_mm_add_ps(s, _mm_loadu_ps(bottom + x * 4)), half);
        _mm_storeu_ps(out, s);
    }
}

// Bloom of a live frame while a control is held: the softening's blur from block means
// summed in the one pass that runs the picture's pending work, and the glow's from the bright
// pass of those means (a glow block a whole number of them: its blur, tens of pixels wide,
// evens out the difference), the exact softening's full-size blur skipped. Empty, `image`
// untouched, where the picture is too small for such blocks.
Image quickBloom(Image& image, float gain, float blend, double unit) {
    const Extent E = image.extent();
    const int fs = quickReduction(E, unit * 2.5), fq = quickReduction(E, unit * 28);
    if (fs == 0 || fq < fs) return Image();
    const int fg = reducedFrom(fq, fs, true), w = E.width;
    if (E.width < 2 * fg || E.height < 2 * fg) return Image();
    const std::size_t rowFloats = std::size_t(w) * 4;
    Image softMeans = Image::uninitialised({(w + fs - 1) / fs, (E.height + fs - 1) / fs});
    float* softOut = softMeans.mutableData();
    const std::size_t softStride = std::size_t(softMeans.width()) * 4;
    const Image flat = std::move(image).flattenedInBands(fs * 8, [&](int y0, int y1, const float* px) {
        thread_local std::vector<double> sums;
        for (int b0 = y0; b0 < y1; b0 += fs) {
            float* out = softOut + std::size_t(b0 / fs) * softStride;
            const float* top = px + std::size_t(b0 - y0) * rowFloats;
            if (fs == 2) {
                halfMeans(top, b0 + 1 < y1 ? top + rowFloats : nullptr, w, out);
                continue;
            }
            film::blockMeansOfBand(
                w, b0, std::min(y1, b0 + fs), 4, fs,
                [&](int y, float*) -> const float* { return px + std::size_t(y - y0) * rowFloats; }, nullptr, sums,
                out);
        }
    });
    const Image glowMeans = film::blockMeans(softMeans.applied(brightPassInPlace), fg / fs);
    return withSoftenedGlow(flat, stretchedBlur(softMeans, unit * 2.5, fs, E, false),
                            stretchedBlur(glowMeans, unit * 28, fg, E), gain, blend, true);
}

}  // namespace

Image bloom(Image image, double amount, double unit, bool quick) {
    if (image.empty() || !(amount > 0) || !std::isfinite(unit)) return image;
    amount = std::min(amount, 10.0);
    const float gain = float(amount * 0.7), blend = float(amount * 0.35);
    if (quick)
        if (Image out = quickBloom(image, gain, blend, unit); !out.empty()) return out;
    const int f = blurReduction(image.extent(), unit * 28);
    const int w = image.width();
    const std::size_t rowFloats = std::size_t(w) * 4;
    if (f > 0 && exactAtFullSize(image.extent(), unit * 2.5)) {
        // A reduced glow over an exact softening: the pending work, the bright pass's block
        // means and the softening (an unsharp mask of negative amount, the same sums as the
        // mix) in one pass over the picture's own buffer, the means taken from each band of
        // whole blocks before the softening overwrites it.
        Image means = Image::uninitialised({(w + f - 1) / f, (image.height() + f - 1) / f});
        float* meansOut = means.mutableData();
        const std::size_t meansStride = std::size_t(means.width()) * 4;
        const bool observed = unsharpMaskedObserved(
            image, unit * 2.5, -blend, EdgeMode::clamp, f, [&](int y0, int y1, const float* rgb) {
                thread_local std::vector<float> scratch;
                thread_local std::vector<double> sums;
                scratch.resize(rowFloats * 2);
                for (int b0 = y0; b0 < y1; b0 += f)
                    film::blockMeansOfBand(
                        w, b0, std::min(y1, b0 + f), 4, f,
                        [&](int y, float* row) -> const float* {
                            brightPass(rgb + std::size_t(y - y0) * std::size_t(w) * 3, row, std::size_t(w), 3);
                            return row;
                        },
                        scratch.data(), sums, meansOut + std::size_t(b0 / f) * meansStride);
            });
        if (observed) {
            // Out of the argument, which may outlive the call, so the result alone holds it.
            const Image softened = std::move(image);
            auto glow = blurredView(softened, unit * 28, nullptr, nullptr, [&](int) { return means; });
            return withBloomGlow(softened, std::move(glow), gain);
        }
    }
    // A reduced glow's block means of the bright pass are summed as the picture's pending
    // work is run, band by band, so the flattened picture is not read again for them.
    Image means;
    Image flat;
    if (f > 0) {
        means = Image::uninitialised({(w + f - 1) / f, (image.height() + f - 1) / f});
        float* meansOut = means.mutableData();
        const std::size_t meansStride = std::size_t(means.width()) * 4;
        flat = std::move(image).flattenedInBands(f, [&](int y0, int y1, const float* px) {
            thread_local std::vector<float> scratch;
            thread_local std::vector<double> sums;
            scratch.resize(rowFloats);
            film::blockMeansOfBand(
                w, y0, y1, 4, f,
                [&](int y, float* row) -> const float* {
                    brightPass(px + std::size_t(y - y0) * rowFloats, row, std::size_t(w));
                    return row;
                },
                scratch.data(), sums, meansOut + std::size_t(y0 / f) * meansStride);
        });
    } else {
        flat = std::move(image).flattened();
    }
    // 1. Bright pass, colour kept: luma from 0.3 to 1 fades the light in.
    Image bright = flat.applied(brightPassInPlace);
    // 2–4. The wide glow and the slight softening, read back in one kernel.
    auto glow = blurredView(bright, unit * 28, nullptr, nullptr, [&](int g) { return g == f ? means : brightBlockMeans(flat, g); });
    if (exactAtFullSize(flat.extent(), unit * 2.5)) {
        // An exact softening is an unsharp mask of negative amount (the same sums as the mix),
        // made band by band in the picture's buffer once the glow has read it.
        bright = Image();
        const Image softened = unsharpMasked(std::move(flat), unit * 2.5, -blend, EdgeMode::clamp);
        return withBloomGlow(softened, std::move(glow), gain);
    }
    return withSoftenedGlow(flat, blurredView(flat, unit * 2.5), std::move(glow), gain, blend);
}

Image edgeEffect(Image image, double amount, double unit, double formatScale) {
    if (image.empty() || !std::isfinite(unit) || !std::isfinite(formatScale)) return image;
    const float a = float(film::slider(amount, 0, 1));
    if (a == 0) return image;
    // 1. A slight softening: the image mixed a × 0.85 of the way to its blur, made band by
    // band (an unsharp mask of negative amount) so the blur is never held whole.
    const Image softened = unsharpMasked(std::move(image), std::max(unit * 0.34 * formatScale, 0.3), -a * 0.85f,
                                         EdgeMode::clamp);
    // 2–3. Log luminance and its neighbourhood mean.
    auto logLuma = [](const float* px) {
        return std::log(luma(std::max(px[0], 0.0f), std::max(px[1], 0.0f), std::max(px[2], 0.0f)) + 0.003f);
    };
    const Image l = softened.applied([logLuma](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, px += 4) {
            px[0] = px[1] = px[2] = logLuma(px);
            px[3] = 1;
        }
    });
    auto mean = blurredView(l, unit * 2.6 * formatScale);
    // 4. The boost: stops of difference, only real edges, deep shadows untouched.
    const float k = a * 0.32f;
    return softened.applied(PlacedKernel([mean, k, logLuma](float* rgba, std::size_t count, SpanStart start) {
        inPieces(rgba, count, start, [&](float* px, std::size_t n, SpanStart at) {
            float s[kMaxSpan * 4];
            const float* pw = mean->row(at.y, at.x, n, s);
            for (std::size_t i = 0; i < n; ++i, px += 4) {
                const float l = logLuma(px);
                float d = std::clamp((l - pw[i * 4]) * 1.4427f, -1.0f, 1.0f);
                d *= smoothstep(0.1f, 0.35f, std::fabs(d));
                const float fade = smoothstep(-5.55f, -3.8f, l);
                const float g = std::exp2(k * d * fade);
                px[0] *= g, px[1] *= g, px[2] *= g;
            }
        });
    }));
}

namespace {

// The film vignette's terms: the centre, the circle's radius and the outer edge of its band.
struct VignetteShape {
    float cx, cy, radius, outer, intensity;
};

// filmVignette's gain on the pixels of one span row `dy` from the centre, sixteen at a time:
// each lane the operations of the loop of four, the red, green and blue of pixels outside
// the circle multiplied, those inside left as they are. Returns how many it did.
[[gnu::target("avx512f")]] std::size_t vignette16(float* px, std::size_t n, int x, float dy, const VignetteShape& v) {
    const __mmask16 all = 0xFFFF;
    const __m512 zero = _mm512_setzero_ps(), one = _mm512_set1_ps(1);
    const __m512 dyy = _mm512_set1_ps(dy * dy), r = _mm512_set1_ps(v.radius), band = _mm512_set1_ps(v.outer - v.radius);
    const __m512 x0 = _mm512_set1_ps(float(x)), half = _mm512_set1_ps(0.5f), centre = _mm512_set1_ps(v.cx);
    const __m512 k = _mm512_set1_ps(v.intensity), three = _mm512_set1_ps(3), two = _mm512_set1_ps(2);
    const __m512i iota = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i spread = _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
    // The red, green and blue lanes of the pixels whose bits are set in four bits.
    static constexpr __mmask16 colourLanes[16] = {0x0000, 0x0007, 0x0070, 0x0077, 0x0700, 0x0707, 0x0770, 0x0777,
                                                  0x7000, 0x7007, 0x7070, 0x7077, 0x7700, 0x7707, 0x7770, 0x7777};
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m512 xi = _mm512_maskz_cvtepi32_ps(all, _mm512_add_epi32(_mm512_set1_epi32(int(i)), iota));
        const __m512 dx = _mm512_sub_ps(_mm512_add_ps(_mm512_add_ps(x0, xi), half), centre);
        const __m512 d = _mm512_maskz_sqrt_ps(all, _mm512_add_ps(_mm512_mul_ps(dx, dx), dyy));
        const __mmask16 outside = _mm512_cmp_ps_mask(d, r, _CMP_GT_OQ);
        if (outside == 0) continue;
        const __m512 t = _mm512_maskz_min_ps(all, _mm512_maskz_max_ps(all, _mm512_div_ps(_mm512_sub_ps(d, r), band), zero), one);
        const __m512 step = _mm512_mul_ps(_mm512_mul_ps(t, t), _mm512_sub_ps(three, _mm512_mul_ps(two, t)));
        const __m512 g = _mm512_maskz_max_ps(all, _mm512_sub_ps(one, _mm512_mul_ps(k, step)), zero);
        // Each pixel's gain over its four lanes; alpha and the pixels inside are not touched.
        for (int q = 0; q < 4; ++q) {
            const unsigned bits = (unsigned(outside) >> (4 * q)) & 0xF;
            if (bits == 0) continue;
            const __mmask16 lanes = colourLanes[bits];
            const __m512 gain = _mm512_maskz_permutexvar_ps(all, _mm512_add_epi32(spread, _mm512_set1_epi32(4 * q)), g);
            float* p = px + (i + 4 * std::size_t(q)) * 4;
            _mm512_mask_storeu_ps(p, lanes, _mm512_mul_ps(_mm512_loadu_ps(p), gain));
        }
    }
    return i;
}

// vignette16 eight pixels a step, for AVX2: each lane the operations of the loop of four, a
// gain of 1 on alpha and on the pixels inside (as there). Returns how many it did.
[[gnu::target("avx2")]] std::size_t vignette8(float* px, std::size_t n, int x, float dy, const VignetteShape& v) {
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1);
    const __m256 dyy = _mm256_set1_ps(dy * dy), r = _mm256_set1_ps(v.radius), band = _mm256_set1_ps(v.outer - v.radius);
    const __m256 x0 = _mm256_set1_ps(float(x)), half = _mm256_set1_ps(0.5f), centre = _mm256_set1_ps(v.cx);
    const __m256 k = _mm256_set1_ps(v.intensity), three = _mm256_set1_ps(3), two = _mm256_set1_ps(2);
    const __m256i iota = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 xi = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(int(i)), iota));
        const __m256 dx = _mm256_sub_ps(_mm256_add_ps(_mm256_add_ps(x0, xi), half), centre);
        const __m256 d = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), dyy));
        const __m256 outside = _mm256_cmp_ps(d, r, _CMP_GT_OQ);
        const int bits = _mm256_movemask_ps(outside);
        if (bits == 0) continue;
        const __m256 t = _mm256_min_ps(_mm256_max_ps(_mm256_div_ps(_mm256_sub_ps(d, r), band), zero), one);
        const __m256 step = _mm256_mul_ps(_mm256_mul_ps(t, t), _mm256_sub_ps(three, _mm256_mul_ps(two, t)));
        const __m256 g = _mm256_blendv_ps(one, _mm256_max_ps(_mm256_sub_ps(one, _mm256_mul_ps(k, step)), zero), outside);
        for (int q = 0; q < 4; ++q) {
            if (((bits >> (2 * q)) & 3) == 0) continue;
            const __m256i spread = _mm256_setr_epi32(2 * q, 2 * q, 2 * q, 2 * q, 2 * q + 1, 2 * q + 1, 2 * q + 1, 2 * q + 1);
            const __m256 gain = _mm256_blend_ps(_mm256_permutevar8x32_ps(g, spread), one, 0x88);
            float* p = px + (i + 2 * std::size_t(q)) * 4;
            _mm256_storeu_ps(p, _mm256_mul_ps(_mm256_loadu_ps(p), gain));
        }
    }
    return i;
}

// The span's pixels from `x` on, `n` of them, in row `dy` from the centre: four at a time
// (sixteen where the processor has AVX-512), each lane worked as the loop at the end works
// a pixel; a group wholly inside the circle is left as it is.
void vignetteSpan(float* px, std::size_t n, int x, float dy, const VignetteShape& v) {
    const bool wide = sixteenLanes();
    std::size_t i = wide ? vignette16(px, n, x, dy, v) : eightLanes() ? vignette8(px, n, x, dy, v) : 0;
    px += i * 4;
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1);
    const __m128 dyy = _mm_set1_ps(dy * dy), r = _mm_set1_ps(v.radius), band = _mm_set1_ps(v.outer - v.radius);
    const __m128 x0 = _mm_set1_ps(float(x)), half = _mm_set1_ps(0.5f), centre = _mm_set1_ps(v.cx);
    const __m128 k = _mm_set1_ps(v.intensity), three = _mm_set1_ps(3), two = _mm_set1_ps(2);
    for (; i + 4 <= n; i += 4, px += 16) {
        const __m128 xi = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(int(i)), _mm_setr_epi32(0, 1, 2, 3)));
        const __m128 dx = _mm_sub_ps(_mm_add_ps(_mm_add_ps(x0, xi), half), centre);
        const __m128 d = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), dyy));
        const __m128 outside = _mm_cmpgt_ps(d, r);
        if (_mm_movemask_ps(outside) == 0) continue;
        const __m128 t = _mm_min_ps(_mm_max_ps(_mm_div_ps(_mm_sub_ps(d, r), band), zero), one);
        const __m128 step = _mm_mul_ps(_mm_mul_ps(t, t), _mm_sub_ps(three, _mm_mul_ps(two, t)));
        const __m128 g = _mm_max_ps(_mm_sub_ps(one, _mm_mul_ps(k, step)), zero);
        // 1 inside the circle, so those pixels keep their values exactly.
        alignas(16) float gs[4];
        _mm_store_ps(gs, _mm_or_ps(_mm_and_ps(outside, g), _mm_andnot_ps(outside, one)));
        for (int j = 0; j < 4; ++j) {
            const __m128 gain = _mm_setr_ps(gs[j], gs[j], gs[j], 1);
            _mm_storeu_ps(px + 4 * j, _mm_mul_ps(_mm_loadu_ps(px + 4 * j), gain));
        }
    }
    for (; i < n; ++i, px += 4) {
        const float dx = float(x) + float(i) + 0.5f - v.cx;
        const float d = std::sqrt(dx * dx + dy * dy);
        if (d <= v.radius) continue;
        const float g = std::max(1 - v.intensity * smoothstep(v.radius, v.outer, d), 0.0f);
        px[0] *= g, px[1] *= g, px[2] *= g;
    }
}

}  // namespace

Image filmVignette(const Image& image, double amount) { return filmVignette(image, amount, image.extent(), 0); }

namespace {

VignetteShape vignetteShapeOf(Extent frame) {
    const double W = frame.width, H = frame.height;
    const float radius = float(0.3 * std::hypot(W, H));
    return {float(W / 2), float(H / 2), radius, radius * (1 + 2 * 0.65f), 0};
}

// filmVignette's kernel on n pixels of row `at.y` (of the picture's rows, `top` the first's).
void vignetteKernel(float* px, std::size_t n, SpanStart at, const VignetteShape& v, int top) {
    const float dy = float(at.y + top) + 0.5f - v.cy;
    // The pixels of the row a pixel and more inside the circle (by the distance in double,
    // far from where the rounding of the float one could tip it past the radius) are left
    // as they are without being worked out: only the spans either side are.
    int from = at.x + int(n), to = from;
    const double m = double(v.radius) - 1, dd = double(dy);
    if (m > 0 && dd * dd < m * m) {
        const double inner = std::sqrt(m * m - dd * dd);
        from = std::clamp(int(std::ceil(double(v.cx) - inner)) + 1, at.x, at.x + int(n));
        to = std::clamp(int(std::floor(double(v.cx) + inner)) - 1, from, at.x + int(n));
    }
    vignetteSpan(px, std::size_t(from - at.x), at.x, dy, v);
    vignetteSpan(px + std::size_t(to - at.x) * 4, std::size_t(at.x + int(n) - to), to, dy, v);
}

bool vignetteOn(double amount) { return std::isfinite(amount) && amount != 0; }

}  // namespace

Image filmVignette(const Image& image, double amount, Extent frame, int top) {
    if (image.empty() || !vignetteOn(amount)) return image;
    VignetteShape v = vignetteShapeOf(frame);
    v.intensity = float(amount);
    return image.applied(PlacedKernel([v, top](float* px, std::size_t n, SpanStart at) { vignetteKernel(px, n, at, v, top); }));
}

void filmBeforeGrainSpan(float* rgba, std::size_t n, SpanStart at, Extent picture, const FilmBeforeGrain& film) {
    if (film.glow && film.glow->extent == picture) haloSpan(rgba, n, at, *film.glow);
    if (!vignetteOn(film.vignette)) return;
    VignetteShape v = vignetteShapeOf(picture);
    v.intensity = float(film.vignette);
    vignetteKernel(rgba, n, at, v, 0);
}

FilmSpan filmSpanOf(const FilmBeforeGrain& film, SpanStart at, std::size_t n, Extent picture, float* scratch) {
    FilmSpan f;
    if (film.glow && film.glow->extent == picture) {
        const HalationGlow& g = *film.glow;
        const StretchedRows* planes[3] = {g.tight.get(), g.mid.get(), g.wide.get()};
        const int tops[3] = {g.tightTop, g.midTop, g.wideTop};
        for (int k = 0; k < 3; ++k) {
            const PlaneRead read(*planes[k], SpanStart{at.x, at.y + tops[k]}, n, scratch + std::size_t(k) * kMaxSpan);
            f.lo[k] = read.lo(), f.hi[k] = read.hi(), f.t[k] = read.t();
        }
        for (int k = 0; k < 3; ++k) f.w[0][k] = g.weights.r[k], f.w[1][k] = g.weights.g[k], f.w[2][k] = g.weights.b[k];
        f.glow = true;
    }
    if (vignetteOn(film.vignette)) {
        const VignetteShape v = vignetteShapeOf(picture);
        const float dy = float(at.y) + 0.5f - v.cy;
        f.vignette = true;
        f.x0 = float(at.x), f.cx = v.cx, f.radius = v.radius, f.band = v.outer - v.radius;
        f.intensity = float(film.vignette), f.dyy = dy * dy;
    }
    return f;
}

bool halationActive(const EditSettings& s) { return s.halation > 0; }
bool bloomActive(const EditSettings& s) { return s.bloom > 0; }
bool edgeEffectActive(const EditSettings& s) { return s.edgeEffect > 0; }
bool filmVignetteActive(const EditSettings& s) { return s.vignette > 0; }

namespace {

bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// Whether two held pictures are one: both none, or one buffer at one extent, nothing pending.
bool samePixels(const Image& a, const Image& b) {
    if (a.empty() || b.empty()) return a.empty() && b.empty();
    return a.extent() == b.extent() && a.sharesPixelsWith(b) && !a.hasPendingKernels() && !b.hasPendingKernels();
}

// Whether a scene's pixels are worth knowing by their buffer next frame: finished, and held
// by another value too (the frozen preview; a buffer the render alone holds is one of its
// own intermediates, made anew each frame).
bool keptScene(const Image& image) { return !image.hasPendingKernels() && !image.ownsBuffer(); }

// Live pictures at most this large have their glow kept: a preview's.
constexpr std::size_t kKeptGlowPixels = std::size_t(6) << 20;

}  // namespace

bool HalationGlowCache::Key::matches(const Key& o) const {
    return samePixels(scene, o.scene) && samePixels(protect, o.protect) && sameBits(amount, o.amount) &&
           sameBits(size, o.size) && sameBits(hue, o.hue) && sameBits(range, o.range) &&
           sameBits(falloff, o.falloff) && sameBits(formatScale, o.formatScale) && sameBits(unit, o.unit) &&
           noBacking == o.noBacking && quick == o.quick;
}

std::optional<HalationGlowCache::Key> HalationGlowCache::keyOf(const Image& scene, const Image* protect,
                                                               double amount, double size, double hue, double range,
                                                               double falloff, bool noBacking, double formatScale,
                                                               double unit, bool quick) {
    if (scene.empty() || !keptScene(scene)) return std::nullopt;
    Key key{scene, Image(), amount, size, hue, range, falloff, formatScale, unit, noBacking, quick};
    if (protect && !protect->empty()) {
        if (protect->hasPendingKernels()) return std::nullopt;
        key.protect = *protect;
    }
    return key;
}

std::shared_ptr<const HalationGlow> HalationGlowCache::find(const Key& key) const {
    const std::lock_guard guard(lock_);
    return key_ && key_->matches(key) ? glow_ : nullptr;
}

void HalationGlowCache::store(Key key, std::shared_ptr<const HalationGlow> glow) {
    std::optional<Key> old;
    std::shared_ptr<const HalationGlow> oldGlow;
    {
        const std::lock_guard guard(lock_);
        old = std::exchange(key_, std::move(key));
        oldGlow = std::exchange(glow_, std::move(glow));
    }
    // What was kept is let go outside the lock.
}

void HalationGlowCache::clear() {
    std::optional<Key> old;
    std::shared_ptr<const HalationGlow> oldGlow;
    {
        const std::lock_guard guard(lock_);
        old = std::exchange(key_, std::nullopt);
        oldGlow = std::exchange(glow_, nullptr);
    }
    // As in store: let go outside the lock.
}

std::shared_ptr<const HalationGlow> halationGlowStage(const Image& scene, const EditSettings& s,
                                                      const StageContext& context, const Image* subjectMask) {
    const double amount = s.halation / 100, size = s.halationSize / 100, hue = s.halationHue / 100,
                 range = s.halationRange / 100, falloff = s.halationFalloff / 100, format = grainScale(s.format);
    const Image* protect = s.halationProtect ? subjectMask : nullptr;
    auto made = [&] {
        return halationGlow(scene, amount, size, hue, range, falloff, s.halationNoBacking, format, context.unit,
                            protect, context.interactive);
    };
    HalationGlowCache* cache = context.halationGlows;
    if (!cache || !context.interactive || scene.extent().pixelCount() > kKeptGlowPixels) return made();
    auto key = HalationGlowCache::keyOf(scene, protect, amount, size, hue, range, falloff, s.halationNoBacking, format,
                                        context.unit, context.interactive);
    if (!key) return made();
    if (auto found = cache->find(*key)) return found;
    auto glow = made();
    if (glow) cache->store(std::move(*key), glow);
    return glow;
}

std::shared_ptr<const HalationGlow> halationGlowOfScene(Image& scene, const EditSettings& s, const StageContext& context,
                                                        const Image* subjectMask) {
    if (!scene.hasPendingKernels()) return halationGlowStage(scene, s, context, subjectMask);
    // A settled render's glow reads the finished scene: its pending work is run once, here, in
    // the picture's own buffer, which the stages after go on from (rather than once for the glow
    // and again for them).
    if (!context.interactive) {
        scene = std::move(scene).flattened();
        return halationGlowStage(scene, s, context, subjectMask);
    }
    // Not kept: a glow is known by finished pixels, and a live frame's pending chain is made anew
    // each frame.
    const double format = grainScale(s.format);
    const Extent E = scene.extent();
    if (E.empty() || !std::isfinite(context.unit) || !std::isfinite(format)) {
        scene = std::move(scene).flattened();
        return nullptr;
    }
    const GlowTerms terms = glowTerms(s.halation / 100, s.halationSize / 100, s.halationHue / 100, s.halationRange / 100,
                                      s.halationFalloff / 100, s.halationNoBacking, format, context.unit);
    const Image* protect = s.halationProtect ? subjectMask : nullptr;
    std::optional<Plane> half;
    if (quickReduction(E, terms.sigma[0]) == 2) {
        // The tight plane reads the light's half means: they are made as the scene's pending
        // work is run, from each pair of rows while it is in the core's cache, in one pass over
        // the frame (the same rows, so the same means as halfMeans makes of the flattened scene).
        const HaloLight light(Image(), terms.t, terms.knee, protect);
        half.emplace(Extent{(E.width + 1) / 2, (E.height + 1) / 2});
        const int w = E.width;
        scene = std::move(scene).flattenedInBands(2, [&](int y0, int y1, const float* px) {
            thread_local std::vector<float> rows;
            rows.resize(std::size_t(w) * 2 + 8);
            float *top = rows.data(), *bottom = rows.data() + w + 4;
            const bool two = y1 - y0 == 2;
            light.lightOf(px, y0, w, top);
            if (two) light.lightOf(px + std::size_t(w) * 4, y0 + 1, w, bottom);
            HaloLight::halfRow(top, bottom, two, w, half->row(y0 / 2));
        });
    } else {
        scene = std::move(scene).flattened();
    }
    return glowOfScene(scene, terms, protect, true, std::move(half));
}

Image halationStage(const Image& image, const EditSettings& s, const StageContext& context, const Image* scene,
                    const Image* subjectMask) {
    return halation(image, scene, s.halation / 100, s.halationSize / 100, s.halationHue / 100, s.halationRange / 100,
                    s.halationFalloff / 100, s.halationNoBacking, grainScale(s.format), context.unit,
                    s.halationProtect ? subjectMask : nullptr, context.interactive);
}

Image bloomStage(Image image, const EditSettings& s, const StageContext& context) {
    return bloom(std::move(image), s.bloom / 100, context.unit, context.interactive);
}

Image edgeEffectStage(Image image, const EditSettings& s, const StageContext& context) {
    return edgeEffect(std::move(image), s.edgeEffect / 100, context.unit, grainScale(s.format));
}

Image filmVignetteStage(const Image& image, const EditSettings& s, const StageContext&) {
    return filmVignette(image, s.vignette / 100);
}

}  // namespace k58
