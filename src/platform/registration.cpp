#include "platform/registration.h"

#include <algorithm>
#include <cmath>
#include <vector>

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

// The displacements the matches agree on (within 2 px of each other), each refined as the
// mean of its matches, most agreed first; at most `most`, each held by 10 matches or more.
std::vector<PointF> consensusShifts(const Matches& m, std::size_t most) {
    const std::size_t n = m.moving.size();
    std::vector<PointF> out;
    if (n < 10) return out;
    struct Vote {
        std::size_t count;
        cv::Point2f d;
    };
    std::vector<Vote> votes;
    const std::size_t step = std::max<std::size_t>(1, n / 400);
    for (std::size_t i = 0; i < n; i += step) {
        const cv::Point2f d = m.reference[i] - m.moving[i];
        std::size_t count = 0;
        for (std::size_t j = 0; j < n; ++j) {
            const cv::Point2f e = m.reference[j] - m.moving[j] - d;
            count += e.x * e.x + e.y * e.y <= 4.0f;
        }
        if (count >= 10) votes.push_back({count, d});
    }
    std::sort(votes.begin(), votes.end(), [](const Vote& a, const Vote& b) { return a.count > b.count; });
    for (const Vote& v : votes) {
        double sx = 0, sy = 0;
        std::size_t count = 0;
        for (std::size_t j = 0; j < n; ++j) {
            const cv::Point2f e = m.reference[j] - m.moving[j];
            const cv::Point2f off = e - v.d;
            if (off.x * off.x + off.y * off.y > 4.0f) continue;
            sx += e.x, sy += e.y, ++count;
        }
        const PointF shift{sx / double(count), sy / double(count)};
        const bool seen = std::any_of(out.begin(), out.end(), [&](const PointF& o) {
            return std::hypot(o.x - shift.x, o.y - shift.y) < 4;
        });
        if (!seen) out.push_back(shift);
        if (out.size() >= most) break;
    }
    return out;
}

// How alike the two pictures are where the moving one, moved by `t`, overlaps the reference:
// their normalised cross-correlation there, every `step`-th pixel (−1 when the overlap is
// under a fifth of the smaller picture, too little to judge).
double overlapLikeness(const cv::Mat& moving, const cv::Mat& reference, PointF t, int step = 0) {
    const int x0 = int(std::ceil(std::max(0.0, t.x))), x1 = int(std::floor(std::min(double(reference.cols), t.x + moving.cols)));
    const int y0 = int(std::ceil(std::max(0.0, t.y))), y1 = int(std::floor(std::min(double(reference.rows), t.y + moving.rows)));
    const double area = double(std::max(0, x1 - x0)) * std::max(0, y1 - y0);
    const double smaller = std::min(double(moving.total()), double(reference.total()));
    if (area < 0.2 * smaller || x1 - x0 < 4 || y1 - y0 < 4) return -1;
    if (step <= 0) step = std::max(1, int(std::sqrt(area / 60000)));
    // The moving picture's column for each reference column is the same on every row.
    thread_local std::vector<int> columns;
    columns.clear();
    for (int x = x0; x < x1; x += step) columns.push_back(std::clamp(int(std::lround(x - t.x)), 0, moving.cols - 1));
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0, n = 0;
    for (int y = y0; y < y1; y += step) {
        const int my = std::clamp(int(std::lround(y - t.y)), 0, moving.rows - 1);
        const std::uint8_t* r = reference.ptr<std::uint8_t>(y);
        const std::uint8_t* m = moving.ptr<std::uint8_t>(my);
        std::size_t i = 0;
        for (int x = x0; x < x1; x += step, ++i) {
            const double a = r[x], b = m[columns[i]];
            sa += a, sb += b, saa += a * a, sbb += b * b, sab += a * b, n += 1;
        }
    }
    const double va = saa - sa * sa / n, vb = sbb - sb * sb / n;
    if (va <= 1e-6 * n || vb <= 1e-6 * n) return -1;
    return (sab - sa * sb / n) / std::sqrt(va * vb);
}

