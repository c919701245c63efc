#include "platform/registration.h"

#include <algorithm>
#include <cmath>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

namespace k58 {
namespace {

cv::Mat matOf(const GreyPicture& p) {
    return cv::Mat(p.height, p.width, CV_8UC1, const_cast<std::uint8_t*>(p.px.data()));
}

bool usable(const GreyPicture& p) {
    return !p.empty() && p.px.size() >= std::size_t(p.width) * std::size_t(p.height) && p.width >= 16 &&
           p.height >= 16;
}

struct Matches {
    std::vector<cv::Point2f> moving, reference;
};

// Distinctive matches between the two pictures: ORB features, each kept only when its best
// match is clearly better than its second.
Matches featureMatches(const cv::Mat& moving, const cv::Mat& reference) {
    Matches out;
    auto orb = cv::ORB::create(3000);
    std::vector<cv::KeyPoint> km, kr;
    cv::Mat dm, dr;
    orb->detectAndCompute(moving, cv::noArray(), km, dm);
    orb->detectAndCompute(reference, cv::noArray(), kr, dr);
    if (km.size() < 8 || kr.size() < 8 || dm.empty() || dr.empty()) return out;
    cv::BFMatcher matcher(cv::NORM_HAMMING);
    std::vector<std::vector<cv::DMatch>> knn;
    matcher.knnMatch(dm, dr, knn, 2);
    for (const auto& pair : knn) {
        if (pair.size() < 2 || pair[0].distance >= 0.8f * pair[1].distance) continue;
        out.moving.push_back(km[std::size_t(pair[0].queryIdx)].pt);
        out.reference.push_back(kr[std::size_t(pair[0].trainIdx)].pt);
    }
    return out;
}

// The displacement most matches agree on (within 2 px), refined as their mean; none when
// fewer than 10 agree or they are under a fifth of the matches.
std::optional<PointF> consensusShift(const Matches& m) {
    const std::size_t n = m.moving.size();
    if (n < 10) return std::nullopt;
    std::size_t bestCount = 0, best = 0;
    const std::size_t step = std::max<std::size_t>(1, n / 400);
    for (std::size_t i = 0; i < n; i += step) {
        const cv::Point2f d = m.reference[i] - m.moving[i];
        std::size_t count = 0;
        for (std::size_t j = 0; j < n; ++j) {
            const cv::Point2f e = m.reference[j] - m.moving[j] - d;
            count += e.x * e.x + e.y * e.y <= 4.0f;
        }
        if (count > bestCount) bestCount = count, best = i;
    }
    if (bestCount < 10 || bestCount * 5 < n) return std::nullopt;
    const cv::Point2f d = m.reference[best] - m.moving[best];
    double sx = 0, sy = 0;
    std::size_t count = 0;
    for (std::size_t j = 0; j < n; ++j) {
        const cv::Point2f e = m.reference[j] - m.moving[j];
        const cv::Point2f off = e - d;
        if (off.x * off.x + off.y * off.y > 4.0f) continue;
        sx += e.x, sy += e.y, ++count;
    }
    return PointF{sx / double(count), sy / double(count)};
}

// Phase correlation of the whole pictures (same size needed), for frames that overlap
// nearly wholly but share few distinct features.
std::optional<PointF> phaseShift(const cv::Mat& moving, const cv::Mat& reference) {
    if (moving.size() != reference.size()) return std::nullopt;
    cv::Mat a, b, window;
    reference.convertTo(a, CV_64F);
    moving.convertTo(b, CV_64F);
    cv::createHanningWindow(window, a.size(), CV_64F);
    double response = 0;
    // b(x) ≈ a(x − s): the moving content at p lies at p − s in the reference.
    const cv::Point2d s = cv::phaseCorrelate(a, b, window, &response);
    if (!(response > 0.03) || !std::isfinite(s.x) || !std::isfinite(s.y)) return std::nullopt;
    return PointF{-s.x, -s.y};
}

Homography fromMat(const cv::Mat& h) {
    cv::Mat d;
    h.convertTo(d, CV_64F);
    Homography out;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out.m[std::size_t(r * 3 + c)] = d.at<double>(r, c);
    // OpenCV puts pixel centres on whole numbers, ours on halves.
    const double* m = out.m.data();
    Homography shifted;
    auto& s = shifted.m;
    // T(+0.5) · H · T(−0.5)
    const double k = -0.5 * (m[0] + m[1]) + m[2], l = -0.5 * (m[3] + m[4]) + m[5], q = -0.5 * (m[6] + m[7]) + m[8];
    s = {m[0] + 0.5 * m[6], m[1] + 0.5 * m[7], k + 0.5 * q, m[3] + 0.5 * m[6], m[4] + 0.5 * m[7], l + 0.5 * q,
         m[6], m[7], q};
    if (std::abs(s[8]) > 1e-12)
        for (double& v : s) v /= shifted.m[8];
    return shifted;
}

// Whether the map keeps the picture's corners in order and near where they were: a
// registration of frames of one scene moves them by a fraction of the picture.
bool plausible(const cv::Mat& h, int width, int height) {
    if (h.empty()) return false;
    std::vector<cv::Point2f> corners{{0, 0}, {float(width), 0}, {float(width), float(height)}, {0, float(height)}};
    std::vector<cv::Point2f> mapped;
    cv::perspectiveTransform(corners, mapped, h);
    const double diagonal = std::hypot(width, height);
    for (std::size_t i = 0; i < 4; ++i) {
        if (!std::isfinite(mapped[i].x) || !std::isfinite(mapped[i].y)) return false;
        if (cv::norm(mapped[i] - corners[i]) > 0.3 * diagonal) return false;
    }
    return cv::isContourConvex(mapped) && cv::contourArea(mapped) > 0.25 * width * height;
}

}  // namespace

std::optional<PointF> translationalRegistration(const GreyPicture& moving, const GreyPicture& reference) {
    if (!usable(moving) || !usable(reference)) return std::nullopt;
    try {
        const cv::Mat m = matOf(moving), r = matOf(reference);
        if (auto shift = consensusShift(featureMatches(m, r))) return shift;
        return phaseShift(m, r);
    } catch (const cv::Exception&) {
        return std::nullopt;
    }
}

std::optional<Homography> homographicRegistration(const GreyPicture& moving, const GreyPicture& reference) {
    if (!usable(moving) || !usable(reference)) return std::nullopt;
    try {
        const cv::Mat m = matOf(moving), r = matOf(reference);
        // A first estimate from features, when they agree, then ECC on the intensities, which
        // holds up where one frame is soft and the other sharp.
        cv::Mat guess;
        const Matches matches = featureMatches(m, r);
        if (matches.moving.size() >= 12) {
            std::vector<unsigned char> inliers;
            cv::Mat h = cv::findHomography(matches.moving, matches.reference, cv::RANSAC, 3.0, inliers);
            if (!h.empty() && cv::countNonZero(inliers) >= 12 && plausible(h, moving.width, moving.height)) guess = h;
        }
        // ECC finds the map from the template's (reference) coordinates into the input's.
        cv::Mat warp = guess.empty() ? cv::Mat::eye(3, 3, CV_32F) : cv::Mat(guess.inv());
        warp.convertTo(warp, CV_32F);
        warp /= warp.at<float>(2, 2);
        cv::Mat refined;
        try {
            cv::Mat rf, mf;
            r.convertTo(rf, CV_32F);
            m.convertTo(mf, CV_32F);
            cv::findTransformECC(rf, mf, warp, cv::MOTION_HOMOGRAPHY,
                                 cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 60, 1e-5), cv::noArray(),
                                 5);
            refined = warp.inv();
        } catch (const cv::Exception&) {
            refined = guess;
        }
        if (refined.empty() || !plausible(refined, moving.width, moving.height)) {
            if (guess.empty()) return std::nullopt;
            refined = guess;
        }
        return fromMat(refined);
    } catch (const cv::Exception&) {
        return std::nullopt;
    }
}

}  // namespace k58
