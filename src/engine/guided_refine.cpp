#include "engine/guided_refine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "engine/guided_refine_lanes.h"
#include "platform/filters.h"
#include "platform/parallel.h"
#include "platform/plane.h"

namespace k58 {

namespace {

constexpr float kGuideGamma = 0.4545f;

// max(v, 0)^0.4545 − 0.5 through a table over 0…1 (the photo's usual range), exact above it.
class GuideCurve {
public:
    GuideCurve() {
        for (int i = 0; i <= kSteps; ++i) table_[i] = std::pow(float(i) / kSteps, kGuideGamma) - 0.5f;
    }
    float operator()(float v) const {
        if (!(v > 0)) return -0.5f;
        if (v >= 1) return std::pow(v, kGuideGamma) - 0.5f;
        float f = v * kSteps;
        int i = int(f);
        float t = f - float(i);
        return table_[i] + (table_[i + 1] - table_[i]) * t;
    }

private:
    static constexpr int kSteps = 4096;
    std::array<float, kSteps + 2> table_{};
};

const GuideCurve& guideCurve() {
    static const GuideCurve curve;
    return curve;
}

// The red channel of an image at `at`, stretched onto it when its size differs.
cv::Mat redAt(const Image& image, Extent at) {
    Image sized = image.extent() == at ? image.flattened() : resampleArea(image, at);
    const float* d = sized.data();
    cv::Mat out(at.height, at.width, CV_32F);
    for (int y = 0; y < at.height; ++y) {
        float* row = out.ptr<float>(y);
        const float* src = d + std::size_t(y) * at.width * 4;
        for (int x = 0; x < at.width; ++x) {
            float v = src[4 * x];
            row[x] = std::isfinite(v) ? v : 0.0f;
        }
    }
    return out;
}

// Float planes of the working size drawn from the images' pool and held while their Mats are
// in use: a photo's buffers go to the next photo's filter, where a fresh cv::Mat's pages are
// cleared by the system on first touch at every call.
class WorkingMats {
public:
    explicit WorkingMats(Extent size) : size_(size) {}
    cv::Mat make() {
        held_.push_back(Plane::uninitialised(size_));
        return cv::Mat(size_.height, size_.width, CV_32F, held_.back().data());
    }
    cv::Mat product(const cv::Mat& a, const cv::Mat& b) {
        cv::Mat out = make();
        cv::multiply(a, b, out);
        return out;
    }

private:
    Extent size_;
    std::vector<Plane> held_;
};

cv::Mat boxMeanOf(const cv::Mat& m, double radius, WorkingMats& into) {
    int r = std::max(1, int(std::lround(radius)));
    cv::Mat out = into.make();
    cv::boxFilter(m, out, -1, cv::Size(2 * r + 1, 2 * r + 1), cv::Point(-1, -1), true, cv::BORDER_REPLICATE);
    return out;
}

// The guide's part of the filter: its gamma-encoded planes at the working size and the box
// means of them and of their products. Layers snapped against one picture, and every brush
// stroke on a snapped layer, share it.
struct GuidePrep {
    Image guide;  // held, so its pixels (the key) cannot be freed and reused while kept
    Extent small;
    double boxRadius = 0;
    std::array<cv::Mat, 3> I, mI;
    std::array<cv::Mat, 6> mII;  // rr, gg, bb, rg, rb, gb
    WorkingMats buffers;         // hold the values of the Mats above
    explicit GuidePrep(Extent at) : small(at), buffers(at) {}
};

// Guides up to this many pixels are kept (a preview, not an export's full size).
constexpr std::size_t kKeptGuidePixels = std::size_t(4) << 20;

std::shared_ptr<const GuidePrep> preparedGuide(const Image& guide, const GuidedFilterPlan& plan, const Image* shrunk) {
    static std::mutex lock;
    static std::shared_ptr<const GuidePrep> kept;
    const Extent small{plan.width, plan.height};
    {
        std::lock_guard guard(lock);
        if (kept && kept->guide.data() == guide.data() && kept->guide.extent() == guide.extent() &&
            kept->small == small && kept->boxRadius == plan.boxRadius)
            return kept;
    }
    auto prep = std::make_shared<GuidePrep>(small);
    prep->boxRadius = plan.boxRadius;
    const Image g = small == guide.extent() ? guide : shrunk && shrunk->extent() == small ? shrunk->flattened() : resampleArea(guide, small);
    const float* gd = g.data();
    const GuideCurve& curve = guideCurve();
    for (auto& m : prep->I) m = prep->buffers.make();
    for (int y = 0; y < small.height; ++y) {
        const float* src = gd + std::size_t(y) * small.width * 4;
        for (int x = 0; x < small.width; ++x)
            for (int c = 0; c < 3; ++c) prep->I[c].ptr<float>(y)[x] = curve(src[4 * x + c]);
    }
    for (int c = 0; c < 3; ++c) prep->mI[c] = boxMeanOf(prep->I[c], plan.boxRadius, prep->buffers);
    constexpr int pairs[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
    {
        WorkingMats products(small);
        for (int k = 0; k < 6; ++k)
            prep->mII[k] = boxMeanOf(products.product(prep->I[pairs[k][0]], prep->I[pairs[k][1]]), plan.boxRadius, prep->buffers);
    }
    if (guide.extent().pixelCount() <= kKeptGuidePixels) {
        prep->guide = guide;
        std::lock_guard guard(lock);
        kept = prep;
    }
    return prep;
}

}  // namespace

GuidedFilterPlan guidedFilterPlan(Extent guide, double radius, int workingEdge) {
    GuidedFilterPlan plan;
    const double longEdge = std::max(guide.width, guide.height);
    if (longEdge <= 0) return plan;
    plan.scale = std::min(workingEdge / longEdge, 1.0);
    plan.width = std::max(1, int(std::floor(guide.width * plan.scale)));
    plan.height = std::max(1, int(std::floor(guide.height * plan.scale)));
    plan.boxRadius = std::max(longEdge * plan.scale * radius, 1.0);
    return plan;
}

namespace {

// The ramp a refined mask is firmed with: t = (value − low) / width within 0…1, then
// t²(3 − 2t); none: as refined.
struct Firming {
    float low, width;
};

float firmed(float value, Firming firm) {
    const float t = std::clamp((value - firm.low) / firm.width, 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Where the refined values go: four floats a pixel (q, q, q, 1) or one.
struct Output {
    float* values;
    int channels;
};

// The mask refined against the guide into `out`, at the guide's extent (at least 5 pixels a side).
void refinedInto(const Image& mask, const Image& G, double radius, double eps, std::optional<Firming> firm,
                 Output out, const Image* shrunk = nullptr, int workingEdge = guidedWorkingEdge) {
    const Extent full = G.extent();
    const GuidedFilterPlan plan = guidedFilterPlan(full, radius, workingEdge);
    const Extent small{plan.width, plan.height};

    // What depends on the guide alone, kept from the last call with the same guide and radius.
    const std::shared_ptr<const GuidePrep> prep = preparedGuide(G, plan, shrunk);
    const auto& I = prep->I;
    const auto& mI = prep->mI;
    const auto& mII = prep->mII;
    const GuideCurve& curve = guideCurve();
    cv::Mat p = redAt(mask, small) - 0.5f;

    const double r = plan.boxRadius;
    WorkingMats buffers(small);
    std::array<cv::Mat, 3> mIp;
    {
        WorkingMats products(small);
        for (int c = 0; c < 3; ++c) mIp[c] = boxMeanOf(products.product(I[c], p), r, buffers);
    }
    const cv::Mat mp = boxMeanOf(p, r, buffers);

    // Per pixel: a = (Σ + eps)⁻¹ v by the adjugate over the determinant, in double (with a
    // small eps on a flat guide the determinant is near eps³); b = μp − a · μ.
    std::array<cv::Mat, 3> a;
    for (auto& m : a) m = buffers.make();
    cv::Mat b = buffers.make();
    parallelFor(std::size_t(small.height), [&](std::size_t yy) {
        const int y = int(yy);
        for (int x = 0; x < small.width; ++x) {
            const double mr = mI[0].ptr<float>(y)[x], mg = mI[1].ptr<float>(y)[x], mb = mI[2].ptr<float>(y)[x];
            const double mpv = mp.ptr<float>(y)[x];
            const double srr = mII[0].ptr<float>(y)[x] - mr * mr + eps;
            const double sgg = mII[1].ptr<float>(y)[x] - mg * mg + eps;
            const double sbb = mII[2].ptr<float>(y)[x] - mb * mb + eps;
            const double srg = mII[3].ptr<float>(y)[x] - mr * mg;
            const double srb = mII[4].ptr<float>(y)[x] - mr * mb;
            const double sgb = mII[5].ptr<float>(y)[x] - mg * mb;
            const double vr = mIp[0].ptr<float>(y)[x] - mr * mpv;
            const double vg = mIp[1].ptr<float>(y)[x] - mg * mpv;
            const double vb = mIp[2].ptr<float>(y)[x] - mb * mpv;
            // Adjugate of the symmetric matrix.
            const double c00 = sgg * sbb - sgb * sgb, c01 = srb * sgb - srg * sbb, c02 = srg * sgb - srb * sgg;
            const double c11 = srr * sbb - srb * srb, c12 = srb * srg - srr * sgb, c22 = srr * sgg - srg * srg;
            const double det = srr * c00 + srg * c01 + srb * c02;
            double ar = 0, ag = 0, ab = 0;
            if (std::abs(det) > 1e-30 && std::isfinite(det)) {
                ar = (c00 * vr + c01 * vg + c02 * vb) / det;
                ag = (c01 * vr + c11 * vg + c12 * vb) / det;
                ab = (c02 * vr + c12 * vg + c22 * vb) / det;
            }
            a[0].ptr<float>(y)[x] = float(ar);
            a[1].ptr<float>(y)[x] = float(ag);
            a[2].ptr<float>(y)[x] = float(ab);
            b.ptr<float>(y)[x] = float(mpv - (ar * mr + ag * mg + ab * mb));
        }
    });

    std::array<cv::Mat, 4> coeff;
    for (int c = 0; c < 3; ++c) coeff[c] = boxMeanOf(a[c], r, buffers);
    coeff[3] = boxMeanOf(b, r, buffers);

    // q = clamp(ā · I + b̄ + 0.5, 0, 1) over the full-size guide, the coefficients read from
    // the working size bilinearly (pixel centres aligned), so no full-size copy of them is made.
    struct Tap {
        int i0, i1;
        float t;
    };
    auto taps = [](int full, int small) {
        std::vector<Tap> list(static_cast<std::size_t>(full));
        const double scale = double(small) / full;
        for (int i = 0; i < full; ++i) {
            const double s = std::clamp((i + 0.5) * scale - 0.5, 0.0, double(small - 1));
            const int i0 = int(s);
            list[std::size_t(i)] = {i0, std::min(i0 + 1, small - 1), float(s - i0)};
        }
        return list;
    };
    const std::vector<Tap> xs = taps(full.width, small.width), ys = taps(full.height, small.height);
    // Firmed, a pixel whose value cannot reach the ramp is 0 or 1 whatever its guide: where the
    // coefficients at the four working pixels round it bound |ā · I| (I from the guide, |I| ≤ 0.5
    // over 0…1 and checked above that) below the distance of b̄ + 0.5 from the ramp, with room for
    // rounding, the value is set without the filter's arithmetic. Only near the mask's edge is ā
    // not ~0. Per working cell (its top-left pixel): the value every pixel in it takes when
    // settled (0, 1, or -1 for none) and the largest guide sample that leaves it so.
    constexpr float kRoom = 1e-4f;
    const std::size_t cells = firm ? small.pixelCount() : 0;
    std::vector<float> settled(cells, -1.0f), within(cells, 0.0f);
    // Per cell across: the first full-size column past the cell's run.
    std::vector<int> runEnd(firm ? std::size_t(small.width) : 0, 0);
    for (int x = 0; x < full.width && firm; ++x) runEnd[std::size_t(xs[std::size_t(x)].i0)] = x + 1;
    // Per cell: where the stretch of settled cells of its value that starts there ends (full
    // size) and the tightest bound along it. A cell spans a few pixels, fewer than a vector:
    // run by run, the vector kernels never ran. A pixel the stretch's bound turns away takes
    // its own cell's test, so the same pixels are set.
    std::vector<int> stretchEnd(cells, 0);
    std::vector<float> stretchWithin(cells, 0.0f);
    if (firm)
        parallelFor(std::size_t(small.height), [&](std::size_t yy) {
            const int y0 = int(yy), y1 = std::min(y0 + 1, small.height - 1);
            for (int x = 0; x < small.width; ++x) {
                const int x1 = std::min(x + 1, small.width - 1);
                float reachA = 0, bLow = INFINITY, bHigh = -INFINITY;
                for (const auto [cy, cx] : {std::pair{y0, x}, {y0, x1}, {y1, x}, {y1, x1}}) {
                    reachA = std::max(reachA, std::abs(coeff[0].ptr<float>(cy)[cx]) + std::abs(coeff[1].ptr<float>(cy)[cx]) +
                                                  std::abs(coeff[2].ptr<float>(cy)[cx]));
                    bLow = std::min(bLow, coeff[3].ptr<float>(cy)[cx]);
                    bHigh = std::max(bHigh, coeff[3].ptr<float>(cy)[cx]);
                }
                bLow += 0.5f, bHigh += 0.5f;
                float room = 0, value = -1;
                if (bHigh < firm->low) room = firm->low - bHigh, value = 0;
                if (bLow > firm->low + firm->width) room = bLow - (firm->low + firm->width), value = 1;
                room -= kRoom;
                // |I| may reach room / reachA: guide samples up to (that + 0.5)^(1 / gamma), which
                // is at least its square (the base is at least 1).
                const float reachI = reachA > 0 ? room / reachA : 1e30f;
                if (!(room > 0) || !(reachI >= 0.5f) || !std::isfinite(reachA)) continue;
                const std::size_t cell = yy * std::size_t(small.width) + std::size_t(x);
                settled[cell] = value;
                const double base = double(reachI) + 0.5;
                within[cell] = float(base * base * 0.999);  // inf: any
            }
            const std::size_t row = yy * std::size_t(small.width);
            for (int x = small.width - 1; x >= 0; --x) {
                const std::size_t cell = row + std::size_t(x);
                stretchEnd[cell] = runEnd[std::size_t(x)];
                stretchWithin[cell] = within[cell];
                if (settled[cell] >= 0 && x + 1 < small.width && settled[cell + 1] == settled[cell] &&
                    runEnd[std::size_t(x) + 1] > runEnd[std::size_t(x)]) {
                    stretchEnd[cell] = stretchEnd[cell + 1];
                    stretchWithin[cell] = std::min(within[cell], stretchWithin[cell + 1]);
                }
            }
        });
    const detail::SettledRun settledRun = detail::settledRunLanes();
    const float* Gd = G.data();
    parallelFor(std::size_t(full.height), [&](std::size_t yy) {
        const Tap ty = ys[yy];
        const float* r0[4];
        const float* r1[4];
        for (int k = 0; k < 4; ++k) r0[k] = coeff[k].ptr<float>(ty.i0), r1[k] = coeff[k].ptr<float>(ty.i1);
        // Unfirmed, every pixel runs the arithmetic: the coefficients of this output row are
        // made at the working width once; firmed, only those of the few pixels that need them.
        std::array<std::vector<float>, 4> row;
        if (!firm)
            for (int k = 0; k < 4; ++k) {
                row[k].resize(std::size_t(small.width));
                for (int x = 0; x < small.width; ++x) row[k][std::size_t(x)] = r0[k][x] + (r1[k][x] - r0[k][x]) * ty.t;
            }
        const float* cellSettled = firm ? settled.data() + std::size_t(ty.i0) * std::size_t(small.width) : nullptr;
        const float* cellWithin = firm ? within.data() + std::size_t(ty.i0) * std::size_t(small.width) : nullptr;
        const int* cellStretchEnd = firm ? stretchEnd.data() + std::size_t(ty.i0) * std::size_t(small.width) : nullptr;
        const float* cellStretchWithin = firm ? stretchWithin.data() + std::size_t(ty.i0) * std::size_t(small.width) : nullptr;
        const float* src = Gd + yy * std::size_t(full.width) * 4;
        float* dst = out.values + yy * std::size_t(full.width) * std::size_t(out.channels);
        auto put = [&](int x, float q) {
            if (out.channels == 1) {
                dst[x] = q;
                return;
            }
            dst[4 * x] = dst[4 * x + 1] = dst[4 * x + 2] = q;
            dst[4 * x + 3] = 1;
        };
        for (int x = 0; x < full.width; ++x) {
            const Tap tx = xs[std::size_t(x)];
            if (firm && out.channels == 1 && settledRun) {
                // A run of pixels in one settled cell, a vector at a time: each takes the cell's value
                // when all its colour samples are within the bound (a NaN is not).
                const std::size_t cell = std::size_t(tx.i0);
                const float value = cellSettled[cell];
                if (value >= 0) {
                    const int end = std::min(full.width, cellStretchEnd[cell]);
                    const int to = x + settledRun(src + 4 * x, end - x, cellStretchWithin[cell], value, dst + x);
                    if (to > x) {
                        x = to - 1;
                        continue;
                    }
                }
            }
            if (firm) {
                const std::size_t cell = std::size_t(tx.i0);
                const float* g = src + 4 * x;
                if (cellSettled[cell] >= 0 && g[0] <= cellWithin[cell] && g[1] <= cellWithin[cell] &&
                    g[2] <= cellWithin[cell]) {
                    put(x, cellSettled[cell]);
                    continue;
                }
            }
            // The coefficients of this output row at the working width, then across.
            auto at = [&](int k) {
                if (!firm) {
                    const float v0 = row[k][std::size_t(tx.i0)];
                    return v0 + (row[k][std::size_t(tx.i1)] - v0) * tx.t;
                }
                const float v0 = r0[k][tx.i0] + (r1[k][tx.i0] - r0[k][tx.i0]) * ty.t;
                const float v1 = r0[k][tx.i1] + (r1[k][tx.i1] - r0[k][tx.i1]) * ty.t;
                return v0 + (v1 - v0) * tx.t;
            };
            float q = at(0) * curve(src[4 * x]) + at(1) * curve(src[4 * x + 1]) + at(2) * curve(src[4 * x + 2]) + at(3) + 0.5f;
            q = std::isfinite(q) ? std::clamp(q, 0.0f, 1.0f) : 0.0f;
            if (firm) q = firmed(q, *firm);
            put(x, q);
        }
    });
}

bool tooSmallToRefine(const Image& mask, const Image& guide) {
    return guide.width() <= 4 || guide.height() <= 4 || mask.width() <= 0 || mask.height() <= 0;
}

Image refined(const Image& mask, const Image& guide, double radius, double eps, std::optional<Firming> firm,
              int workingEdge = guidedWorkingEdge) {
    if (tooSmallToRefine(mask, guide)) {
        if (!firm) return mask;
        return mask.applied(ColourKernel([f = *firm](float* px, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) px[4 * i] = px[4 * i + 1] = px[4 * i + 2] = firmed(px[4 * i], f);
        }));
    }
    const Image G = guide.flattened();
    Image out = Image::uninitialised(G.extent());
    refinedInto(mask, G, radius, eps, firm, {out.mutableData(), 4}, nullptr, workingEdge);
    return out;
}

}  // namespace

Image guidedRefine(const Image& mask, const Image& guide, double radius, double eps) {
    return refined(mask, guide, radius, eps, std::nullopt);
}

Image guidedRefineFirmed(const Image& mask, const Image& guide, double radius, double eps, float low, float width,
                         int workingEdge) {
    return refined(mask, guide, radius, eps, Firming{low, width}, workingEdge);
}

Plane guidedRefineFirmedPlane(const Image& mask, const Image& guide, double radius, double eps, float low, float width,
                              const Image* shrunk, int workingEdge) {
    const Firming firm{low, width};
    if (tooSmallToRefine(mask, guide)) {
        const Image flat = mask.flattened();
        Plane out = Plane::uninitialised(flat.extent());
        const float* m = flat.data();
        for (std::size_t i = 0; i < flat.extent().pixelCount(); ++i) out.data()[i] = firmed(m[4 * i], firm);
        return out;
    }
    const Image G = guide.flattened();
    Plane out = Plane::uninitialised(G.extent());
    refinedInto(mask, G, radius, eps, firm, {out.data(), 1}, shrunk, workingEdge);
    return out;
}

float firmMaskValue(float value) {
    float t = std::clamp((value - 0.38f) / (0.62f - 0.38f), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

Image snapMask(const Image& mask, const Image& guide, double radius) {
    Image firmed = mask.applied([](float* rgba, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            float v = firmMaskValue(rgba[4 * i]);
            rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = v;
            rgba[4 * i + 3] = 1;
        }
    });
    return guidedRefine(firmed, guide, radius, snapEps);
}

}  // namespace k58
