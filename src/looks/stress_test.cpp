#include "looks/stress_test.h"
#include "platform/printed.h"
#include "platform/enum_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "colour/color_space.h"

namespace k58 {

namespace {

struct IssueRow {
    StressIssue value;
    const char* raw;
    const char* title;
    const char* symbol;
};
constexpr std::array<IssueRow, 5> issueRows{{
    {StressIssue::highlights, "highlights", "Blows highlights", "sun.max.fill"},
    {StressIssue::shadows, "shadows", "Crushes shadows", "moon.fill"},
    {StressIssue::colours, "colours", "Strong colours lose detail", "paintpalette.fill"},
    {StressIssue::skin, "skin", "Skin changes colour", "face.smiling"},
    {StressIssue::banding, "banding", "May band in smooth skies", "cloud.fill"},
}};
static_assert(inEnumOrder(issueRows));

}  // namespace

const char* rawValue(StressIssue issue) { return textOf(issueRows, issue, &IssueRow::raw); }

const char* title(StressIssue issue) { return textOf(issueRows, issue, &IssueRow::title); }

const char* symbol(StressIssue issue) { return textOf(issueRows, issue, &IssueRow::symbol); }

namespace StressTest {

namespace {

struct Counts {
    std::size_t white = 0, black = 0, clipped = 0;
};

Counts count(const Pixels& p) {
    Counts c;
    const std::size_t n = std::size_t(p.width) * std::size_t(p.height);
    const float* v = p.values.data();
    for (std::size_t i = 0; i < n; ++i, v += 4) {
        const double r = v[0], g = v[1], b = v[2];
        const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
        if (hi >= 0.995) ++c.white;
        if (hi <= 0.02) ++c.black;
        const double luma = CS::lumaSRGB[0] * r + CS::lumaSRGB[1] * g + CS::lumaSRGB[2] * b;
        if (luma > 0.12 && luma < 0.85 && (hi >= 0.995 || lo <= 0.004)) ++c.clipped;
    }
    return c;
}

// Reported when the share grew past `big`, or past `small` while the count grew by 60 %.
bool grew(std::size_t before, std::size_t after, double d, double big, double small) {
    return d > big || (d > small && double(after) > 1.6 * double(before));
}

struct Skin {
    double chroma = 0, hue = 0;
};

Skin skinOf(const Vec3& encoded) {
    const Vec3 lab = CS::okM2 * [&] {
        const Vec3 lms = CS::okM1 * CS::toLinear(encoded);
        return Vec3{std::cbrt(lms[0]), std::cbrt(lms[1]), std::cbrt(lms[2])};
    }();
    Skin s;
    s.chroma = std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]);
    double h = std::fmod(std::atan2(lab[2], lab[1]) * 180.0 / M_PI, 360.0);
    if (h < 0) h += 360;
    s.hue = h;
    return s;
}

std::optional<std::string> skinFinding(const Pixels& before, const Pixels& after, const FaceSource& finder) {
    if (!finder) return std::nullopt;
    auto found = finder(before);
    if (!found) return std::nullopt;
    const int W = before.width, H = before.height;
    const std::size_t faces = std::min<std::size_t>(4, found->size());
    for (std::size_t i = 0; i < faces; ++i) {
        const FaceBox& f = (*found)[i];
        const double w = f.width, h = f.height;
        if (!(w > 0.04)) continue;
        const double minX = f.x, maxX = f.x + w, minY = f.y, maxY = f.y + h;
        const auto whole = [](double v) {
            // Boxes from a detector may be wild; keep the cast defined.
            if (!std::isfinite(v)) return v > 0 ? 1 << 30 : -(1 << 30);
            return static_cast<int>(std::clamp(std::trunc(v), -1e9, 1e9));
        };
        const int left = whole((minX + 0.3 * w) * W), right = whole((maxX - 0.3 * w) * W);
        const int top = whole((1 - maxY + 0.35 * h) * H), bottom = whole((1 - minY - 0.25 * h) * H);
        if (!(left < right && top < bottom)) continue;
        const int x0 = std::max(left, 0), x1 = std::min(right, W), y0 = std::max(top, 0), y1 = std::min(bottom, H);
        if (x0 >= x1 || y0 >= y1) continue;
        Vec3 sb{}, sa{};
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const float* p = before.at(x, y);
                const float* q = after.at(x, y);
                for (int c = 0; c < 3; ++c) {
                    sb[c] += p[c];
                    sa[c] += q[c];
                }
            }
        const double area = double(x1 - x0) * double(y1 - y0);
        if (!(area > 20)) continue;
        const Skin b = skinOf({sb[0] / area, sb[1] / area, sb[2] / area});
        const Skin a = skinOf({sa[0] / area, sa[1] / area, sa[2] / area});
        if (!(b.chroma > 0.02)) continue;
        double dh = a.hue - b.hue;
        if (dh > 180) dh -= 360;
        if (dh < -180) dh += 360;
        const double ratio = a.chroma / std::max(b.chroma, 0.0001);
        if (a.chroma > 0.015 && dh > 14 && a.hue > 70) return printed("skin turns greener (%+.0f\u00b0)", dh);
        if (ratio > 1.7) return printed("skin gets much more saturated (\u00d7%.1f)", ratio);
        if (a.chroma > 0.004 && ratio < 0.45) return printed("skin goes grey (\u00d7%.1f colour)", ratio);
        if (dh < -14 && a.hue < 30) return printed("skin turns pink or red (%+.0f\u00b0)", dh);
    }
    return std::nullopt;
}

