#include "looks/look_blend.h"

#include <cmath>
#include <cstddef>

#include "colour/lut_builder.h"
#include "looks/cube_file.h"

namespace k58 {

Vec3 sampleCube(const float* cube, int n, const Vec3& colour) {
    std::size_t lo[3];
    double f[3];
    for (int c = 0; c < 3; ++c) {
        const double v = colour[c] > 0 ? (colour[c] > 1 ? 1.0 : colour[c]) : 0.0;  // NaN → 0
        const double x = v * (n - 1);
        const int i = std::min(n - 2, static_cast<int>(std::floor(x)));
        lo[c] = static_cast<std::size_t>(i);
        f[c] = x - i;
    }
    const std::size_t side = static_cast<std::size_t>(n);
    const auto at = [&](std::size_t dr, std::size_t dg, std::size_t db) {
        return cube + 4 * ((lo[2] + db) * side * side + (lo[1] + dg) * side + (lo[0] + dr));
    };
    Vec3 out{};
    for (int c = 0; c < 3; ++c) {
        const auto lerp = [](double a, double b, double t) { return (1 - t) * a + t * b; };
        const auto plane = [&](std::size_t db) {
            return lerp(lerp(at(0, 0, db)[c], at(1, 0, db)[c], f[0]), lerp(at(0, 1, db)[c], at(1, 1, db)[c], f[0]), f[1]);
        };
        out[c] = lerp(plane(0), plane(1), f[2]);
    }
    return out;
}

bool hasUsableCube(const Look& look) {
    const int n = look.dimension;
    if (n < 2 || n > LUTBuilder::maxSize || !look.cube) return false;
    const std::size_t side = static_cast<std::size_t>(n);
    return look.cube->size() >= 4 * side * side * side;
}

namespace LookBlend {

std::vector<float> cube(const Look& a, const Look& b, double t) {
    const bool useA = hasUsableCube(a), useB = hasUsableCube(b);
    const float* ca = useA ? a.cube->data() : nullptr;
    const float* cb = useB ? b.cube->data() : nullptr;
    return LUTBuilder::bake(size, [&](const Vec3& c) {
        const Vec3 A = useA ? sampleCube(ca, a.dimension, c) : c;
        const Vec3 B = useB ? sampleCube(cb, b.dimension, c) : c;
        return Vec3{(1 - t) * A[0] + t * B[0], (1 - t) * A[1] + t * B[1], (1 - t) * A[2] + t * B[2]};
    });
}

const std::optional<FilmPreset>& film(const Look& a, const Look& b, double t) { return t < 0.5 ? a.film : b.film; }

Look look(const Look& a, const Look& b, double t, const std::string& name) {
    auto values = cube(a, b, t);
    Look out;
    out.id = previewID;
    out.name = name;
    out.dimension = size;
    out.isMono = LookLibrary::isMono(values);
    out.cube = std::make_shared<const std::vector<float>>(std::move(values));
    out.film = film(a, b, t);
    return out;
}

std::string note(const Look& a, const Look& b, double t) {
    const auto percent = [](double share) { return std::to_string(static_cast<long long>(std::round(share * 100))); };
    return percent(1 - t) + "% " + a.name + ", " + percent(t) + "% " + b.name + ".";
}

std::string source(const Look& a, const Look& b) { return a.name + " \u00d7 " + b.name; }

}  // namespace LookBlend
}  // namespace k58
