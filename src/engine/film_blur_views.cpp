/*
 * Blurs a picture or a grey plane, at full size or on block means, and reads the result back
 * stretched to the target's size. blurredView and greyView wrap a blurred buffer in a
 * StretchedRows, whose init works out the column and row taps once and may stretch every source
 * row across ahead. After that the object is read through const methods, so threads can share it;
 * what they keep between calls lives in thread-local slots keyed by the object's id. Vector
 * kernels from lightLanes do as many elements as they report, and the plain loops finish the rest.
 */
#include "engine/film_blur_views.h"
#include "engine/film_light_lanes.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <emmintrin.h>
#include <xmmintrin.h>

#include <tbb/parallel_for.h>

#include "engine/film_sampling.h"
#include "platform/blur_plan.h"
#include "platform/filters.h"

namespace k58::film_light {

bool exactAtFullSize(Extent e, double sigma) { return blurReduction(e, sigma) == 0; }

int quickReduction(Extent e, double sigma) {
    const int f = blurReduction(e, sigma);
    // Written as !(sigma >= 2.5) so that a NaN sigma also keeps the settled factor.
    return f > 0 || !(sigma >= 2.5) || e.width < 4 || e.height < 4 ? f : 2;
}

// With f = 5 and base = 2, a settled frame gets 4 and a quick one 6. A settled f below base gives
// 0, while f = 0 stays 0 either way. base must be at least 1.
int reducedFrom(int f, int base, bool quick) { return (quick ? f + base - 1 : f) / base * base; }

Blurred blurredSmall(const Image& image, double sigma, const Blocks* base, Blocks* made,
                     const std::function<Image(int)>& meansOf) {
    int f = blurReduction(image.extent(), sigma);
    // The exact blur returns before `made` is written, so a caller's Blocks keeps what it held.
    if (f == 0) return {gaussianBlur(image, sigma, EdgeMode::clamp)};
    Image means;
    if (base && base->factor > 1 && f >= base->factor) {
        // f = 7 over blocks of 2 becomes 6, reached by averaging 3 × 3 of the base's blocks. f
        // must be rounded before it is stored in `made` and used for the remaining sigma, since
        // both have to describe the blocks really made. meansOf is not consulted on this path.
        f = f / base->factor * base->factor;
        means = film::blockMeans(base->means, f / base->factor);
    } else {
        means = meansOf ? meansOf(f) : film::blockMeans(image, f);
    }
    if (made) *made = {means, f};
    return {gaussianBlur(means, reducedBlurSigma(sigma, f), EdgeMode::clamp), f};
}


const detail::FilmLightLanes* lightLanes() { return detail::filmLightLanes(); }

// out = a + (b − a) · t over n floats, four at a time: the blend of a bilinear read-back.
void blendRows(const float* a, const float* b, float t, std::size_t n, float* out) {
    const __m128 tv = _mm_set1_ps(t);
    const detail::FilmLightLanes* lanes = lightLanes();
    // The kernel returns how many floats it has written; the loops below carry on from there, down
    // to the last three or fewer.
    std::size_t i = lanes ? lanes->blendRows(a, b, t, n, out) : 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 va = _mm_loadu_ps(a + i);
        _mm_storeu_ps(out + i, _mm_add_ps(va, _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(b + i), va), tv)));
    }
    for (; i < n; ++i) out[i] = a[i] + (b[i] - a[i]) * t;
}

