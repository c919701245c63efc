#include "retail/retail_render.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <tbb/parallel_for.h>

#include "platform/cpu_dispatch.h"
#include "platform/filters.h"
#include "platform/resample_lanes.h"
#include "retail/background_steps_lanes.h"

namespace k58 {

namespace {

constexpr float lumaRetailRender(float r, float g, float b) { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }

// The read-back of a photo at a long edge, as the engine's pixel read gives it: Lanczos,
// never enlarged.
Image readBack(const Image& image, int longEdge) {
    const Extent e = fitLongEdge(image.extent(), longEdge);
    return e == image.extent() ? image.flattened() : resampleLanczos(image, e);
}

float hermiteRetailRender(float e0, float e1, float v) {
    const float t = std::clamp((v - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// For each output position along one axis: the first source index and the weights of the
// source pixels from there, those outside the source left out (they are transparent).
struct AxisTaps {
    std::vector<int> first, count;
    std::vector<int> offset;  // into `weight`
    std::vector<float> weight;
    int lo = 0, hi = 0;  // the source range any tap reads, [lo, hi)
    // For the outputs taken a vector of `group` at a time (SpreadTaps), where each group's
    // weights start in `spread` (-1: not a group's first): tap by tap, each output's weight
    // four times.
    std::vector<int> spreadAt;
    std::vector<float> spread;
};

// The groups of `group` neighbouring outputs with as many taps along a row of `width`
// outputs, and their weights spread.
void spreadGroups(AxisTaps& t, int width, int group) {
    t.spreadAt.assign(std::size_t(width), -1);
    for (int x = 0; x + group <= width;) {
        const std::size_t a = std::size_t(x);
        bool same = true;
        for (int q = 1; q < group; ++q) same = same && t.count[a + std::size_t(q)] == t.count[a];
        if (!same) {
            ++x;
            continue;
        }
        t.spreadAt[a] = int(t.spread.size());
        for (int k = 0; k < t.count[a]; ++k)
            for (int q = 0; q < group; ++q)
                t.spread.insert(t.spread.end(), 4, t.weight[std::size_t(t.offset[a + std::size_t(q)] + k)]);
        x += group;
    }
}

AxisTaps axisTaps(int sourceLength, int outputLength, double scale, double shift) {
    AxisTaps t;
    t.first.assign(std::size_t(outputLength), 0);
    t.count.assign(std::size_t(outputLength), 0);
    t.offset.assign(std::size_t(outputLength), 0);
    const double stretch = scale < 1 ? 1 / scale : 1;
    const double support = 3 * stretch;
    t.lo = sourceLength;
    t.hi = 0;
    for (int o = 0; o < outputLength; ++o) {
        const double centre = (o + 0.5 - shift) / scale - 0.5;
        const int a = int(std::floor(centre - support)) + 1, b = int(std::floor(centre + support));
        double sum = 0;
        for (int i = a; i <= b; ++i) sum += lanczos3((i - centre) / stretch);
        const int from = std::max(a, 0), to = std::min(b, sourceLength - 1);
        t.offset[std::size_t(o)] = int(t.weight.size());
        if (from > to || !(sum > 0)) continue;
        t.first[std::size_t(o)] = from;
        t.count[std::size_t(o)] = to - from + 1;
        for (int i = from; i <= to; ++i) t.weight.push_back(float(lanczos3((i - centre) / stretch) / sum));
        t.lo = std::min(t.lo, from);
        t.hi = std::max(t.hi, to + 1);
    }
    return t;
}

}  // namespace

namespace {

using RowFinish = void (*)(float* rgba, std::size_t count);

// A part of a picture flattened once for several placements of it: rows [y0, y0 + rows) and
// columns [x0, x0 + columns) of it (x0 where a span starts), each row `columns` × 4 floats.
struct Premade {
    Image pixels;
    int x0 = 0, y0 = 0, columns = 0, rows = 0;
};

// The source rows and columns (spans whole) a placement reads: [x0, x1) × [y0, y1); empty when none.
struct SourceRect {
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

SourceRect sourceRect(const Image& image, double scale, double tx, double ty, Extent frame) {
    if (frame.empty() || image.empty() || !(scale > 0) || !std::isfinite(scale) || !std::isfinite(tx) || !std::isfinite(ty))
        return {};
    const AxisTaps across = axisTaps(image.width(), frame.width, scale, tx);
    const AxisTaps down = axisTaps(image.height(), frame.height, scale, ty);
    if (across.lo >= across.hi || down.lo >= down.hi) return {};
    const int span = Image::spanPixels;
    return {across.lo / span * span, std::min(image.width(), (across.hi + span - 1) / span * span), down.lo, down.hi};
}

// `image` flattened over `rect`, bands of rows on every core.
Premade premade(const Image& image, SourceRect rect) {
    Premade m;
    m.x0 = rect.x0, m.y0 = rect.y0, m.columns = rect.x1 - rect.x0, m.rows = rect.y1 - rect.y0;
    m.pixels = Image::uninitialised({m.columns, m.rows});  // pooled: every value written before it is read
    float* const dst = m.pixels.mutableData();
    constexpr int kBand = 16;
    tbb::parallel_for(0, (m.rows + kBand - 1) / kBand, [&](int band) {
        const int y0 = m.y0 + band * kBand, y1 = std::min(m.y0 + m.rows, y0 + kBand);
        image.flattenColumns(y0, y1, rect.x0, rect.x1, dst + std::size_t(y0 - m.y0) * std::size_t(m.columns) * 4);
    });
    return m;
}

// placedScaled with `finish` (if any) run over each finished row. The frame is made in bands
// of rows, each filtering across just the source rows and columns it reads, so no frame-sized
// buffer of the across pass is made (a band's stays in the cache); a source row two bands
// read is filtered across by both, to the same values. With `made` (holding every source pixel
// read, flattened from `image`), the rows are read from it rather than flattened again.
Image placedScaledFinished(const Image& image, double scale, double tx, double ty, Extent frame, RowFinish finish,
                           const Premade* made = nullptr) {
    if (frame.empty()) return Image();
    auto blank = [&] {
        Image out = Image::blank(frame);
        if (finish) finish(out.mutableData(), frame.pixelCount());
        return out;
    };
    if (image.empty() || !(scale > 0) || !std::isfinite(scale) || !std::isfinite(tx) || !std::isfinite(ty))
        return blank();
    const int sw = image.width(), sh = image.height();
    AxisTaps across = axisTaps(sw, frame.width, scale, tx);
    const AxisTaps down = axisTaps(sh, frame.height, scale, ty);
    if (across.lo >= across.hi || down.lo >= down.hi) return blank();
    // The source rows are made from the span that holds the first column read: the taps count
    // from there.
    const int firstColumn = across.lo / Image::spanPixels * Image::spanPixels;
    for (std::size_t x = 0; x < across.first.size(); ++x)
        if (across.count[x] > 0) across.first[x] -= firstColumn;
    const std::size_t srcColumns = std::size_t(across.hi - across.lo) + 2 * Image::spanPixels;

    const std::size_t midRow = std::size_t(frame.width) * 4;
    constexpr int kRows = 64;      // output rows a band
    constexpr int kSourceRows = 16;  // source rows made at once
    const bool avx2 = cpu::runs(cpu::Isa::avx2);
    const detail::ResampleLanes lanes = detail::resampleLanes();
    if (lanes.pixelsSpread) spreadGroups(across, frame.width, lanes.lanes / 4);
    const detail::SpreadTaps spreadTaps{across.first.data(),  across.count.data(),    across.offset.data(),
                                        across.weight.data(), across.spreadAt.data(), across.spread.data()};
    // A pooled buffer, every value written before it is read.
    Image result = Image::uninitialised(frame);
    float* const dst = result.mutableData();
    tbb::parallel_for(0, (frame.height + kRows - 1) / kRows, [&](int band) {
        const int oy0 = band * kRows, oy1 = std::min(frame.height, oy0 + kRows);
        int s0 = sh, s1 = 0;
        for (int y = oy0; y < oy1; ++y)
            if (const int n = down.count[std::size_t(y)]; n > 0) {
                s0 = std::min(s0, down.first[std::size_t(y)]);
                s1 = std::max(s1, down.first[std::size_t(y)] + n);
            }
        std::unique_ptr<float[]> mid, src;
        if (s0 < s1) {
            mid.reset(new float[std::size_t(s1 - s0) * midRow]);
            if (!made) src.reset(new float[std::size_t(std::min(kSourceRows, s1 - s0)) * srcColumns * 4]);
        }
        // Each output row is summed down as soon as the source rows it reads are filtered
        // across, while they are still in the core's cache; its taps only move down the frame.
        int pending = oy0;
        auto downTo = [&](int made) {
            for (; pending < oy1; ++pending) {
                const int y = pending, n = down.count[std::size_t(y)];
                if (n > 0 && down.first[std::size_t(y)] + n > made) return;
                float* row = dst + std::size_t(y) * midRow;
                const float* wt = down.weight.data() + down.offset[std::size_t(y)];
                const float* first = n > 0 ? mid.get() + std::size_t(down.first[std::size_t(y)] - s0) * midRow : nullptr;
                sumOfRows(row, first, midRow, wt, n, midRow, avx2);
                if (finish) finish(row, std::size_t(frame.width));
            }
        };
        for (int y0 = s0; y0 < s1; y0 += kSourceRows) {
            const int y1 = std::min(s1, y0 + kSourceRows);
            const float* rows = nullptr;
            std::size_t rowFloats = 0;
            if (made) {
                rowFloats = std::size_t(made->columns) * 4;
                rows = made->pixels.data() + std::size_t(y0 - made->y0) * rowFloats + std::size_t(firstColumn - made->x0) * 4;
            } else {
                const auto [c0, c1] = image.flattenColumns(y0, y1, across.lo, across.hi, src.get());
                rowFloats = std::size_t(c1 - c0) * 4;
                rows = src.get();
            }
            for (int y = y0; y < y1; ++y) {
                const float* row = rows + std::size_t(y - y0) * rowFloats;
                float* out = mid.get() + std::size_t(y - s0) * midRow;
                if (lanes.pixelsSpread) {
                    lanes.pixelsSpread(row, spreadTaps, frame.width, out);
                    continue;
                }
                for (int x = 0; x < frame.width; ++x) {
                    float acc[4] = {0, 0, 0, 0};
                    const int n = across.count[std::size_t(x)];
                    const float* wt = across.weight.data() + across.offset[std::size_t(x)];
                    const float* p = row + std::size_t(across.first[std::size_t(x)]) * 4;
                    for (int k = 0; k < n; ++k, p += 4)
                        for (int c = 0; c < 4; ++c) acc[c] += wt[k] * p[c];
                    for (int c = 0; c < 4; ++c) out[std::size_t(x) * 4 + c] = acc[c];
                }
            }
            downTo(y1);
        }
        downTo(sh);
    });
    return result;
}

}  // namespace

Image placedScaled(const Image& image, double scale, double tx, double ty, Extent frame) {
    return placedScaledFinished(image, scale, tx, ty, frame, nullptr);
}

namespace Retail {

namespace {
constexpr int kLargestSide = 20000;
constexpr double kLargestFill = 4;
}  // namespace

PaperColour paper(const Image& image, const Image* mask) {
    const PaperColour white{1, 1, 1};
    if (image.empty()) return white;
    const Image small = readBack(image, 256);
    const int w = small.width(), h = small.height();
    if (w <= 0 || h <= 0) return white;
    const float* px = small.data();
    std::vector<float> m;
    if (mask && !mask->empty()) {
        const Image ms = readBack(*mask, 256);
        if (ms.extent() == small.extent()) {
            const float* mp = ms.data();
            m.resize(std::size_t(w) * h);
            for (std::size_t i = 0; i < m.size(); ++i) m[i] = mp[4 * i];
        }
    }
    const int b = std::max(2, int(0.06 * std::min(w, h)));
    std::array<std::vector<float>, 3> lists;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!(x < b || x >= w - b || y < b || y >= h - b)) continue;
            const std::size_t i = std::size_t(y) * w + x;
            if (!m.empty() && m[i] > 0.2f) continue;
            for (int c = 0; c < 3; ++c) lists[std::size_t(c)].push_back(px[4 * i + std::size_t(c)]);
        }
    if (lists[0].size() < 21) return white;
    PaperColour out{};
    for (int c = 0; c < 3; ++c) {
        auto& list = lists[std::size_t(c)];
        const std::size_t mid = list.size() / 2;
        // A total order, so a NaN cannot break the selection.
        std::nth_element(list.begin(), list.begin() + std::ptrdiff_t(mid), list.end(),
                         [](float a, float b) { return std::isnan(b) ? !std::isnan(a) : a < b; });
        const float v = list[mid];
        out[std::size_t(c)] = v >= 0.02f ? v : 0.02f;  // NaN too
    }
    return out;
}

ProductBox productBox(const Image& image, const Image* mask, PaperColour paperColour) {
    const double W = image.width(), H = image.height();
    const ProductBox whole{0, 0, W, H};
    if (image.empty()) return whole;
    const bool useMask = mask && !mask->empty();
    const Image small = readBack(useMask ? *mask : image, 400);
    const int w = small.width(), h = small.height();
    if (w <= 0 || h <= 0) return whole;
    const float* px = small.data();
    const float lp = std::max(lumaRetailRender(paperColour[0], paperColour[1], paperColour[2]), 0.01f);
    std::vector<int> cols, rows;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float* p = px + (std::size_t(y) * w + x) * 4;
            const bool product = useMask ? p[0] > 0.5f : lumaRetailRender(p[0], p[1], p[2]) / lp < 0.8f;
            if (!product) continue;
            cols.push_back(x);
            rows.push_back(y);
        }
    const std::size_t n = cols.size();
    if (n < 31) return whole;
    std::sort(cols.begin(), cols.end());
    std::sort(rows.begin(), rows.end());
    const std::size_t k = n / 400;
    const double left = cols[k], right = cols[n - 1 - k], top = rows[k], bottom = rows[n - 1 - k];
    const double sx = W / w, sy = H / h;
    return {sx * left, sy * top, sx * (right + 1) - sx * left, sy * (bottom + 1) - sy * top};
}

double brightenGain(double l) {
    if (!(l > 0.01)) return 1.62;  // NaN too
    return std::min(std::max(1.0, 1.0 / l), 1.62);
}

double fitScale(const ProductBox& box, const RetailerSpec& spec) {
    return std::min(spec.fill * spec.height / std::max(box.height, 1.0), spec.fill * spec.width / std::max(box.width, 1.0));
}

std::array<double, 2> placement(const ProductBox& box, double scale, const RetailerSpec& spec) {
    const double tx = spec.width * 0.5 - scale * box.midX();
    const double ty = spec.anchor == RetailAnchor::bottom
                          ? spec.height - (1 - spec.fill) * spec.height / 3 - scale * box.bottom()
                          : spec.height * 0.5 - scale * box.midY();
    return {tx, ty};
}

namespace {

// How light a pixel is against the paper under it: its luma once divided by the paper's
// colour, held in 0…1.
float againstPaper(const float* s, const float* p) {
    const float n0 = s[0] / std::max(p[0], 0.001f), n1 = s[1] / std::max(p[1], 0.001f),
                n2 = s[2] / std::max(p[2], 0.001f);
    return std::clamp(lumaRetailRender(n0, n1, n2), 0.0f, 1.0f);
}

}  // namespace

void whiteBackground(float* rgba, const float* mask, const float* paperRGB, std::size_t count, float keep) {
    const detail::BackgroundStep lanes = detail::backgroundLanes().white;
    std::size_t i = lanes ? lanes(rgba, mask, paperRGB, count, keep) : 0;
    for (; i < count; ++i) {
        float* s = rgba + 4 * i;
        const float r = againstPaper(s, paperRGB + 3 * i);
        const float w = hermiteRetailRender(0.84f, 0.965f, r);
        float sh = r + (1 - r) * w;
        sh = 1 + (sh - 1) * keep;
        const float k = std::clamp(mask[i], 0.0f, 1.0f);
        for (int c = 0; c < 3; ++c) s[c] = sh + (s[c] - sh) * k;
    }
}

void cutout(float* rgba, const float* mask, const float* paperRGB, std::size_t count, float keep) {
    const detail::BackgroundStep lanes = detail::backgroundLanes().cut;
    std::size_t i = lanes ? lanes(rgba, mask, paperRGB, count, keep) : 0;
    for (; i < count; ++i) {
        float* s = rgba + 4 * i;
        const float r = againstPaper(s, paperRGB + 3 * i);
        const float shadow = keep * std::clamp((1 - r) * 1.15f, 0.0f, 1.0f) * (1 - hermiteRetailRender(0.86f, 0.97f, r));
        const float k = std::clamp(mask[i], 0.0f, 1.0f);
        const float a = k + shadow * (1 - k);
        for (int c = 0; c < 3; ++c) s[c] *= k;
        s[3] = a;
    }
}

namespace {

constexpr int kMeasureEdge = 512;  // every measure reads at most 400 pixels: one copy this long serves them all

// The photo (and mask) reduced once for the measures, each of which reads a smaller copy still.
Image measuringCopy(const Image& image) {
    const Extent e = fitLongEdge(image.extent(), kMeasureEdge);
    return e == image.extent() ? image.flattened() : resampleArea(image, e);
}

// The mask's measuring copy as a grey picture (its value in R, G and B, alpha 1), as the
// measures read masks.
Image measuringCopy(const Plane& mask) {
    const Plane small = resampleArea(mask, fitLongEdge(mask.extent(), kMeasureEdge));
    std::vector<float> rgba(small.extent().pixelCount() * 4);
    for (std::size_t i = 0; i < small.extent().pixelCount(); ++i) {
        rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = small.data()[i];
        rgba[4 * i + 3] = 1;
    }
    return Image::fromPixels(small.extent(), std::move(rgba));
}

// A grey mask's values (its red channel) at `extent`.
Plane maskPlane(const Image& mask, Extent extent) {
    const Image sized = mask.extent() == extent ? mask.flattened() : resampleLanczos(mask, extent);
    Plane out = Plane::uninitialised(extent);
    const float* m = sized.data();
    for (std::size_t i = 0; i < extent.pixelCount(); ++i) out.data()[i] = m[4 * i];
    return out;
}

Prepared prepared(const Image& photo, const Image& small, std::optional<Plane> mask) {
    Prepared p;
    p.photo = photo.flattened();
    if (mask && mask->extent() != p.photo.extent()) mask = resampleLanczos(*mask, p.photo.extent());
    p.mask = std::move(mask);
    const std::optional<Image> smallMask = p.mask ? std::optional<Image>(measuringCopy(*p.mask)) : std::nullopt;
    const Image* m = smallMask ? &*smallMask : nullptr;
    p.paper = paper(small, m);
    // Measured on the copy, in the photo's own pixels.
    const ProductBox b = productBox(small, m, p.paper);
    const double sx = double(p.photo.width()) / small.width(), sy = double(p.photo.height()) / small.height();
    p.box = {b.x * sx, b.y * sy, b.width * sx, b.height * sy};
    const auto fitted = fitPaper(small, m);
    p.field = fitted ? *fitted : PaperField::uniform(p.paper[0], p.paper[1], p.paper[2]);
    return p;
}

}  // namespace

Prepared prepare(const Image& photo) {
    const Image flat = photo.flattened();
    // The measuring copy and the copy the mask is refined against, made in one read of the photo.
    const Extent measured = fitLongEdge(flat.extent(), kMeasureEdge);
    if (measured == flat.extent()) return prepared(flat, flat, retailSubjectPlane(flat, &flat));
    const auto [small, guide] = resampleAreaPair(flat, measured, retailGuideExtent(flat.extent()));
    return prepared(flat, small, retailSubjectPlane(flat, &small, &guide));
}

Prepared prepare(const Image& photo, std::optional<Image> mask) {
    const Image flat = photo.flattened();
    std::optional<Plane> values;
    if (mask && !flat.empty() && !mask->empty()) values = maskPlane(*mask, flat.extent());
    return prepared(flat, measuringCopy(flat), std::move(values));
}

namespace {

using Step = void (*)(float*, const float*, const float*, std::size_t, float);

// R, G and B times `gain`.
void lifted(float* px, std::size_t n, float gain) {
    const detail::Lift lanes = detail::backgroundLanes().lift;
    for (std::size_t i = lanes ? lanes(px, n, gain) : 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) px[4 * i + std::size_t(c)] *= gain;
}

// The photo lifted by `gain` with one of the two steps (or none) appended as one kernel:
// each span reads its mask values (or, with no mask, how far the pixel stands from the
// paper) and the paper under it.
Image withStep(const Image& photo, const std::optional<Plane>& mask, const PaperField& field, float gain, Step step,
               float keep, bool noMaskIsProduct) {
    const int w = photo.width(), h = photo.height();
    const Plane m = mask ? *mask : Plane();  // shares the values
    return photo.applied(PlacedKernel([=](float* rgba, std::size_t count, SpanStart at) {
        float paperRGB[3 * 256];
        float maskValues[256];
        for (std::size_t done = 0; done < count; done += 256) {
            const std::size_t n = std::min<std::size_t>(256, count - done);
            float* px = rgba + 4 * done;
            if (gain != 1) lifted(px, n, gain);
            if (!step) continue;
            field.row((at.x + double(done) + 0.5) / w * 2 - 1, 2.0 / w, (at.y + 0.5) / h * 2 - 1, n, gain, paperRGB);
            if (!m.empty()) {
                step(px, m.row(at.y) + std::size_t(at.x) + done, paperRGB, n, keep);
                continue;
            }
            if (noMaskIsProduct) {
                std::fill(maskValues, maskValues + n, 1.0f);
            } else {
                // Without a product found, a pixel counts as product as far as it stands from the paper.
                for (std::size_t i = 0; i < n; ++i) {
                    const float* s = px + 4 * i;
                    const float* p = paperRGB + 3 * i;
                    const float r = std::clamp(lumaRetailRender(s[0] / std::max(p[0], 0.001f), s[1] / std::max(p[1], 0.001f),
                                                    s[2] / std::max(p[2], 0.001f)),
                                               0.0f, 1.0f);
                    maskValues[i] = 1 - hermiteRetailRender(0.84f, 0.965f, r);
                }
            }
            step(px, maskValues, paperRGB, n, keep);
        }
    }));
}

// Over white, as each row of the frame is finished: each pixel's colour plus white where it
// lets the background through.
void overWhite(float* px, std::size_t n) {
    const detail::OverWhite lanes = detail::backgroundLanes().over;
    for (std::size_t i = lanes ? lanes(px, n) : 0; i < n; ++i) {
        float* p = px + 4 * i;
        const float clear = 1 - p[3];
        p[0] += clear, p[1] += clear, p[2] += clear, p[3] = 1;
    }
}

}  // namespace

namespace {

// What one retailer preset makes of a prepared photo: the photo with its background step pending, and
// where it goes in the frame. None for a preset that renders nothing.
struct Planned {
    Extent frame;
    Step step = nullptr;
    float gain = 1, keep = 0;
    bool cut = false;
    double scale = 0, tx = 0, ty = 0;
    bool sameSourceAs(const Planned& o) const { return step == o.step && gain == o.gain && keep == o.keep && cut == o.cut; }
};

std::optional<Planned> planned(const Prepared& p, const RetailerSpec& spec) {
    Planned r;
    r.frame = {std::max(spec.width, 0), std::max(spec.height, 0)};
    // A hand-edited presets file may hold any numbers: a frame no retailer asks for, or a fill
    // that places nothing, renders nothing (and is written as a failure, not a blank file).
    if (r.frame.empty() || r.frame.width > kLargestSide || r.frame.height > kLargestSide ||
        !(spec.fill > 0 && spec.fill <= kLargestFill) || p.photo.empty())
        return std::nullopt;
    // The colour matrix of a lift (R, G and B times the gain) goes into the background's kernel.
    if (spec.brighten) {
        const double g = brightenGain(lumaRetailRender(p.paper[0], p.paper[1], p.paper[2]));
        if (g > 1.01) r.gain = float(g);
    }
    r.keep = spec.keepShadow ? 1.0f : 0.0f;
    r.cut = spec.isTransparent();
    r.step = r.cut ? &cutout : spec.white ? &whiteBackground : nullptr;
    r.scale = fitScale(p.box, spec);
    const auto [tx, ty] = placement(p.box, r.scale, spec);
    r.tx = tx, r.ty = ty;
    return r;
}

Image source(const Prepared& p, const Planned& r) {
    return r.step || r.gain != 1 ? withStep(p.photo, p.mask, p.field, r.gain, r.step, r.keep, r.cut) : p.photo;
}

Image placed(const Image& photo, const Planned& r, const Premade* made) {
    return placedScaledFinished(photo, r.scale, r.tx, r.ty, r.frame, r.cut ? nullptr : &overWhite, made);
}

}  // namespace

Image render(const Prepared& p, const RetailerSpec& spec) {
    const auto r = planned(p, spec);
    return r ? placed(source(p, *r), *r, nullptr) : Image();
}

void renderEach(const Prepared& p, const std::vector<RetailerSpec>& specs, const std::function<bool(std::size_t, Image)>& each) {
    std::vector<std::optional<Planned>> plans;
    for (const auto& spec : specs) plans.push_back(planned(p, spec));
    // Presets whose backgrounds come out the same read one copy of the photo with its step made
    // once, over every source pixel any of them reads, held until the last of them is placed.
    struct Shared {
        std::vector<std::size_t> specs;
        std::optional<Premade> made;
    };
    std::vector<Shared> shared;
    std::vector<std::size_t> groupOf(specs.size(), SIZE_MAX);
    for (std::size_t i = 0; i < specs.size(); ++i) {
        if (!plans[i] || !plans[i]->step) continue;
        for (std::size_t g = 0; g < shared.size() && groupOf[i] == SIZE_MAX; ++g)
            if (plans[shared[g].specs.front()]->sameSourceAs(*plans[i])) groupOf[i] = g;
        if (groupOf[i] == SIZE_MAX) {
            groupOf[i] = shared.size();
            shared.emplace_back();
        }
        shared[groupOf[i]].specs.push_back(i);
    }
    for (std::size_t i = 0; i < specs.size(); ++i) {
        if (!plans[i]) {
            if (!each(i, Image())) return;
            continue;
        }
        const Planned& r = *plans[i];
        const Image photo = source(p, r);
        Shared* group = groupOf[i] == SIZE_MAX || shared[groupOf[i]].specs.size() < 2 ? nullptr : &shared[groupOf[i]];
        if (group && !group->made) {
            SourceRect all;
            bool any = false;
            for (const std::size_t k : group->specs) {
                const Planned& o = *plans[k];
                const SourceRect rect = sourceRect(p.photo, o.scale, o.tx, o.ty, o.frame);
                if (rect.empty()) continue;
                all = any ? SourceRect{std::min(all.x0, rect.x0), std::max(all.x1, rect.x1), std::min(all.y0, rect.y0),
                                       std::max(all.y1, rect.y1)}
                          : rect;
                any = true;
            }
            if (any) group->made = premade(photo, all);
        }
        Image picture = placed(photo, r, group && group->made ? &*group->made : nullptr);
        if (group && group->specs.back() == i) group->made.reset();  // its memory goes before the next preset's
        if (!each(i, std::move(picture))) return;
    }
}

Image render(const Image& photo, const RetailerSpec& spec) { return render(prepare(photo), spec); }

}  // namespace Retail

}  // namespace k58
