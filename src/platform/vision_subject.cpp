// The salient subjects of a photo. There is no packaged segmentation network whose licence
// allows it, so where there are people their mask is the subject, and otherwise a classical
// cut-out: fine-grained saliency weighted towards the middle of the frame seeds GrabCut, whose
// foreground splits into instances by connected regions.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

#include <opencv2/imgproc.hpp>
#include <opencv2/saliency.hpp>

#include "platform/parallel.h"
#include "platform/vision.h"
#include "platform/vision_internal.h"

namespace k58::vision {

namespace {

constexpr int kSubjectEdge = 1024;     // masks are made at most this long
constexpr int kCutEdge = 320;          // GrabCut works at most this long
constexpr int kCutIterations = 4;     // GrabCut's rounds of model and cut
constexpr double kBorderBand = 0.03;   // of each side: probably background
constexpr double kMinShare = 0.01;     // a subject covers at least 1 % of the frame …
constexpr double kMaxShare = 0.9;      // … and not nearly all of it
constexpr double kMinRegionShare = 0.004;  // smaller regions are specks, not instances

// The regions of a binary mask (8-bit, 0 or 255) as separate masks, largest first, specks
// left out.
std::vector<cv::Mat> regionsOf(const cv::Mat& binary, int limit) {
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(binary, labels, stats, centroids, 8, CV_32S);
    const double minArea = kMinRegionShare * binary.total();
    std::vector<int> order;
    for (int l = 1; l < count; ++l)
        if (stats.at<int>(l, cv::CC_STAT_AREA) >= minArea) order.push_back(l);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return stats.at<int>(a, cv::CC_STAT_AREA) > stats.at<int>(b, cv::CC_STAT_AREA);
    });
    std::vector<cv::Mat> out;
    for (int l : order) {
        if (int(out.size()) == limit) break;
        out.push_back(labels == l);
    }
    return out;
}

// The calling thread's OpenCV generator (k-means seeding, GrabCut's colour models) at the state
// a fresh thread starts with, and put back afterwards: it advances with every draw, so without
// this each call on a thread would cut the same picture out differently.
class FreshDraws {
public:
    FreshDraws() : rng_(cv::theRNG()), before_(rng_.state) { rng_.state = cv::RNG().state; }
    ~FreshDraws() { rng_.state = before_; }
    FreshDraws(const FreshDraws&) = delete;
    FreshDraws& operator=(const FreshDraws&) = delete;

private:
    cv::RNG& rng_;
    std::uint64_t before_;
};

// A binary mask at `size` with soft edges, as a grey image.
Image softMask(const cv::Mat& binary, cv::Size size) {
    cv::Mat f, big;
    binary.convertTo(f, CV_32F, 1.0 / 255);
    cv::resize(f, big, size, 0, 0, cv::INTER_LINEAR);
    const double sigma = std::max(0.6, 0.6 * double(size.width) / binary.cols);
    cv::GaussianBlur(big, big, cv::Size(0, 0), sigma);
    return greyImage(big);
}

std::optional<SubjectInstances> fromRegions(const cv::Mat& binary, cv::Size size) {
    const double share = double(cv::countNonZero(binary)) / double(binary.total());
    if (share < kMinShare || share > kMaxShare) return std::nullopt;
    std::vector<cv::Mat> regions = regionsOf(binary, maxInstances);
    if (regions.empty()) return std::nullopt;
    cv::Mat all(binary.size(), CV_8U, cv::Scalar(0));
    for (const auto& r : regionsOf(binary, 1 << 20)) all |= r;
    SubjectInstances out;
    out.all = softMask(all, size);
    for (const auto& r : regions) out.instances.push_back(softMask(r, size));
    return out;
}

}  // namespace

// How far each pixel's colour lies from the nearest of a few colours of the frame's border,
// 0…1 (a distance of 40 in CIELAB and more is 1).
cv::Mat borderContrast(const cv::Mat& rgb) {
    cv::Mat lab;
    rgb.convertTo(lab, CV_32FC3, 1.0 / 255);
    cv::cvtColor(lab, lab, cv::COLOR_RGB2Lab);
    const int bx = std::max(1, int(std::lround(kBorderBand * rgb.cols)));
    const int by = std::max(1, int(std::lround(kBorderBand * rgb.rows)));
    std::vector<cv::Vec3f> border;
    for (int y = 0; y < lab.rows; ++y)
        for (int x = 0; x < lab.cols; ++x)
            if (y < by || y >= lab.rows - by || x < bx || x >= lab.cols - bx) border.push_back(lab.at<cv::Vec3f>(y, x));
    const int k = std::min<int>(8, int(border.size()));
    if (k < 1) return {};
    cv::Mat samples(int(border.size()), 3, CV_32F, border.data()), labels, centres;
    cv::kmeans(samples, k, labels, cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 10, 0.5), 1,
               cv::KMEANS_PP_CENTERS, centres);
    cv::Mat out(lab.size(), CV_32F);
    for (int y = 0; y < lab.rows; ++y)
        for (int x = 0; x < lab.cols; ++x) {
            const cv::Vec3f c = lab.at<cv::Vec3f>(y, x);
            float nearest = 1e9f;
            for (int i = 0; i < centres.rows; ++i) {
                const float* m = centres.ptr<float>(i);
                nearest = std::min(nearest, std::hypot(c[0] - m[0], std::hypot(c[1] - m[1], c[2] - m[2])));
            }
            out.at<float>(y, x) = std::min(nearest / 40.0f, 1.0f);
        }
    return out;
}

