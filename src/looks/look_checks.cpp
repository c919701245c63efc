#include "looks/look_checks.h"
#include "platform/printed.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "looks/colour_steps.h"
#include "looks/look_stack_evaluator.h"
#include "platform/pixel_maths.h"

namespace k58 {

const char* rawValue(ProofCheck::Kind k) {
    switch (k) {
        case ProofCheck::Kind::clipping: return "clipping";
        case ProofCheck::Kind::banding: return "banding";
        case ProofCheck::Kind::skin: return "skin";
    }
    return "clipping";
}

namespace LookChecks {
namespace {

Vec3 okLab(const Vec3& encoded) { return looks::clampedToOKLab(encoded); }
double chromaOf(const Vec3& lab) { return std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]); }
double distance(const Vec3& a, const Vec3& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

}  // namespace

const std::array<Ramp, 9>& ramps() {
    static const std::array<Ramp, 9> table{{
        {"greys", {0.02, 0.02, 0.02}, {0.98, 0.98, 0.98}, std::nullopt},
        {"skin tones", {0.3, 0.2, 0.15}, {0.96, 0.84, 0.76}, std::nullopt},
        {"sky gradient", {0.05, 0.08, 0.22}, {0.98, 0.86, 0.7}, std::nullopt},
        {"reds", {}, {}, 30.0},
        {"yellows", {}, {}, 90.0},
        {"greens", {}, {}, 150.0},
        {"aquas", {}, {}, 210.0},
        {"blues", {}, {}, 265.0},
        {"magentas", {}, {}, 330.0},
    }};
    return table;
}

const std::array<Vec3, 8>& skinSwatches() {
    static const std::array<Vec3, 8> swatches{{{0.96, 0.84, 0.76},
                                               {0.92, 0.74, 0.62},
                                               {0.84, 0.62, 0.48},
                                               {0.72, 0.5, 0.36},
                                               {0.58, 0.39, 0.28},
                                               {0.44, 0.29, 0.21},
                                               {0.3, 0.2, 0.15},
                                               {0.86, 0.66, 0.6}}};
    return swatches;
}

std::vector<std::uint8_t> rgba(const QImage& image, int width, int height) {
    if (image.isNull() || width < 1 || height < 1) return {};
    QImage drawn = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                       .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (drawn.isNull() || drawn.width() != width || drawn.height() != height) return {};
    std::vector<std::uint8_t> out(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        std::copy_n(drawn.constScanLine(y), std::size_t(width) * 4, out.data() + std::size_t(y) * width * 4);
    return out;
}

Clip clipping(const QImage& before, const QImage& after) {
    Clip clip;
    const int bw = std::max(before.width(), 1);
    const int w = std::max(1, std::min(bw, 640));
    const int h = std::max(1, int(double(w) * before.height() / bw));
    const auto b = rgba(before, w, h);
    const auto a = rgba(after, w, h);
    if (b.empty() || a.empty()) return clip;
    QImage overlay(w, h, QImage::Format_RGBA8888_Premultiplied);
    overlay.fill(Qt::transparent);
    std::size_t high = 0, low = 0;
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = overlay.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const std::size_t i = (std::size_t(y) * w + x) * 4;
            const int R = b[i], G = b[i + 1], B = b[i + 2];
            const int R2 = a[i], G2 = a[i + 1], B2 = a[i + 2];
            std::uint8_t* px = row + x * 4;
            if (std::max({R2, G2, B2}) >= 254 && std::max({R, G, B}) <= 247) {
                ++high;
                px[0] = 255, px[1] = 40, px[2] = 40, px[3] = 255;
            } else if (54 * R2 + 183 * G2 + 19 * B2 <= 767 && 54 * R + 183 * G + 19 * B >= 2304 &&
                       std::min({R, G, B}) >= 3) {
                ++low;
                px[0] = 40, px[1] = 120, px[2] = 255, px[3] = 255;
            }
        }
    }
    const double n = double(w) * h;
    clip.high = high / n;
    clip.low = low / n;
    if (high + low > 0) clip.overlay = overlay;
    return clip;
}

