#pragma once
// Reading a smaller (or larger) image stretched over a picture, bilinearly and without
// making the stretched copy: the film stages keep masks, maps and wide blurs at a reduced
// size and read them back inside their final kernels.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/image.h"

namespace k58::film {

// One bilinear tap along an axis: the lower and upper source index and the upper weight.
struct Tap {
    int lo = 0, hi = 0;
    float f = 0;
};

// Taps of target positions start … start + n − 1 on a source of m samples: the centre of
// target position i lies at (i + 0.5) · ratio − 0.5 in the source, clamped into 0 … m − 1
// (the geometry of a bilinear resize).
inline std::vector<Tap> bilinearTaps(int start, int n, double ratio, int m) {
    std::vector<Tap> taps(std::size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
        const double pos = std::clamp((start + i + 0.5) * ratio - 0.5, 0.0, double(std::max(m - 1, 0)));
        const int lo = int(pos);
        taps[std::size_t(i)] = {lo, std::min(lo + 1, m - 1), float(pos - lo)};
    }
    return taps;
}

// A flattened image read as if stretched over `target`.
class Stretched {
public:
    Stretched() = default;
    Stretched(const Image& source, Extent target) : source_(source.flattened()), target_(target) {
        same_ = source_.extent() == target;
        if (!same_ && !source_.empty()) {
            cols_ = bilinearTaps(0, target.width, double(source_.width()) / target.width, source_.width());
            rows_ = bilinearTaps(0, target.height, double(source_.height()) / target.height, source_.height());
        }
    }
    // Block means of `factor` × `factor` target pixels (blockMeans) read back over the
    // target: target pixel x has its centre at (x + 0.5) / factor − 0.5 in the source.
    Stretched(const Image& blocks, Extent target, int factor) : source_(blocks.flattened()), target_(target) {
        same_ = factor == 1 && source_.extent() == target;
        if (!same_ && !source_.empty()) {
            cols_ = bilinearTaps(0, target.width, 1.0 / factor, source_.width());
            rows_ = bilinearTaps(0, target.height, 1.0 / factor, source_.height());
        }
    }
    bool empty() const { return source_.empty(); }

    // RGBA of target pixels x0 … x0 + n − 1 of row y: a pointer into the source when it has
    // the target's size, otherwise `scratch` (n × 4 floats) filled and returned.
    const float* row(int y, int x0, std::size_t n, float* scratch) const {
        const int sw = source_.width();
        const float* px = source_.data();
        if (same_) return px + (std::size_t(y) * std::size_t(sw) + std::size_t(x0)) * 4;
        const Tap t = rows_[std::size_t(y)];
        const float* top = px + std::size_t(t.lo) * std::size_t(sw) * 4;
        const float* bottom = px + std::size_t(t.hi) * std::size_t(sw) * 4;
        for (std::size_t i = 0; i < n; ++i) {
            const Tap c = cols_[std::size_t(x0) + i];
            for (int k = 0; k < 4; ++k) {
                const float a = top[c.lo * 4 + k] + (top[c.hi * 4 + k] - top[c.lo * 4 + k]) * c.f;
                const float b = bottom[c.lo * 4 + k] + (bottom[c.hi * 4 + k] - bottom[c.lo * 4 + k]) * c.f;
                scratch[i * 4 + std::size_t(k)] = a + (b - a) * t.f;
            }
        }
        return scratch;
    }

private:
    Image source_;
    Extent target_;
    bool same_ = true;
    std::vector<Tap> cols_, rows_;
};

// The means of `factor` × `factor` blocks of the image, ⌈w / factor⌉ × ⌈h / factor⌉; blocks
// cut by the right or bottom edge average what they hold. A pending image is run band by
// band, so it is never held whole.
Image blockMeans(const Image& image, int factor);

// Spans handed to kernels are at most this long; longer ones are cut.
constexpr std::size_t kMaxSpan = 256;

}  // namespace k58::film
