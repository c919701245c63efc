#include "tools/grade_match.h"

#include "colour/color_bands.h"
#include "colour/color_match.h"
#include "colour/color_pipeline.h"
#include "colour/color_space.h"
#include "colour/curve_1d.h"
#include "edit/edit_settings.h"
#include "looks/look_library.h"
#include "looks/sold_look.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <cmath>

namespace k58 {

namespace {

using Lab = GradeMatch::Lab;
using AB = GradeMatch::AB;

constexpr double kStep = 0.16 / 41;
constexpr std::array<double, 10> curvePositions = {0, 0.04, 0.1, 0.18, 0.3, 0.45, 0.6, 0.75, 0.88, 1};
constexpr std::array<double, 3> wheelGreys = {0.12, 0.45, 0.85};

// How far two scenes agree in the share of near-grey colours a cast is read from: 1 while the
// shares lie within a factor of two (a look moves them by less), falling to 0 at a factor of
// eight, where the near-grey peak is the scenes' content and light, not the look's.
double agreement(double a, double b) {
    const double ratio = std::abs(std::log(std::max(a, 0.005) / std::max(b, 0.005)));
    return std::clamp(1 - (ratio - std::log(2.0)) / std::log(4.0), 0.0, 1.0);
}

double wrap360(double h) {
    h = std::fmod(h, 360.0);
    return h < 0 ? h + 360 : h;
}

double hueOf(double a, double b) { return wrap360(std::atan2(b, a) * 180 / M_PI); }

double signedEncode(double x) {
    const double a = std::abs(x);
    const double v = a <= 0.0031308 ? 12.92 * a : 1.055 * std::pow(a, 1 / 2.4) - 0.055;
    return std::copysign(v, x);
}

double signedDecode(double x) {
    const double a = std::abs(x);
    const double v = a <= 0.04045 ? a / 12.92 : std::pow((a + 0.055) / 1.055, 2.4);
    return std::copysign(v, x);
}

double screen(double L) { return L <= 0 ? 0 : signedEncode(L * L * L); }

// The cosine of the angle between two (a, b) directions; 0 when either is grey.
double cosine(const std::array<double, 2>& x, const std::array<double, 2>& y) {
    const double d = std::hypot(x[0], x[1]) * std::hypot(y[0], y[1]);
    return d > 1e-12 ? (x[0] * y[0] + x[1] * y[1]) / d : 0.0;
}

double halfTurn(double d) {
    if (d > 180) return d - 360;
    if (d < -180) return d + 360;
    return d;
}

// Increasing by steps of at least 0.002.
void increasing(std::array<double, 9>& q) {
    for (int k = 0; k < 8; ++k) q[k + 1] = std::max(q[k + 1], q[k] + 0.002);
}

Lab labOfEncoded(const Vec3& e) {
    const Vec3 lin{signedDecode(e[0]), signedDecode(e[1]), signedDecode(e[2])};
    return CS::toOKLab(lin);
}

ColorPipeline pipelineOf(const EditSettings& s) { return ColorPipeline(s, nullptr, LUTDomain::sRGB, true, false, nullptr); }

// Each built-in look's rendering of an ungraded photo's greys (its colour and film colour as
// sold): 256 greys from black to white, before and after the look, and whether it is a print's.
// Empty when the looks cannot be read.
struct LookRamp {
    bool print = false;
    std::vector<std::pair<Lab, Lab>> greys;
};

const std::vector<LookRamp>& lookRamps() {
    static const std::vector<LookRamp> ramps = [] {
        std::vector<LookRamp> out;
        std::vector<Look> looks;
        try {
            looks = LookLibrary::builtIn();
        } catch (...) {
            return out;
        }
        for (const Look& look : looks) {
            if (!look.cube.valid()) continue;
            const ColorPipeline p(LookPack::soldEdit(look), &look, LUTDomain::sRGB, true, true, nullptr);
            LookRamp ramp{look.isMono, {}};
            for (int i = 0; i <= 255; ++i) {
                const double g = i / 255.0;
                ramp.greys.push_back({labOfEncoded({g, g, g}), labOfEncoded(p.apply({g, g, g}))});
            }
            out.push_back(std::move(ramp));
        }
        return out;
    }();
    return ramps;
}

// A look's lightness out for a grey's lightness in, along its ramp (clamped at its ends).
double lightnessThrough(const LookRamp& ramp, double L) {
    const auto& g = ramp.greys;
    const auto above =
        std::size_t(std::partition_point(g.begin(), g.end(), [&](const auto& p) { return p.first[0] < L; }) - g.begin());
    if (above == 0) return g.front().second[0];
    if (above == g.size()) return g.back().second[0];
    const auto& lo = g[above - 1];
    const auto& hi = g[above];
    return lo.second[0] + (L - lo.first[0]) / (hi.first[0] - lo.first[0]) * (hi.second[0] - lo.second[0]);
}

// The grey in (OKLab L) that a look takes to `out`, and the look's slope there.
double rampInput(const LookRamp& ramp, double out, double* slope = nullptr) {
    const auto& g = ramp.greys;
    auto at = std::size_t(std::partition_point(g.begin(), g.end(), [&](const auto& p) { return p.second[0] < out; }) -
                          g.begin());
    at = std::clamp<std::size_t>(at, 1, g.size() - 1);
    const auto& lo = g[at - 1];
    const auto& hi = g[at];
    if (slope) *slope = (hi.second[0] - lo.second[0]) / std::max(hi.first[0] - lo.first[0], 1e-6);
    const double t = std::clamp((out - lo.second[0]) / std::max(hi.second[0] - lo.second[0], 1e-6), 0.0, 1.0);
    return lo.first[0] + t * (hi.first[0] - lo.first[0]);
}

// How far a look lifts a grey of the photo's black (OKLab L), each of the library's colour looks
// weighed by how likely it made the other scene's black: by the density of an ungraded photo's
// black at the one the look would have taken to it (flat up to 0.2, half as likely up to 0.45,
// none past 0.6), over the look's slope there. A look lifts a deep black by a tenth and one a
// quarter of the way up by almost nothing; a lifting look makes a black as bright as its own
// from a true black, where another needs a pale scene. A look that softens the white cannot have
// made a reference whose white (`otherWhite`) is brighter than its own: beside a white near 1 a
// pale black is the scene's, not a matte look's. `unknown` when the looks cannot be read.
// `likely` tells how likely, on the looks' fit, any of them made that black from an ungraded one.
double likelyLookLift(double black, double otherBlack, double unknown, const std::vector<double>& fit = {},
                      double* spread = nullptr, double otherWhite = 0, double* likely = nullptr) {
    double sum = 0, weight = 0, squares = 0, fitting = 0, dense = 0;
    std::size_t look = 0;
    for (const LookRamp& ramp : lookRamps()) {
        if (ramp.print) continue;
        const double fits = look < fit.size() ? fit[look] : 1.0;
        ++look;
        const auto& g = ramp.greys;
        if (otherBlack < g.front().second[0] - 0.01) continue;  // this look leaves no black so deep
        if (otherWhite > g.back().second[0] + 0.01) continue;  // nor a white so bright
        // The black in that took the look to the other scene's black.
        double slope = 0;
        const double in = rampInput(ramp, otherBlack, &slope);
        const double density = in <= 0.2 ? 1.0 : in <= 0.45 ? 0.5 : std::max(0.0, 0.5 * (0.6 - in) / 0.15);
        const double w = fits * density / std::max(slope, 0.2);
        fitting += fits;
        dense += fits * density;
        const double lift = lightnessThrough(ramp, black) - black;
        sum += w * lift;
        squares += w * lift * lift;
        weight += w;
    }
    if (likely) *likely = fitting > 0 ? dense / fitting : 1.0;
    if (spread) *spread = weight > 0 ? std::sqrt(std::max(squares / weight - (sum / weight) * (sum / weight), 0.0)) : 0.0;
    return weight > 0 ? sum / weight : unknown;
}

// How likely the library's colour looks made another scene's white (OKLab L) from an ungraded
// photo's, whose brightest tones lie from 0.85 up and seldom below 0.6: over the looks, how
// common such a white is at the one each look would have taken to `otherWhite`.
double likelyLookWhite(double otherWhite) {
    double looks = 0, dense = 0;
    for (const LookRamp& ramp : lookRamps()) {
        if (ramp.print) continue;
        const double in = otherWhite >= ramp.greys.back().second[0] ? 1.0 : rampInput(ramp, otherWhite);
        looks += 1;
        dense += std::clamp((in - 0.6) / 0.25, 0.0, 1.0);
    }
    return looks > 0 ? dense / looks : 1.0;
}

// How far two scenes share their colourful colours' hue families: 1 for the same mix, 0 for
// none in common.
double hueOverlap(const GradeMatch::Analysis& a, const GradeMatch::Analysis& b) {
    double sum = 0;
    for (std::size_t k = 0; k < 8; ++k) sum += std::sqrt(std::max(a.weight[k], 0.0) * std::max(b.weight[k], 0.0));
    return sum;
}

// The casts the library's built-in colour looks give an ungraded photo's greys, each look's in
// the three tone bands, and "no look" last. Empty when the looks cannot be read.
const std::vector<std::array<AB, 3>>& lookCasts() {
    static const std::vector<std::array<AB, 3>> casts = [] {
        std::vector<std::array<AB, 3>> out;
        for (const LookRamp& ramp : lookRamps()) {
            if (ramp.print) continue;
            std::array<AB, 3> shift{};
            std::array<double, 3> weight{};
            for (const auto& [in, graded] : ramp.greys) {
                const auto w = ColorMatch::bandWeights(in[0]);
                for (std::size_t j = 0; j < 3; ++j) {
                    shift[j][0] += w[j] * (graded[1] - in[1]), shift[j][1] += w[j] * (graded[2] - in[2]);
                    weight[j] += w[j];
                }
            }
            for (std::size_t j = 0; j < 3; ++j)
                if (weight[j] > 0) shift[j] = {shift[j][0] / weight[j], shift[j][1] / weight[j]};
            out.push_back(shift);
        }
        if (!out.empty()) out.push_back({});
        return out;
    }();
    return casts;
}

// How well each of the library's colour looks fits the casts read off another scene's greys, in
// the order of `lookCasts()`: each band's distance from the look's cast, weighed by how far its
// reading is trusted, on a scale of 0.01. Lifted by what the best fit lacks, so that every look
// fits alike where none fits (the casts are the scene's, or no band is trusted).
std::vector<double> lookFits(const std::array<AB, 3>& casts, const std::array<double, 3>& trusted) {
    const auto& looks = lookCasts();
    std::vector<double> out;
    for (std::size_t i = 0; i + 1 < looks.size(); ++i) {
        double d = 0;
        for (std::size_t j = 0; j < 3; ++j)
            d += trusted[j] * (std::pow(looks[i][j][0] - casts[j][0], 2) + std::pow(looks[i][j][1] - casts[j][1], 2));
        out.push_back(std::exp(-d / (2 * 0.01 * 0.01)));
    }
    if (!out.empty()) {
        const double best = *std::max_element(out.begin(), out.end());
        for (double& f : out) f += 1 - best;
    }
    return out;
}

// Whether colours that lie on one colour per tone lie on the colour a built-in colour look gives
// greys rather than on a print's toning (a built-in black-and-white look's, or none): such a
// picture is a scene without colour under that look, not a print. Warm prints and warm colour
// looks differ by tone: a sepia is as strong in the shadows as in the mids and fades to the
// paper's white, a warm colour look's cast grows from faint orange shadows toward the
// highlights. Read as the root-mean-square distance, over tone bins, of each bin's median
// colour from each look's colour at that lightness, from a lightness of a quarter up.
bool onAColourLooksGreys(const std::vector<Lab>& colours) {
    const auto& ramps = lookRamps();
    if (colours.empty() || ramps.empty()) return false;
    constexpr int bins = 32;
    std::array<std::vector<double>, bins> as, bs;
    std::array<double, bins> lsum{};
    for (const Lab& c : colours) {
        const auto k = std::size_t(std::clamp(int(c[0] * bins), 0, bins - 1));
        as[k].push_back(c[1]), bs[k].push_back(c[2]), lsum[k] += c[0];
    }
    struct Bin {
        double L, weight;
        AB colour;
    };
    std::vector<Bin> tone;
    for (std::size_t k = 0; k < bins; ++k) {
        const std::size_t n = as[k].size();
        // An 8-bit file's rounding moves the colour of its darkest tones by more than a toning.
        if (double(n) < 0.005 * double(colours.size()) || (k + 0.5) / bins < 0.25) continue;
        std::nth_element(as[k].begin(), as[k].begin() + std::ptrdiff_t(n / 2), as[k].end());
        std::nth_element(bs[k].begin(), bs[k].begin() + std::ptrdiff_t(n / 2), bs[k].end());
        tone.push_back({lsum[k] / double(n), double(n), {as[k][n / 2], bs[k][n / 2]}});
    }
    auto distance = [&](const LookRamp* ramp) {
        double sum = 0, weight = 0;
        for (const Bin& b : tone) {
            AB at{0, 0};
            if (ramp) {
                const auto& g = ramp->greys;
                const auto above = std::size_t(std::partition_point(g.begin(), g.end(), [&](const auto& p) {
                                                   return p.second[0] < b.L;
                                               }) - g.begin());
                if (above == 0) at = {g.front().second[1], g.front().second[2]};
                else if (above == g.size()) at = {g.back().second[1], g.back().second[2]};
                else {
                    const Lab& lo = g[above - 1].second;
                    const Lab& hi = g[above].second;
                    const double t = hi[0] > lo[0] ? (b.L - lo[0]) / (hi[0] - lo[0]) : 0;
                    at = {lo[1] + t * (hi[1] - lo[1]), lo[2] + t * (hi[2] - lo[2])};
                }
            }
            sum += b.weight * (std::pow(b.colour[0] - at[0], 2) + std::pow(b.colour[1] - at[1], 2));
            weight += b.weight;
        }
        return weight > 0 ? std::sqrt(sum / weight) : 0.0;
    };
    double colour = std::numeric_limits<double>::infinity(), print = distance(nullptr);
    for (const LookRamp& ramp : ramps) {
        const double d = distance(&ramp);
        if (ramp.print) print = std::min(print, d);
        else colour = std::min(colour, d);
    }
    return colour <= 0.003 && colour < 0.4 * print;
}

// The casts of the three bands held together to a blend of the library's looks' (or less of
// one): the blend nearest the read casts, each band weighed by how far its reading is trusted.
// A band's cast alone may lie where some look's does, while the three together lie where none
// do (yellow shadows under blue mids): the bands are read as one look. As read when the looks
// are unknown. Conditional gradient over the blends, whose corners are the looks.
std::array<AB, 3> heldToLooks(const std::array<AB, 3>& read, const std::array<double, 3>& weight) {
    const auto& corners = lookCasts();
    if (corners.size() < 2) return read;
    std::array<AB, 3> blend{};  // none
    for (int step = 0; step < 300; ++step) {
        double best = std::numeric_limits<double>::infinity();
        std::size_t toward = 0;
        for (std::size_t i = 0; i < corners.size(); ++i) {
            double slope = 0;
            for (std::size_t j = 0; j < 3; ++j)
                for (std::size_t c = 0; c < 2; ++c) slope += weight[j] * (blend[j][c] - read[j][c]) * corners[i][j][c];
            if (slope < best) best = slope, toward = i;
        }
        double num = 0, den = 0;
        for (std::size_t j = 0; j < 3; ++j)
            for (std::size_t c = 0; c < 2; ++c) {
                const double d = corners[toward][j][c] - blend[j][c];
                num -= weight[j] * (blend[j][c] - read[j][c]) * d;
                den += weight[j] * d * d;
            }
        if (!(den > 1e-18) || !(num > 0)) break;
        const double t = std::min(num / den, 1.0);
        for (std::size_t j = 0; j < 3; ++j)
            for (std::size_t c = 0; c < 2; ++c) blend[j][c] += t * (corners[toward][j][c] - blend[j][c]);
    }
    return blend;
}

GradeWheel& wheelOf(EditSettings& s, int band) {
    return band == 0 ? s.gradeShadows : band == 1 ? s.gradeMidtones : s.gradeHighlights;
}

// Per tone band and wheel hue 0°, 2°, …: the OKLab (a, b) shift one unit of wheel saturation
// gives the band's grey.
const std::array<std::array<AB, 180>, 3>& wheelResponse() {
    static const std::array<std::array<AB, 180>, 3> table = [] {
        std::array<std::array<AB, 180>, 3> t{};
        for (int j = 0; j < 3; ++j) {
            const double g = wheelGreys[std::size_t(j)];
            const Lab grey = labOfEncoded({g, g, g});
            for (int k = 0; k < 180; ++k) {
                EditSettings s;
                wheelOf(s, j) = GradeWheel{double(2 * k), 20};
                const Lab out = labOfEncoded(pipelineOf(s).apply({g, g, g}));
                t[std::size_t(j)][std::size_t(k)] = {(out[1] - grey[1]) / 20, (out[2] - grey[2]) / 20};
            }
        }
        return t;
    }();
    return table;
}

GradeWheel wheelFor(const AB& v, int band) {
    if (std::hypot(v[0], v[1]) <= 1e-5) return {0, 0};
    const auto& row = wheelResponse()[std::size_t(band)];
    double best = -2;
    int bestK = 0;
    for (int k = 0; k < 180; ++k) {
        const AB& e = row[std::size_t(k)];
        const double cosine =
            (e[0] * v[0] + e[1] * v[1]) / std::max(std::hypot(e[0], e[1]) * std::hypot(v[0], v[1]), 1e-9);
        if (cosine > best) best = cosine, bestK = k;
    }
    const AB& e = row[std::size_t(bestK)];
    const double sat = (e[0] * v[0] + e[1] * v[1]) / std::max(e[0] * e[0] + e[1] * e[1], 1e-9);
    return {double(2 * bestK), std::clamp(sat, 0.0, 100.0)};
}

// Whether colours' departures from their tone's colour, given as rows of `width`, lie in
// patches: a print's (a file's rounding, tones blended at edges) mostly cancel over 5 × 5
// neighbours, while a scene's faint colour keeps its departure there (three quarters of its
// mean size, and a tenth of the pixels at least 0.0012 off). A lossy file's noise lies in blocks
// of its own, so only a lossless file is read this way.
bool colouredPatches(const std::vector<AB>& departure, std::size_t width) {
    const std::size_t n = departure.size();
    if (width < 5 || n % width != 0 || n / width < 5) return false;
    const std::size_t height = n / width;
    // Summed-area table of the departures; the window is clipped at the picture's edges.
    std::vector<AB> sum((width + 1) * (height + 1), AB{0, 0});
    auto at = [&](std::size_t x, std::size_t y) -> AB& { return sum[y * (width + 1) + x]; };
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x) {
            const AB& d = departure[y * width + x];
            for (int c = 0; c < 2; ++c)
                at(x + 1, y + 1)[std::size_t(c)] = d[std::size_t(c)] + at(x, y + 1)[std::size_t(c)] +
                                                   at(x + 1, y)[std::size_t(c)] - at(x, y)[std::size_t(c)];
        }
    std::vector<double> kept;
    kept.reserve(n);
    double single = 0, averaged = 0;
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t x0 = x < 2 ? 0 : x - 2, y0 = y < 2 ? 0 : y - 2;
            const std::size_t x1 = std::min(width, x + 3), y1 = std::min(height, y + 3);
            const double count = double((x1 - x0) * (y1 - y0));
            double m[2];
            for (int c = 0; c < 2; ++c)
                m[c] = (at(x1, y1)[std::size_t(c)] - at(x0, y1)[std::size_t(c)] - at(x1, y0)[std::size_t(c)] +
                        at(x0, y0)[std::size_t(c)]) / count;
            const double s = std::hypot(m[0], m[1]);
            kept.push_back(s);
            averaged += s;
            single += std::hypot(departure[y * width + x][0], departure[y * width + x][1]);
        }
    const auto tenth = kept.begin() + std::ptrdiff_t(n * 9 / 10);
    std::nth_element(kept.begin(), tenth, kept.end());
    return single > 0 && averaged >= 0.75 * single && *tenth >= 0.0012;
}

}  // namespace

