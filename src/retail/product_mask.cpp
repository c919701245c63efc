#include "retail/product_mask.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "colour/color_space.h"
#include "engine/guided_refine.h"
#include "engine/subject_mask.h"
#include "engine/vision_masks.h"
#include "platform/filters.h"
#include "platform/plane.h"

namespace k58 {

namespace {

constexpr int kFitEdge = 256;       // the paper's surface is smooth: a small copy fits it
constexpr int kCutEdge = 512;       // the product is found at most this long
constexpr double kBand = 0.06;      // of the shorter side: the border the paper is first fitted on
constexpr double kFitTolerance = 0.08;  // log difference from the fit still taken for paper
// Once the fit has the sweep's shape, what is darker than it by more than this is a shadow
// and stays out: a shadow's faint rim taken for paper would dim the paper under the shadow.
constexpr double kShadowTolerance = 0.025;
constexpr double kPaperBorderShare = 0.55;  // of the border that must be paper for a plain backdrop
constexpr int kRounds = 5;

// Product against paper: how far a pixel's colour lies from the paper in shadow (OKLab a, b
// after the paper's are scaled to the pixel's lightness), and how much darker or brighter
// than the paper it is. Strong values start the product; weak ones let it grow.
constexpr double kStrongChroma = 0.045, kWeakChroma = 0.022;
constexpr double kStrongDark = 0.3, kWeakDark = 0.5;      // relative luminance below
constexpr double kStrongBright = 1.25, kWeakBright = 1.12;  // relative luminance above
constexpr double kMinShare = 0.002, kMaxShare = 0.9;
constexpr double kSpeckShare = 0.001;

constexpr float luma(float r, float g, float b) { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }

struct Small {
    int w = 0, h = 0;
    std::vector<float> rgba;
};

Small smallCopy(const Image& image, int longEdge) {
    Small s;
    const Extent e = fitLongEdge(image.extent(), longEdge);
    s.w = e.width;
    s.h = e.height;
    s.rgba = resampleArea(image, e).readBack();
    return s;
}

std::array<double, 6> basis(double u, double v) { return {1, u, v, u * u, u * v, v * v}; }

// Solves the 6 × 6 system in place (Gaussian elimination with pivoting); false when singular.
bool solve(std::array<std::array<double, 6>, 6> a, std::array<double, 6>& b) {
    for (int c = 0; c < 6; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 6; ++r)
            if (std::abs(a[r][c]) > std::abs(a[pivot][c])) pivot = r;
        if (!(std::abs(a[pivot][c]) > 1e-12)) return false;
        std::swap(a[c], a[pivot]);
        std::swap(b[c], b[pivot]);
        for (int r = 0; r < 6; ++r) {
            if (r == c) continue;
            const double f = a[r][c] / a[c][c];
            for (int k = c; k < 6; ++k) a[r][k] -= f * a[c][k];
            b[r] -= f * b[c];
        }
    }
    for (int c = 0; c < 6; ++c) b[c] /= a[c][c];
    return true;
}

double logOf(float v) { return std::log(std::max(double(v), 1e-4)); }

// The paper fitted on a small copy; `mask` (one value a pixel, or empty) leaves out the product.
std::optional<PaperField> fitOn(const Small& s, const std::vector<float>& mask) {
    const int w = s.w, h = s.h;
    if (w < 8 || h < 8) return std::nullopt;
    const std::size_t n = std::size_t(w) * std::size_t(h);
    const int band = std::max(2, int(kBand * std::min(w, h)));
    std::vector<std::array<double, 3>> logs(n);
    std::vector<std::array<double, 6>> bases(n);
    std::vector<char> inBand(n, 0), usable(n, 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            const float* p = &s.rgba[4 * i];
            bool finite = std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
            logs[i] = {finite ? logOf(p[0]) : 0, finite ? logOf(p[1]) : 0, finite ? logOf(p[2]) : 0};
            bases[i] = basis((x + 0.5) / w * 2 - 1, (y + 0.5) / h * 2 - 1);
            inBand[i] = x < band || x >= w - band || y < band || y >= h - band;
            usable[i] = finite && (mask.empty() || mask[i] <= 0.2f);
        }
    PaperField field;
    std::vector<char> take(n, 0);
    for (std::size_t i = 0; i < n; ++i) take[i] = inBand[i] && usable[i];
    // Per pixel, the largest log difference from the fit and how much darker than it the pixel is.
    std::vector<float> worst(n), darker(n);
    auto measureFit = [&] {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t i = r.begin(); i != r.end(); ++i) {
                double w = 0, sum = 0;
                for (int c = 0; c < 3; ++c) {
                    double fit = 0;
                    for (int k = 0; k < 6; ++k) fit += field.terms[c][k] * bases[i][k];
                    const double d = logs[i][c] - fit;
                    w = std::max(w, std::abs(d));
                    sum += d;
                }
                worst[i] = float(w);
                darker[i] = float(std::max(0.0, -sum / 3));
            }
        });
    };
    for (int round = 0; round < kRounds; ++round) {
        std::array<std::array<double, 6>, 6> a{};
        std::array<std::array<double, 6>, 3> b{};
        std::size_t count = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (!take[i]) continue;
            ++count;
            for (int r = 0; r < 6; ++r) {
                for (int k = r; k < 6; ++k) a[r][k] += bases[i][r] * bases[i][k];
                for (int c = 0; c < 3; ++c) b[c][r] += bases[i][r] * logs[i][c];
            }
        }
        if (count < 64) return std::nullopt;
        for (int r = 0; r < 6; ++r) {
            for (int k = 0; k < r; ++k) a[r][k] = a[k][r];
            a[r][r] += 1e-6 * double(count);
        }
        for (int c = 0; c < 3; ++c) {
            if (!solve(a, b[c])) return std::nullopt;
            field.terms[c] = b[c];
        }
        measureFit();
        // First the border alone (the product keeps to the middle), then every pixel the fit
        // explains: the sweep's grading across the middle of the frame is then part of it.
        for (std::size_t i = 0; i < n; ++i) {
            if (round == 0)
                take[i] = usable[i] && ((inBand[i] && worst[i] < 2 * kFitTolerance) || worst[i] < kFitTolerance);
            else
                take[i] = usable[i] && worst[i] < kFitTolerance && darker[i] < kShadowTolerance;
        }
    }
    std::size_t bandCount = 0, bandPaper = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (inBand[i]) {
            ++bandCount;
            if (worst[i] < kFitTolerance) ++bandPaper;
        }
    if (double(bandPaper) < kPaperBorderShare * double(bandCount)) return std::nullopt;
    // A backdrop lit so unevenly that its light spans more than four times is no paper.
    double lo = 1e9, hi = -1e9;
    for (double u : {-1.0, 0.0, 1.0})
        for (double v : {-1.0, 0.0, 1.0}) {
            const auto c = field.at(u, v);
            const double l = luma(c[0], c[1], c[2]);
            lo = std::min(lo, l);
            hi = std::max(hi, l);
        }
    if (!(lo > 1e-4) || hi / lo > 4) return std::nullopt;
    return field;
}

