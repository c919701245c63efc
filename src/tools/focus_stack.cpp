/*
 * Blends a focus bracket into one picture, letting the locally sharpest frames dominate each
 * pixel. Small copies of the frames serve registration alone; sharpness and blending work on the
 * full-size ones. The stacking step returns a MergedPicture whose callback fills a band of rows
 * when called, reading frames, maps and sharpness grids from one shared state that it keeps alive
 * and does not change. The inlined helpers serve both the public functions and that callback, so
 * the two agree.
 */
#include "tools/focus_stack.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <tbb/parallel_for.h>

#include "platform/error.h"
#include "tools/merge_internal.h"

namespace k58::FocusStack {

namespace {

// SharpnessMap::at, inlined into the blend.
[[gnu::always_inline]] inline float sharpnessAt(const SharpnessMap& map, double x, double y) {
    // An empty map has no cells to read, and the clamps below would get an upper bound of -1,
    // under their lower one.
    if (map.width <= 0 || map.height <= 0) return 0;
    // Cell i's centre lies at (i + 0.5) · step: bilinear between cell centres, edges held.
    const double fx = std::clamp(x / map.step - 0.5, 0.0, double(map.width - 1));
    // With a step of 4, y = 10 gives 2.0, the centre of cell 2, while y = 1 gives -0.25 and is
    // held at 0.
    const double fy = std::clamp(y / map.step - 0.5, 0.0, double(map.height - 1));
    const int x0 = int(fx), y0 = int(fy);
    const int x1 = std::min(x0 + 1, map.width - 1), y1 = std::min(y0 + 1, map.height - 1);
    const float ax = float(fx - x0), ay = float(fy - y0);
    auto c = [&](int cx, int cy) { return map.cells[std::size_t(cy) * std::size_t(map.width) + std::size_t(cx)]; };
    return (c(x0, y0) * (1 - ax) + c(x1, y0) * ax) * (1 - ay) + (c(x0, y1) * (1 - ax) + c(x1, y1) * ax) * ay;
}

// Homography::apply, inlined into the blend: the same products, sums and quotients.
[[gnu::always_inline]] inline PointF mapped(const Homography& h, PointF p) {
    const auto& m = h.m;
    const double w = m[6] * p.x + m[7] * p.y + m[8];
    return {(m[0] * p.x + m[1] * p.y + m[2]) / w, (m[3] * p.x + m[4] * p.y + m[5]) / w};
}

[[gnu::always_inline]] inline float weightOf(float sharp, float alpha, float power) {
    if (alpha < 0.999f) return 0;
    // The floor keeps a covered pixel's weight above zero where nothing is sharp. At power 4,
    // sharpness 0.1 against 0.05 weighs about 16 to 1.
    const float s = std::max(sharp, 0.0f) + 0.0005f;
    return power == 4 ? (s * s) * (s * s) : std::pow(s, power);
}

}  // namespace

float SharpnessMap::at(double x, double y) const { return sharpnessAt(*this, x, y); }

SharpnessMap sharpness(const Image& image, double smooth) {
    SharpnessMap map;
    if (image.empty()) return map;
    const Image flat = image.flattened();
    const int w = flat.width(), h = flat.height();
    const float* px = flat.data();
    // Cells of `step` pixels: their mean, blurred by what is left of the sigma, is the blur
    // of the full-size magnitude to well within its own noise.
    const int step = std::max(1, int(std::floor(smooth / 3)));
    map.step = step;
    // Rounded up so the last cell may be partial: a width of 6001 at step 6 gives 1001 cells, the
    // last one pixel wide.
    map.width = (w + step - 1) / step;
    map.height = (h + step - 1) / step;
    Image cells = Image::uninitialised({map.width, map.height});
    float* cellPx = cells.mutableData();
    // Each task fills one row of cells from its own logs and sums, so the tasks share no written
    // memory.
    tbb::parallel_for(0, map.height, [&](int cy) {
        const int y0 = cy * step, y1 = std::min(h, y0 + step);
        // ln(luminance + 0.01) of the band's rows and one row either side, edges repeated.
        const int rows = y1 - y0 + 2;
        std::vector<float> logs(std::size_t(rows) * std::size_t(w));
        for (int r = 0; r < rows; ++r) {
            const int sy = std::clamp(y0 - 1 + r, 0, h - 1);
            const float* src = px + std::size_t(sy) * std::size_t(w) * 4;
            float* dst = logs.data() + std::size_t(r) * std::size_t(w);
            // In logarithms a difference is a ratio, so the same relative contrast counts alike in
            // bright and dark tones; the 0.01 damps it near black.
            for (int x = 0; x < w; ++x)
                dst[x] = std::log(std::max(float(merge_detail::luminance(src + std::size_t(x) * 4)), 0.0f) + 0.01f);
        }
        std::vector<double> sums(std::size_t(map.width), 0.0);
        for (int r = 1; r + 1 < rows; ++r) {
            const float* up = logs.data() + std::size_t(r - 1) * std::size_t(w);
            const float* mid = up + w;
            const float* down = mid + w;
            for (int x = 0; x < w; ++x) {
                const float left = mid[std::max(0, x - 1)], right = mid[std::min(w - 1, x + 1)];
                // The magnitude is taken per pixel before averaging, since signed values on the
                // two sides of an edge would cancel.
                sums[std::size_t(x / step)] += std::abs(up[x] + down[x] + left + right - 4 * mid[x]);
            }
        }
        for (int cx = 0; cx < map.width; ++cx) {
            // A cell cut by the right edge is divided by the pixels it really holds, not by a full
            // step.
            const int cw = std::min(w, (cx + 1) * step) - cx * step;
            const float v = float(sums[std::size_t(cx)] / double(cw * (y1 - y0)));
            float* c = cellPx + (std::size_t(cy) * std::size_t(map.width) + std::size_t(cx)) * 4;
            c[0] = c[1] = c[2] = v;
            c[3] = 1;
        }
    });
    // A box of `step` pixels has the variance of a Gaussian of (step² − 1) / 12 squared pixels.
    const double rest = smooth * smooth - (double(step) * step - 1) / 12.0;
    // The sigma is converted from pixels to cells: smooth 18 and step 6 leave about 321 of
    // variance, a sigma of 17.9 pixels or 3 cells.
    if (rest > 0) cells = gaussianBlur(cells, std::sqrt(rest) / step, EdgeMode::clamp);
    const Image blurred = cells.flattened();
    map.cells.resize(std::size_t(map.width) * std::size_t(map.height));
    for (std::size_t i = 0; i < map.cells.size(); ++i) map.cells[i] = blurred.data()[i * 4];
    return map;
}

std::optional<Homography> homography(const GreyPicture& moving, const GreyPicture& onto) {
    return homographicRegistration(moving, onto);
}

float weight(float sharp, float alpha, float power) { return weightOf(sharp, alpha, power); }

MergedPicture stack(std::vector<Image> frames, float power, const MergeRun& run) {
    const std::size_t n = frames.size();
    if (n < 2) throw QuillfernError("Choose two or more photos of the focus bracket.");
    std::vector<Image> small(n);
    for (std::size_t i = 0; i < n; ++i) {
        run.check();
        frames[i] = std::move(frames[i]).flattened();
        small[i] = merge_detail::smallCopy(frames[i], 1200);
    }
    // Five frames give index 2; four also give 2, the later of the middle pair.
    const std::size_t ref = n / 2;
    const double ratio = double(frames[ref].width()) / double(std::max(1, small[ref].width()));
    const auto refGrey = Merge::grey(small[ref], 1);
    if (!refGrey) throw QuillfernError("Couldn't read the photos.");
    const Extent E = frames[ref].extent();
    double left = 0, top = 0, right = E.width, bottom = E.height;

    struct Frame {
        Image image;
        Homography toFrame;  // output coordinates to the frame's own
        SharpnessMap sharp;
    };
    auto state = std::make_shared<std::vector<Frame>>(n);
    std::vector<Frame>& f = *state;
    // Each frame is registered onto the reference on its own, side by side.
    std::vector<std::optional<Homography>> found(n);
    // Each task writes only its own slot of found. After a stop request the remaining tasks return
    // at once and leave theirs empty.
    tbb::parallel_for(std::size_t(0), n, [&](std::size_t i) {
        if (i == ref || run.stop.stop_requested()) return;
        if (const auto g = Merge::grey(small[i], 1)) found[i] = homography(*g, *refGrey);
    });
    for (std::size_t i = 0; i < n; ++i) {
        if (i == ref) continue;
        run.check();
        const auto& H = found[i];
        // A frame without a map keeps its default toFrame, as the reference does, and leaves the
        // crop bounds alone.
        if (!H) continue;
        // The small pictures' map at full size: scaled coordinates in and out.
        Homography full = *H;
        // Offsets grow with the picture and the perspective terms shrink, while the other entries
        // hold: at a ratio of 5, a shift of 3 small pixels becomes 15.
        full.m[2] *= ratio, full.m[5] *= ratio;
        full.m[6] /= ratio, full.m[7] /= ratio;
        const double w = frames[i].width(), h = frames[i].height();
        const PointF tl = full.apply({0, 0}), tr = full.apply({w, 0}), br = full.apply({w, h}), bl = full.apply({0, h});
        // The inner corner of each side counts: left corners at x = 4 and x = 7 move the left
        // bound to 7.
        left = std::max({left, tl.x, bl.x}), top = std::max({top, tl.y, tr.y});
        right = std::min({right, tr.x, br.x}), bottom = std::min({bottom, bl.y, br.y});
        // The corners as they land on the reference are mapped back to the frame's rectangle,
        // which gives the inverse map the blend needs to look up a source point for each output
        // pixel.
        f[i].toFrame = Homography::fromQuad({tl, tr, br, bl}, {PointF{0, 0}, PointF{w, 0}, PointF{w, h}, PointF{0, h}});
        run.report(0.1 + 0.4 * double(i + 1) / double(n));
    }
    small.clear();
    // One sigma for all frames keeps their sharpness values comparable; a long edge of 6000 gives
    // 18 pixels.
    const double smooth = 0.003 * std::max(E.width, E.height);
    for (std::size_t i = 0; i < n; ++i) {
        run.check();
        // The sharpness must be measured before the next line moves the frame away.
        f[i].sharp = sharpness(frames[i], smooth);
        f[i].image = std::move(frames[i]);
    }
    frames.clear();

    RectI crop{0, 0, E.width, E.height};
    const int cl = std::max(0, int(std::floor(left + 2))), ct = std::max(0, int(std::floor(top + 2)));
    const int cr = std::min(E.width, int(std::ceil(right - 2))), cb = std::min(E.height, int(std::ceil(bottom - 2)));
    // When the shared area is half the reference or less in either direction, the whole reference
    // frame is kept instead.
    if (cr - cl > E.width / 2.0 && cb - ct > E.height / 2.0) crop = {cl, ct, cr - cl, cb - ct};
    run.report(0.7);

    const Extent size{crop.width, crop.height};
    // Capturing the shared pointer by value keeps the frames alive after this function returns.
    return MergedPicture{size, [state, crop, size, power](int y0, int y1, float* dst) {
                             for (int y = y0; y < y1; ++y) {
                                 float* out = dst + std::size_t(y - y0) * std::size_t(size.width) * 4;
                                 for (int x = 0; x < size.width; ++x) {
                                     // The crop offset and the half pixel turn an output index
                                     // into a pixel centre in the reference's coordinates, which
                                     // toFrame expects.
                                     const PointF p{crop.x + x + 0.5, crop.y + y + 0.5};
                                     float sum[4] = {0, 0, 0, 0};
                                     for (const Frame& fr : *state) {
                                         const PointF s = mapped(fr.toFrame, p);
                                         float img[4];
                                         merge_detail::sample(fr.image.data(), fr.image.width(), fr.image.height(), s.x,
                                                              s.y, false, img);
                                         // The sharpness grid was built from the unaligned frame,
                                         // so it is read at the mapped point s, not at p.
                                         const float w = weightOf(sharpnessAt(fr.sharp, s.x, s.y), img[3], power);
                                         // The fourth channel gathers the total weight, not alpha,
                                         // as the divisor for the row's colour sums.
                                         sum[0] += img[0] * w, sum[1] += img[1] * w, sum[2] += img[2] * w, sum[3] += w;
                                     }
                                     std::copy_n(sum, 4, out + std::size_t(x) * 4);
                                 }
                                 // Smooth areas have tiny weights in every frame; any weight at all
                                 // gives their (nearly plain) mean rather than a transparent hole.
                                 Merge::divide(out, std::size_t(size.width), 0.0f);
                             }
                         },
                         true};  // the reference frame weighs something everywhere
}

std::filesystem::path merge(const std::vector<QUrl>& urls, const std::filesystem::path& to, const MergeRun& run,
                            bool replace) {
    // Checked here as well as in stack, so too short a list fails before any decoding.
    if (urls.size() < 2) throw QuillfernError("Choose two or more photos of the focus bracket.");
    std::vector<Image> frames = Merge::decodeFrames(urls, 8000, run, true);
    run.report(0.1);
    // stack runs while the arguments are evaluated, so an error it throws comes before the writer
    // starts.
    Merge::writeLinearTIFF(stack(std::move(frames), 4, run), to, run, 0.7, replace, Merge::mergedMetadata(urls));
    return to;
}

}  // namespace k58::FocusStack