std::array<double, 8> GradeMatch::hueFamilyWeights(double h) {
    const auto& c = bandHues();
    std::array<double, 8> w{};
    h = wrap360(h);
    for (int j = 0; j < 8; ++j) {
        const double cj = c[std::size_t(j)], prev = c[std::size_t((j + 7) % 8)], next = c[std::size_t((j + 1) % 8)];
        const double d = wrap360(h - cj + 180) - 180;
        if (d < 0) {
            const double t = std::clamp(d / wrap360(cj - prev) + 1, 0.0, 1.0);
            w[std::size_t(j)] = smoothstep(t);
        } else {
            const double t = std::clamp(d / wrap360(next - cj), 0.0, 1.0);
            w[std::size_t(j)] = 1 - smoothstep(t);
        }
    }
    return w;
}

GradeMatch::Analysis::Analysis(const std::vector<Lab>& colours) {
    const std::size_t n = colours.size();
    if (n == 0) return;
    std::vector<double> L;
    L.reserve(n);
    for (const Lab& c : colours) L.push_back(c[0]);
    std::sort(L.begin(), L.end());
    for (std::size_t i = 0; i < 9; ++i)
        q[i] = L[std::min(n - 1, std::size_t(std::floor(quantiles[i] * double(n - 1))))];

    std::vector<std::array<double, 41 * 41>> hist(3);
    for (auto& h : hist) h.fill(0);
    std::array<double, 3> bandTotal{}, neutralTotal{};
    std::array<double, 8> sa{}, sb{}, sc{}, sw{};
    double colourfulTotal = 0;
    long colourfulCount = 0;
    auto cell = [](double v) { return std::clamp(int(std::floor((v + 0.08) / kStep)), 0, 40); };
    for (const Lab& c : colours) {
        const auto w = ColorMatch::bandWeights(c[0]);
        const double C = std::hypot(c[1], c[2]);
        for (int j = 0; j < 3; ++j) bandTotal[std::size_t(j)] += w[std::size_t(j)];
        if (C < 0.08)
            for (int j = 0; j < 3; ++j)
                if (w[std::size_t(j)] > 0) hist[std::size_t(j)][std::size_t(cell(c[2]) * 41 + cell(c[1]))] += w[std::size_t(j)];
        if (C < 0.04) {
            for (int j = 0; j < 3; ++j) neutralTotal[std::size_t(j)] += w[std::size_t(j)];
        } else {
            for (std::size_t j = 0; j < 3; ++j)
                colourMean[j][0] += w[j] * c[1], colourMean[j][1] += w[j] * c[2], colourShare[j] += w[j];
            const auto f = hueFamilyWeights(hueOf(c[1], c[2]));
            for (std::size_t k = 0; k < 8; ++k)
                if (f[k] > 0.01) sa[k] += c[1] * f[k], sb[k] += c[2] * f[k], sc[k] += C * f[k], sw[k] += f[k];
            colourfulTotal += C;
            ++colourfulCount;
        }
    }
    for (std::size_t j = 0; j < 3; ++j) {
        neutralShare[j] = bandTotal[j] > 0 ? neutralTotal[j] / bandTotal[j] : 0;
        if (colourShare[j] > 0) colourMean[j] = {colourMean[j][0] / colourShare[j], colourMean[j][1] / colourShare[j]};
        colourShare[j] = bandTotal[j] > 0 ? colourShare[j] / bandTotal[j] : 0;
        double best = -1;
        int br = 1, bc = 1;
        for (int r = 1; r <= 39; ++r)
            for (int col = 1; col <= 39; ++col) {
                double sum = 0;
                for (int dr = -1; dr <= 1; ++dr)
                    for (int dc = -1; dc <= 1; ++dc) sum += hist[j][std::size_t((r + dr) * 41 + col + dc)];
                if (sum > best) best = sum, br = r, bc = col;
            }
        const AB peak{(bc + 0.5) * kStep - 0.08, (br + 0.5) * kStep - 0.08};
        double wa = 0, wb = 0, ws = 0;
        for (const Lab& c : colours) {
            if (std::hypot(c[1] - peak[0], c[2] - peak[1]) >= 0.02) continue;
            const double w = ColorMatch::bandWeights(c[0])[j];
            wa += w * c[1], wb += w * c[2], ws += w;
        }
        neutral[j] = ws > 0 ? AB{wa / ws, wb / ws} : peak;
    }
    double total = 0;
    for (double w : sw) total += w;
    for (std::size_t k = 0; k < 8; ++k) {
        if (!(sw[k] > 0)) continue;
        hue[k] = hueOf(sa[k], sb[k]);
        chroma[k] = sc[k] / sw[k];
        weight[k] = sw[k] / std::max(1.0, total);
    }
    colourfulChroma = colourfulCount > 0 ? colourfulTotal / double(colourfulCount) : 0;
}

