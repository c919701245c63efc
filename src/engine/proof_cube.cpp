/*
 * Sends an even grid of encoded Display P3 colours through the printer profile in one batch and
 * packs the results as four floats a point. With the gamut warning on, a second batch gives a
 * reference. Grid, proof and reference share one point order, so one index links them. Marking
 * compares grid with reference, so the chosen intents don't affect it.
 */
#include "engine/proof_cube.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>
#include <vector>

#include "colour/color_space.h"
#include "platform/soft_proof.h"

namespace k58 {

namespace {

Vec3 labOf(const std::array<double, 3>& p3) { return CS::toOKLab(CS::p3ToSRGB * CS::toLinear(Vec3{p3[0], p3[1], p3[2]})); }

}  // namespace

std::optional<ColourCube> makeProofCube(const ProofTransform& t, int n) {
    // At least two points a side keeps the step's division by n - 1 from dividing by zero.
    if (t.profilePath.empty() || n < 2 || n > ColourCube::maxSize) return std::nullopt;
    const std::size_t count = std::size_t(n) * std::size_t(n) * std::size_t(n);
    std::vector<float> lattice(3 * count);
    const float step = 1.0f / float(n - 1);
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                // Red runs fastest, then green, then blue: with n = 65, r 1, g 2, b 0 is point
                // 131, at float 393.
                float* c = &lattice[3 * ((std::size_t(b) * n + g) * n + r)];
                c[0] = float(r) * step, c[1] = float(g) * step, c[2] = float(b) * step;
            }
    const std::filesystem::path profile(t.profilePath);
    using SoftProof::Intent;
    const Intent into = t.relativeIntent ? Intent::relativeColorimetric : Intent::perceptual;
    const Intent back = t.simulatePaper ? Intent::absoluteColorimetric : Intent::relativeColorimetric;
    const auto proofed = SoftProof::roundTrip(lattice, count, profile, into, back, false);
    if (!proofed) return std::nullopt;
    std::optional<std::vector<float>> reference;
    if (t.gamutWarning)
        reference = SoftProof::roundTrip(lattice, count, profile, Intent::relativeColorimetric, Intent::relativeColorimetric, true);

    // The fourth channel keeps this 1; the loop writes only three.
    std::vector<float> values(4 * count, 1.0f);
    for (std::size_t i = 0; i < count; ++i) {
        float* out = &values[4 * i];
        const float* p = &(*proofed)[3 * i];
        bool outside = false;
        // If the reference conversion failed, the proof is still returned, with nothing marked.
        if (reference) {
            const float* l = &lattice[3 * i];
            const float* q = &(*reference)[3 * i];
            outside = proofColourDifference({l[0], l[1], l[2]}, {q[0], q[1], q[2]}) > 5;
        }
        for (int k = 0; k < 3; ++k) {
            // A conversion that gives no number shows black rather than poisoning the lookup.
            const float v = std::isfinite(p[k]) ? p[k] : 0.0f;
            out[k] = outside ? float(proofWarning[std::size_t(k)]) : std::clamp(v, 0.0f, 1.0f);
        }
    }
    return ColourCube(n, std::move(values));
}

double proofColourDifference(const std::array<double, 3>& p, const std::array<double, 3>& q) {
    const Vec3 a = labOf(p), b = labOf(q);
    // A lightness gap of 0.12 alone measures 4, inside the warning's limit of 5; the same gap in a
    // measures 12.
    const double dl = (a[0] - b[0]) / 3, da = a[1] - b[1], db = a[2] - b[2];
    return 100 * std::sqrt(dl * dl + da * da + db * db);
}

}  // namespace k58
