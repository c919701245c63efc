#include "retail/lint.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "engine/geometry.h"
#include "engine/guided_refine.h"
#include "engine/point_mapping.h"
#include "engine/render_ops.h"
#include "engine/spot_retouch.h"
#include "platform/filters.h"

namespace k58 {

namespace {

constexpr float kGrow = 0.02f;   // a pixel belongs to a speck above this score
constexpr float kPeak = 0.05f;   // a speck is reported when its peak passes this
constexpr int kRadius = 3;       // of the morphology, in working pixels
constexpr double kSigma = 7;     // of the local mean and variance
constexpr std::size_t kStopAt = 261;
constexpr std::size_t kSmallest = 2, kLargest = 240;
constexpr double kEdgeSpread = 0.4;  // log luminance spread round a speck that marks an outline

// The score map of a flattened picture, w × h; with `logLuma`, the log luminance it scored.
std::vector<float> scoreMap(const Image& flat, std::vector<float>* logLuma = nullptr) {
    const int w = flat.width(), h = flat.height();
    cv::Mat y(h, w, CV_32F);
    const float* px = flat.data();
    for (int i = 0; i < w * h; ++i) {
        const float l = 0.2126f * px[4 * i] + 0.7152f * px[4 * i + 1] + 0.0722f * px[4 * i + 2];
        y.ptr<float>()[i] = std::log((l > 0 ? l : 0.0f) + 0.01f);  // a NaN luminance counts as 0
    }
    const auto disc = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * kRadius + 1, 2 * kRadius + 1));
    cv::Mat opened, closed, mean, meanSq, squares;
    cv::morphologyEx(y, opened, cv::MORPH_OPEN, disc, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    cv::morphologyEx(y, closed, cv::MORPH_CLOSE, disc, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    cv::GaussianBlur(y, mean, cv::Size(0, 0), kSigma, kSigma, cv::BORDER_REPLICATE);
    cv::multiply(y, y, squares);
    cv::GaussianBlur(squares, meanSq, cv::Size(0, 0), kSigma, kSigma, cv::BORDER_REPLICATE);
    std::vector<float> out(std::size_t(w) * h);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = Lint::score(y.ptr<float>()[i], opened.ptr<float>()[i], closed.ptr<float>()[i], mean.ptr<float>()[i],
                             meanSq.ptr<float>()[i])
                     .value;
    if (logLuma) logLuma->assign(y.ptr<float>(), y.ptr<float>() + out.size());
    return out;
}

std::vector<float> maskValues(const Image& mask, Extent size) {
    const Image m = mask.extent() == size ? mask.flattened() : resampleArea(mask, size);
    std::vector<float> out(size.pixelCount());
    const float* p = m.data();
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = p[4 * i];
    return out;
}

}  // namespace

namespace Lint {

Score score(float y, float opened, float closed, float mean, float meanSq) {
    const float top = y - opened, bot = closed - y;
    const float t = std::max(top, bot);
    const float sd = std::sqrt(std::max(meanSq - mean * mean, 0.0f));
    const float s = t - (2.5f * sd + 0.05f);
    return {s > 0 ? s : 0.0f, top > bot};
}

std::vector<LintCandidate> mergeOverlapping(std::vector<LintCandidate> found, int w, int h) {
    const double edge = std::max(w, h);
    // A candidate's radius is its speck's half span with a margin; the merged speck is the
    // smallest circle round the pieces' own half spans, given the same margin, so the ends of
    // a hair lie as far inside the heal's feathered rim as a single speck's would.
    auto core = [&](double radius) { return std::max(0.0, (radius * edge - 2.5) / 1.6 - 1); };
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < found.size() && !merged; ++i)
            for (std::size_t j = i + 1; j < found.size() && !merged; ++j) {
                LintCandidate& a = found[i];
                const LintCandidate& b = found[j];
                const double ax = a.x * w, ay = a.y * h, bx = b.x * w, by = b.y * h;
                const double d = std::hypot(bx - ax, by - ay);
                if (d > (a.radius + b.radius) * edge) continue;
                const double ra = core(a.radius), rb = core(b.radius);
                double cx = ax, cy = ay, r = ra;
                if (d + rb <= ra) {
                } else if (d + ra <= rb) {
                    cx = bx, cy = by, r = rb;
                } else {
                    r = (d + ra + rb) / 2;
                    const double t = (r - ra) / d;
                    cx = ax + (bx - ax) * t, cy = ay + (by - ay) * t;
                }
                if (b.strength > a.strength) a.id = b.id;
                a.strength = std::max(a.strength, b.strength);
                a.x = cx / w, a.y = cy / h, a.radius = ((r + 1) * 1.6 + 2.5) / edge;
                found.erase(found.begin() + std::ptrdiff_t(j));
                merged = true;
            }
    }
    return found;
}