GradeMatch::Score GradeMatch::resemblance(const Analysis& A, const Analysis& B) {
    std::array<double, 9> sA{}, sB{};
    for (std::size_t k = 0; k < 9; ++k) sA[k] = screen(A.q[k]), sB[k] = screen(B.q[k]);
    double shape = 0;
    for (std::size_t k : {0, 1, 2, 3, 5, 6, 7, 8}) shape += std::abs((sA[k] - sA[4]) - (sB[k] - sB[4]));
    shape *= 0.125;
    const double tone = std::exp(-(0.5 * (std::abs(sA[0] - sB[0]) + std::abs(sA[8] - sB[8])) + shape) / 0.12);
    double wsum = 0, hueDiff = 0, chromaDiff = 0;
    for (std::size_t k = 0; k < 8; ++k) {
        if (!(A.weight[k] > 0.03 && B.weight[k] > 0.03)) continue;
        const double w = std::min(A.weight[k], B.weight[k]);
        double dh = std::abs(A.hue[k] - B.hue[k]);
        if (dh > 180) dh = 360 - dh;
        hueDiff += w * dh;
        chromaDiff += w * std::abs(std::log(std::max(A.chroma[k], 0.002) / std::max(B.chroma[k], 0.002)));
        wsum += w;
    }
    if (wsum > 0) {
        hueDiff /= wsum;
        chromaDiff /= wsum;
    } else {
        hueDiff = 0;
        chromaDiff = std::abs(std::log(std::max(A.colourfulChroma, 0.002) / std::max(B.colourfulChroma, 0.002)));
    }
    double cast = 0;
    for (std::size_t j = 0; j < 3; ++j)
        cast += std::hypot(A.neutral[j][0] - B.neutral[j][0], A.neutral[j][1] - B.neutral[j][1]) / 3;
    const double colour = std::exp(-0.5 * (cast / 0.025 + hueDiff / 40));
    const double saturation = std::exp(-2 * chromaDiff);
    Score s;
    s.tone = tone * 100;
    s.colour = colour * 100;
    s.saturation = saturation * 100;
    s.overall = (s.tone + s.colour + s.saturation) / 3;
    return s;
}

