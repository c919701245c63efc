// Panorama stitching: frames projected onto a cylinder, registered pair by pair, matched in
// exposure to the middle frame, feathered together and cropped to what they all cover.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <optional>

#include <tbb/parallel_for.h>

#include "platform/codec.h"
#include "platform/file_url.h"
#include "platform/raw_lens.h"
#include "platform/error.h"
#include "platform/metadata.h"
#include "tools/merge.h"
#include "tools/merge_internal.h"

namespace k58::Merge {
namespace {

const char* const kNoOverlap = "These photos don't seem to overlap. Use frames that overlap by about a third.";
// Our decoder reads no larger picture, so a larger result would be of no use.
constexpr double kLargestResult = 400'000'000;

using merge_detail::HalfPicture;

struct Placed {
    HalfPicture image;  // the warped frame
    PointF at;          // its top-left corner on the canvas, full-size pixels
    float gain = 1;
};

// The rows of each frame that samples at canvas rows ya … yb (pixel centres) read, made floats
// when first asked for: the frames stay halves, and a band of the canvas turns only its own
// rows back.
class FrameRows {
public:
    FrameRows(const std::vector<Placed>& frames, double ya, double yb)
        : frames_(frames), ya_(ya), yb_(yb), buffers_(frames.size()), first_(frames.size(), -1) {}
    // Frame i's rows from `first` on.
    const float* of(std::size_t i, int& first) {
        if (first_[i] < 0) {
            const Placed& f = frames_[i];
            // A sample at y reads the rows from floor(y − 0.5) − 1 to floor(y − 0.5) + 2.
            const int r0 = std::clamp(int(std::floor(ya_ - f.at.y - 0.5)) - 2, 0, f.image.h);
            const int r1 = std::clamp(int(std::floor(yb_ - f.at.y - 0.5)) + 4, r0, f.image.h);
            // Never cleared first: the rows asked for are all written.
            buffers_[i].reset(new float[std::max<std::size_t>(4, std::size_t(r1 - r0) * std::size_t(f.image.w) * 4)]);
            f.image.rows(r0, r1, buffers_[i].get());
            first_[i] = r0;
        }
        first = first_[i];
        return buffers_[i].get();
    }

private:
    const std::vector<Placed>& frames_;
    double ya_, yb_;
    std::vector<std::unique_ptr<float[]>> buffers_;
    std::vector<int> first_;
};

// The feather weight and colour of a frame's sample `s` at (lx, ly) in its own pixels.
inline float feather(const float* s, double lx, double ly, int w, int h, float n, float* colour) {
    const double dx = std::min(lx, w - lx) / (w * 0.5), dy = std::min(ly, h - ly) / (h * 0.5);
    float weight = float(std::clamp(std::min(dx, dy * 2), 0.0, 1.0));
    weight = weight * weight * s[3] / n;
    if (s[3] > 0.0001f)
        for (int c = 0; c < 3; ++c) colour[c] = s[c] / s[3];
    else
        colour[0] = colour[1] = colour[2] = 0;
    return weight;
}

// The feather weight and colour of frame `i` at canvas point (x, y), y within the rows
// `rows` holds: rises from 0 at the left and right edges to 1 at the centre column, and from
// 0 at the top and bottom to 1 a quarter of the height in; squared, times the frame's
// coverage, over the frame count.
inline float panoSample(const std::vector<Placed>& frames, std::size_t i, FrameRows& rows, double x, double y, float n,
                        float* colour) {
    const Placed& f = frames[i];
    const double lx = x - f.at.x, ly = y - f.at.y;
    const int w = f.image.w, h = f.image.h;
    if (lx <= 0 || ly <= 0 || lx >= w || ly >= h) return 0;
    float s[4];
    int first = 0;
    const float* px = rows.of(i, first);
    merge_detail::sample(px, w, h, lx, ly, false, s, first);
    return feather(s, lx, ly, w, h, n, colour);
}

// Whether some frame reaches every pixel of the crop (the blend then leaves no empty corner):
// inside, the coverage grid says so cell by cell; along the crop's edges, where a frame's
// curved border can cut a corner finer than a cell, each pixel of a band a cell and more wide
// is tried.
bool coversEveryPixel(const std::vector<Placed>& frames, const RectI& crop, const RectI& canvas, double k,
                      const std::vector<std::uint8_t>& covered, int gw, int gh, float n) {
    auto reached = [&](FrameRows& rows, double x, double y) {
        float total = 0, colour[3];
        for (std::size_t i = 0; i < frames.size(); ++i) total += panoSample(frames, i, rows, x, y, n, colour);
        return total > 0.00001f;  // the blend's own threshold for an empty pixel
    };
    if (!covered.empty())
        for (int cy = 0; cy < gh; ++cy)
            for (int cx = 0; cx < gw; ++cx) {
                const double x = canvas.x + (cx + 0.5) / k, y = canvas.y + (cy + 0.5) / k;
                const bool inside = x >= crop.x && x < crop.x + crop.width && y >= crop.y && y < crop.y + crop.height;
                if (inside && !covered[std::size_t(cy) * std::size_t(gw) + std::size_t(cx)]) return false;
            }
    const int band = covered.empty() ? std::max(crop.width, crop.height) : int(std::ceil(1 / k)) + 2;
    std::atomic<bool> gap{false};
    constexpr int block = 16;
    tbb::parallel_for(0, (crop.height + block - 1) / block, [&](int b) {
        const int y0 = b * block, y1 = std::min(crop.height, y0 + block);
        FrameRows rows(frames, crop.y + y0 + 0.5, crop.y + y1 - 0.5);
        for (int y = y0; y < y1; ++y) {
            if (gap) return;
            const bool edgeRow = y < band || y >= crop.height - band;
            for (int x = 0; x < crop.width; ++x) {
                if (!edgeRow && x == band) x = std::max(band, crop.width - band);
                if (!reached(rows, crop.x + x + 0.5, crop.y + y + 0.5)) {
                    gap = true;
                    return;
                }
            }
        }
    });
    return !gap;
}

}  // namespace

double focalPixels(std::optional<double> equivalent35, std::optional<double> focal, double width, double height) {
    const double L = std::max(width, height);
    if (equivalent35 && std::isfinite(*equivalent35) && *equivalent35 > 5) return L * *equivalent35 / 36;
    if (focal && std::isfinite(*focal)) return *focal > 5 ? L * *focal / 36 : 3 * L;
    return 3 * L;
}

double focalPixels(const QUrl& url, double width, double height) {
    const std::filesystem::path path = pathOfUrl(url);
    const Metadata md = readMetadata(path);
    std::optional<double> equivalent, focal;
    if (!md.empty()) {
        equivalent = md.number("Exif.Photo.FocalLengthIn35mmFilm");
        focal = md.number("Exif.Photo.FocalLength");
    }
    // Raw containers the metadata reader cannot open (CR3) still name their lens to the raw decoder.
    if (!equivalent && !focal && isRawFileName(path))
        if (const auto raw = readRawFocalLengths(path)) {
            equivalent = raw->equivalent35;
            focal = raw->focal;
        }
    return focalPixels(equivalent, focal, width, height);
}

namespace {

// Where a frame of width w projected onto a cylinder of radius f begins and ends, in the
// frame's own columns.
std::pair<int, int> cylindricalSpan(int w, double f) {
    const double cx = w * 0.5;
    const double thetaMax = std::atan(w * 0.5 / f);
    return {int(std::floor(cx - thetaMax * f)), int(std::ceil(cx + thetaMax * f))};
}

// The size cylindrical() gives a frame of this size.
Extent cylindricalExtent(Extent frame, double f) {
    if (frame.empty() || !std::isfinite(f) || f <= 0) return frame;
    const auto [x0, x1] = cylindricalSpan(frame.width, f);
    return {std::max(1, x1 - x0), frame.height};
}

}  // namespace

Image cylindrical(const Image& image, double f, double* originX) {
    if (originX) *originX = 0;
    if (image.empty() || !std::isfinite(f) || f <= 0) return image;
    const Image flat = image.flattened();
    const int w = flat.width(), h = flat.height();
    const double cx = w * 0.5, cy = h * 0.5;
    const auto [x0, x1] = cylindricalSpan(w, f);
    if (originX) *originX = x0;
    Image out = Image::uninitialised({std::max(1, x1 - x0), h});
    float* dst = out.mutableData();
    const float* src = flat.data();
    const int ow = out.width();
    // The angle of a column is the same down it: where it reads across, and how it stretches.
    std::vector<double> across(static_cast<std::size_t>(ow)), stretch(static_cast<std::size_t>(ow));
    for (int i = 0; i < ow; ++i) {
        const double theta = (x0 + i + 0.5 - cx) / f;
        across[std::size_t(i)] = f * std::tan(theta) + cx;
        stretch[std::size_t(i)] = 1 / std::cos(theta);
    }
    // So are its taps across: each source row is filtered across once for a tile of columns,
    // and each sample takes its four rows of those, the very sums sample() makes.
    struct Column {
        int x0 = 0;
        bool inside = false;
        float wx[4] = {};
    };
    std::vector<Column> columns(static_cast<std::size_t>(ow));
    for (int i = 0; i < ow; ++i) {
        Column& c = columns[std::size_t(i)];
        const double fx = across[std::size_t(i)] - 0.5;
        c.inside = fx > -1.0 && fx < double(w);
        if (!c.inside) continue;
        c.x0 = int(std::floor(fx));
        merge_detail::cubicWeights(float(fx - c.x0), c.wx);
    }
    auto yAt = [&](int i, int j) { return (j + 0.5 - cy) * stretch[std::size_t(i)] + cy; };
    constexpr int tileW = 256, tileH = 64;
    const int tilesX = (ow + tileW - 1) / tileW, tilesY = (h + tileH - 1) / tileH;
    tbb::parallel_for(0, tilesX * tilesY, [&](int t) {
        const int i0 = (t % tilesX) * tileW, i1 = std::min(ow, i0 + tileW);
        const int j0 = (t / tilesX) * tileH, j1 = std::min(h, j0 + tileH);
        // A sample's rows only go down as its row does: the tile's first and last rows bound them.
        double lo = 1e300, hi = -1e300;
        for (int i = i0; i < i1; ++i) {
            lo = std::min(lo, std::floor(yAt(i, j0) - 0.5));
            hi = std::max(hi, std::floor(yAt(i, j1 - 1) - 0.5));
        }
        const int r0 = int(std::max(0.0, lo - 1)), r1 = int(std::min(double(h - 1), hi + 2));
        const int width = i1 - i0;
        if (r1 - r0 + 1 > 2 * tileH + 8) {  // a steep stretch: sampled one by one
            for (int j = j0; j < j1; ++j)
                for (int i = i0; i < i1; ++i)
                    merge_detail::sample(src, w, h, across[std::size_t(i)], yAt(i, j), false,
                                         dst + (std::size_t(j) * std::size_t(ow) + std::size_t(i)) * 4);
            return;
        }
        std::vector<merge_detail::Lanes> filtered(std::size_t(std::max(0, r1 - r0 + 1)) * std::size_t(width));
        for (int r = r0; r <= r1; ++r) {
            const float* row = src + std::size_t(r) * std::size_t(w) * 4;
            merge_detail::Lanes* line = filtered.data() + std::size_t(r - r0) * std::size_t(width);
            for (int i = i0; i < i1; ++i) {
                const Column& c = columns[std::size_t(i)];
                merge_detail::Lanes acc = {0, 0, 0, 0};
                if (c.inside)
                    for (int k = 0; k < 4; ++k) {
                        const int sx = c.x0 - 1 + k;
                        if (sx < 0 || sx >= w) continue;
                        acc += c.wx[k] * merge_detail::lanes(row + std::size_t(sx) * 4);
                    }
                line[i - i0] = acc;
            }
        }
        for (int j = j0; j < j1; ++j) {
            float* out = dst + (std::size_t(j) * std::size_t(ow) + std::size_t(i0)) * 4;
            for (int i = i0; i < i1; ++i, out += 4) {
                const double fy = yAt(i, j) - 0.5;
                if (!columns[std::size_t(i)].inside || !(fy > -1.0 && fy < double(h))) {
                    std::fill_n(out, 4, 0.0f);
                    continue;
                }
                const int y0 = int(std::floor(fy));
                float wy[4];
                merge_detail::cubicWeights(float(fy - y0), wy);
                merge_detail::Lanes sum = {0, 0, 0, 0};
                for (int k = 0; k < 4; ++k) {
                    const int sy = y0 - 1 + k;
                    if (sy < 0 || sy >= h) continue;
                    sum += wy[k] * filtered[std::size_t(sy - r0) * std::size_t(width) + std::size_t(i - i0)];
                }
                for (int c = 0; c < 4; ++c) out[c] = sum[c];
                out[3] = std::clamp(out[3], 0.0f, 1.0f);
            }
        }
    });
    return out;
}

RectI coveredCells(const std::vector<std::uint8_t>& covered, int w, int h) {
    if (w <= 4 || h <= 4 || covered.size() < std::size_t(w) * std::size_t(h)) return {0, 0, w, h};
    auto at = [&](int x, int y) { return covered[std::size_t(y) * std::size_t(w) + std::size_t(x)] != 0; };
    int x0 = 0, x1 = w - 1, y0 = 0, y1 = h - 1;
    if (x1 >= 9 && y1 >= 9) {
        for (int step = 0; step < 4000; ++step) {
            auto emptyRow = [&](int y) {
                int n = 0;
                for (int x = x0; x <= x1; ++x) n += !at(x, y);
                return n;
            };
            auto emptyCol = [&](int x) {
                int n = 0;
                for (int y = y0; y <= y1; ++y) n += !at(x, y);
                return n;
            };
            const int top = emptyRow(y0), bottom = emptyRow(y1), left = emptyCol(x0), right = emptyCol(x1);
            if (top == 0 && bottom == 0 && left == 0 && right == 0) break;
            const double rowShare = double(std::max(top, bottom)) / double(x1 - x0 + 1);
            const double colShare = double(std::max(left, right)) / double(y1 - y0 + 1);
            if (colShare <= rowShare) {
                if (top >= bottom) ++y0;
                else --y1;
            } else {
                if (left >= right) ++x0;
                else --x1;
            }
            if (x1 - x0 < 9 || y1 - y0 < 9) break;
        }
    }
    return {x0 + 1, y0 + 1, x1 - x0 - 1, y1 - y0 - 1};
}

namespace {

// A frame warped onto the cylinder and kept in halves, and its registration copy: the warp
// reduced by `g` (Lanczos) from its float pixels. The frame itself is let go as soon as it
// has been warped.
struct Prepared {
    Placed placed;
    Image small;
};
Image registrationCopy(const Image& warp, double g) {
    const Extent e = warp.extent();
    return resampleLanczos(warp, {std::max(1, int(std::lround(e.width * g))), std::max(1, int(std::lround(e.height * g)))});
}
Prepared prepare(Image frame, double f, double g) {
    Image warp = cylindrical(frame, f).flattened();
    frame = Image();
    Prepared out;
    out.small = registrationCopy(warp, g);
    out.placed.image = HalfPicture::of(warp);
    return out;
}

// The registration copies' scale: the longest warped frame's edge comes to 1200.
double smallScale(int longest) { return 1200.0 / std::max(1, longest); }

MergedPicture stitch(std::vector<Placed> frames, std::vector<Image> small, const MergeRun& run);

}  // namespace

MergedPicture panorama(std::vector<Image> frames, const std::vector<double>& focal, const MergeRun& run) {
    const std::size_t n = frames.size();
    if (n < 2) throw QuillfernError("Choose two or more overlapping photos.");
    auto focalOf = [&](std::size_t i) { return i < focal.size() ? focal[i] : 0.0; };
    int longest = 1;
    for (std::size_t i = 0; i < n; ++i) longest = std::max(longest, cylindricalExtent(frames[i].extent(), focalOf(i)).longEdge());
    const double g = smallScale(longest);
    std::vector<Placed> placed(n);
    std::vector<Image> small(n);
    for (std::size_t i = 0; i < n; ++i) {
        run.check();
        Prepared ready = prepare(std::move(frames[i]), focalOf(i), g);
        placed[i] = std::move(ready.placed);
        small[i] = std::move(ready.small);
    }
    run.report(0.25);
    return stitch(std::move(placed), std::move(small), run);
}

namespace {

MergedPicture stitch(std::vector<Placed> frames, std::vector<Image> small, const MergeRun& run) {
    const std::size_t n = frames.size();
    const double g = smallScale([&] {
        int longest = 1;
        for (const Placed& f : frames) longest = std::max({longest, f.image.w, f.image.h});
        return longest;
    }());
    auto placed = std::make_shared<std::vector<Placed>>(std::move(frames));
    std::vector<Placed>& p = *placed;

    // Each neighbouring pair's shift and exposure ratio on its own, side by side; then chained.
    struct PairFit {
        bool found = false;
        PointF t;
        double ratio = 1;
    };
    std::vector<PairFit> pairs(n - 1);
    tbb::parallel_for(std::size_t(0), n - 1, [&](std::size_t j) {
        if (run.stop.stop_requested()) return;
        const auto a = grey(small[j], 1), b = grey(small[j + 1], 1);
        if (!a || !b) return;
        const PointF t = translation(*b, *a);
        PairFit& fit = pairs[j];
        fit.found = true;
        fit.t = t;
        // The exposure ratio where the two overlap, in the smaller copies.
        const int wa = small[j].width(), ha = small[j].height(), wb = small[j + 1].width(), hb = small[j + 1].height();
        const int ox0 = int(std::ceil(std::max(0.0, t.x))), ox1 = int(std::floor(std::min(double(wa), t.x + wb)));
        const int oy0 = int(std::ceil(std::max(0.0, t.y))), oy1 = int(std::floor(std::min(double(ha), t.y + hb)));
        if (ox1 - ox0 > 8 && oy1 - oy0 > 8) {
            std::vector<float> pa, pb;
            pa.reserve(std::size_t(ox1 - ox0) * std::size_t(oy1 - oy0) * 4);
            pb.reserve(pa.capacity());
            const float* sa = small[j].data();
            const float* sb = small[j + 1].data();
            for (int y = oy0; y < oy1; ++y)
                for (int x = ox0; x < ox1; ++x) {
                    const float* q = sa + (std::size_t(y) * std::size_t(wa) + std::size_t(x)) * 4;
                    pa.insert(pa.end(), q, q + 4);
                    float smp[4];
                    merge_detail::sample(sb, wb, hb, x + 0.5 - t.x, y + 0.5 - t.y, false, smp);
                    pb.insert(pb.end(), smp, smp + 4);
                }
            fit.ratio = gain(pa, pb);
        }
    });
    run.check();
    std::vector<double> gains(n, 1.0);
    for (std::size_t j = 0; j + 1 < n; ++j) {
        if (!pairs[j].found) continue;
        const PointF t = pairs[j].t;
        p[j + 1].at = {p[j].at.x + t.x / g, p[j].at.y + t.y / g};
        gains[j + 1] = gains[j] * pairs[j].ratio;
    }
    run.report(0.6);
    small.clear();
    const double middle = gains[n / 2];
    for (std::size_t i = 0; i < n; ++i) p[i].gain = float(gains[i] / middle);

    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (const Placed& f : p) {
        minX = std::min(minX, f.at.x), minY = std::min(minY, f.at.y);
        maxX = std::max(maxX, f.at.x + f.image.w), maxY = std::max(maxY, f.at.y + f.image.h);
    }
    const RectI canvas{int(std::floor(minX)), int(std::floor(minY)), int(std::ceil(maxX)) - int(std::floor(minX)),
                       int(std::ceil(maxY)) - int(std::floor(minY))};
    if (!(canvas.width < 60000 && canvas.height < 30000)) throw QuillfernError(kNoOverlap);
    const float nf = float(n);
    run.report(0.7);

    // Where the frames' summed weight reaches, on a grid at most 900 cells long.
    RectI crop = canvas;
    const double k = std::min(900.0 / std::max(canvas.width, canvas.height), 1.0);
    const int gw = std::max(1, int(std::lround(canvas.width * k))), gh = std::max(1, int(std::lround(canvas.height * k)));
    std::vector<std::uint8_t> covered;
    if (gw > 4 && gh > 4) {
        covered.resize(std::size_t(gw) * std::size_t(gh));
        tbb::parallel_for(0, gh, [&](int cy) {
            const double y = canvas.y + (cy + 0.5) / k;
            FrameRows rows(p, y, y);
            for (int cx = 0; cx < gw; ++cx) {
                const double x = canvas.x + (cx + 0.5) / k;
                float total = 0, colour[3];
                for (std::size_t i = 0; i < n; ++i) total += panoSample(p, i, rows, x, y, nf, colour);
                covered[std::size_t(cy) * std::size_t(gw) + std::size_t(cx)] = total > 0.0001f;
            }
        });
        const RectI cells = coveredCells(covered, gw, gh);
        const double left = canvas.x + cells.x / k, top = canvas.y + cells.y / k;
        const double right = left + cells.width / k, bottom = top + cells.height / k;
        const int l = std::max(canvas.x, int(std::floor(left))), t = std::max(canvas.y, int(std::floor(top)));
        const int r = std::min(canvas.x + canvas.width, int(std::ceil(right)));
        const int b = std::min(canvas.y + canvas.height, int(std::ceil(bottom)));
        crop = r > l && b > t ? RectI{l, t, r - l, b - t} : canvas;
    }
    if (double(crop.width) * double(crop.height) > kLargestResult) throw QuillfernError(kNoOverlap);
    const bool opaque = coversEveryPixel(p, crop, canvas, k, covered, gw, gh, nf);
    run.report(0.8);

    const Extent size{crop.width, crop.height};
    return MergedPicture{size, [placed, crop, size, nf](int y0, int y1, float* dst) {
                             const std::vector<Placed>& frames = *placed;
                             const std::size_t count = frames.size();
                             FrameRows rows(frames, crop.y + y0 + 0.5, crop.y + y1 - 0.5);
                             // Each frame is only moved: its samples come a row at a time over the
                             // columns it reaches, as panoSample would take them one by one.
                             struct Reach {
                                 int xa = 0, xb = 0;  // the canvas columns inside the frame
                                 std::optional<merge_detail::RowSampler> sampler;
                                 std::vector<float> samples;
                                 bool row = false;  // the current row is inside the frame
                             };
                             std::vector<Reach> reach(count);
                             for (std::size_t i = 0; i < count; ++i) {
                                 const Placed& f = frames[i];
                                 Reach& r = reach[i];
                                 r.xa = size.width;
                                 for (int x = 0; x < size.width; ++x) {
                                     const double lx = (crop.x + x + 0.5) - f.at.x;
                                     if (lx > 0 && lx < f.image.w) r.xa = std::min(r.xa, x), r.xb = x + 1;
                                 }
                             }
                             for (int y = y0; y < y1; ++y) {
                                 float* out = dst + std::size_t(y - y0) * std::size_t(size.width) * 4;
                                 const double cy = crop.y + y + 0.5;
                                 for (std::size_t i = 0; i < count; ++i) {
                                     const Placed& f = frames[i];
                                     Reach& r = reach[i];
                                     const double ly = cy - f.at.y;
                                     r.row = r.xb > r.xa && ly > 0 && ly < f.image.h;
                                     if (!r.row) continue;
                                     if (!r.sampler) {
                                         std::vector<double> xs;
                                         for (int x = r.xa; x < r.xb; ++x) xs.push_back((crop.x + x + 0.5) - f.at.x);
                                         int first = 0;
                                         const float* px = rows.of(i, first);
                                         r.sampler.emplace(px, f.image.w, f.image.h, false, std::move(xs), first);
                                         r.samples.resize(r.sampler->count() * 4);
                                     }
                                     r.sampler->row(ly, r.samples.data());
                                 }
                                 for (int x = 0; x < size.width; ++x) {
                                     const double cx = crop.x + x + 0.5;
                                     float sum[4] = {0, 0, 0, 0};
                                     for (std::size_t i = 0; i < count; ++i) {
                                         const Placed& f = frames[i];
                                         const Reach& r = reach[i];
                                         if (!r.row || x < r.xa || x >= r.xb) continue;
                                         float colour[3];
                                         const float w = feather(r.samples.data() + std::size_t(x - r.xa) * 4, cx - f.at.x,
                                                                 cy - f.at.y, f.image.w, f.image.h, nf, colour);
                                         if (w <= 0) continue;
                                         const float gw = f.gain * w;
                                         sum[0] += colour[0] * gw, sum[1] += colour[1] * gw, sum[2] += colour[2] * gw;
                                         sum[3] += w;
                                     }
                                     std::copy_n(sum, 4, out + std::size_t(x) * 4);
                                 }
                                 divide(out, std::size_t(size.width));
                             }
                         },
                         opaque};
}

}  // namespace

std::filesystem::path panorama(const std::vector<QUrl>& urls, const std::filesystem::path& to, const MergeRun& run,
                               bool replace) {
    const std::size_t n = urls.size();
    if (n < 2) throw QuillfernError("Choose two or more overlapping photos.");
    // Each frame is read, warped and kept in halves before the next is read: only one frame's
    // decoding and floats are held at a time. The registration copies' scale needs the longest
    // warp, taken from the first frame until a longer one comes; frames reduced at another
    // scale are read again for their copies at the end.
    constexpr int longEdge = 5000;
    std::vector<Placed> placed(n);
    std::vector<Image> small(n);
    std::vector<double> focal(n);
    std::vector<int> madeFor(n);
    int longest = 1;
    for (std::size_t i = 0; i < n; ++i) {
        run.check();
        Image frame = decodeFrame(urls[i], longEdge);
        focal[i] = focalPixels(urls[i], frame.width(), frame.height());
        longest = std::max(longest, cylindricalExtent(frame.extent(), focal[i]).longEdge());
        Prepared ready = prepare(std::move(frame), focal[i], smallScale(longest));
        placed[i] = std::move(ready.placed);
        small[i] = std::move(ready.small);
        madeFor[i] = longest;
        run.report(0.24 * double(i + 1) / double(n));
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (madeFor[i] == longest) continue;
        run.check();
        small[i] = registrationCopy(cylindrical(decodeFrame(urls[i], longEdge), focal[i]).flattened(), smallScale(longest));
    }
    run.report(0.25);
    writeLinearTIFF(stitch(std::move(placed), std::move(small), run), to, run, 0.8, replace, mergedMetadata(urls));
    return to;
}

}  // namespace k58::Merge
