#include "print/soft_proof.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

#include "colour/color_space.h"
#include "platform/filters.h"
#include "platform/soft_proof.h"
#include "print/proof_settings.h"

namespace k58::SoftProof {

namespace {

// The last cube made, with its key; read and written only under the lock, which is never
// held while a cube is made.
std::mutex& lastLock() {
    static std::mutex m;
    return m;
}
std::optional<std::pair<std::string, ColourCube>>& last() {
    static std::optional<std::pair<std::string, ColourCube>> kept;
    return kept;
}

Vec3 labOf(const std::array<double, 3>& p3) { return CS::toOKLab(CS::p3ToSRGB * CS::toLinear(Vec3{p3[0], p3[1], p3[2]})); }

}  // namespace

std::string cubeKey(const ProofSettings& s, int n) {
    return s.profilePath.value_or("") + "|" + std::string(ProofSettings::rawValue(s.intent)) + "|" +
           (s.simulatePaper ? "true" : "false") + "|" + (s.gamutWarning ? "true" : "false") + "|" + std::to_string(n);
}

std::optional<ColourCube> cube(const ProofSettings& s, int n) {
    if (!s.profilePath || n < 2 || n > ColourCube::maxSize) return std::nullopt;
    const std::string key = cubeKey(s, n);
    {
        std::lock_guard lock(lastLock());
        if (last() && last()->first == key) return last()->second;
    }
    const std::size_t count = std::size_t(n) * std::size_t(n) * std::size_t(n);
    std::vector<float> lattice(3 * count);
    const float step = 1.0f / float(n - 1);
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                float* c = &lattice[3 * ((std::size_t(b) * n + g) * n + r)];
                c[0] = float(r) * step, c[1] = float(g) * step, c[2] = float(b) * step;
            }
    const std::filesystem::path profile(*s.profilePath);
    const Intent into = s.intent == ProofSettings::Intent::relative ? Intent::relativeColorimetric : Intent::perceptual;
    const Intent back = s.simulatePaper ? Intent::absoluteColorimetric : Intent::relativeColorimetric;
    const auto proofed = roundTrip(lattice, count, profile, into, back, false);
    if (!proofed) return std::nullopt;
    std::optional<std::vector<float>> reference;
    if (s.gamutWarning)
        reference = roundTrip(lattice, count, profile, Intent::relativeColorimetric, Intent::relativeColorimetric, true);

    std::vector<float> values(4 * count, 1.0f);
    for (std::size_t i = 0; i < count; ++i) {
        float* out = &values[4 * i];
        const float* p = &(*proofed)[3 * i];
        bool outside = false;
        if (reference) {
            const float* l = &lattice[3 * i];
            const float* q = &(*reference)[3 * i];
            outside = colourDifference({l[0], l[1], l[2]}, {q[0], q[1], q[2]}) > 5;
        }
        for (int k = 0; k < 3; ++k) {
            // A conversion that gives no number shows black rather than poisoning the lookup.
            const float v = std::isfinite(p[k]) ? p[k] : 0.0f;
            out[k] = outside ? float(warning[std::size_t(k)]) : std::clamp(v, 0.0f, 1.0f);
        }
    }
    ColourCube made(n, std::move(values));
    std::lock_guard lock(lastLock());
    last() = std::make_pair(key, made);
    return made;
}

double colourDifference(const std::array<double, 3>& p, const std::array<double, 3>& q) {
    const Vec3 a = labOf(p), b = labOf(q);
    const double dl = (a[0] - b[0]) / 3, da = a[1] - b[1], db = a[2] - b[2];
    return 100 * std::sqrt(dl * dl + da * da + db * db);
}

double difference(const std::array<double, 3>& p, const std::array<double, 3>& q) {
    const Vec3 a = labOf(p), b = labOf(q);
    const double dl = a[0] - b[0], da = a[1] - b[1], db = a[2] - b[2];
    return 100 * std::sqrt(dl * dl + da * da + db * db);
}

Image apply(const Image& image, const ColourCube& cube) { return applyColourCube(image, cube, CubeSpace::displayP3); }

}  // namespace k58::SoftProof