bool onStrongEdge(const LintCandidate& c, const std::vector<float>& logLuma, int w, int h) {
    if (logLuma.size() != std::size_t(w) * std::size_t(h) || w <= 0 || h <= 0) return false;
    const double edge = std::max(w, h), cx = c.x * w, cy = c.y * h;
    const double inner = c.radius * edge, outer = inner + std::max(3.0, inner * 0.6);
    std::vector<float> ring;
    const int x0 = std::max(0, int(std::floor(cx - outer))), x1 = std::min(w - 1, int(std::ceil(cx + outer)));
    const int y0 = std::max(0, int(std::floor(cy - outer))), y1 = std::min(h - 1, int(std::ceil(cy + outer)));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            if (d >= inner && d <= outer) ring.push_back(logLuma[std::size_t(y) * std::size_t(w) + std::size_t(x)]);
        }
    if (ring.size() < 8) return false;
    auto at = [&](double q) {
        auto it = ring.begin() + std::ptrdiff_t(q * double(ring.size() - 1));
        std::nth_element(ring.begin(), it, ring.end());
        return *it;
    };
    const float low = at(0.1), high = at(0.9);
    return high - low > kEdgeSpread;
}

double speckRadius(int span, int longEdge) { return ((span * 0.5 + 1) * 1.6 + 2.5) / std::max(longEdge, 1); }

std::vector<LintCandidate> specks(const std::vector<float>& score, int w, int h, const std::vector<float>& mask,
                                  int maxCount) {
    std::vector<LintCandidate> out;
    if (w <= 0 || h <= 0 || score.size() != std::size_t(w) * std::size_t(h)) return out;
    const bool useMask = mask.size() == score.size();
    std::vector<char> visited(score.size(), 0);
    std::vector<std::size_t> stack, speck;
    for (std::size_t start = 0; start < score.size(); ++start) {
        if (visited[start] || !(score[start] > kGrow)) continue;
        visited[start] = 1;
        if (useMask && mask[start] < 0.5f) continue;
        stack.assign(1, start);
        speck.clear();
        float peak = 0;
        while (!stack.empty()) {
            const std::size_t p = stack.back();
            stack.pop_back();
            speck.push_back(p);
            peak = std::max(peak, score[p]);
            if (speck.size() >= kStopAt) break;
            const int x = int(p % std::size_t(w)), y = int(p / std::size_t(w));
            const int nx[4] = {x + 1, x - 1, x, x}, ny[4] = {y, y, y + 1, y - 1};
            for (int k = 0; k < 4; ++k) {
                if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h) continue;
                const std::size_t q = std::size_t(ny[k]) * w + std::size_t(nx[k]);
                if (visited[q] || !(score[q] > kGrow)) continue;
                visited[q] = 1;
                stack.push_back(q);
            }
        }
        if (speck.size() < kSmallest || speck.size() > kLargest || !(peak > kPeak)) continue;
        double sx = 0, sy = 0;
        int x0 = w, x1 = -1, y0 = h, y1 = -1;
        for (std::size_t p : speck) {
            const int x = int(p % std::size_t(w)), y = int(p / std::size_t(w));
            sx += x, sy += y;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
        LintCandidate c;
        c.x = (sx / double(speck.size()) + 0.5) / w;
        c.y = (sy / double(speck.size()) + 0.5) / h;
        c.radius = speckRadius(std::max(x1 - x0, y1 - y0), std::max(w, h));
        c.strength = peak;
        out.push_back(std::move(c));
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.strength > b.strength; });
    if (out.size() > std::size_t(std::max(maxCount, 0))) out.resize(std::size_t(std::max(maxCount, 0)));
    return out;
}

