/*
 * Approximates a colour cube by three 17-point channel curves and one saturation value, or by
 * black and white toned through the curves, and writes the result as an XML style. fit() reads the
 * curves off the cube's greys, solves for the saturation over a grid of colours and measures how
 * far the approximation misses the cube. xml() then turns that fit, a name and optional film grain
 * into the document. Nothing is kept between calls.
 */
#include "looks/capture_one_style.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "colour/color_space.h"
#include "colour/look.h"
#include "looks/lightroom_table.h"
#include "looks/lightroom_xmp.h"
#include "platform/uuid.h"

namespace k58::CaptureOneStyle {

namespace {

using Rgb = std::array<double, 3>;

// Trilinear lookup, inputs clamped to 0…1, the result not clamped.
Rgb lookUp(const std::vector<float>& cube, int n, Rgb c) {
    // Each node takes four floats, of which the first three are read. A cube too small for n acts
    // as the identity on the clamped input.
    const bool valid = n >= 2 && cube.size() >= std::size_t(4) * std::size_t(n) * std::size_t(n) * std::size_t(n);
    // NaN becomes 0 first, since clamp would let it through and it cannot be converted to an
    // index.
    for (double& v : c) v = std::clamp(std::isnan(v) ? 0.0 : v, 0.0, 1.0);
    if (!valid) return c;
    int i[3];
    double f[3];
    for (int k = 0; k < 3; ++k) {
        const double p = c[k] * (n - 1);
        // Input 1 with n = 33 gives p = 32, held to cell 31 with fraction 1, so the neighbour at i
        // + 1 stays inside the cube.
        i[k] = std::min(int(p), n - 2);
        f[k] = p - i[k];
    }
    const auto at = [&](int r, int g, int b, int ch) {
        // Red runs fastest: with n = 33 a step in red moves 4 floats, and a step in green 132.
        return double(cube[4 * (std::size_t(r) + std::size_t(n) * (std::size_t(g) + std::size_t(n) * std::size_t(b))) + ch]);
    };
    Rgb out{};
    for (int ch = 0; ch < 3; ++ch) {
        const auto lerp = [](double a, double b, double t) { return a + (b - a) * t; };
        const double c00 = lerp(at(i[0], i[1], i[2], ch), at(i[0] + 1, i[1], i[2], ch), f[0]);
        const double c10 = lerp(at(i[0], i[1] + 1, i[2], ch), at(i[0] + 1, i[1] + 1, i[2], ch), f[0]);
        const double c01 = lerp(at(i[0], i[1], i[2] + 1, ch), at(i[0] + 1, i[1], i[2] + 1, ch), f[0]);
        const double c11 = lerp(at(i[0], i[1] + 1, i[2] + 1, ch), at(i[0] + 1, i[1] + 1, i[2] + 1, ch), f[0]);
        out[ch] = lerp(lerp(c00, c10, f[1]), lerp(c01, c11, f[1]), f[2]);
    }
    return out;
}

// Needs 17 points evenly spaced over 0…1, as fit() makes them, because the index comes from x
// alone. Input 0.53 gives u = 8.48, 48% of the way from point 8 to 9; input 1 uses the last
// interval with fraction 1.
double curveAt(const std::vector<std::pair<double, double>>& curve, double x) {
    const double u = std::clamp(x, 0.0, 1.0) * 16;
    const int k = std::min(int(u), 15);
    return curve[k].second + (u - k) * (curve[k + 1].second - curve[k].second);
}

double lumaOfRgb(const Rgb& c) { return CS::lumaSRGB[0] * c[0] + CS::lumaSRGB[1] * c[1] + CS::lumaSRGB[2] * c[2]; }

// A colour made black and white keeping its luminance (in linear light), encoded again.
double greyOf(const Rgb& c) {
    const Vec3 linear = CS::toLinear(Vec3{c[0], c[1], c[2]});
    return CS::toEncoded(lumaOfRgb({linear[0], linear[1], linear[2]}));
}

Vec3 lab(const Rgb& c) { return CS::toOKLab(CS::toLinear(Vec3{c[0], c[1], c[2]})); }

std::string format(const char* pattern, double a, double b = 0) {
    char text[96];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

}  // namespace

Fit fit(const std::vector<float>& cube, int n, bool mono) {
    Fit out;
    for (int l = 0; l <= 16; ++l) {
        const double x = l * 0.0625;
        const Rgb grey = lookUp(cube, n, {x, x, x});
        // Read along the grey axis, so the curves reproduce the cube's greys at these 17 points.
        // Negative results are raised to 0, but those above 1 are kept.
        for (int ch = 0; ch < 3; ++ch) out.curves[ch].emplace_back(x, std::max(grey[ch], 0.0));
    }
    struct Sample {
        Rgb source, curved, target;
        double m;
    };
    std::vector<Sample> samples;
    samples.reserve(729);
    double total = 0, cross = 0;
    // A 9 by 9 by 9 grid in steps of 1/8, the 729 samples reserved above. The sums gather, per
    // channel, how far the curved colour and the cube's colour lie from the curved colour's luma.
    for (int r = 0; r <= 8; ++r)
        for (int g = 0; g <= 8; ++g)
            for (int b = 0; b <= 8; ++b) {
                const Rgb s{r * 0.125, g * 0.125, b * 0.125};
                Sample one;
                one.source = s;
                for (int ch = 0; ch < 3; ++ch) one.curved[ch] = curveAt(out.curves[ch], s[ch]);
                one.m = lumaOfRgb(one.curved);
                one.target = lookUp(cube, n, s);
                for (int ch = 0; ch < 3; ++ch) {
                    total += (one.curved[ch] - one.m) * (one.curved[ch] - one.m);
                    cross += (one.curved[ch] - one.m) * (one.target[ch] - one.m);
                }
                samples.push_back(one);
            }
    // The least-squares factor for the distance from luma: if the cube's colours lie 1.2 times as
    // far out as the curved ones, k is 1.2 and the saturation 20. When the curved samples have
    // practically no colour there is nothing to divide by, and k stays 1.
    const double k = mono || !(total > 1e-9) ? 1.0 : cross / total;
    double sum = 0, tone = 0, toning = 0;
    for (const Sample& s : samples) {
        Rgb styled;
        if (mono) {
            // Capture One's black and white comes before the curves, which then tone the grey.
            const double y = greyOf(s.source);
            for (int ch = 0; ch < 3; ++ch) styled[ch] = std::clamp(curveAt(out.curves[ch], y), 0.0, 1.0);
        } else {
            for (int ch = 0; ch < 3; ++ch) styled[ch] = std::clamp(s.m + (s.curved[ch] - s.m) * k, 0.0, 1.0);
        }
        // Differences are taken in OKLab times 100: tone is the lightness part, toning the part in
        // the colour plane, and error both together, each averaged over the samples.
        const Vec3 a = lab(styled), b = lab(s.target);
        const double dl = a[0] - b[0], tint = std::hypot(a[1] - b[1], a[2] - b[2]);
        sum += 100 * std::sqrt(dl * dl + tint * tint);
        tone += 100 * std::fabs(dl);
        toning += 100 * tint;
    }
    out.error = sum / double(samples.size());
    out.mono = mono;
    out.tone = tone / double(samples.size());
    out.toning = toning / double(samples.size());
    out.saturation = std::clamp((k - 1) * 100, -100.0, 100.0);
    // clamp passes NaN through, so it is caught here before it can be written out as text.
    if (std::isnan(out.saturation)) out.saturation = 0;
    return out;
}

// Filters the derived identifier to lowercase hex digits and regroups 32 of them as 8-4-4-4-12.
// With fewer than 32 it falls back to a random one, which differs from call to call.
std::string uuid(const std::string& name) {
    std::string hex;
    for (char c : Lightroom::stableUUID({"captureone", name}))
        if (std::isxdigit(static_cast<unsigned char>(c))) hex += char(std::tolower(static_cast<unsigned char>(c)));
    if (hex.size() < 32) {
        std::string random = Uuid::random().text();
        std::transform(random.begin(), random.end(), random.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return random;
    }
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
           hex.substr(20, 12);
}

// Black and white follows the `mono` argument here, not the flag stored in the fit, so the caller
// has to pass the same value to both functions.
std::string xml(const std::string& name, const Fit& fit, const std::optional<FilmPreset>& film, bool mono) {
    std::vector<std::pair<std::string, std::string>> entries;
    // The two shared curves are straight lines, leaving all the tone to the channel curves.
    entries.emplace_back("GradationCurve", "0,0;1,1");
    entries.emplace_back("GradationCurveY", "0,0;1,1");
    const char* channels[3] = {"GradationCurveRed", "GradationCurveGreen", "GradationCurveBlue"};
    for (int ch = 0; ch < 3; ++ch) {
        std::string points;
        for (const auto& [x, y] : fit.curves[ch]) points += (points.empty() ? "" : ";") + format("%.6f,%.6f", x, y);
        entries.emplace_back(channels[ch], points);
    }
    entries.emplace_back("Name", name);
    entries.emplace_back("StyleSource", "Styles");
    entries.emplace_back("UUID", uuid(name));
    // Black and white replaces the saturation entry; otherwise a saturation within 0.5 of zero is
    // left out.
    if (mono) entries.emplace_back("BwEnabled", "1");
    else if (std::fabs(fit.saturation) > 0.5) entries.emplace_back("Saturation", format("%.3f", fit.saturation));
    if (film && film->grain > 0) {
        entries.emplace_back("FilmGrainAmount", format("%.3f", std::min(film->grain, 100.0)));
        entries.emplace_back("FilmGrainGranularity", format("%.3f", std::min(film->grainSize, 100.0)));
    }
    // Entries are written in byte order of their keys, so the order they were added in does not
    // matter.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string doc = "<?xml version=\"1.0\"?>\n<SL Engine=\"1300\">\n";
    // Only values are escaped, since the name comes from the caller while the keys are fixed
    // words.
    for (const auto& [key, value] : entries) doc += "\t<E K=\"" + key + "\" V=\"" + Lightroom::escaped(value) + "\" />\n";
    doc += "</SL>\n";
    return doc;
}

}  // namespace k58::CaptureOneStyle
