/*
 * Finds the subjects of a picture by how far their colours lie from those along its borders, and
 * returns masks at the picture's own size. subjectMasks works on a small copy: the border pixels
 * are condensed into a few background colours, each pixel is scored by its distance to the nearest
 * one, and a threshold taken from the scores cuts out connected regions. Size, coverage and colour
 * separation tests then decide whether those regions count as a subject; if not, there is no
 * result.
 */
#include "engine/subject_mask.h"

#include "colour/color_space.h"
#include "platform/filters.h"
#include "platform/pixel_maths.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include <opencv2/imgproc.hpp>

namespace k58 {

namespace {

constexpr int kAnalysisEdge = 256;  // enough for where a subject is; the refinement finds its edges
constexpr double kBorderBand = 0.06;  // share of each side taken as background
constexpr int kPrototypes = 12;       // background colours the borders are summarised by
constexpr double kMinSeparation = 0.05;  // OKLab distance between subject and background means
constexpr double kMinShare = 0.01;       // a subject covers at least 1 % of the frame …
constexpr double kMaxShare = 0.85;       // … and is not the whole frame
// Limits the separate masks only; further regions still appear in the combined one.
constexpr std::size_t kMaxInstances = 8;

// Never enlarges, and keeps each side at least 1 pixel. 6000 × 4000 with a long edge of 256 gives
// 256 × 171.
Extent fitted(Extent e, int longEdge) {
    double s = std::min(1.0, double(longEdge) / std::max(e.longEdge(), 1));
    return {std::max(1, int(std::lround(e.width * s))), std::max(1, int(std::lround(e.height * s)))};
}

// A grey image (the value in red, green and blue; alpha 1) from one float per pixel.
Image greyImageSubjectMask(Extent e, const std::vector<float>& values) {
    std::vector<float> rgba(values.size() * 4);
    for (std::size_t i = 0; i < values.size(); ++i) {
        float v = std::clamp(values[i], 0.0f, 1.0f);
        rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = v;
        rgba[4 * i + 3] = 1;
    }
    return Image::fromPixels(e, std::move(rgba));
}

double distance(const Vec3& a, const Vec3& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// A few colours that stand for the border pixels: k-means from evenly spread seeds.
std::vector<Vec3> prototypes(const std::vector<Vec3>& border) {
    std::vector<Vec3> centres;
    if (border.empty()) return centres;
    // With 1200 border pixels the seeds are numbers 0, 100, 200 and so on to 1100. Fewer than
    // twelve pixels repeat some seeds, but the index stays in range.
    for (int k = 0; k < kPrototypes; ++k) centres.push_back(border[border.size() * std::size_t(k) / kPrototypes]);
    std::vector<int> owner(border.size());
    for (int round = 0; round < 6; ++round) {
        std::vector<Vec3> sum(centres.size(), Vec3{0, 0, 0});
        std::vector<int> count(centres.size(), 0);
        for (std::size_t i = 0; i < border.size(); ++i) {
            int best = 0;
            double bestD = 1e9;
            for (std::size_t c = 0; c < centres.size(); ++c) {
                double d = distance(border[i], centres[c]);
                // The strict comparison gives a tie to the earlier centre, so a duplicate seed
                // collects no pixels. The count test below then leaves it where it is instead of
                // dividing by zero.
                if (d < bestD) bestD = d, best = int(c);
            }
            owner[i] = best;
            for (int j = 0; j < 3; ++j) sum[std::size_t(best)][std::size_t(j)] += border[i][std::size_t(j)];
            ++count[std::size_t(best)];
        }
        for (std::size_t c = 0; c < centres.size(); ++c)
            if (count[c] > 0)
                for (int j = 0; j < 3; ++j) centres[c][std::size_t(j)] = sum[c][std::size_t(j)] / count[c];
    }
    return centres;
}

// The threshold between two groups of values in 0…1 that separates them best (Otsu).
double otsu(const std::vector<float>& values) {
    constexpr int bins = 128;
    std::vector<double> hist(bins, 0);
    for (float v : values) hist[std::size_t(std::clamp(int(v * bins), 0, bins - 1))] += 1;
    double total = double(values.size()), sumAll = 0;
    for (int i = 0; i < bins; ++i) sumAll += i * hist[std::size_t(i)];
    double weightBack = 0, sumBack = 0, best = -1;
    int bestBin = bins / 2;
    for (int i = 0; i < bins; ++i) {
        weightBack += hist[std::size_t(i)];
        if (weightBack == 0) continue;
        double weightFore = total - weightBack;
        if (weightFore == 0) break;
        sumBack += i * hist[std::size_t(i)];
        double meanBack = sumBack / weightBack, meanFore = (sumAll - sumBack) / weightFore;
        double between = weightBack * weightFore * (meanBack - meanFore) * (meanBack - meanFore);
        if (between > best) best = between, bestBin = i;
    }
    // The upper edge of the chosen bin, so that bin stays below the threshold: bin 31 gives 32/128
    // = 0.25, and a value of exactly 0.25 already counts as above.
    return (bestBin + 1.0) / bins;
}

}  // namespace

std::optional<SubjectMasks> subjectMasks(const Image& image) {
    if (image.empty()) return std::nullopt;
    const Extent e = fitted(image.extent(), kAnalysisEdge);
    const std::vector<float> rgba = resampleArea(image, e).readBack();
    const int W = e.width, H = e.height;
    const std::size_t n = std::size_t(W) * std::size_t(H);
    std::vector<Vec3> lab(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Negative channels become 0 before the conversion, and so does NaN, because the
        // comparison inside max is false for it and keeps the first argument. Infinity passes
        // through and is caught after the conversion.
        Vec3 rgb{std::max(0.0f, rgba[4 * i]), std::max(0.0f, rgba[4 * i + 1]), std::max(0.0f, rgba[4 * i + 2])};
        lab[i] = CS::toOKLab(rgb);
        for (double& c : lab[i])
            if (!std::isfinite(c)) c = 0;
    }

    // At least one pixel per side, so the border list is never empty. A width of 256 gives 15
    // columns on the left and on the right.
    const int bx = std::max(1, int(W * kBorderBand)), by = std::max(1, int(H * kBorderBand));
    std::vector<Vec3> border;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (x < bx || x >= W - bx || y < by || y >= H - by) border.push_back(lab[std::size_t(y) * W + x]);
    const auto background = prototypes(border);

    // How far each pixel's colour lies from the background, favouring the middle.
    std::vector<float> score(n);
    // The distance without the centre weighting. The separation test needs it, since position in
    // the frame must not count as a colour difference.
    std::vector<double> far(n);
    double top = 0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            std::size_t i = std::size_t(y) * W + x;
            double d = 1e9;
            for (const auto& c : background) d = std::min(d, distance(lab[i], c));
            double dx = (x + 0.5) / W - 0.5, dy = (y + 0.5) / H - 0.5;
            // Weights run from nearly 1 in the middle to about 0.53 in the corners, so an
            // off-centre subject is held back but not ruled out.
            double prior = 0.5 + 0.5 * std::exp(-(dx * dx + dy * dy) / (2 * 0.3 * 0.3));
            far[i] = d;
            score[i] = float(d * prior);
            top = std::max(top, double(score[i]));
        }
    }
    // A top of 0 means every pixel matches a background colour; leaving here also keeps the
    // division below valid.
    if (!(top > 0)) return std::nullopt;
    for (float& s : score) s = float(s / top);
    const double threshold = otsu(score);