void StretchedRows::init(Extent e, int factor, Extent target, bool ahead) {
    // Locals, because px_ and stride_ are redirected to the stretched copy at the end while the
    // source is still being read through these.
    const float* px = px_;
    const std::size_t stride = stride_;
    const int channels = channels_;
    same_ = factor <= 1 && e == target;
    if (same_ || e.empty()) return;
    // A known factor gives the exact step, not the ratio of the widths, because the last block may
    // be partial: 101 pixels by 2 make 51 blocks, and 51 / 101 would drift from 0.5 across the
    // row. Factor 0 with differing sizes falls back on the ratio.
    const double rx = factor ? 1.0 / factor : double(e.width) / target.width;
    const double ry = factor ? 1.0 / factor : double(e.height) / target.height;
    cols_ = film::bilinearTaps(0, target.width, rx, e.width);
    rows_ = film::bilinearTaps(0, target.height, ry, e.height);
    if (factor == 2 && channels == 4) findHalves();
    if (channels == 1 || channels == 4) {
        // The taps side by side, for the vectors of stretchGrey and stretchPixels.
        for (const film::Tap& c : cols_) los_.push_back(c.lo), his_.push_back(c.hi), fs_.push_back(c.f);
        srcWidth_ = e.width;
    }
    const std::size_t rowFloats = std::size_t(target.width) * std::size_t(channels);
    // The size is that of target-wide rows at the source's height: for 2048 pixels of four
    // channels a row takes 32 KiB, so up to 512 source rows are stretched ahead.
    if (!ahead || rowFloats * std::size_t(e.height) * sizeof(float) > kStretchedBytes) return;
    // The stretched rows in a pooled buffer: an image a quarter as wide per channel.
    across_ = Image::uninitialised({int((rowFloats + 3) / 4), e.height});
    const std::size_t acrossStride = std::size_t(across_.width()) * 4;
    float* out = across_.mutableData();
    tbb::parallel_for(0, e.height,
                      [&](int y) { stretch(px + std::size_t(y) * stride, 0, cols_.size(), out + std::size_t(y) * acrossStride); });
    // From here px_ addresses rows already in target columns. Whether across_ is empty is what
    // tells the readers which kind of row px_ holds, so the two must change together.
    px_ = out, stride_ = acrossStride;
}

const float* StretchedRows::row(int y, int x0, std::size_t n, float* scratch) const {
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
    // Stretched over the full width whatever x0 and n are, so that later spans of the same rows
    // find them ready; `at` then picks out the span.
    stretchedPair(t.lo, t.hi, rows);
    blendRows(rows[0] + at, rows[1] + at, t.f, floats, scratch);
    return scratch;
}

const float* StretchedRows::rowBlendedFirst(int y, int x0, std::size_t n, float* scratch) const {
    if (same_ || !across_.empty() || channels_ != 4 || n == 0) return row(y, x0, n, scratch);
    const film::Tap t = rows_[std::size_t(y)];
    const film::Tap *first = &cols_[std::size_t(x0)], *last = &cols_[std::size_t(x0) + n - 1];
    // The taps run left to right, so the first one's lo and the last one's hi bound all the source
    // pixels the span needs.
    const int lo = first->lo, hi = last->hi;
    float blended[(film::kMaxSpan + 4) * 4];
    // A span that needs more source pixels than the stack buffer holds goes the ordinary way.
    if (std::size_t(hi - lo + 1) > film::kMaxSpan + 4) return row(y, x0, n, scratch);
    blendRows(px_ + std::size_t(t.lo) * stride_ + std::size_t(lo) * 4, px_ + std::size_t(t.hi) * stride_ + std::size_t(lo) * 4,
              t.f, std::size_t(hi - lo + 1) * 4, blended);
    // Where the taps are halves', a vector of target pixels at a time; the rest one by one.
    const detail::FilmLightLanes* lanes = lightLanes();
    const int end = x0 + int(n);
    int v0 = std::max(x0, halvesFrom_), v1 = std::min(end, halvesTo_);
    // The halves kernel starts on an even target pixel 2k, so an odd start moves up by one and
    // that pixel is done singly.
    v0 += v0 & 1;
    // With no vector part, both bounds go to the end: the first oneByOne call does the whole span
    // and the last one nothing.
    if (!lanes || v1 <= v0) v0 = v1 = end;
    float* dst = scratch;
    // Advances the shared dst, so the three parts must run from left to right.
    const auto oneByOne = [&](int from, int to) {
        for (const film::Tap* c = &cols_[std::size_t(from)]; c < &cols_[0] + to; ++c, dst += 4) {
            const __m128 a = _mm_loadu_ps(blended + std::size_t(c->lo - lo) * 4), b = _mm_loadu_ps(blended + std::size_t(c->hi - lo) * 4);
            _mm_storeu_ps(dst, _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), _mm_set1_ps(c->f))));
        }
    };
    oneByOne(x0, v0);
    if (v1 > v0) {
        // For v0 = 6, k is 3 and the first source pixel read is 2, hence v0 / 2 − 1, taken
        // relative to the blended row's start at lo. The count is made even, and whatever the
        // kernel leaves is picked up from the new v1.
        const std::size_t done = lanes->halves(blended + std::size_t(v0 / 2 - 1 - lo) * 4, std::size_t(v1 - v0) / 2 * 2, dst);
        dst += done * 4, v1 = v0 + int(done);
    }
    oneByOne(v1, end);
    return scratch;
}

