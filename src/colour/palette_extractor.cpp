/*
 * Thins the colours to an evenly strided sample, picks starting centres from it, refines them with
 * k-means and measures each cluster's share and spread. Shares and spreads therefore describe the
 * sample, not the full input. A fixed random state, a fixed number of rounds, ties going to the
 * earlier centre and a stable sort make the result repeatable for the same colours in the same
 * order.
 */
#include "colour/palette_extractor.h"
#include "platform/split_mix.h"

#include <algorithm>
#include <cmath>

namespace k58::PaletteExtractor {

namespace {

// Differences in a and b count twice as much as in lightness.
double distance2(const Vec3& p, const Vec3& q) {
    const double dl = p[0] - q[0], da = 2 * (p[1] - q[1]), db = 2 * (p[2] - q[2]);
    return dl * dl + da * da + db * db;
}

double hueOfPaletteExtractor(double a, double b) {
    double h = std::fmod(std::atan2(b, a) * (180.0 / 3.14159265358979323846), 360.0);
    if (h < 0) h += 360.0;
    return h < 360.0 ? h : 0.0;  // a tiny negative angle would otherwise round up to 360
}

// Needs at least one centre; extract seeds the first before calling it.
std::size_t nearestPaletteExtractor(const Vec3& p, const std::vector<Vec3>& centres) {
    std::size_t best = 0;
    double bestD = distance2(p, centres[0]);
    for (std::size_t j = 1; j < centres.size(); ++j) {
        const double d = distance2(p, centres[j]);
        if (d < bestD) bestD = d, best = j;  // strict: the earlier centre wins ties
    }
    return best;
}

}  // namespace

std::vector<PaletteColor> extract(const std::vector<Vec3>& colours, int k) {
    if (k < 1) return {};
    const std::size_t total = colours.size();
    // Also turns away empty input, so the middle sample taken as the first centre exists.
    if (total < 4 * static_cast<std::size_t>(k)) return {};

    // The integer division keeps between 6000 and 11999 samples of larger inputs: 20000 colours
    // give step 3 and 6667 samples, 11999 give step 1 and keep all.
    const std::size_t step = total < 6000 ? 1 : total / 6000;
    std::vector<Vec3> samples;
    samples.reserve(total / step + 1);
    for (std::size_t i = 0; i < total; i += step) samples.push_back(colours[i]);
    const std::size_t n = samples.size();

    // k-means++ seeding.
    std::vector<Vec3> centres{samples[n / 2]};
    // Squared distance from each sample to its nearest centre so far, lowered as centres are
    // added.
    std::vector<double> dist(n);
    for (std::size_t i = 0; i < n; ++i) dist[i] = distance2(samples[i], centres[0]);
    SplitMix64 random{0x5EED};  // the same state every call, so the seeding is reproducible
    while (centres.size() < static_cast<std::size_t>(k)) {
        double sum = 0;
        for (double d : dist) sum += d;
        // Every sample already sits on a centre, as when there are fewer distinct colours than k,
        // so the palette goes on with fewer centres.
        if (sum <= 0) break;
        double target = random.uniform() * sum;
        // The last sample is the fallback if rounding leaves target just above 0 after the walk.
        // Otherwise a sample is picked in proportion to its distance: for distances 0, 1, 3 and a
        // draw of 0.5, target runs 2, 1, −2 and the third is chosen.
        std::size_t chosen = n - 1;
        for (std::size_t i = 0; i < n; ++i) {
            target -= dist[i];
            if (target <= 0) {
                chosen = i;
                break;
            }
        }
        centres.push_back(samples[chosen]);
        for (std::size_t i = 0; i < n; ++i) dist[i] = std::min(dist[i], distance2(samples[i], centres.back()));
    }

    // Exactly 14 Lloyd iterations.
    const std::size_t m = centres.size();
    // Each round assigns and then moves the centres, so after the last one a centre with members
    // is exactly their mean, which the spread below relies on.
    std::vector<std::size_t> assignment(n);
    for (int iteration = 0; iteration < 14; ++iteration) {
        std::vector<Vec3> sums(m, Vec3{0, 0, 0});
        std::vector<std::size_t> counts(m, 0);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t j = nearestPaletteExtractor(samples[i], centres);
            assignment[i] = j;
            for (int c = 0; c < 3; ++c) sums[j][c] += samples[i][c];
            ++counts[j];
        }
        // A centre that lost all its samples stays where it was, and may win some back in a later
        // round.
        for (std::size_t j = 0; j < m; ++j)
            if (counts[j] > 0)
                for (int c = 0; c < 3; ++c) centres[j][c] = sums[j][c] / static_cast<double>(counts[j]);
    }

    std::vector<PaletteColor> palette;
    for (std::size_t j = 0; j < m; ++j) {
        const Vec3& c = centres[j];
        const double chroma = std::sqrt(c[1] * c[1] + c[2] * c[2]);
        const double hue = hueOfPaletteExtractor(c[1], c[2]);
        double sumL = 0, sumC = 0, sumH = 0;
        std::size_t members = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (assignment[i] != j) continue;
            const Vec3& s = samples[i];
            const double ci = std::sqrt(s[1] * s[1] + s[2] * s[2]);
            double dh = std::fmod(hueOfPaletteExtractor(s[1], s[2]) - hue, 360.0);
            // Takes the short way round the circle: a sample at 10 against a centre at 350 gives
            // −340, which becomes 20.
            if (dh > 180) dh -= 360;
            if (dh < -180) dh += 360;
            // Hue means little near grey, so its deviation fades below chroma 0.05: 90 degrees off
            // at chroma 0.01 counts as 18.
            const double wh = std::min(ci / 0.05, 1.0) * dh;
            sumL += (s[0] - c[0]) * (s[0] - c[0]);
            sumC += (ci - chroma) * (ci - chroma);
            sumH += wh * wh;
            ++members;
        }
        if (members == 0) continue;
        const double count = static_cast<double>(members);
        PaletteColor colour;
        colour.lab = c;
        colour.lch = {c[0], chroma, hue};
        colour.share = count / static_cast<double>(n);
        colour.spread = {std::sqrt(sumL / count), std::sqrt(sumC / count), std::sqrt(sumH / count)};
        // Shares are not rescaled after small families are dropped, so they may add up to less
        // than 1.
        if (colour.share >= 0.015) palette.push_back(colour);
    }
    std::stable_sort(palette.begin(), palette.end(),
                     [](const PaletteColor& a, const PaletteColor& b) { return a.share > b.share; });
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i].id = static_cast<std::int64_t>(i);
    return palette;
}

}  // namespace k58::PaletteExtractor