void GradeMatch::Recipe::apply(EditSettings& e, Strengths st) const {
    const double t = std::clamp(st.tone, 0.0, 1.5), c = std::clamp(st.colour, 0.0, 1.5),
                 s = std::clamp(st.saturation, 0.0, 1.5);
    e.curve.red = e.curve.green = e.curve.blue = CurveSet::line();
    std::vector<Point> master;
    bool straight = true;
    for (const Point& p : curve) {
        const Point q{p.x, std::clamp(p.x + t * (p.y - p.x), 0.0, 1.0)};
        if (std::abs(q.y - q.x) >= 1e-6) straight = false;
        master.push_back(q);
    }
    e.curve.master = straight ? CurveSet::line() : master;
    e.gradeShadows = {wheels[0].hue, std::min(c * wheels[0].sat, 100.0)};
    e.gradeMidtones = {wheels[1].hue, std::min(c * wheels[1].sat, 100.0)};
    e.gradeHighlights = {wheels[2].hue, std::min(c * wheels[2].sat, 100.0)};
    e.gradeBalance = 0;
    e.gradeBlending = 50;
    e.mixer.resize(8);
    for (std::size_t k = 0; k < 8; ++k)
        e.mixer[k] = {std::clamp(c * mixer[k].hue, -100.0, 100.0), std::clamp(s * mixer[k].sat, -100.0, 100.0),
                      t * mixer[k].lum};
    e.saturation = std::clamp(s * saturation, -100.0, 100.0);
    e.colour.pins = pins;
}

ColorPin GradeMatch::pin(const Lab& from, const Lab& to, std::optional<Point> spot) {
    ColorPin p;
    const double Cf = std::hypot(from[1], from[2]), Ct = std::hypot(to[1], to[2]);
    p.l = from[0];
    p.c = Cf;
    p.h = hueOf(from[1], from[2]);
    p.dL = 0.8 * (to[0] - from[0]);
    p.dC = Ct - Cf;
    p.dH = (Ct > 0.02 && Cf > 0.02) ? halfTurn(hueOf(to[1], to[2]) - p.h) : 0;
    p.contrast = 0;
    p.range = PinRange::colour;
    p.hueWidth = 28;
    p.chromaWidth = Cf < 0.03 ? 0.05 : 0.07;
    p.lightWidth = Cf < 0.03 ? 0.2 : 0.28;
    p.softness = 60;
    p.gather = 0;
    p.enabled = true;
    p.name = "Match point";
    p.spot = spot;
    return p;
}

std::vector<Point> GradeMatch::tame(std::vector<Point> pts) {
    for (int pass = 0; pass < 60; ++pass) {
        bool changed = false;
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
            const double dx = pts[i + 1].x - pts[i].x, dy = pts[i + 1].y - pts[i].y;
            double c = 0;
            if (dy > maximumSlope * dx + 1e-6) c = (dy - maximumSlope * dx) / 2;
            else if (dy < minimumSlope * dx - 1e-6) c = (dy - minimumSlope * dx) / 2;
            if (c == 0) continue;
            const double a = std::clamp(pts[i].y + c, 0.0, 1.0), b = std::clamp(pts[i + 1].y - c, 0.0, 1.0);
            if (a != pts[i].y || b != pts[i + 1].y) changed = true;
            pts[i].y = a;
            pts[i + 1].y = b;
        }
        if (!changed) break;
    }
    return pts;
}

bool GradeMatch::monochrome(const std::vector<Lab>& colours, const Analysis&, bool lossy, std::size_t width) {
    if (colours.empty()) return false;
    // Black and white, toned or not, is a colour that depends on the tone alone: per narrow band
    // of lightness, the colours sit on one point. A muted colour photo's colours scatter around it.
    constexpr int bins = 32;
    std::array<std::vector<double>, bins> as, bs;
    auto binOf = [](double L) { return std::clamp(int(L * bins), 0, bins - 1); };
    for (const Lab& c : colours) as[std::size_t(binOf(c[0]))].push_back(c[1]), bs[std::size_t(binOf(c[0]))].push_back(c[2]);
    std::array<AB, bins> centre{};
    auto median = [](std::vector<double>& v) {
        if (v.empty()) return 0.0;
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    std::vector<double> at;  // the centres of the bands that hold colours, in band units
    std::vector<AB> colourAt;
    // A print's toning is warm at every tone (sepia's yellow to selenium's purple) or grey; a
    // colour look on a scene without colour leaves its tones' colour cool in places (teal or blue
    // shadows, green mids). Even a look that keeps greys near grey tints them a little (film's
    // faint blue shadows, chroma 0.0013 to 0.003), where a neutral print's greys stay exactly grey.
    std::size_t cool = 0;
    for (std::size_t k = 0; k < bins; ++k) {
        const std::size_t count = as[k].size();
        centre[k] = {median(as[k]), median(bs[k])};
        if (count == 0) continue;
        at.push_back(double(k)), colourAt.push_back(centre[k]);
        const double h = hueOf(centre[k][0], centre[k][1]);
        if (std::hypot(centre[k][0], centre[k][1]) > 0.001 && h > 130 && h < 320) cool += count;
    }
    // The tone's colour between the bands' medians: a print's colour follows its tone so closely
    // that only this, not each band's single median, leaves its colours at the level of noise.
    auto toneColour = [&](double L) {
        const double x = L * bins - 0.5;
        const auto above = std::size_t(std::upper_bound(at.begin(), at.end(), x) - at.begin());
        if (above == 0) return colourAt.front();
        if (above == at.size()) return colourAt.back();
        const double t = (x - at[above - 1]) / (at[above] - at[above - 1]);
        const AB& lo = colourAt[above - 1];
        const AB& hi = colourAt[above];
        return AB{lo[0] + t * (hi[0] - lo[0]), lo[1] + t * (hi[1] - lo[1])};
    };
    std::vector<double> gap;
    std::vector<AB> departure;
    gap.reserve(colours.size());
    departure.reserve(colours.size());
    std::size_t off = 0, far = 0, strong = 0, tinted = 0;
    for (const Lab& c : colours) {
        const AB& m = centre[std::size_t(binOf(c[0]))];
        const double d = std::hypot(c[1] - m[0], c[2] - m[1]);
        if (d > 0.01) ++off;
        if (d > 0.025) ++far;
        const double C = std::hypot(c[1], c[2]);
        if (C > 0.07) ++strong;
        const double Cm = std::hypot(m[0], m[1]);
        if ((C > 0.04 && c[1] < 0) || (Cm > 0.02 && m[0] < -0.25 * Cm)) ++tinted;
        const AB t = toneColour(c[0]);
        departure.push_back({c[1] - t[0], c[2] - t[1]});
        gap.push_back(std::hypot(c[1] - t[0], c[2] - t[1]));
    }
    const bool patches = !lossy && colouredPatches(departure, width);
    // A scene of faint colour under a colour look (snow with blue shadows, white birds on water)
    // keeps colours of its own at each tone, however pale: half of them lie further from the
    // tone's colour than a toned print's do (within 0.001 through an 8-bit lossless file, its
    // rounding and the blend of tones at edges). A lossy file's chroma noise reaches as far as such
    // a scene's colour, so from one only a wider spread tells.
    std::nth_element(gap.begin(), gap.begin() + std::ptrdiff_t(gap.size() / 2), gap.end());
    const bool onTone = gap[gap.size() / 2] <= (lossy ? 0.003 : 0.0012);
    // A toned print stays pale, and where it is stronger it is warm (sepia to selenium's purple
    // brown); a clear blue sky or a dusk lake in one blue lies on one colour per tone too, but
    // more strongly or green to blue, and wood or foliage under a look keeps its tone's colour
    // yellow-green where a sepia's, as strong, is still orange to yellow (the tone's median
    // colour: a JPEG's chroma noise scatters single colours, not that). A grey scene whose few lamps or signs keep their colour
    // under the look is no print: its colour lies far from the tone's where a print's, even
    // through a JPEG's chroma, stays within 0.025 but for one colour in a hundred.
    const double n = double(colours.size());
    return onTone && !patches && double(cool) <= 0.1 * n && double(off) <= 0.03 * n && double(far) <= 0.01 * n && double(strong) <= 0.02 * n &&
           double(tinted) <= 0.1 * n;
}

bool GradeMatch::lossyFile(const std::filesystem::path& file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* lossy : {".jpg", ".jpeg", ".jpe", ".jfif", ".heic", ".heif", ".avif", ".webp"})
        if (ext == lossy) return true;
    return false;
}