cv::Mat saliencySeeds(const cv::Mat& rgb) {
    cv::Mat bgr, map;
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    auto finder = cv::saliency::StaticSaliencyFineGrained::create();
    if (!finder->computeSaliency(bgr, map) || map.empty()) return {};
    map.convertTo(map, CV_32F, map.depth() == CV_8U ? 1.0 / 255 : 1.0);
    cv::GaussianBlur(map, map, cv::Size(0, 0), std::max(1.0, map.cols / 80.0));
    // Towards the middle: a wide Gaussian over the frame.
    for (int y = 0; y < map.rows; ++y) {
        float* row = map.ptr<float>(y);
        const double dy = (y + 0.5) / map.rows - 0.5;
        for (int x = 0; x < map.cols; ++x) {
            const double dx = (x + 0.5) / map.cols - 0.5;
            row[x] *= float(std::exp(-(dx * dx + dy * dy) / (2 * 0.3 * 0.3)));
        }
    }
    double lo, hi;
    cv::minMaxLoc(map, &lo, &hi);
    if (!(hi > lo)) return {};
    map = (map - lo) / (hi - lo);
    // Together with how far the colours stand from the border's, which finds subjects away
    // from the middle on a quiet background.
    const cv::Mat contrast = borderContrast(rgb);
    if (!contrast.empty()) map = 0.5 * map + 0.5 * contrast;
    return map;
}

cv::Mat classicalCutOut(const cv::Mat& rgb) {
    const FreshDraws draws;
    const cv::Mat seeds = saliencySeeds(rgb);
    if (seeds.empty()) return {};
    cv::Mat seeds8;
    seeds.convertTo(seeds8, CV_8U, 255);
    cv::Mat otsu;
    const double level = cv::threshold(seeds8, otsu, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU) / 255.0;
    cv::Mat mask(rgb.size(), CV_8U, cv::Scalar(cv::GC_PR_BGD));
    mask.setTo(cv::GC_PR_FGD, seeds > float(level));
    mask.setTo(cv::GC_FGD, seeds > float(std::max(0.85, level + 0.5 * (1 - level))));
    const int bx = std::max(1, int(std::lround(kBorderBand * rgb.cols)));
    const int by = std::max(1, int(std::lround(kBorderBand * rgb.rows)));
    // The border is probably background, not surely: a subject may reach the frame's edge.
    auto edge = [](cv::Mat part) { part.setTo(cv::GC_PR_BGD, part != cv::GC_FGD); };
    edge(mask.rowRange(0, by));
    edge(mask.rowRange(rgb.rows - by, rgb.rows));
    edge(mask.colRange(0, bx));
    edge(mask.colRange(rgb.cols - bx, rgb.cols));
    if (cv::countNonZero(mask == cv::GC_PR_FGD) + cv::countNonZero(mask == cv::GC_FGD) == 0) return {};
    cv::Mat bgModel, fgModel;
    try {
        // An iteration a call, the models carried from one to the next (the same cut as four in
        // one call): a background search pauses between them while the window renders.
        cv::grabCut(rgb, mask, cv::Rect(), bgModel, fgModel, 1, cv::GC_INIT_WITH_MASK);
        for (int i = 1; i < kCutIterations; ++i) {
            yieldToInteractive();
            cv::grabCut(rgb, mask, cv::Rect(), bgModel, fgModel, 1, cv::GC_EVAL);
        }
    } catch (const cv::Exception&) {
        return {};
    }
    cv::Mat fg = (mask == cv::GC_FGD) | (mask == cv::GC_PR_FGD);
    const auto round = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(5, 5));
    cv::morphologyEx(fg, fg, cv::MORPH_OPEN, round);
    cv::morphologyEx(fg, fg, cv::MORPH_CLOSE, round);
    return fg;
}

std::optional<SubjectInstances> subjectInstances(const Image& image) {
    if (image.empty()) return std::nullopt;
    const cv::Mat rgb = rgb8(image, kSubjectEdge);
    // People first: the subject of a photo with people in it is its people.
    if (auto faces = findFaces(image); faces && !faces->empty()) {
        if (auto people = peopleMask(image, &*faces)) {
            cv::Mat values(people->height(), people->width(), CV_32F);
            const float* d = people->flattened().data();
            for (std::size_t i = 0; i < values.total(); ++i) values.ptr<float>()[i] = d[4 * i];
            cv::Mat small;
            cv::resize(values, small, rgb.size(), 0, 0, cv::INTER_AREA);
            if (auto found = fromRegions(small > 0.5f, rgb.size())) {
                found->all = greyImage(small);
                return found;
            }
        }
    }
    cv::Mat cut = rgb;
    const double s = std::min(1.0, double(kCutEdge) / std::max(rgb.cols, rgb.rows));
    if (s < 1) cv::resize(rgb, cut, cv::Size(std::max(1, int(rgb.cols * s)), std::max(1, int(rgb.rows * s))), 0, 0, cv::INTER_AREA);
    const cv::Mat fg = classicalCutOut(cut);
    if (fg.empty()) return std::nullopt;
    return fromRegions(fg, rgb.size());
}

}  // namespace k58::vision