bool StretchedRows::blendOf(int y, int x0, const float*& lo, const float*& hi, float& t) const {
    // On false the outputs are left untouched and the caller has to use row(), as PlaneRead does.
    if (same_ || across_.empty()) return false;
    const film::Tap r = rows_[std::size_t(y)];
    const std::size_t at = std::size_t(x0) * std::size_t(channels_);
    lo = px_ + std::size_t(r.lo) * stride_ + at, hi = px_ + std::size_t(r.hi) * stride_ + at, t = r.f;
    return true;
}

// Ids start at 1, so the 0 of an unused slot matches no object. A number is used rather than the
// address, since a new object may be given a destroyed one's address and would then be served its
// rows.
std::uint64_t StretchedRows::newId() {
    static std::atomic<std::uint64_t> next{1};
    return next++;
}

void StretchedRows::stretchedPair(int lo, int hi, float* out[2]) const {
    thread_local Stretched keptOf[kKeptBlurs];
    thread_local std::uint64_t uses = 0;
    Stretched* found = nullptr;
    for (Stretched& k : keptOf)
        if (k.owner == id_) found = &k;
    if (!found) {
        // No slot is this object's: the least recently used one is taken over, and its rows are
        // marked −1 so that none of the former owner's pixels are mistaken for ours.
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
        // `spare` is the slot the first row occupies and must survive the second. With rows 4 and
        // 5 kept, a request for 5 and 6 reuses 5 and overwrites 4.
        const int s = spare >= 0 ? 1 - spare : kept.row[0] <= kept.row[1] ? 0 : 1;
        kept.px[s].resize(cols_.size() * std::size_t(channels_));
        stretch(px_ + std::size_t(r) * stride_, 0, cols_.size(), kept.px[s].data());
        kept.row[s] = r;
        return s;
    };
    // lo is settled before hi, which needs its slot. Where both are the same row, both pointers
    // name one buffer. They hold until this thread's next call, which may overwrite them.
    const int a = slotOf(lo, -1), b = slotOf(hi, a);
    out[0] = kept.px[a].data(), out[1] = kept.px[b].data();
}

void StretchedRows::findHalves() {
    const auto half = [&](int i) {
        const film::Tap& c = cols_[std::size_t(i)];
        const int k = i / 2;
        // Pixel 6 lies at 6.5 / 2 − 0.5 = 2.75, between 2 and 3 at 0.75; pixel 7 at 3.25, between
        // 3 and 4 at 0.25. Both weights are exact in binary, so == is sound, and a pixel that
        // fails to match merely takes the slower path.
        return i % 2 == 0 ? c.lo == k - 1 && c.hi == k && c.f == 0.75f : c.lo == k && c.hi == k + 1 && c.f == 0.25f;
    };
    const int n = int(cols_.size());
    int a = 0;
    while (a < n && !half(a)) ++a;
    // Ends at the first mismatch, so the range has no gaps; with no match it is empty.
    int b = a;
    while (b < n && half(b)) ++b;
    halvesFrom_ = a, halvesTo_ = b;
}