double GradeMatch::sameSceneOf(const std::vector<Lab>& src, const std::vector<Lab>& ref, std::size_t width) {
    const std::size_t n = src.size();
    if (n < 16 || ref.size() != n) return 0;
    auto ranks = [n](const std::vector<Lab>& c) {
        std::vector<std::size_t> order(n);
        for (std::size_t i = 0; i < n; ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&c](std::size_t x, std::size_t y) { return c[x][0] < c[y][0]; });
        std::vector<double> r(n);
        for (std::size_t i = 0; i < n; ++i) r[order[i]] = double(i);
        return r;
    };
    const auto a = ranks(src), b = ranks(ref);
    const double mean = double(n - 1) / 2;
    double sab = 0, saa = 0, sbb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = a[i] - mean, y = b[i] - mean;
        sab += x * y, saa += x * x, sbb += y * y;
    }
    const double rho = saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0;
    const double ranked = std::clamp((rho - 0.7) / 0.2, 0.0, 1.0);
    if (!(ranked > 0) || width < 3 || n % width != 0 || n / width < 3) return ranked;
    // Two scenes laid out alike (a sky above, dark ground below) rank alike too. A graded copy
    // also keeps the photo's detail where it lies, since a look moves each pixel by its own
    // tone: the mean lightness of each 5 × 5 patch less that of the 17 × 17 around it (finer
    // than the layout, coarser than a film grain), correlated over the two, counts none up to
    // 0.3 and fully from 0.6. Copies under the built-in looks come to about 0.77 and up (a heavy
    // grain on a foggy scene 0.83), other scenes that rank alike to −0.14…0.13.
    const std::size_t height = n / width;
    auto bands = [&](const std::vector<Lab>& c) {
        std::vector<double> sum((width + 1) * (height + 1), 0.0);
        for (std::size_t y = 0; y < height; ++y)
            for (std::size_t x = 0; x < width; ++x)
                sum[(y + 1) * (width + 1) + x + 1] = c[y * width + x][0] + sum[(y + 1) * (width + 1) + x] +
                                                     sum[y * (width + 1) + x + 1] - sum[y * (width + 1) + x];
        auto mean = [&](std::size_t x, std::size_t y, std::size_t r) {
            const std::size_t x0 = x < r ? 0 : x - r, y0 = y < r ? 0 : y - r;
            const std::size_t x1 = std::min(width, x + r + 1), y1 = std::min(height, y + r + 1);
            return (sum[y1 * (width + 1) + x1] - sum[y0 * (width + 1) + x1] - sum[y1 * (width + 1) + x0] +
                    sum[y0 * (width + 1) + x0]) / double((x1 - x0) * (y1 - y0));
        };
        std::vector<double> out(n);
        for (std::size_t y = 0; y < height; ++y)
            for (std::size_t x = 0; x < width; ++x) out[y * width + x] = mean(x, y, 2) - mean(x, y, 8);
        return out;
    };
    const auto da = bands(src), db = bands(ref);
    // Only where the wider window lies whole: at the picture's edges a cut window leaves the
    // layout in, which both share.
    std::vector<std::size_t> inside;
    for (std::size_t y = 8; y + 8 < height; ++y)
        for (std::size_t x = 8; x + 8 < width; ++x) inside.push_back(y * width + x);
    if (inside.empty()) return ranked;
    double ma = 0, mb = 0;
    for (std::size_t i : inside) ma += da[i], mb += db[i];
    ma /= double(inside.size()), mb /= double(inside.size());
    double dab = 0, daa = 0, dbb = 0;
    for (std::size_t i : inside) {
        const double x = da[i] - ma, y = db[i] - mb;
        dab += x * y, daa += x * x, dbb += y * y;
    }
    const double detail = daa > 0 && dbb > 0 ? dab / std::sqrt(daa * dbb) : 0;
    return ranked * std::clamp((detail - 0.3) / 0.3, 0.0, 1.0);
}

GradeMatch::Strengths GradeMatch::start() const { return mono ? Strengths{1, 1, 1} : Strengths{}; }