std::array<double, 3> okLab(double r, double g, double b) {
    return CS::toOKLab({std::max(r, 0.0), std::max(g, 0.0), std::max(b, 0.0)});
}

// A binary working mask as a grey image of its own size, its edge softened by a pixel.
Image softMask(const cv::Mat& binary) {
    cv::Mat f;
    binary.convertTo(f, CV_32F, 1.0 / 255);
    cv::GaussianBlur(f, f, cv::Size(0, 0), 0.6);
    const Extent size{f.cols, f.rows};
    std::vector<float> rgba(size.pixelCount() * 4);
    const float* v = f.ptr<float>();
    for (std::size_t i = 0; i < size.pixelCount(); ++i) {
        const float m = std::clamp(v[i], 0.0f, 1.0f);
        rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = m;
        rgba[4 * i + 3] = 1;
    }
    return Image::fromPixels(size, std::move(rgba));
}

}  // namespace

std::array<float, 3> PaperField::at(double u, double v) const {
    const auto b = basis(u, v);
    std::array<float, 3> out{};
    for (int c = 0; c < 3; ++c) {
        double s = 0;
        for (int k = 0; k < 6; ++k) s += terms[c][k] * b[k];
        out[c] = float(std::exp(std::clamp(s, -30.0, 30.0)));
    }
    return out;
}

