#include "print/soft_proof.h"

#include <cmath>
#include <mutex>
#include <utility>

#include "colour/color_space.h"
#include "platform/filters.h"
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

ProofTransform transform(const ProofSettings& s) {
    return ProofTransform{s.profilePath.value_or(""), s.intent == ProofSettings::Intent::relative, s.simulatePaper,
                          s.gamutWarning};
}

std::optional<ColourCube> cube(const ProofSettings& s, int n) {
    if (!s.profilePath || n < 2 || n > ColourCube::maxSize) return std::nullopt;
    const std::string key = cubeKey(s, n);
    {
        std::lock_guard lock(lastLock());
        if (last() && last()->first == key) return last()->second;
    }
    auto made = makeProofCube(transform(s), n);
    if (!made) return std::nullopt;
    std::lock_guard lock(lastLock());
    last() = std::make_pair(key, *made);
    return made;
}

double colourDifference(const std::array<double, 3>& p, const std::array<double, 3>& q) {
    return proofColourDifference(p, q);
}

double difference(const std::array<double, 3>& p, const std::array<double, 3>& q) {
    const Vec3 a = labOf(p), b = labOf(q);
    const double dl = a[0] - b[0], da = a[1] - b[1], db = a[2] - b[2];
    return 100 * std::sqrt(dl * dl + da * da + db * db);
}

Image apply(const Image& image, const ColourCube& cube) { return applyColourCube(image, cube, CubeSpace::displayP3); }

}  // namespace k58::SoftProof