ProofCheck clippingCheck(const std::vector<std::pair<std::string, Clip>>& tiles) {
    ProofCheck check{ProofCheck::Kind::clipping, true, "Nothing new clips",
                     "No picture loses more than 1% of its highlights or shadows to the look."};
    std::vector<const std::pair<std::string, Clip>*> flagged;
    for (const auto& t : tiles)
        if (t.second.high > 0.01 || t.second.low > 0.01) flagged.push_back(&t);
    if (flagged.empty()) return check;
    double H = 0, L = 0;
    std::string names;
    for (std::size_t i = 0; i < flagged.size(); ++i) {
        H = std::max(H, flagged[i]->second.high);
        L = std::max(L, flagged[i]->second.low);
        if (i < 3) names += (i ? ", " : "") + flagged[i]->first;
    }
    check.ok = false;
    check.title = std::string(H >= L ? "Highlights" : "Shadows") + " clip in " + std::to_string(flagged.size()) +
                  " of " + std::to_string(tiles.size());
    check.detail = printed("Up to %.1f%% of a picture goes to pure white and %.1f%% to black that didn't before: %s. "
                          "Show Clipping marks where.",
                          H * 100, L * 100, names.c_str());
    return check;
}

Banding banding(const LookStack::Evaluator& look) {
    Banding result;
    constexpr int samples = 160;
    for (const Ramp& ramp : ramps()) {
        std::vector<Vec3> in(samples), out(samples);
        for (int i = 0; i < samples; ++i) {
            const double t = i / double(samples - 1);
            Vec3 c;
            if (ramp.hue) {
                const double h = *ramp.hue * std::numbers::pi / 180;
                c = looks::clamp01(CS::toEncoded(CS::fromOKLab({0.25 + 0.65 * t, 0.085 * std::cos(h), 0.085 * std::sin(h)})));
            } else {
                for (int k = 0; k < 3; ++k) c[k] = ramp.from[k] + (ramp.to[k] - ramp.from[k]) * t;
            }
            in[i] = okLab(c);
            out[i] = okLab(look.apply(c));
        }
        std::vector<double> stretches;
        for (int i = 1; i < samples; ++i) {
            const double d = distance(in[i], in[i - 1]);
            if (d > 0.00001) stretches.push_back(distance(out[i], out[i - 1]) / d);
        }
        double score = 0;
        if (stretches.size() >= 4)
            for (std::size_t i = 0; i + 2 < stretches.size(); ++i)
                score = std::max(score, (stretches[i] + stretches[i + 1] + stretches[i + 2]) / 3);
        if (score > result.worst) {
            result.worst = score;
            result.name = ramp.name;
        }
        if (std::string(ramp.name) == "greys") {
            double drops = 0;
            for (int i = 1; i < samples; ++i) drops += std::max(0.0, out[i - 1][0] - out[i][0]);
            result.reverses = drops > 0.02;
        }
    }
    return result;
}

Skin skin(const LookStack::Evaluator& look) {
    Skin s;
    double dhSum = 0, chromaSum = 0;
    bool mono = true;
    for (const Vec3& swatch : skinSwatches()) {
        const Vec3 before = okLab(swatch);
        const Vec3 after = okLab(look.apply(swatch));
        const double h0 = looks::hueOf(before[1], before[2]);
        const double h1 = looks::hueOf(after[1], after[2]);
        double d = h1 - h0;
        if (d > 180) d -= 360;
        if (d < -180) d += 360;
        dhSum += d;
        s.lowHue = std::min(s.lowHue, h1);
        s.highHue = std::max(s.highHue, h1);
        chromaSum += chromaOf(after) / std::max(chromaOf(before), 0.0001);
        if (chromaOf(after) > 0.015) mono = false;
    }
    const double n = double(skinSwatches().size());
    s.dh = dhSum / n;
    s.chroma = chromaSum / n;
    s.mono = mono;
    return s;
}