void PaperField::row(double u0, double du, double v, std::size_t n, float gain, float* rgb) const {
    // Along the row the exponent is a + b·u + c·u²: each value is the last times a ratio that
    // itself grows by a constant factor. The three channels' products are taken side by side,
    // so each waits on its own chain alone.
    double value[3], ratio[3], step[3];
    for (int c = 0; c < 3; ++c) {
        const auto& t = terms[std::size_t(c)];
        const double a = t[0] + t[2] * v + t[5] * v * v, b = t[1] + t[4] * v, q = t[3];
        value[c] = std::exp(std::clamp(a + b * u0 + q * u0 * u0, -30.0, 30.0)) * gain;
        ratio[c] = std::exp(b * du + q * (2 * u0 * du + du * du));
        step[c] = std::exp(2 * q * du * du);
    }
    // Held in named locals: through the arrays, GCC kept each chain in memory, a store and a
    // load between every two products.
    double v0 = value[0], v1 = value[1], v2 = value[2], r0 = ratio[0], r1 = ratio[1], r2 = ratio[2];
    const double s0 = step[0], s1 = step[1], s2 = step[2];
    for (std::size_t i = 0; i < n; ++i, rgb += 3) {
        rgb[0] = float(v0), rgb[1] = float(v1), rgb[2] = float(v2);
        v0 *= r0, v1 *= r1, v2 *= r2;
        r0 *= s0, r1 *= s1, r2 *= s2;
    }
}

PaperField PaperField::uniform(float r, float g, float b) {
    PaperField f;
    f.terms[0][0] = std::log(std::max(double(r), 1e-6));
    f.terms[1][0] = std::log(std::max(double(g), 1e-6));
    f.terms[2][0] = std::log(std::max(double(b), 1e-6));
    return f;
}

std::optional<PaperField> fitPaper(const Image& image, const Image* mask) {
    if (image.empty()) return std::nullopt;
    const Small s = smallCopy(image, kFitEdge);
    std::vector<float> m;
    if (mask && !mask->empty()) {
        const std::vector<float> mm = resampleArea(*mask, {s.w, s.h}).readBack();
        m.resize(std::size_t(s.w) * s.h);
        for (std::size_t i = 0; i < m.size(); ++i) m[i] = mm[4 * i];
    }
    return fitOn(s, m);
}