    // Separate subjects are the connected regions above the threshold.
    std::vector<int> label(n, -1);
    struct Region {
        std::vector<std::size_t> pixels;
        double far = 0;
    };
    std::vector<Region> regions;
    for (std::size_t start = 0; start < n; ++start) {
        if (label[start] >= 0 || score[start] < threshold) continue;
        Region region;
        std::deque<std::size_t> queue{start};
        // Pixels are labelled when queued, not when taken out, so none enters the queue twice.
        // Only side neighbours connect: regions touching at a corner stay separate.
        label[start] = int(regions.size());
        while (!queue.empty()) {
            std::size_t i = queue.front();
            queue.pop_front();
            region.pixels.push_back(i);
            region.far += far[i];
            int x = int(i % std::size_t(W)), y = int(i / std::size_t(W));
            const int nx[4] = {x - 1, x + 1, x, x};
            const int ny[4] = {y, y, y - 1, y + 1};
            for (int k = 0; k < 4; ++k) {
                // Checked on coordinates rather than on the index, since the left neighbour of
                // column 0 would otherwise be the last pixel of the row above.
                if (nx[k] < 0 || ny[k] < 0 || nx[k] >= W || ny[k] >= H) continue;
                std::size_t j = std::size_t(ny[k]) * W + nx[k];
                if (label[j] < 0 && score[j] >= threshold) {
                    label[j] = int(regions.size());
                    queue.push_back(j);
                }
            }
        }
        regions.push_back(std::move(region));
    }
    std::vector<std::size_t> kept;
    std::size_t keptPixels = 0;
    double keptFar = 0;
    for (std::size_t r = 0; r < regions.size(); ++r) {
        // On a 256 × 171 copy, 1 % is 437.76 pixels, so a region of 437 is dropped and one of 438
        // kept. Dropped regions count towards the rest of the frame below.
        if (double(regions[r].pixels.size()) < kMinShare * double(n)) continue;
        kept.push_back(r);
        keptPixels += regions[r].pixels.size();
        keptFar += regions[r].far;
    }
    // The empty case must leave here, as keptPixels is a divisor further down.
    if (kept.empty() || double(keptPixels) > kMaxShare * double(n)) return std::nullopt;
    // The subject must stand apart from the rest of the frame, not just be its noisiest part.
    double restFar = 0;
    std::size_t restCount = 0;
    std::vector<bool> inSubject(n, false);
    for (std::size_t r : kept)
        for (std::size_t i : regions[r].pixels) inSubject[i] = true;
    for (std::size_t i = 0; i < n; ++i)
        if (!inSubject[i]) restFar += far[i], ++restCount;
    // The difference between the two mean distances: 0.12 inside and 0.03 outside give 0.09, which
    // passes the minimum of 0.05.
    double separation = keptFar / double(keptPixels) - (restCount ? restFar / double(restCount) : 0);
    if (separation < kMinSeparation) return std::nullopt;

    // Largest first, so the instance limit drops the smallest regions.
    std::sort(kept.begin(), kept.end(),
              [&](std::size_t a, std::size_t b) { return regions[a].pixels.size() > regions[b].pixels.size(); });
    // Draws the chosen regions as white on black at analysis size, then resamples to the extent of
    // the input image.
    auto regionMask = [&](const std::vector<std::size_t>& which) {
        std::vector<float> values(n, 0);
        for (std::size_t r : which)
            for (std::size_t i : regions[r].pixels) values[i] = 1;
        return resampleArea(greyImageSubjectMask(e, values), image.extent());
    };
    SubjectMasks out;
    out.all = regionMask(kept);
    for (std::size_t k = 0; k < kept.size() && k < kMaxInstances; ++k) out.instances.push_back(regionMask({kept[k]}));
    return out;
}

}  // namespace k58