GradeMatch::GradeMatch(const std::vector<Lab>& src, const std::vector<Lab>& ref, bool lossyReference,
                       std::size_t referenceWidth)
    : source(src), reference(ref), mono(monochrome(ref, reference, lossyReference, referenceWidth)),
      sameScene(sameSceneOf(src, ref, referenceWidth)) {
    if (mono && onAColourLooksGreys(ref)) mono = false, greyScene = true;
    // An ungraded photo's greys are grey: a near-neutral peak well away from grey is its
    // content (brown wood, a pale sky), not a cast for the match to take away. Such a band's
    // cast is read from the photo's colours near grey instead.
    for (std::size_t j = 0; j < 3; ++j) {
        if (std::hypot(source.neutral[j][0], source.neutral[j][1]) <= 0.025) continue;
        double wa = 0, wb = 0, ws = 0;
        for (const Lab& c : src) {
            if (std::hypot(c[1], c[2]) >= 0.02) continue;
            const double w = ColorMatch::bandWeights(c[0])[j];
            wa += w * c[1], wb += w * c[2], ws += w;
        }
        source.neutral[j] = ws > 0 ? AB{wa / ws, wb / ws} : AB{0, 0};
    }
    const std::size_t k = src.size() < 4000 ? 1 : src.size() / 4000;
    for (std::size_t i = 0; i < src.size(); i += k) {
        const Lab& c = src[i];
        const Vec3 lin = CS::fromOKLab({c[0], c[1], c[2]});
        samples_.push_back({std::clamp(signedEncode(lin[0]), 0.0, 1.0), std::clamp(signedEncode(lin[1]), 0.0, 1.0),
                            std::clamp(signedEncode(lin[2]), 0.0, 1.0)});
        const double C = std::hypot(c[1], c[2]);
        if (C >= 0.04) {
            const auto f = hueFamilyWeights(hueOf(c[1], c[2]));
            familyWeight_.emplace_back(f.begin(), f.end());
        } else {
            familyWeight_.emplace_back();
        }
    }
    auto weighGreys = [&] {
        greyWeight_.clear();
        for (std::size_t i = 0; i < src.size(); i += k) {
            const Lab& c = src[i];
            const auto w = ColorMatch::bandWeights(c[0]);
            std::array<double, 3> g{};
            // Near black a grey's colour says nothing: a file's rounding there, or the least shift
            // a wheel gives, is a strong colour in OKLab (whose lightness is a cube root), so a
            // colour match reads the greys from a lightness of 0.1, fully from 0.2. A toning is
            // read off the reference's every grey, and its match measures the photo's alike.
            const double readable = mono ? 1.0 : smoothstep(std::clamp((c[0] - 0.1) / 0.1, 0.0, 1.0));
            // Taken to black and white, every colour of the photo is a grey of its tone.
            for (std::size_t j = 0; j < 3; ++j)
                g[j] = mono || std::hypot(c[1] - source.neutral[j][0], c[2] - source.neutral[j][1]) < 0.02 ? readable * w[j] : 0;
            greyWeight_.push_back(g);
        }
        // A graded copy of the photo itself shows what became of the photo's greys at their own
        // pixels. Its near-grey peak is no such reading: in a warm scene (wood, fur) the peak
        // lies off grey, on the content, where the photo's greys are read nearer grey.
        sceneCast_ = {};
        if (ref.size() != src.size()) return;
        std::array<double, 3> weight{};
        for (std::size_t i = 0, s = 0; i < src.size(); i += k, ++s)
            for (std::size_t j = 0; j < 3; ++j) {
                const double w = greyWeight_[s][j];
                sceneCast_[j][0] += w * (ref[i][1] - src[i][1]), sceneCast_[j][1] += w * (ref[i][2] - src[i][2]);
                weight[j] += w;
            }
        for (std::size_t j = 0; j < 3; ++j)
            sceneCast_[j] = weight[j] > 0 ? AB{sceneCast_[j][0] / weight[j], sceneCast_[j][1] / weight[j]} : AB{0, 0};
    };
    weighGreys();
    plan();
    fit();
    if (mono || sameScene < 0.5) return;
    // A graded copy of the photo itself whose colours all lie near the cast of their tone (98 in
    // 100 within 0.025) may be the photo toned, with a wash the mixer cannot turn: both fits are
    // made and the one nearer the reference, pixel by pixel, is kept.
    std::size_t off = 0;
    for (const Lab& c : ref) {
        const auto w = ColorMatch::bandWeights(c[0]);
        double ca = 0, cb = 0;
        for (std::size_t j = 0; j < 3; ++j) ca += w[j] * reference.neutral[j][0], cb += w[j] * reference.neutral[j][1];
        if (std::hypot(c[1] - ca, c[2] - cb) > 0.025) ++off;
    }
    if (double(off) > 0.02 * double(ref.size())) return;
    auto distance = [&] {
        const auto out = output(recipe, start());
        double sum = 0;
        for (std::size_t s = 0; s < out.size(); ++s) {
            const Lab& r = ref[s * k];
            sum += std::hypot(out[s][0] - r[0], out[s][1] - r[1], out[s][2] - r[2]);
        }
        return sum;
    };
    const double asColour = distance();
    const Recipe colourRecipe = recipe;
    const auto colourQ = wantQ;
    const auto colourNeutral = wantNeutral;
    const auto colourHue = wantHue, colourChroma = wantChroma;
    const auto colourGreys = greyWeight_;
    mono = true;
    weighGreys();
    plan();
    fit();
    if (distance() < asColour) return;
    mono = false;
    recipe = colourRecipe;
    wantQ = colourQ;
    wantNeutral = colourNeutral;
    wantHue = colourHue;
    wantChroma = colourChroma;
    greyWeight_ = colourGreys;
}