std::optional<Image> productOnPaper(const Image& image) {
    if (image.empty()) return std::nullopt;
    Small s = smallCopy(image, kCutEdge);
    // The paper is fitted on a smaller copy still, made from this one.
    const auto field = fitOn(smallCopy(Image::fromPixels({s.w, s.h}, s.rgba), kFitEdge), {});
    if (!field) return std::nullopt;
    {
        // A touch of blur, so the paper's grain and noise start nothing.
        cv::Mat view(s.h, s.w, CV_32FC4, s.rgba.data());
        cv::GaussianBlur(view, view, cv::Size(0, 0), 0.7);
    }
    const int w = s.w, h = s.h;
    cv::Mat weak(h, w, CV_8U, cv::Scalar(0)), strong(h, w, CV_8U, cv::Scalar(0));
    tbb::parallel_for(0, h, [&](int y) {
        for (int x = 0; x < w; ++x) {
            const float* p = &s.rgba[(std::size_t(y) * w + x) * 4];
            const auto paper = field->at((x + 0.5) / w * 2 - 1, (y + 0.5) / h * 2 - 1);
            const double lp = luma(paper[0], paper[1], paper[2]);
            const double r = luma(p[0], p[1], p[2]) / std::max(lp, 1e-6);
            // Far darker or brighter than the paper is product whatever its colour. A finite
            // ratio means finite samples (and the paper is), so the colour would have been too.
            if (std::isfinite(r) && (r < kStrongDark || r > kStrongBright)) {
                strong.at<std::uint8_t>(y, x) = weak.at<std::uint8_t>(y, x) = 255;
                continue;
            }
            const auto labP = okLab(p[0], p[1], p[2]);
            const auto labB = okLab(paper[0], paper[1], paper[2]);
            // The paper in a shadow of the pixel's depth has the paper's a, b scaled like its L.
            const double k = labB[0] > 1e-6 ? labP[0] / labB[0] : 0;
            // Not std::hypot, which rounds exactly at some cost: OKLab's a and b are small.
            const double da = labP[1] - k * labB[1], db = labP[2] - k * labB[2];
            const double chroma = std::sqrt(da * da + db * db);
            if (!std::isfinite(r) || !std::isfinite(chroma)) continue;
            if (chroma > kStrongChroma || r < kStrongDark || r > kStrongBright) strong.at<std::uint8_t>(y, x) = 255;
            if (chroma > kWeakChroma || r < kWeakDark || r > kWeakBright) weak.at<std::uint8_t>(y, x) = 255;
        }
    });
    // The weak regions that hold a strong pixel, without the specks.
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(weak, labels, stats, centroids, 8, CV_32S);
    std::vector<char> keep(std::size_t(count), 0);
    const double speck = std::max(12.0, kSpeckShare * double(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (strong.at<std::uint8_t>(y, x)) keep[std::size_t(labels.at<int>(y, x))] = 1;
    cv::Mat product(h, w, CV_8U, cv::Scalar(0));
    for (int l = 1; l < count; ++l)
        if (stats.at<int>(l, cv::CC_STAT_AREA) < speck) keep[std::size_t(l)] = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int l = labels.at<int>(y, x);
            if (l > 0 && keep[std::size_t(l)]) product.at<std::uint8_t>(y, x) = 255;
        }
    const auto round = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(3, 3));
    cv::morphologyEx(product, product, cv::MORPH_CLOSE, round);
    // Highlights inside the product that look like paper are still the product: the holes
    // that do not reach the frame's edge are filled.
    cv::Mat outside = product == 0;
    const int holes = cv::connectedComponentsWithStats(outside, labels, stats, centroids, 4, CV_32S);
    std::vector<char> reachesEdge(std::size_t(holes), 0);
    for (int x = 0; x < w; ++x) reachesEdge[std::size_t(labels.at<int>(0, x))] = reachesEdge[std::size_t(labels.at<int>(h - 1, x))] = 1;
    for (int y = 0; y < h; ++y) reachesEdge[std::size_t(labels.at<int>(y, 0))] = reachesEdge[std::size_t(labels.at<int>(y, w - 1))] = 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int l = labels.at<int>(y, x);
            if (l > 0 && !reachesEdge[std::size_t(l)]) product.at<std::uint8_t>(y, x) = 255;
        }
    const double share = double(cv::countNonZero(product)) / (double(w) * h);
    if (share < kMinShare || share > kMaxShare) return std::nullopt;
    return softMask(product);
}

namespace {

// The product or subject before it is refined against the photo.
std::optional<Image> unrefinedSubject(const Image& image, const Image* small) {
    if (image.empty()) return std::nullopt;
    std::optional<Image> found = productOnPaper(small && !small->empty() ? *small : image);
    if (!found) {
        if (auto subjects = foundSubjects(image))
            found = std::move(subjects->all);
        else if (auto colour = subjectMasks(image))
            found = std::move(colour->all);
    }
    return found;
}

// The filter leaves a faint tail beside every edge, most of all into a shadow (which is as
// dark as the product): firmed, the product keeps its own colour to its edge and the floor
// beside it none of it.
constexpr double kRefineRadius = 0.005, kRefineEps = 0.0012;
constexpr float kFirmLow = 0.3f, kFirmWidth = 0.4f;
// The filter's coefficients are worked out at most this long: their box means vary over the
// radius (17 px at a 3,500-px photo), which cells of 6 px still follow; the box is 3 cells,
// 3 / 614 of the long edge as 5 / 1024 was. Its values move only beside the product's edge.
constexpr int kRefineEdge = 614;

}  // namespace

std::optional<Image> retailSubjectMask(const Image& image, const Image* small) {
    const std::optional<Image> found = unrefinedSubject(image, small);
    if (!found) return std::nullopt;
    return guidedRefineFirmed(*found, image, kRefineRadius, kRefineEps, kFirmLow, kFirmWidth, kRefineEdge);
}

std::optional<Plane> retailSubjectPlane(const Image& image, const Image* small, const Image* guide) {
    const std::optional<Image> found = unrefinedSubject(image, small);
    if (!found) return std::nullopt;
    return guidedRefineFirmedPlane(*found, image, kRefineRadius, kRefineEps, kFirmLow, kFirmWidth, guide, kRefineEdge);
}

Extent retailGuideExtent(Extent photo) {
    const GuidedFilterPlan plan = guidedFilterPlan(photo, kRefineRadius, kRefineEdge);
    return {plan.width, plan.height};
}

}  // namespace k58
