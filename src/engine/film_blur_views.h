#pragma once
// What the film light effects (film_halation.cpp, film_bloom.cpp, film_edge_effect.cpp,
// film_vignette.cpp, film_light.cpp) share: the blurs they make and read back over the
// picture, the grey planes of halation, the glow's terms and the vignette's shape. Only those
// files include this.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <xmmintrin.h>

#include "engine/film_light.h"
#include "engine/film_sampling.h"
#include "platform/image.h"

namespace k58 {

namespace detail {
struct FilmLightLanes;
}

namespace film_light {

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
bool exactAtFullSize(Extent e, double sigma);

// The block size of a live frame's blur while a control is held: a settled frame's, but
// a blur from a sigma of 2.5 to 6, exact there, reduced by 2 (the reduced blur then has a
// sigma of 1.1 to 2.9 of its own pixels, its variance matched): a quarter of the work, to
// the eye the same glow or softening at preview size. 0 keeps the exact blur.
int quickReduction(Extent e, double sigma);

// The block size of a blur `quick` or settled reduced further from blocks of `base`: a
// whole number of them, rounded down for a settled frame, up for a quick one (whose
// finest blocks, of 2, would otherwise leave its wider blurs at blocks finer than settled).
int reducedFrom(int f, int base, bool quick);

// `meansOf(f)`, when given, makes film::blockMeans(image, f) its own way.
Blurred blurredSmall(const Image& image, double sigma, const Blocks* base, Blocks* made,
                     const std::function<Image(int)>& meansOf = {});

// The kernels of the widest of those that runs (film_light_lanes.h); null: neither.
const detail::FilmLightLanes* lightLanes();

// out = a + (b − a) · t over n floats, four at a time: the blend of a bilinear read-back.
void blendRows(const float* a, const float* b, float t, std::size_t n, float* out);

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
        init(e, factor, target, ahead);
    }

    // Target pixels x0 … x0 + n − 1 of row y: a pointer into the blur when it has the
    // target's size, otherwise `scratch` (n × channels floats) filled and returned.
    const float* row(int y, int x0, std::size_t n, float* scratch) const;

    // row()'s pixels with the two rows blended first and the blend stretched across: half
    // the work where nothing is stretched ahead, the sums in another order (a live frame's).
    const float* rowBlendedFirst(int y, int x0, std::size_t n, float* scratch) const;

    // Where row y is a blend of two stretched rows (the preview's reduced blurs): those rows
    // from target pixel x0 on and the blend's weight, for a kernel to blend as it reads.
    bool blendOf(int y, int x0, const float*& lo, const float*& hi, float& t) const;

private:
    void init(Extent e, int factor, Extent target, bool ahead);

    // The last two source rows a thread stretched across the whole width, and whose (a
    // kernel may read several such blurs a span).
    struct Stretched {
        std::uint64_t owner = 0, used = 0;
        int row[2] = {-1, -1};
        std::vector<float> px[2];
    };
    static constexpr int kKeptBlurs = 4;
    static std::uint64_t newId();
    // Source rows `lo` and `hi` stretched across, from this thread's last two or made now
    // (the one of the lower row given up first).
    void stretchedPair(int lo, int hi, float* out[2]) const;

    // The target pixels [halvesFrom_, halvesTo_) whose taps are those of a reduction by 2
    // away from the edges: pixel 2k between source pixels k − 1 and k at 0.75, 2k + 1
    // between k and k + 1 at 0.25.
    void findHalves();

    // Target pixels x0 … x0 + n − 1 of one source row, stretched across.
    void stretch(const float* src, std::size_t x0, std::size_t n, float* dst) const;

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
                                                 Blocks* made = nullptr, const std::function<Image(int)>& meansOf = {});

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

Plane planeBlockMeans(const Plane& plane, int f);

// The Gaussian blur gaussianBlur makes of a grey picture, on one channel. The reduced blur
// of a wide sigma (which a plane already reduced hardly ever needs) goes through
// gaussianBlur itself.
Plane planeGaussian(const Plane& plane, double sigma);

// A blurred plane and the block size it was reduced by (0: the exact blur at full size).
struct GreyBlurred {
    Plane plane;
    int factor = 0;
};

std::shared_ptr<const StretchedRows> greyView(GreyBlurred blurred, Extent target);

// Runs `fn(px, count, at)` over pieces of a span no longer than the samplers' scratch.
template <typename Fn>
void inPieces(float* px, std::size_t n, SpanStart at, Fn fn) {
    for (std::size_t done = 0; done < n; done += film::kMaxSpan)
        fn(px + done * 4, std::min(film::kMaxSpan, n - done), SpanStart{at.x + int(done), at.y});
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

private:
    const float *lo_, *hi_ = nullptr;
    float t_ = 0;
    bool blended_;
};

// withHalation's work on `count` pixels of a row from `start`.
void haloSpan(float* rgba, std::size_t count, SpanStart start, const HalationGlow& glow);

// The film vignette's terms: the centre, the circle's radius and the outer edge of its band.
struct VignetteShape {
    float cx, cy, radius, outer, intensity;
};

VignetteShape vignetteShapeOf(Extent frame);

// filmVignette's kernel on n pixels of row `at.y` (of the picture's rows, `top` the first's).
void vignetteKernel(float* px, std::size_t n, SpanStart at, const VignetteShape& v, int top);

bool vignetteOn(double amount);

}  // namespace film_light

struct HalationGlow {
    Extent extent;
    std::shared_ptr<const film_light::StretchedRows> tight, mid, wide;  // one channel each
    // The row of each plane that the picture's first row reads: a band's glow reads the
    // planes made of the whole frame in its place there.
    int tightTop = 0, midTop = 0, wideTop = 0;
    struct Weights {
        float r[3], g[3], b[3];  // each plane's share of the added red, green and blue
    } weights;
};

}  // namespace k58