std::vector<ProofCheck> lookChecks(const Banding& b, const Skin& s) {
    ProofCheck band{ProofCheck::Kind::banding, true, "", ""};
    if (b.reverses) {
        band.ok = false;
        band.title = "Tones turn back";
        band.detail = "Somewhere from black to white the picture gets darker again (solarised): gradients there will "
                      "show a hard edge.";
    } else if (b.worst > 3) {
        band.ok = false;
        band.title = "Banding risk in " + b.name;
        band.detail = printed("The look stretches the %s up to %.1f\u00d7 in places: smooth gradients there can break "
                             "into bands, most in 8-bit JPEGs.",
                             b.name.c_str(), b.worst);
    } else {
        band.title = "Gradients stay smooth";
        band.detail = printed("No gradient is stretched more than %.1f\u00d7 (bands start to show from about 3\u00d7).",
                             b.worst);
    }
    ProofCheck sk{ProofCheck::Kind::skin, true, "", ""};
    if (s.mono) {
        sk.title = "Black and white";
        sk.detail = "Skin is a tone like the rest: nothing to drift.";
    } else if (std::fabs(s.dh) > 12 || s.lowHue < 20 || s.highHue > 92) {
        sk.ok = false;
        sk.title = std::string("Skin turns ") + (s.dh > 0 ? "yellow-green" : "pink");
        sk.detail = printed("Skin's hue moves %+.0f\u00b0 on average (from about 50\u00b0 to %.0f\u2013%.0f\u00b0). "
                           "Natural skin sits between about 25\u00b0 and 85\u00b0.",
                           s.dh, s.lowHue, s.highHue);
    } else if (s.chroma > 1.7) {
        sk.ok = false;
        sk.title = "Skin gets too rich";
        sk.detail = printed("Skin has %.1f\u00d7 its colour: faces go orange or red.", s.chroma);
    } else if (s.chroma < 0.5) {
        sk.ok = false;
        sk.title = "Skin goes grey";
        sk.detail = printed("Skin keeps only %.0f%% of its colour.", s.chroma * 100);
    } else {
        sk.title = "Skin stays natural";
        sk.detail = printed("Hue %+.0f\u00b0, colour \u00d7%.2f, light to dark.", s.dh, s.chroma);
    }
    return {band, sk};
}

std::vector<ProofCheck> lookChecks(const LookStack& stack, const LookResolver& looks) {
    const LookStack::Evaluator evaluator(stack, looks);
    return lookChecks(banding(evaluator), skin(evaluator));
}

}  // namespace LookChecks

namespace ColourName {

namespace {
double luma709LookChecks(const Vec3& c) { return luma(c[0], c[1], c[2]); }
}  // namespace

std::string describe(const Vec3& encoded) {
    const Vec3 lab = looks::clampedToOKLab(encoded);
    const double L = lab[0];
    const double C = std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]);
    const double h = looks::hueOf(lab[1], lab[2]);
    if (C < 0.03) return L < 0.4 ? "Shadows" : L > 0.85 ? "Highlights" : "Middle greys";
    if (h >= 35 && h <= 85 && C <= 0.13 && L >= 0.42 && L <= 0.92) return "Skin tones";
    static const std::pair<double, const char*> families[]{{10, "pinks"},   {42, "reds"},    {75, "oranges"},
                                                           {120, "yellows"}, {170, "greens"}, {225, "aquas"},
                                                           {282, "blues"},   {315, "purples"}, {345, "magentas"},
                                                           {360, "pinks"}};
    std::string family = "pinks";
    for (const auto& [bound, name] : families)
        if (h < bound) {
            family = name;
            break;
        }
    if (L < 0.42) return "Dark " + family;
    if (L > 0.82) return "Light " + family;
    family[0] = char(std::toupper(static_cast<unsigned char>(family[0])));
    return family;
}

LayerRange range(const Vec3& encoded) {
    const Vec3 c = looks::clamp01(encoded);
    const double Y = luma709LookChecks(c);
    LayerRange r;
    r.tonesLow = std::max(0.0, Y - 0.22);
    r.tonesHigh = std::min(1.0, Y + 0.22);
    r.softness = 0.1;
    const Vec3 lab = looks::clampedToOKLab(c);
    const double C = std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]);
    if (C >= 0.03) {
        r.hue = looks::hueOf(lab[1], lab[2]);
        r.hueWidth = 28;
        r.minChroma = std::min(0.35 * C, 0.06);
    } else {
        r.hue = r.hueWidth = r.minChroma = 0;
    }
    return r;
}

}  // namespace ColourName
}  // namespace k58