void StretchedRows::stretch(const float* src, std::size_t x0, std::size_t n, float* dst) const {
    const int channels = channels_;
    const detail::FilmLightLanes* lanes = lightLanes();
    if (channels == 4) {
        const std::size_t done =
            lanes ? lanes->stretchPixels(src, los_.data() + x0, his_.data() + x0, fs_.data() + x0, n, srcWidth_, dst) : 0;
        dst += done * 4;
        // A pixel's four channels in one register, each blended as below.
        for (std::size_t i = x0 + done; i < x0 + n; ++i, dst += 4) {
            const film::Tap c = cols_[i];
            const __m128 lo = _mm_loadu_ps(src + std::size_t(c.lo) * 4), hi = _mm_loadu_ps(src + std::size_t(c.hi) * 4);
            _mm_storeu_ps(dst, _mm_add_ps(lo, _mm_mul_ps(_mm_sub_ps(hi, lo), _mm_set1_ps(c.f))));
        }
        return;
    }
    std::size_t i = x0;
    // The tap arrays hold one entry a pixel, which equals one a float for a single channel; other
    // counts take the loop below.
    if (channels == 1 && lanes) {
        const std::size_t done =
            lanes->stretchGrey(src, los_.data() + x0, his_.data() + x0, fs_.data() + x0, n, srcWidth_, dst);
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

std::shared_ptr<const StretchedRows> blurredView(const Image& image, double sigma, const Blocks* base, Blocks* made,
                                                 const std::function<Image(int)>& meansOf) {
    Blurred b = blurredSmall(image, sigma, base, made, meansOf);
    const Image flat = b.image.flattened();
    return std::make_shared<const StretchedRows>(flat, flat.data(), flat.extent(), std::size_t(flat.width()) * 4, 4,
                                                 b.factor, image.extent());
}

Plane planeBlockMeans(const Plane& plane, int f) {
    // The rows are already in memory, so each is handed over in place and both scratch buffers go
    // unused.
    return planeBlockMeans(plane.extent(), f, [&plane](int y, float*, float*) { return plane.row(y); });
}

Plane planeGaussian(const Plane& plane, double sigma) {
    const Extent e = plane.extent();
    Plane out(e);
    if (e.empty()) return out;
    if (exactAtFullSize(e, sigma)) {
        // One stride serves both planes, because it follows from the width alone and they share an
        // extent.
        exactGaussianPlane(plane.row(0), out.row(0), e, plane.stride(), sigma);
        return out;
    }
    std::vector<float> px(e.pixelCount() * 4);
    for (int y = 0; y < e.height; ++y)
        for (int x = 0; x < e.width; ++x) {
            float* p = &px[(std::size_t(y) * std::size_t(e.width) + std::size_t(x)) * 4];
            // The grey goes into all three colours at alpha 1, and the first channel is read back
            // after the blur.
            p[0] = p[1] = p[2] = plane.row(y)[x];
            p[3] = 1;
        }
    const Image blurred = gaussianBlur(Image::fromPixels(e, std::move(px)), sigma, EdgeMode::clamp);
    const float* b = blurred.data();
    for (int y = 0; y < e.height; ++y)
        for (int x = 0; x < e.width; ++x) out.row(y)[x] = b[(std::size_t(y) * std::size_t(e.width) + std::size_t(x)) * 4];
    return out;
}

std::shared_ptr<const StretchedRows> greyView(GreyBlurred blurred, Extent target) {
    const Plane& p = blurred.plane;
    // Rows are padded to a multiple of four floats, so a plane 10 wide has a stride of 12; the
    // stride must be passed, not the width.
    return std::make_shared<const StretchedRows>(p, p.row(0), p.extent(), p.stride(), 1, blurred.factor, target);
}

}  // namespace k58::film_light