void GradeMatch::plan() {
    const auto& s = source.q;
    const auto& r = reference.q;
    const double same = sameScene, other = 1 - sameScene;
    // Casts. From the same scene the reference's greys are the photo's greys graded. From
    // another scene its near-neutral peak is a cast only as far as the band holds many
    // near-neutral colours and the peak lies within what a look's cast does (half of it is
    // taken when a quarter of the band is near grey and the peak within 0.03 of grey, none
    // beyond 0.06): a pale sky, sand or foliage further out is the scene's colour.
    // A white so dim that hardly any look leaves it from an ungraded photo's (dusk, a lake under
    // cloud) is the scene's light, and so are its greys' casts, where the two scenes share no
    // hues: trusted in full only from 0.2 of an ordinary white's likelihood. Beside the photo's
    // own hues a dim white is as likely a dark look's, and its casts the look's.
    const double apart = std::clamp((0.2 - hueOverlap(source, reference)) / 0.1, 0.0, 1.0);
    const double dimWhite = mono ? 0.0 : other * apart * (1 - std::clamp(likelyLookWhite(r[8]) / 0.2, 0.0, 1.0));
    std::array<AB, 3> read{};
    std::array<double, 3> trusted{};
    for (std::size_t j = 0; j < 3 && !mono; ++j) {
        const AB& c = reference.neutral[j];
        const double m = std::hypot(c[0], c[1]);
        double trust = 0.5 * std::clamp((0.06 - m) / 0.03, 0.0, 1.0) *
                       std::clamp(reference.neutralShare[j] / 0.25, 0.0, 1.0);
        // In the highlights a scene's pale colour (a sky, a lit wall) forms the near-neutral peak:
        // where the peak points the way the reference's own bright colours lie and the photo's do
        // not, it is that scene's, and it is taken only as far as the two agree. So in the mids
        // (a lake's, a bridge's sky's blue light), unless the shadows' and highlights' greys lean
        // the same way, as a grade casts them.
        if (j >= 1) {
            const double own = std::clamp(cosine(c, reference.colourMean[j]), 0.0, 1.0) *
                               std::clamp(reference.colourShare[j] / 0.2, 0.0, 1.0);
            const double shared = std::clamp(cosine(c, source.colourMean[j]), 0.0, 1.0) *
                                  std::clamp(source.colourShare[j] / 0.1, 0.0, 1.0);
            double alone = 1;
            if (j == 1)
                for (std::size_t o : {std::size_t(0), std::size_t(2)}) {
                    const AB& n = reference.neutral[o];
                    const double leans = std::clamp(cosine(c, n), 0.0, 1.0) * std::clamp(std::hypot(n[0], n[1]) / 0.012, 0.0, 1.0);
                    alone = std::min(alone, 1 - leans);
                }
            trust *= 1 - alone * own * (1 - shared);
        }
        trust *= agreement(reference.neutralShare[j], source.neutralShare[j]) * (1 - dimWhite);
        // Where the photo's own mid and light greys already lean blue that way (two skies), the lean
        // is as likely the other scene's light as a look's. Warm looks cast warm photos, and blue
        // shadows are as often a cool look's.
        if (j >= 1) {
            const AB& o = source.neutral[j];
            trust *= 1 - std::clamp(cosine(c, o), 0.0, 1.0) * std::clamp(std::hypot(o[0], o[1]) / 0.012, 0.0, 1.0) *
                             std::clamp(-o[1] / 0.01, 0.0, 1.0);
        }
        // A scene without colour holds nothing but greys: their colour is the look's cast.
        if (greyScene) trust = reference.neutralShare[j] > 0.02 ? 1.0 : 0.0;
        read[j] = {trust * c[0], trust * c[1]};
        trusted[j] = trust;
    }
    // What another scene's greys say is held to what the library's looks cast, the three bands
    // together; a band read as untrusted is left as it is.
    const auto held = other > 0 && !mono ? heldToLooks(read, trusted) : read;
    // The blend may turn a band's cast or take from it, never add: a band read faintly (a sky
    // beside the highlights' peak) stays faint whatever the other bands' look casts there.
    std::array<double, 3> scale{};
    for (std::size_t j = 0; j < 3; ++j) {
        const double h = std::hypot(held[j][0], held[j][1]), r = std::hypot(read[j][0], read[j][1]);
        scale[j] = h > r ? r / h : 1.0;
    }
    // From the photo's own scene the reference's black and white are followed as they stand.
    // From another scene they are mostly that scene's (a sky has no black, a night no white):
    // a look lifts a black by a few hundredths and softens a white by less. Across the tuning
    // pairs a look's move of the black followed a third of the difference with the other
    // scene's plus the lift looks give on average (0.023), held within a few hundredths since a
    // dark photo lifted by a bright scene's black shows it most; the white a quarter of its
    // difference, within what a look does.
    // A photo whose darkest tones are already light (fog, haze, pale wood) holds no black for a
    // look to move much: across the tuning pairs leaving such a black alone came nearer than the
    // rule, which reads the other scene's darker black as a deepening. Fully from a black of 0.4,
    // not at all from 0.5.
    // The looks whose casts fit the reference's say how far its shadows were likely lifted.
    const auto fit = mono ? std::vector<double>{} : lookFits(reference.neutral, trusted);
    const double d0 = r[0] - s[0];
    const double pale = std::clamp((0.5 - s[0]) / 0.1, 0.0, 1.0);
    // Nor is a black lifted by more than a look that likely made the other scene's black lifts one
    // as light, however bright that black. A black so light that hardly any look leaves it from an
    // ungraded photo's, beside a white no matte look softens (a hazy, sunlit scene's), is the
    // scene's: its lift is taken only as far as a look could have made it, in full from 0.3 of an
    // ordinary black's likelihood. Beside a softened white it may be a matte look's, as it stands.
    double likely = 1;
    const double bright = std::clamp((r[8] - 0.955) / 0.015, 0.0, 1.0);
    const double lift = std::clamp(likelyLookLift(s[0], r[0], 0.03, fit, nullptr, r[8], &likely), 0.0, 0.03) *
                        (1 - bright * (1 - std::clamp(likely / 0.3, 0.0, 1.0)));
    wantQ[0] = s[0] + same * 0.6 * d0 * (r[0] > s[0] ? 1 : 0.5) +
               other * pale * std::clamp(0.36 * r[0] - 0.34 * s[0] + 0.023, -0.02, lift);
    const double S = std::max(s[8], s[0] + 0.05);
    const double d8 = r[8] - S;
    wantQ[8] = std::max(S + same * 0.5 * d8 * (r[8] < S ? 1 : 0.5) + other * 0.25 * std::clamp(d8, -0.04, 0.02),
                        wantQ[0] + 0.05);
    // The median keeps its lightness, held inside the new range; a photo whose median already
    // lies at an end of its range (three quarters of it a white ground) keeps it there.
    const double own = (s[4] - s[0]) / (S - s[0]);
    double u = (s[4] - wantQ[0]) / (wantQ[8] - wantQ[0]);
    u = std::isnan(u) ? 0.5 : std::clamp(u, std::min(0.08, own), std::max(0.92, std::min(own, 0.98)));
    wantQ[4] = wantQ[0] + u * (wantQ[8] - wantQ[0]);
    const double v = std::min(S - 0.01, std::max(s[4], s[0] + 0.01));
    for (int k = 1; k <= 3; ++k) {
        const double t = std::clamp((s[k] - s[0]) / (v - s[0]), 0.0, 1.0);
        wantQ[k] = wantQ[0] + t * (wantQ[4] - wantQ[0]);
        // From another scene the black's lift carries the shadows only as far as the looks that
        // fit the reference's casts lift them, within how far those looks differ: Teal & Orange's
        // casts come with shadows it lowers, where a grey reading fits looks that lift and lower.
        if (mono || !(other > 0)) continue;
        double spread = 0;
        const double likely = likelyLookLift(s[k], r[0], 1.0, fit, &spread, r[8]);
        wantQ[k] -= other * std::max(0.0, wantQ[k] - s[k] - std::max(likely + spread, 0.0));
    }
    for (int k = 5; k <= 7; ++k) {
        const double t = std::clamp((s[k] - v) / (S - v), 0.0, 1.0);
        wantQ[k] = wantQ[4] + t * (wantQ[8] - wantQ[4]);
    }
    increasing(wantQ);
    if (mono) {
        // The photo's colours go; its greys take the reference's toning, band by band.
        for (std::size_t j = 0; j < 3; ++j) wantNeutral[j] = reference.neutral[j];
        for (std::size_t k = 0; k < 8; ++k) {
            wantHue[k].reset();
            if (source.weight[k] > 0.01) wantChroma[k] = 0;
            else wantChroma[k].reset();
        }
        return;
    }
    for (std::size_t j = 0; j < 3; ++j) {
        wantNeutral[j] = source.neutral[j];
        for (std::size_t k = 0; k < 2; ++k) {
            const double own = sceneCast_[j][k] * castShare;
            const double cast = trusted[j] > 0 ? scale[j] * held[j][k] : 0;
            wantNeutral[j][k] = source.neutral[j][k] + same * own + other * cast;
        }
    }
    // Colour families: only a graded copy of the same scene says what the grade did to each.
    for (std::size_t k = 0; k < 8; ++k) {
        wantHue[k].reset();
        wantChroma[k].reset();
    }
    if (same <= 0) return;
    for (std::size_t k = 0; k < 8; ++k) {
        if (source.weight[k] > 0.03 && reference.weight[k] > 0.03)
            wantHue[k] = wrap360(source.hue[k] + halfTurn(reference.hue[k] - source.hue[k]) * hueShare * same);
    }
    const double E = source.colourfulChroma > 0.001
                         ? std::sqrt(std::max(reference.colourfulChroma, 0.001) / source.colourfulChroma)
                         : 1;
    for (std::size_t k = 0; k < 8; ++k) {
        if (source.weight[k] <= 0.01) continue;
        if (reference.weight[k] > 0.03 && source.chroma[k] > 0.001)
            wantChroma[k] = source.chroma[k] *
                            std::pow(std::clamp(std::pow(reference.chroma[k] / source.chroma[k], chromaShare), 0.4, 2.2), same);
        else
            wantChroma[k] = source.chroma[k] * std::pow(std::clamp(E, 0.6, 1.5), same);
    }
}

std::vector<Lab> GradeMatch::output(const Recipe& r, Strengths st) const {
    EditSettings e;
    r.apply(e, st);
    const ColorPipeline p = pipelineOf(e);
    std::vector<Lab> out;
    out.reserve(samples_.size());
    for (const Lab& c : samples_) out.push_back(labOfEncoded(p.apply({c[0], c[1], c[2]})));
    return out;
}

GradeMatch::Lab GradeMatch::graded(const std::array<double, 3>& encoded, Strengths st) const {
    EditSettings e;
    recipe.apply(e, st);
    return labOfEncoded(pipelineOf(e).apply({encoded[0], encoded[1], encoded[2]}));
}

std::vector<GradeMatch::Lab> GradeMatch::evaluate(const std::vector<Lab>& colours, const Recipe& r, Strengths st) {
    EditSettings e;
    r.apply(e, st);
    const ColorPipeline p = pipelineOf(e);
    std::vector<Lab> out;
    out.reserve(colours.size());
    for (const Lab& c : colours) {
        const Vec3 lin = CS::fromOKLab({c[0], c[1], c[2]});
        const Vec3 enc{std::clamp(signedEncode(lin[0]), 0.0, 1.0), std::clamp(signedEncode(lin[1]), 0.0, 1.0),
                       std::clamp(signedEncode(lin[2]), 0.0, 1.0)};
        out.push_back(labOfEncoded(p.apply(enc)));
    }
    return out;
}

double GradeMatch::steepest(const std::vector<Point>& pts) {
    if (pts.size() < 2) return 1;
    double most = -std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i < pts.size(); ++i)
        most = std::max(most, (pts[i].y - pts[i - 1].y) / std::max(pts[i].x - pts[i - 1].x, 0.000001));
    return most;
}

GradeMatch::Lab GradeMatch::labOf(const std::array<double, 3>& encoded) {
    return labOfEncoded({encoded[0], encoded[1], encoded[2]});
}