// Whole-picture candidates: every shift of small copies (long edge 96) that overlaps a fifth
// or more, scored by likeness; the best few local peaks, in the given pictures' pixels. Found
// where features fail: smooth pictures, repeating patterns.
std::vector<PointF> coarseShifts(const cv::Mat& moving, const cv::Mat& reference, std::size_t most) {
    const double scale = std::min(1.0, 96.0 / std::max({moving.cols, moving.rows, reference.cols, reference.rows}));
    cv::Mat a, b;
    cv::resize(reference, a, cv::Size(), scale, scale, cv::INTER_AREA);
    cv::resize(moving, b, cv::Size(), scale, scale, cv::INTER_AREA);
    const int w = a.cols + b.cols - 1, h = a.rows + b.rows - 1;
    cv::Mat score(h, w, CV_64F, cv::Scalar(-2));
    cv::parallel_for_(cv::Range(0, h), [&](const cv::Range& rows) {
        for (int j = rows.start; j < rows.end; ++j)
            for (int i = 0; i < w; ++i)
                score.at<double>(j, i) = overlapLikeness(b, a, {double(i - (b.cols - 1)), double(j - (b.rows - 1))}, 1);
    });
    struct Peak {
        double value;
        int i, j;
    };
    std::vector<Peak> peaks;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const double v = score.at<double>(j, i);
            if (v <= 0) continue;
            bool peak = true;
            for (int dj = -1; dj <= 1 && peak; ++dj)
                for (int di = -1; di <= 1; ++di) {
                    const int y = j + dj, x = i + di;
                    if ((di || dj) && y >= 0 && x >= 0 && y < h && x < w && score.at<double>(y, x) > v) {
                        peak = false;
                        break;
                    }
                }
            if (peak) peaks.push_back({v, i, j});
        }
    std::sort(peaks.begin(), peaks.end(), [](const Peak& p, const Peak& q) { return p.value > q.value; });
    std::vector<PointF> out;
    for (std::size_t k = 0; k < std::min(most, peaks.size()); ++k)
        out.push_back({(peaks[k].i - (b.cols - 1)) / scale, (peaks[k].j - (b.rows - 1)) / scale});
    return out;
}

// The candidate moved to the best whole-pixel shift within `radius` and then to the peak of a
// parabola through its neighbours' likeness; its likeness alongside.
std::pair<PointF, double> refined(const cv::Mat& moving, const cv::Mat& reference, PointF c, int radius) {
    const PointF start{std::round(c.x), std::round(c.y)};
    PointF best = c;
    double bestLike = overlapLikeness(moving, reference, c);
    const int coarse = std::max(1, radius / 4);
    auto search = [&](PointF around, int reach, int step) {
        // Every shift scored side by side, then taken in order: the same winner as one by one.
        std::vector<PointF> shifts;
        for (int dy = -reach; dy <= reach; dy += step)
            for (int dx = -reach; dx <= reach; dx += step) shifts.push_back({around.x + dx, around.y + dy});
        std::vector<double> likeness(shifts.size());
        cv::parallel_for_(cv::Range(0, int(shifts.size())), [&](const cv::Range& range) {
            for (int i = range.start; i < range.end; ++i)
                likeness[std::size_t(i)] = overlapLikeness(moving, reference, shifts[std::size_t(i)]);
        });
        PointF top = best;
        for (std::size_t i = 0; i < shifts.size(); ++i)
            if (likeness[i] > bestLike) bestLike = likeness[i], top = shifts[i];
        best = top;
    };
    search(start, radius, coarse);
    if (coarse > 1) search(best, coarse, 1);
    auto vertex = [](double lo, double mid, double hi) {
        const double d = lo - 2 * mid + hi;
        return d < 0 ? std::clamp(0.5 * (lo - hi) / d, -0.5, 0.5) : 0.0;
    };
    const double l = bestLike;
    const double ox = vertex(overlapLikeness(moving, reference, {best.x - 1, best.y}), l,
                             overlapLikeness(moving, reference, {best.x + 1, best.y}));
    const double oy = vertex(overlapLikeness(moving, reference, {best.x, best.y - 1}), l,
                             overlapLikeness(moving, reference, {best.x, best.y + 1}));
    return {{best.x + ox, best.y + oy}, bestLike};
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
        // Candidates from the features (a repeating pattern gives several), from a search of
        // every shift of small copies, and from phase correlation; the one under which the
        // overlap looks most alike wins.
        std::vector<PointF> features = consensusShifts(featureMatches(m, r), 4);
        std::vector<PointF> coarse = coarseShifts(m, r, 4);
        const int reach = int(std::ceil(std::max({m.cols, m.rows, r.cols, r.rows}) / 96.0)) + 1;
        std::optional<PointF> best;
        double likeness = 0.3;  // below this nothing lines up
        auto consider = [&](PointF c, int radius) {
            const auto [t, l] = refined(m, r, c, radius);
            if (l > likeness) likeness = l, best = t;
        };
        // Feature shifts are already exact to a fraction of a pixel: only the parabola.
        for (const PointF& c : features)
            if (const double l = overlapLikeness(m, r, c); l > likeness) likeness = l, best = c;
        for (const PointF& c : coarse) consider(c, reach);
        if (auto phase = phaseShift(m, r)) consider(*phase, 1);
        return best;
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