std::vector<LintCandidate> find(const Image& image, const std::optional<Image>& mask, int maxCount) {
    if (image.empty() || maxCount <= 0) return {};
    const Extent e = fitLongEdge(image.extent(), workingEdge);
    const Image working = e == image.extent() ? image.flattened() : resampleLanczos(image, e);
    const int w = working.width(), h = working.height();
    if (w <= 4 || h <= 4) return {};
    std::vector<float> m;
    std::optional<Image> refined;
    if (mask && !mask->empty()) {
        refined = guidedRefine(*mask, working, 0.005, 0.0012).flattened();
        if (refined->extent() == working.extent()) m = maskValues(*refined, working.extent());
    }
    std::vector<float> logLuma;
    std::vector<LintCandidate> found = specks(scoreMap(working, &logLuma), w, h, m, maxCount);
    // Specks wider than the morphology's disc survive their opening or closing at the working
    // size: half as large they do not. Those not already found there join the list.
    const Extent half{w / 2, h / 2};
    if (half.width > 4 && half.height > 4) {
        const Image coarse = resampleArea(working, half);
        const std::vector<float> hm = m.empty() ? std::vector<float>{} : maskValues(*refined, half);
        const double edge = std::max(w, h);
        for (auto& c : specks(scoreMap(coarse), half.width, half.height, hm, maxCount)) {
            const bool known = std::any_of(found.begin(), found.end(), [&](const LintCandidate& f) {
                const double dx = (f.x - c.x) * w, dy = (f.y - c.y) * h;
                return std::hypot(dx, dy) <= (f.radius + c.radius) * edge;
            });
            if (!known) found.push_back(std::move(c));
        }
    }
    // A hair broken into pieces is one speck; a "speck" whose surround is the product's own
    // outline (a corner of the cut-out) is the outline, and healing it would smear the
    // product into the paper.
    found = mergeOverlapping(std::move(found), w, h);
    std::erase_if(found, [&](const LintCandidate& c) { return onStrongEdge(c, logLuma, w, h); });
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.strength > b.strength; });
    if (found.size() > std::size_t(maxCount)) found.resize(std::size_t(maxCount));
    const double edge = std::max(w, h);
    for (auto& c : found) {
        // Five radii round a speck; a long one (a whole hair) with a border of 48 pixels, so
        // the close-up still shows it rather than the whole product.
        const double r = c.radius * edge;
        const double side = std::max(std::min(r * 5, 2 * r + 96), 48.0);
        const double cx = c.x * w, cy = c.y * h;
        const int x0 = std::max(0, int(std::floor(cx - side / 2))), y0 = std::max(0, int(std::floor(cy - side / 2)));
        const int x1 = std::min(w, int(std::ceil(cx + side / 2))), y1 = std::min(h, int(std::ceil(cy + side / 2)));
        if (x1 > x0 && y1 > y0) c.crop = Offscreen::render(crop(working, {x0, y0, x1 - x0, y1 - y0}));
    }
    return found;
}

}  // namespace Lint

std::vector<RetouchSpot> healSpots(const std::vector<LintCandidate>& approved, const Image& photo,
                                   const std::vector<RetouchSpot>& existing, const CropSettings& crop) {
    std::vector<RetouchSpot> out;
    const Size size{double(photo.width()), double(photo.height())};
    // The rendered picture's long edge in the photo's own pixels: what a radius is a share of there.
    const double shown = Geometry::geometryExtent(photo.extent(), crop).longEdge();
    const double sizeRatio = photo.empty() ? 1 : shown / std::max(photo.extent().longEdge(), 1);
    for (const auto& c : approved) {
        RetouchSpot s;
        s.heal = true;
        const Point at = crop == CropSettings{} ? Point{c.x, c.y} : sourcePoint({c.x, c.y}, size, crop);
        s.x = at.x;
        s.y = at.y;
        s.radius = crop == CropSettings{} ? c.radius : c.radius * sizeRatio;
        const Point source = findSourceAfter(photo, existing, s.x, s.y, s.radius);
        s.sx = source.x;
        s.sy = source.y;
        s.feather = 0.6;
        s.opacity = 1.0;
        s.soften = false;
        out.push_back(s);
    }
    return out;
}

std::string healedMessage(int count) {
    return "Healed " + std::to_string(count) + " speck" + (count == 1 ? "" : "s");
}

std::string healButtonTitle(const std::vector<LintCandidate>& candidates) {
    return "Heal " + std::to_string(std::count_if(candidates.begin(), candidates.end(), [](const auto& c) { return c.accepted; }));
}

}  // namespace k58