std::vector<Point> GradeMatch::curveFor(const std::array<double, 9>& y) const {
    const auto& s = source.q;
    const double low = std::clamp((y[1] - y[0]) / std::max(s[1] - s[0], 0.01), 0.2, 1.5);
    const double high = std::clamp((y[8] - y[7]) / std::max(s[8] - s[7], 0.01), 0.2, 1.5);
    std::vector<std::pair<double, double>> pts;
    pts.push_back({0, std::max(y[0] - s[0] * low, 0.0)});
    for (std::size_t k = 0; k < 9; ++k) pts.push_back({s[k], y[k]});
    pts.push_back({1, std::min(y[8] + high * (1 - s[8]), 1.0)});
    std::vector<std::pair<double, double>> kept;
    for (const auto& [x, py] : pts) {
        if (kept.empty()) {
            kept.push_back({x, std::max(py, 0.0)});
            continue;
        }
        if (x <= kept.back().first + 0.004) {
            if (x > 0.5) {
                const double before = kept.size() >= 2 ? kept[kept.size() - 2].second : 0.0;
                kept.back().second = std::max(py, before);
            }
            continue;
        }
        kept.push_back({x, std::max(py, kept.back().second)});
    }
    const auto f = Curve1D::monotone(kept);
    std::vector<Point> out;
    for (double x : curvePositions) {
        const double L = std::cbrt(signedDecode(x));
        const double Lp = std::clamp(f(L), 0.0, 1.0);
        out.push_back({x, std::clamp(signedEncode(Lp * Lp * Lp), 0.0, 1.0)});
    }
    return tame(out);
}

void GradeMatch::fit() {
    const double n = double(samples_.size());
    // The fit measures its samples: every few of the photo's colours, clamped to sRGB, whose
    // tones, greys and families lie a little off the whole photo's (most at the ends of the
    // range, where a few samples decide a quantile). It aims at the plan's change from the
    // photo, from where the samples lie as they stand, or a photo matched to itself moves.
    std::vector<Lab> ungraded;
    ungraded.reserve(samples_.size());
    for (const Lab& c : samples_) ungraded.push_back(labOfEncoded({c[0], c[1], c[2]}));
    const auto base = measured(ungraded);
    const Analysis baseTones(ungraded);
    std::array<double, 9> aim = wantQ;
    Recipe r;
    r.curve = curveFor(aim);
    // From another scene the plan moves only the ends of the range, gently: the curve is drawn
    // from it as it stands, since chasing the measured quantiles of a photo whose tones crowd
    // together makes the curve wave.
    const double gain = 0.8 * (mono ? 1.0 : sameScene);
    auto toneStep = [&](Strengths st) {
        const Analysis g(output(r, st));
        for (std::size_t k = 0; k < 9; ++k)
            aim[k] = std::clamp(aim[k] + gain * (wantQ[k] - source.q[k] + baseTones.q[k] - g.q[k]), wantQ[k] - 0.06,
                                wantQ[k] + 0.06);
        increasing(aim);
        r.curve = curveFor(aim);
    };
    for (int i = 0; i < 5; ++i) toneStep({1, 1, 1});

    // Saturation: another scene's colourfulness is mostly its content's; it is followed by less
    // and within what a look does.
    const double raw = source.colourfulChroma > 0.001 ? std::max(reference.colourfulChroma, 0.001) / source.colourfulChroma : 1;
    // From another scene the look's saturation shows in how far the reference's colourfulness
    // departs from an ungraded photo's (the colourful colours' mean chroma, about 0.087 over the
    // tuning photos), not from the photo's own, whose content differs more than a look changes it.
    // Most of that departure is followed: a scene's content seldom halves or doubles its
    // colourfulness, where a pastel look halves it and a vivid one nearly doubles it.
    constexpr double naturalChroma = 0.087;
    const double departure =
        std::clamp(0.92 * std::pow(std::max(reference.colourfulChroma, 0.005) / naturalChroma, 0.75), 0.6, 1.5);
    // A scene without colour says nothing of the look's saturation.
    const double ratio = greyScene ? 1.0 : sameScene * std::pow(raw, saturationShare) + (1 - sameScene) * departure;
    r.saturation = mono ? -100 : ratio <= 0.6 ? -20 : (std::min(ratio, 1.5) - 1) * 50;
    // A toned print's casts may be strong; a colour grade's wheels stay within what an edit uses.
    const double wheelCap = mono ? 100 : 30;

    std::array<AB, 3> wheelAim{}, startNeutral{};
    for (int i = 0; i < 9; ++i) {
        const auto m = measured(output(r, {1, 1, 1}));
        const auto& neutral = m.neutral;
        for (std::size_t j = 0; j < 3; ++j) {
            if (!(m.greys[j] > 0.01 * n)) continue;
            // From the same scene the photo's greys take the reference's; from another, they move
            // by the plan's shift from where they measure before any wheel. A black-and-white
            // match takes the reference's toning as it stands.
            if (i == 0) startNeutral[j] = neutral[j];
            const double apart = mono ? 0 : 1 - sameScene;
            const double same = mono ? 0 : sameScene;
            for (int c = 0; c < 2; ++c) {
                const double want = wantNeutral[j][c] + same * (base.neutral[j][c] - source.neutral[j][c]) +
                                    apart * (startNeutral[j][c] - source.neutral[j][c]);
                wheelAim[j][c] += 0.7 * (want - neutral[j][c]);
            }
            GradeWheel w = wheelFor(wheelAim[j], int(j));
            if (w.sat > wheelCap) {
                const AB& e = wheelResponse()[j][std::size_t(int(w.hue / 2) % 180)];
                wheelAim[j] = {wheelCap * e[0], wheelCap * e[1]};
                w.sat = wheelCap;
            }
            r.wheels[j] = w;
        }
        // Without colour there are no families to turn: the toning is the wheels' alone.
        for (std::size_t k = 0; k < 8 && !mono; ++k) {
            if (!(m.count[k] > 0.01 * n)) continue;
            const bool counted = base.count[k] > 0.01 * n;
            if (wantHue[k]) {
                const double from = counted ? halfTurn(base.hue[k] - source.hue[k]) : 0;
                const double d = wrap360(*wantHue[k] + from - m.hue[k] + 180) - 180;
                r.mixer[k].hue = std::clamp(r.mixer[k].hue + d / 30 * 100 * 0.7, -40.0, 40.0);
            }
            if (wantChroma[k] && m.chroma[k] > 0.001) {
                const double from = counted && source.chroma[k] > 0.001 ? base.chroma[k] / source.chroma[k] : 1;
                const double g = std::pow(*wantChroma[k] * from / m.chroma[k], 0.8);
                r.mixer[k].sat = std::clamp((g * (1 + r.mixer[k].sat / 100) - 1) * 100, -50.0, 50.0);
            }
        }
    }
    for (int i = 0; i < 3; ++i) toneStep(start());
    r.pins.clear();
    recipe = r;
}

GradeMatch::Measured GradeMatch::measured(const std::vector<Lab>& out) const {
    Measured m;
    std::array<double, 8> ca{}, cb{}, cc{};
    for (std::size_t s = 0; s < out.size(); ++s) {
        for (std::size_t j = 0; j < 3; ++j) {
            const double w = greyWeight_[s][j];
            m.greys[j] += w;
            m.neutral[j][0] += w * out[s][1];
            m.neutral[j][1] += w * out[s][2];
        }
        if (familyWeight_[s].empty()) continue;
        const double C = std::hypot(out[s][1], out[s][2]), h = std::atan2(out[s][2], out[s][1]);
        for (std::size_t k = 0; k < 8; ++k) {
            const double f = familyWeight_[s][k];
            if (!(f > 0.01)) continue;
            ca[k] += C * std::cos(h) * f, cb[k] += C * std::sin(h) * f, cc[k] += C * f, m.count[k] += f;
        }
    }
    for (std::size_t j = 0; j < 3; ++j)
        if (m.greys[j] > 0) m.neutral[j] = {m.neutral[j][0] / m.greys[j], m.neutral[j][1] / m.greys[j]};
    for (std::size_t k = 0; k < 8; ++k)
        if (m.count[k] > 0) m.hue[k] = hueOf(ca[k], cb[k]), m.chroma[k] = cc[k] / m.count[k];
    return m;
}

GradeMatch::Analysis GradeMatch::target() const {
    Analysis t = source;
    t.q = wantQ;
    t.neutral = wantNeutral;
    double num = 0, den = 0;
    for (std::size_t k = 0; k < 8; ++k) {
        t.hue[k] = wantHue[k].value_or(source.hue[k]);
        t.chroma[k] = wantChroma[k].value_or(source.chroma[k]);
        num += source.weight[k] * t.chroma[k];
        den += source.weight[k];
    }
    t.colourfulChroma = den > 0 ? num / den : source.colourfulChroma;
    return t;
}

GradeMatch::Score GradeMatch::score(Strengths st, const std::vector<ColorPin>& pins) const {
    Recipe r = recipe;
    r.pins = pins;
    return resemblance(Analysis(output(r, st)), target());
}

}  // namespace k58