double gradient(const Pixels& p, int x, int y) {
    const auto dist = [](const float* a, const float* b) {
        return std::sqrt(double(a[0] - b[0]) * (a[0] - b[0]) + double(a[1] - b[1]) * (a[1] - b[1]) +
                         double(a[2] - b[2]) * (a[2] - b[2]));
    };
    return dist(p.at(x + 2, y), p.at(x - 2, y)) + dist(p.at(x, y + 2), p.at(x, y - 2));
}

std::optional<double> bandingRatio(const Pixels& before, const Pixels& after) {
    std::vector<double> ratios;
    for (int y = 2; y < before.height - 2; y += 3)
        for (int x = 2; x < before.width - 2; x += 3) {
            const double gb = gradient(before, x, y);
            if (gb > 0.004 && gb < 0.03) {
                const double r = gradient(after, x, y) / gb;
                ratios.push_back(std::isnan(r) ? 0.0 : r);
            }
        }
    if (ratios.size() <= 400) return std::nullopt;
    const auto k = ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() * 9 / 10);
    std::nth_element(ratios.begin(), k, ratios.end());
    return *k;
}

}  // namespace

std::vector<StressFinding> check(const Pixels& before, const Pixels& after, const FaceSource& faces) {
    std::vector<StressFinding> out;
    if (before.width < 9 || before.height < 9 || before.width != after.width || before.height != after.height)
        return out;
    const std::size_t need = 4 * std::size_t(before.width) * std::size_t(before.height);
    if (before.values.size() < need || after.values.size() < need) return out;
    const double N = double(before.width) * double(before.height);
    const Counts b = count(before), a = count(after);
    const double dw = (double(a.white) - double(b.white)) / N;
    if (grew(b.white, a.white, dw, 0.04, 0.015))
        out.emplace_back(StressIssue::highlights, printed("+%.0f%% of the photo pure white", dw * 100));
    const double dk = (double(a.black) - double(b.black)) / N;
    if (grew(b.black, a.black, dk, 0.05, 0.02))
        out.emplace_back(StressIssue::shadows, printed("+%.0f%% of the photo pure black", dk * 100));
    const double dc = (double(a.clipped) - double(b.clipped)) / N;
    if (grew(b.clipped, a.clipped, dc, 0.05, 0.02))
        out.emplace_back(StressIssue::colours, printed("+%.0f%% of colours clipped", dc * 100));
    if (auto skin = skinFinding(before, after, faces)) out.emplace_back(StressIssue::skin, *skin);
    if (auto ratio = bandingRatio(before, after); ratio && *ratio > 2.6)
        out.emplace_back(StressIssue::banding, printed("smooth gradients steepened \u00d7%.1f", *ratio));
    return out;
}

}  // namespace StressTest
}  // namespace k58
