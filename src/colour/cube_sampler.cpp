/*
 * Looks a colour up in a cube by trilinear interpolation between the eight entries around it. The
 * member checks the cube's shape first; the free function does no check of its own and needs n ≥ 2
 * with 4 · n³ floats behind the pointer.
 */
#include "colour/cube_sampler.h"

namespace k58 {

namespace {

// NaN fails the first comparison and becomes 0, which keeps the index cast in the lookup defined.
double clamp01(double c) { return c > 0 ? (c < 1 ? c : 1.0) : 0.0; }

}  // namespace

bool CubeSampler::isValid() const {
    // The size check keeps n³ from overflowing before the length is compared.
    return n >= 2 && n <= 1024 && cube.size() == static_cast<std::size_t>(4 * n * n * n);
}

Vec3 CubeSampler::sample(const Vec3& colour) const {
    // A malformed cube acts as the identity, apart from the clamp.
    if (!isValid()) return {clamp01(colour[0]), clamp01(colour[1]), clamp01(colour[2])};
    return sampleCube(cube.data(), n, colour);
}

Vec3 sampleCube(const float* cube, std::int64_t n, const Vec3& colour) {
    const Vec3 c = {clamp01(colour[0]), clamp01(colour[1]), clamp01(colour[2])};
    const double top = static_cast<double>(n - 1);
    std::int64_t i[3];
    double f[3];
    for (int k = 0; k < 3; ++k) {
        const double p = c[k] * top;
        i[k] = static_cast<std::int64_t>(p);
        // Input 1 falls on the last point, which has no right neighbour, so it is read as the end
        // of the last cell: with n = 33, p = 32 gives i = 31 and f = 1.
        if (i[k] > n - 2) i[k] = n - 2;
        f[k] = p - static_cast<double>(i[k]);
    }
    const float* base = cube + cubeIndex(n, i[0], i[1], i[2]);
    const std::size_t dr = 4, dg = static_cast<std::size_t>(4 * n), db = static_cast<std::size_t>(4 * n * n);
    Vec3 out;
    for (int ch = 0; ch < 3; ++ch) {
        const float* e = base + ch;
        auto lerp = [](double a, double b, double t) { return a * (1 - t) + b * t; };
        const double x00 = lerp(e[0], e[dr], f[0]);
        const double x10 = lerp(e[dg], e[dg + dr], f[0]);
        const double x01 = lerp(e[db], e[db + dr], f[0]);
        const double x11 = lerp(e[db + dg], e[db + dg + dr], f[0]);
        out[ch] = lerp(lerp(x00, x10, f[1]), lerp(x01, x11, f[1]), f[2]);
    }
    return out;
}

}  // namespace k58
