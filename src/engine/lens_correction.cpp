/*
 * Applies a lens's radial polynomials to a picture: a brightness gain, and a resampling that moves
 * pixels along the line to the centre. Both work on radii divided by half the diagonal, so the
 * same coefficients fit any picture size. Correction evaluates the distortion polynomial directly,
 * while the opposite mapping inverts it numerically. The last two functions decide from the
 * settings and the source whether a profile is used.
 */
#include "engine/lens_correction.h"
#include "edit/edit_settings.h"
#include "engine/source_info.h"
#include "platform/remap.h"

#include <algorithm>
#include <cmath>

namespace k58 {

namespace {

struct Frame {
    float cx, cy, halfDiag;
};

// Pixel-index coordinates: the centre of the extent lies at ((w − 1) / 2, (h − 1) / 2).
Frame frameOf(Extent e) {
    // A 4×3 extent gives centre (1.5, 1) and half diagonal 2.5.
    return {float(e.width - 1) / 2, float(e.height - 1) / 2,
            float(0.5 * std::sqrt(double(e.width) * e.width + double(e.height) * e.height))};
}

}  // namespace

// Solves ru · (1 + k1·ru² + k2·ru⁴) = rd by eight fixed-point steps from ru = rd. With rd = 1, k1
// = 0.1, k2 = 0 the values run 1, 0.909, 0.924, 0.921, settling near 0.922.
double undistortedRadius(double rd, double k1, double k2) {
    double ru = rd;
    for (int i = 0; i < 8; ++i) {
        const double r2 = ru * ru;
        // The floor of 0.2 keeps the divisor positive under strongly negative coefficients.
        ru = rd / std::max(1 + k1 * r2 + k2 * r2 * r2, 0.2);
    }
    return ru;
}

Image lensCorrected(const Image& image, const LensProfile& p) {
    if (image.empty()) return image;
    const Frame f = frameOf(image.extent());
    Image out = image;
    if (p.hasVignette()) {
        const float v1 = float(p.v1), v2 = float(p.v2), v3 = float(p.v3);
        const float inv = 1.0f / (f.halfDiag * f.halfDiag);
        // The gain comes before the resampling, because its radius is measured where the pixel lay
        // in the uncorrected picture.
        out = out.applied(PlacedKernel([f, v1, v2, v3, inv](float* px, std::size_t n, SpanStart at) {
            const float dy = float(at.y) - f.cy;
            for (std::size_t i = 0; i < n; ++i) {
                const float dx = float(at.x + int(i)) - f.cx;
                const float r2 = (dx * dx + dy * dy) * inv;
                const float v = 1 + v1 * r2 + v2 * r2 * r2 + v3 * r2 * r2 * r2;
                // v = 0.5 doubles the pixel; the floor limits the gain to 5. The fourth channel
                // keeps its value.
                const float gain = 1 / std::max(v, 0.2f);
                for (int c = 0; c < 3; ++c) px[i * 4 + c] *= gain;
            }
        }));
    }
    if (p.k1 == 0 && p.k2 == 0) return out;
    const float k1 = float(p.k1), k2 = float(p.k2);
    return remapped(out, out.extent(), [f, k1, k2](int y, int width, float* pts) {
        const float dy = (float(y) - f.cy) / f.halfDiag;
        for (int x = 0; x < width; ++x) {
            const float dx = (float(x) - f.cx) / f.halfDiag;
            const float r2 = dx * dx + dy * dy;
            const float s = 1 + k1 * r2 + k2 * r2 * r2;
            pts[x * 2] = f.cx + dx * s * f.halfDiag;
            pts[x * 2 + 1] = f.cy + dy * s * f.halfDiag;
        }
    });
}

Image lensDistorted(const Image& image, double k1, double k2) {
    if (image.empty()) return image;
    const Frame f = frameOf(image.extent());
    return remapped(image, image.extent(), [f, k1, k2](int y, int width, float* pts) {
        const double dy = (double(y) - f.cy) / f.halfDiag;
        for (int x = 0; x < width; ++x) {
            const double dx = (double(x) - f.cx) / f.halfDiag;
            const double rd = std::sqrt(dx * dx + dy * dy);
            double sx = x, sy = y;
            // At the centre the ratio would be 0 / 0, so the pixel keeps its own position.
            if (rd > 0.000001) {
                const double s = undistortedRadius(rd, k1, k2) / rd;
                sx = f.cx + dx * s * f.halfDiag;
                sy = f.cy + dy * s * f.halfDiag;
            }
            pts[x * 2] = float(sx);
            pts[x * 2 + 1] = float(sy);
        }
    });
}

bool lensProfileApplies(const LensProfile& profile, const EditSettings& s, const SourceInfo& info) {
    if (!s.useLensProfile || info.isVideo) return false;
    // A RAW source needs `withBuiltIn` to equal `lensCorrection`; other stills take either kind.
    return profile.withBuiltIn == s.lensCorrection || !info.isRAW;
}

std::optional<LensProfile> renderLensProfile(const EditSettings& s, const SourceInfo& info,
                                             const LensProfileStore& store) {
    // Tested before the lookup, so the store isn't searched in vain.
    if (!s.useLensProfile || info.isVideo) return std::nullopt;
    auto p = store.match(info.model, info.lens, info.focal);
    if (!p || !lensProfileApplies(*p, s, info)) return std::nullopt;
    return p;
}

}  // namespace k58
