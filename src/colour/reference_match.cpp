/*
 * Builds colour pins and a tone curve that carry a photo toward a reference, both from lists of
 * OKLab samples. make extracts up to a few colour families from each side, pairs each large enough
 * source family with its nearest reference family and turns the difference into a pin. The curve
 * comes separately, from five lightness quantiles of each side. cloud thins the reference's
 * samples and packs their display colours for drawing.
 */
#include "colour/reference_match.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "colour/color_cloud.h"
#include "colour/palette_extractor.h"

namespace k58 {

namespace {

// The short way round: fmod leaves a value between −360 and 360, so one correction is enough. From
// 350 to 10 gives −340, then +20.
double signedHueDifference(double to, double from) {
    double d = std::fmod(to - from, 360.0);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
}

// Picks existing values without interpolating: of ten sorted values it takes numbers 0, 2, 5, 7
// and 9.
std::vector<double> quantiles(std::vector<double> ls) {
    if (ls.empty()) return {};
    std::sort(ls.begin(), ls.end());
    std::vector<double> out;
    for (double q : {0.02, 0.25, 0.5, 0.75, 0.98})
        out.push_back(ls[std::min(ls.size() - 1, std::size_t(std::floor(q * double(ls.size()))))]);
    return out;
}

// The cube of OKLab lightness is the linear value of a grey, so 0.5 becomes 0.125 before encoding.
double encodeLightness(double v) {
    const double c = std::clamp(v, 0.0, 1.0);
    return CS::toEncoded(c * c * c);
}

// Values that are not numbers must go, because they would break the ordering std::sort relies on.
std::vector<double> lightnesses(const std::vector<Vec3>& labs) {
    std::vector<double> out;
    out.reserve(labs.size());
    for (const Vec3& c : labs)
        if (std::isfinite(c[0])) out.push_back(c[0]);
    return out;
}

}  // namespace

// The name prefix is the sole mark of a match pin, so it must stay in step with the name given in
// make.
bool ReferenceMatch::isMatchPin(const ColorPin& pin) { return pin.name.rfind("Match ", 0) == 0; }

ReferenceMatch::Result ReferenceMatch::make(const std::vector<Vec3>& source, const std::vector<Vec3>& reference,
                                            const ColorStage* stage, double a) {
    Result out;
    const auto fams = PaletteExtractor::extract(source, 6);
    const auto refs = PaletteExtractor::extract(reference, 6);
    for (const PaletteColor& f : fams) {
        if (f.share < 0.03 || refs.empty()) continue;
        const PaletteColor* best = nullptr;
        double bestD = 0, bestDh = 0;
        for (const PaletteColor& r : refs) {
            const double dh = signedHueDifference(r.lch[2], f.lch[2]);
            // Hue means little near grey, so its part fades: a lesser chroma of 0.02 halves the
            // hue term before squaring.
            const double w = std::min(1.0, std::min(f.lch[1], r.lch[1]) / 0.04);
            const double d = std::pow((r.lch[1] - f.lch[1]) / 0.08, 2) + std::pow(4 * (r.lch[0] - f.lch[0]), 2) +
                             std::pow(w * dh / 45, 2);
            if (!best || d < bestD) best = &r, bestD = d, bestDh = dh;
        }
        // A squared distance: 0.08 of chroma, 0.25 of lightness or 45 degrees of hue each add 1.
        // The negated test also drops a distance that is not a number.
        if (!best || !(bestD < 6)) continue;
        ColorPin pin = ColorPin::at({f.lch[0], f.lch[1], f.lch[2]});
        pin.hueWidth = std::min(std::max(1.8 * f.spread[2], 14.0), 45.0);
        pin.chromaWidth = std::min(std::max(2.4 * f.spread[1], 0.035), 0.14);
        pin.lightWidth = std::min(std::max(2.4 * f.spread[0], 0.12), 0.45);
        // The pin sits where the stage leaves the family's colour, while its widths and shifts
        // come from the unstaged family.
        const Vec3 placed = stage ? stage->apply(f.lab, false) : f.lab;
        pin.l = placed[0];
        pin.c = std::sqrt(placed[1] * placed[1] + placed[2] * placed[2]);
        double h = std::atan2(placed[2], placed[1]) * 180 / std::numbers::pi;
        h = std::fmod(h, 360.0);
        pin.h = h < 0 ? h + 360 : h;
        const PaletteColor& r = *best;
        pin.dH = std::min(f.lch[1], r.lch[1]) > 0.025 ? a * bestDh : 0;
        pin.dC = a * (r.lch[1] - f.lch[1]);
        pin.dL = 0.6 * a * (r.lch[0] - f.lch[0]);
        pin.name = "Match " + std::to_string(out.pins.size() + 1);
        // The number in the name is taken before this test, so a dropped pin leaves no gap in the
        // numbering.
        if (std::fabs(pin.dH) > 0.5 || std::fabs(pin.dC) > 0.003 || std::fabs(pin.dL) > 0.005) out.pins.push_back(pin);
    }

    const auto qs = quantiles(lightnesses(source)), qr = quantiles(lightnesses(reference));
    if (qs.empty() || qr.empty()) return out;
    std::vector<Point> points{{0, 0}};
    for (std::size_t k = 0; k < 5; ++k) {
        const double x = encodeLightness(qs[k]), y = encodeLightness(qr[k]);
        const Point last = points.back();
        // Quantiles crowded within 0.04 of the last kept point are dropped, which keeps a flat
        // photo from producing steep, tiny segments.
        if (!(x < 0.97 && x > last.x + 0.04)) continue;
        const double yy = std::min(std::max(x + (y - x) * a, last.y + 0.01), 0.99);
        points.push_back({x, yy});
    }
    points.push_back({1, 1});
    const bool diagonal = std::all_of(points.begin(), points.end(), [](Point p) { return std::fabs(p.y - p.x) <= 0.01; });
    if (points.size() > 2 && !diagonal) out.curve = points;
    return out;
}

ReferenceCloud ReferenceMatch::cloud(const std::string& name, const std::vector<Vec3>& samples) {
    ReferenceCloud out;
    out.name = name;
    // 17,999 samples give step 1 and are all kept; 18,000 give step 2 and leave 9,000.
    const std::size_t step = samples.size() < 9000 ? 1 : samples.size() / 9000;
    for (std::size_t i = 0; i < samples.size(); i += step) {
        const Vec3& lab = samples[i];
        out.labs.push_back(lab);
        out.rgb.push_back(ColorCloud::pack(CS::toEncoded(CS::srgbToP3 * CS::fromOKLab(lab))));
    }
    return out;
}

}  // namespace k58
