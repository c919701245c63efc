#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "platform/colour_cube_lanes.h"
#include "platform/cpu_dispatch.h"
#include "platform/filters.h"
#include "platform/pixel_maths.h"
#include "platform/reading_kernel.h"

namespace k58 {
namespace {

inline float encodeSRGBExact(float v) {
    const float a = std::abs(v);
    const float e = a <= 0.0031308f ? 12.92f * a : 1.055f * std::pow(a, 1.0f / 2.4f) - 0.055f;
    return std::copysign(e, v);
}

inline float decodeSRGBExact(float v) {
    const float a = std::abs(v);
    const float d = a <= 0.04045f ? a / 12.92f : std::pow((a + 0.055f) / 1.055f, 2.4f);
    return std::copysign(d, v);
}

// The curve sampled finely over 0…1 and interpolated: within 1e-7 of the exact curve
// and several times cheaper than pow, which dominates a cube lookup otherwise.
struct CurveTable {
    static constexpr int kSteps = 65536;
    // The live lookup's: 32 KB for the two curves, where the fine ones (512 KB) and a cube do
    // not stay in a core's cache. Linear between steps, the encoding is within 2e-5 of the
    // exact one where it bends most (just above its straight part), a two-hundredth of an
    // 8-bit code; the decoding within 1e-7.
    static constexpr int kLiveSteps = 4096;
    int steps;
    std::vector<float> values;
    explicit CurveTable(float (*curve)(float), int steps = kSteps) : steps(steps), values(std::size_t(steps) + 2) {
        for (int i = 0; i <= steps + 1; ++i) values[std::size_t(i)] = curve(float(double(i) / steps));
    }
    float operator()(float v, float (*exact)(float)) const {
        if (!(v >= 0.0f && v <= 1.0f)) return exact(v);
        return at(v);
    }
    // The live lookup's (CubeKernel::mirror): down to −1 the table at |v|, the sign put back.
    float mirrored(float v, float (*exact)(float)) const {
        const float a = std::fabs(v);
        if (!(a <= 1.0f)) return exact(v);
        return std::copysign(at(a), v);
    }
    float at(float v) const {
        const float p = v * float(steps);
        const int i = int(p);
        const float f = p - float(i);
        return values[std::size_t(i)] + (values[std::size_t(i) + 1] - values[std::size_t(i)]) * f;
    }
};

const CurveTable& encodeTable(CubeLookup lookup = CubeLookup::exact) {
    static const CurveTable table(encodeSRGBExact);
    static const CurveTable live(encodeSRGBExact, CurveTable::kLiveSteps);
    return lookup == CubeLookup::live ? live : table;
}

const CurveTable& decodeTable(CubeLookup lookup = CubeLookup::exact) {
    static const CurveTable table(decodeSRGBExact);
    static const CurveTable live(decodeSRGBExact, CurveTable::kLiveSteps);
    return lookup == CubeLookup::live ? live : table;
}

// The floats just above 1 whose exact encoding is still below 1, where a cube reads the
// encoding as it is; from 1.01 up the kernels take every value as 1 unasked. Each float up to
// there is tried once. Found to be the first few (one, with this library's pow), they are
// kept from index 1 on; found anywhere else, the count stays −1 and the kernels ask the curve.
struct NearOne {
    static constexpr int kMost = 8;
    std::array<float, kMost + 1> values{};
    int count = -1;
    NearOne() {
        int last = 0;
        bool first = true;
        int i = 1;
        for (float v = std::nextafter(1.0f, 2.0f); v < 1.01f; v = std::nextafter(v, 2.0f), ++i) {
            const float e = encodeSRGBExact(v);
            if (!(e < 1.0f)) continue;
            first = first && i == last + 1 && i <= kMost;
            if (first) values[std::size_t(i)] = e;
            last = i;
        }
        if (first) count = last;
    }
};

const NearOne& nearOneTable() {
    static const NearOne table;
    return table;
}

// Linear sRGB primaries to linear Display P3 primaries (both D65) and back.
constexpr float kSRGBToP3[9] = {0.8224621f, 0.1775380f, 0.0f,       0.0331941f, 0.9668058f,
                                0.0f,       0.0170827f, 0.0723974f, 0.9105199f};
constexpr float kP3ToSRGB[9] = {1.2249401f,  -0.2249404f, 0.0f,        -0.0420569f, 1.0420571f,
                                0.0f,        -0.0196376f, -0.0786361f, 1.0982735f};

inline void multiply3(const float* m, float* rgb) {
    const float r = rgb[0], g = rgb[1], b = rgb[2];
    rgb[0] = m[0] * r + m[1] * g + m[2] * b;
    rgb[1] = m[3] * r + m[4] * g + m[5] * b;
    rgb[2] = m[6] * r + m[7] * g + m[8] * b;
}

}  // namespace

namespace detail {
struct CubeSteps {
    int n = 0;
    std::weak_ptr<const std::vector<float>> source;  // by owner: an address may be reused
    std::once_flag made;
    std::vector<float> stepped;
};
}  // namespace detail

namespace {

// A cube larger than this is read as it is: its stepped form would be another half of it.
constexpr int kMostSteppedSide = 65;

std::shared_ptr<detail::CubeSteps> stepsFor(int n, const std::shared_ptr<const std::vector<float>>& values) {
    if (!values || n < 2 || n > kMostSteppedSide) return nullptr;
    auto steps = std::make_shared<detail::CubeSteps>();
    steps->n = n;
    steps->source = values;
    return steps;
}

}  // namespace

ColourCube::ColourCube(int side, std::vector<float> v)
    : n(side), values(std::make_shared<const std::vector<float>>(std::move(v))), steps(stepsFor(n, values)) {}

ColourCube::ColourCube(int side, std::shared_ptr<const std::vector<float>> v)
    : n(side), values(std::move(v)), steps(stepsFor(n, values)) {}

const float* ColourCube::stepped() const {
    if (!steps || steps->n != n || !valid()) return nullptr;
    if (steps->source.owner_before(values) || values.owner_before(steps->source)) return nullptr;
    std::call_once(steps->made, [&] {
        const float* v = data();
        const std::size_t side = std::size_t(n), count = side * side * side;
        std::vector<float> out(count * 8);
        for (std::size_t e = 0; e < count; ++e) {
            const bool last = e % side == side - 1;
            for (std::size_t c = 0; c < 4; ++c) {
                out[e * 8 + c] = v[e * 4 + c];
                out[e * 8 + 4 + c] = last ? 0.0f : v[e * 4 + 4 + c] - v[e * 4 + c];
            }
        }
        steps->stepped = std::move(out);
    });
    return steps->stepped.data();
}

bool ColourCube::valid() const {
    // The side is bounded first, so n³ cannot overflow.
    return n >= 2 && n <= maxSize && values && values->size() == std::size_t(n) * n * n * 4;
}

bool operator==(const ColourCube& a, const ColourCube& b) {
    if (a.n != b.n) return false;
    if (a.values == b.values) return true;
    static const std::vector<float> none;
    return (a.values ? *a.values : none) == (b.values ? *b.values : none);
}

std::array<double, 3> sampleCube(const float* cube, std::int64_t n, const std::array<double, 3>& colour) {
    const std::array<double, 3> c = {clamp01(colour[0]), clamp01(colour[1]), clamp01(colour[2])};
    const double top = static_cast<double>(n - 1);
    std::int64_t i[3];
    double f[3];
    for (int k = 0; k < 3; ++k) {
        const double p = c[std::size_t(k)] * top;
        i[k] = static_cast<std::int64_t>(p);
        if (i[k] > n - 2) i[k] = n - 2;
        f[k] = p - static_cast<double>(i[k]);
    }
    const float* base = cube + static_cast<std::size_t>(4 * (i[0] + n * (i[1] + n * i[2])));
    const std::size_t dr = 4, dg = static_cast<std::size_t>(4 * n), db = static_cast<std::size_t>(4 * n * n);
    std::array<double, 3> out{};
    for (std::size_t ch = 0; ch < 3; ++ch) {
        const float* e = base + ch;
        // a·(1 − t) + b·t, so a fraction of 1 reads the far entry exactly.
        auto lerp = [](double a, double b, double t) { return a * (1 - t) + b * t; };
        const double x00 = lerp(e[0], e[dr], f[0]);
        const double x10 = lerp(e[dg], e[dg + dr], f[0]);
        const double x01 = lerp(e[db], e[db + dr], f[0]);
        const double x11 = lerp(e[db + dg], e[db + dg + dr], f[0]);
        out[ch] = lerp(lerp(x00, x10, f[1]), lerp(x01, x11, f[1]), f[2]);
    }
    return out;
}

std::array<double, 3> ColourCube::sample(const std::array<double, 3>& colour) const {
    if (!valid()) return {clamp01(colour[0]), clamp01(colour[1]), clamp01(colour[2])};
    return sampleCube(values->data(), n, colour);
}

std::array<float, 3> ColourCube::sample(float r, float g, float b) const {
    const float in[3] = {r, g, b};
    int i[3];
    float f[3];
    for (int c = 0; c < 3; ++c) {
        const float v = std::isnan(in[c]) ? 0.0f : std::clamp(in[c], 0.0f, 1.0f);
        const float p = v * float(n - 1);
        i[c] = std::min(int(p), n - 2);
        f[c] = p - float(i[c]);
    }
    const std::size_t sg = std::size_t(n), sb = std::size_t(n) * n;
    const float* base = values->data() + (std::size_t(i[0]) + sg * i[1] + sb * i[2]) * 4;
    std::array<float, 3> out{};
    for (int c = 0; c < 3; ++c) {
        auto at = [&](std::size_t dr, std::size_t dg, std::size_t db) { return base[(dr + sg * dg + sb * db) * 4 + c]; };
        const float x00 = at(0, 0, 0) + (at(1, 0, 0) - at(0, 0, 0)) * f[0];
        const float x10 = at(0, 1, 0) + (at(1, 1, 0) - at(0, 1, 0)) * f[0];
        const float x01 = at(0, 0, 1) + (at(1, 0, 1) - at(0, 0, 1)) * f[0];
        const float x11 = at(0, 1, 1) + (at(1, 1, 1) - at(0, 1, 1)) * f[0];
        const float y0 = x00 + (x10 - x00) * f[1];
        const float y1 = x01 + (x11 - x01) * f[1];
        out[c] = y0 + (y1 - y0) * f[2];
    }
    return out;
}

namespace {

using Lanes = float __attribute__((vector_size(16)));

inline Lanes lanesAt(const float* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The trilinear lookup of ColourCube::sample with the four channels of an entry in one
// vector; the same operations in the same order, so the same results.
inline void sampleCube(const float* values, int n, const float* rgb, float* out) {
    int i[3];
    float f[3];
    for (int c = 0; c < 3; ++c) {
        const float v = std::isnan(rgb[c]) ? 0.0f : std::clamp(rgb[c], 0.0f, 1.0f);
        const float p = v * float(n - 1);
        i[c] = std::min(int(p), n - 2);
        f[c] = p - float(i[c]);
    }
    const std::size_t sg = std::size_t(n) * 4, sb = std::size_t(n) * n * 4;
    const float* base = values + (std::size_t(i[0]) + std::size_t(n) * i[1] + std::size_t(n) * n * i[2]) * 4;
    const Lanes f0 = {f[0], f[0], f[0], f[0]}, f1 = {f[1], f[1], f[1], f[1]}, f2 = {f[2], f[2], f[2], f[2]};
    auto lerp = [](Lanes a, Lanes b, Lanes t) { return a + (b - a) * t; };
    const Lanes x00 = lerp(lanesAt(base), lanesAt(base + 4), f0);
    const Lanes x10 = lerp(lanesAt(base + sg), lanesAt(base + sg + 4), f0);
    const Lanes x01 = lerp(lanesAt(base + sb), lanesAt(base + sb + 4), f0);
    const Lanes x11 = lerp(lanesAt(base + sb + sg), lanesAt(base + sb + sg + 4), f0);
    const Lanes y0 = lerp(x00, x10, f1);
    const Lanes y1 = lerp(x01, x11, f1);
    const Lanes r = lerp(y0, y1, f2);
    out[0] = r[0];
    out[1] = r[1];
    out[2] = r[2];
}

}  // namespace

namespace detail {

int widestCubeLanes() { return cpu::runs(cpu::Isa::avx512f) ? 16 : cpu::runs(cpu::Isa::avx2) ? 8 : 1; }

}  // namespace detail

namespace {

// A 3 × 3 matrix as its columns, each in the first three lanes of a vector.
struct Columns {
    Lanes c0, c1, c2;
    explicit Columns(const float* m)
        : c0{m[0], m[3], m[6], 0}, c1{m[1], m[4], m[7], 0}, c2{m[2], m[5], m[8], 0} {}
    Lanes operator*(Lanes v) const { return c0 * v[0] + c1 * v[1] + c2 * v[2]; }
};

constexpr float kIdentity3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// clampedToGamut's kernel over a span, many pixels at a time where `lanes` and the vector
// width allow.
struct GamutClamp {
    // The transfer curve keeps 0 and 1 and is monotone, so the linear values clamp alike.
    const float* toP3;
    const float* fromP3;
    Columns to, from;
    detail::ClampLanesFn wide;
    GamutClamp(CubeSpace space, bool lanes)
        : toP3(space == CubeSpace::displayP3 ? kSRGBToP3 : kIdentity3),
          fromP3(space == CubeSpace::displayP3 ? kP3ToSRGB : kIdentity3), to(toP3), from(fromP3),
          wide(lanes ? wideFor(detail::widestCubeLanes()) : nullptr) {}
    static detail::ClampLanesFn wideFor(int lanes) {
        return lanes >= 16 ? detail::gamutClampLanes16 : lanes >= 8 ? detail::gamutClampLanes8 : nullptr;
    }
    // The same operations many pixels at a time where the processor allows; the rest here.
    void operator()(float* px, std::size_t count) const {
        const Lanes zero = {0, 0, 0, 0}, one = {1, 1, 1, 1};
        for (std::size_t i = wide ? wide(px, count, toP3, fromP3) : 0; i < count; ++i) {
            float* p = px + i * 4;
            const float a = p[3];
            if (!(a > 0)) {
                p[0] = p[1] = p[2] = 0;
                continue;
            }
            const bool opaque = a == 1;  // dividing and multiplying by one changes nothing
            Lanes c = to * (opaque ? lanesAt(p) : lanesAt(p) / a);
            c = c > zero ? c : zero;  // NaN as 0
            c = c < one ? c : one;
            Lanes out = opaque ? from * c : (from * c) * a;
            out[3] = a;
            std::memcpy(p, &out, sizeof out);
        }
    }
};

// Which part of the lookup a pass runs (CubeKernel's inputOnly and fromInput).
enum class CubePart { whole, input, fromInput };

// applyColourCube, or with a `keep` applyColourCubeOver, with a `clampAfter` clampedToGamut in
// that space following in the same pass; or one `part` of applyColourCube.
Image cubeApplied(const Image& image, const ColourCube& cube, CubeSpace space, CubeLookup lookup, float keep = 0,
                  const CubeSpace* clampAfter = nullptr, CubePart part = CubePart::whole, RollOffSpan roll = nullptr) {
    if (!cube.valid() && part == CubePart::whole) {
        const Image rolled = roll ? image.applied(ColourKernel([roll](float* px, std::size_t n) { roll(px, n); })) : image;
        return clampAfter ? clampedToGamut(rolled, *clampAfter) : rolled;
    }
    const ColourCube shared = cube;  // shares the values: nothing is copied
    const bool p3 = space == CubeSpace::displayP3, curved = space != CubeSpace::asIs;
    const bool toInput = part == CubePart::input, fromInput = part == CubePart::fromInput;
    detail::CubeKernel k;
    k.n = shared.n;
    k.toP3 = p3 && !fromInput ? kSRGBToP3 : nullptr;
    k.fromP3 = p3 ? kP3ToSRGB : nullptr;
    k.inputOnly = toInput;
    k.fromInput = fromInput;
    k.rollOff = roll && !fromInput;
    // Built here, not inside the first span.
    const CurveTable& encode = encodeTable(lookup);
    const CurveTable& decode = decodeTable(lookup);
    k.encode = curved && !fromInput ? encode.values.data() : nullptr;
    k.decode = curved ? decode.values.data() : nullptr;
    k.steps = encode.steps;
    k.mirror = lookup == CubeLookup::live;
    k.encodeExact = encodeSRGBExact;
    k.decodeExact = decodeSRGBExact;
    if (curved) {
        const NearOne& nearOne = nearOneTable();
        k.nearOne = nearOne.values.data();
        k.nearOneCount = nearOne.count;
    }
    k.keep = keep;
    // The clamp's vector kernel runs inside the cube's; the pixels after its whole vectors
    // are clamped one at a time once the cube is done with them.
    const std::optional<GamutClamp> clamp =
        clampAfter ? std::optional<GamutClamp>(std::in_place, *clampAfter, false) : std::nullopt;
    if (clamp) k.clampTo = clamp->toP3, k.clampFrom = clamp->fromP3;
    const int lanes = detail::widestCubeLanes();
    const detail::CubeLanesFn wide = lanes >= 16 ? detail::cubeLanes16 : lanes >= 8 ? detail::cubeLanes8 : nullptr;
    const CurveTable* tables[2] = {&encode, &decode};
    // Made here, not inside the first span; `shared` keeps it.
    const float* stepped = wide && !toInput ? shared.stepped() : nullptr;
    // It reads its pixels where they lie: first in a chain, from the picture's own buffer.
    return image.applied(PlacedKernel(ReadingKernel{[shared, stepped, k, wide, p3, curved, keep, clamp, tables, toInput,
                                                     fromInput, roll = k.rollOff ? roll : nullptr](const float* in, float* rgba,
                                                                                                std::size_t all) {
        detail::CubeKernel run = k;
        run.cube = shared.data();
        run.cubeSteps = stepped;
        const std::size_t done = wide ? wide(in, rgba, all, run) : 0;
        float* px = rgba + done * 4;
        const std::size_t count = all - done;
        // The few pixels after the whole vectors are worked where they are written.
        if (in != rgba) std::memcpy(px, in + done * 4, count * 4 * sizeof(float));
        if (roll) roll(px, count);
        const float* values = run.cube;
        const int n = shared.n;
        const CurveTable& encode = *tables[0];
        const CurveTable& decode = *tables[1];
        // Each step runs over a block of pixels before the next, so the independent lookups
        // of neighbouring pixels overlap instead of waiting on one pixel's chain.
        constexpr std::size_t kBlock = 64;
        float rgb[kBlock][3];
        float out[kBlock][3];
        for (std::size_t start = 0; start < count; start += kBlock) {
            float* block = px + start * 4;
            const std::size_t m = std::min(kBlock, count - start);
            for (std::size_t i = 0; i < m; ++i) {
                const float* p = block + i * 4;
                const float a = p[3];
                if (fromInput) {
                    rgb[i][0] = p[0];
                    rgb[i][1] = p[1];
                    rgb[i][2] = p[2];
                    continue;
                }
                if (!(a > 0)) {
                    rgb[i][0] = rgb[i][1] = rgb[i][2] = 0;
                    continue;
                }
                if (a == 1) {  // opaque: dividing by one changes nothing, so skip it
                    rgb[i][0] = p[0];
                    rgb[i][1] = p[1];
                    rgb[i][2] = p[2];
                } else {
                    rgb[i][0] = p[0] / a;
                    rgb[i][1] = p[1] / a;
                    rgb[i][2] = p[2] / a;
                }
                if (p3) multiply3(kSRGBToP3, rgb[i]);
            }
            if (curved && !fromInput)
                for (std::size_t i = 0; i < m; ++i)
                    for (float& v : rgb[i]) v = run.mirror ? encode.mirrored(v, encodeSRGBExact) : encode(v, encodeSRGBExact);
            if (toInput) {
                for (std::size_t i = 0; i < m; ++i) std::memcpy(block + i * 4, rgb[i], sizeof rgb[i]);
                continue;
            }
            for (std::size_t i = 0; i < m; ++i) sampleCube(values, n, rgb[i], out[i]);
            if (keep != 0)
                for (std::size_t i = 0; i < m; ++i)
                    for (int c = 0; c < 3; ++c) out[i][c] = out[i][c] + keep * rgb[i][c];
            if (curved)
                for (std::size_t i = 0; i < m; ++i)
                    for (float& v : out[i]) v = run.mirror ? decode.mirrored(v, decodeSRGBExact) : decode(v, decodeSRGBExact);
            for (std::size_t i = 0; i < m; ++i) {
                float* p = block + i * 4;
                const float a = p[3];
                if (!(a > 0)) {
                    p[0] = p[1] = p[2] = 0;
                    continue;
                }
                if (p3) multiply3(kP3ToSRGB, out[i]);
                p[0] = out[i][0] * a;
                p[1] = out[i][1] * a;
                p[2] = out[i][2] * a;
            }
        }
        if (clamp) (*clamp)(px, count);
    }}));
}

// linearToSRGBCurve (encode) or sRGBToLinearCurve, through the live lookup's tables for a live frame.
Image transferCurve(const Image& image, bool encode, CubeLookup lookup) {
    const CurveTable* table = encode ? &encodeTable(lookup) : &decodeTable(lookup);  // built here, not in a span
    float (*exact)(float) = encode ? encodeSRGBExact : decodeSRGBExact;
    const bool mirror = lookup == CubeLookup::live;
    const int lanes = detail::widestCubeLanes();
    const detail::CurveLanesFn wide = lanes >= 16 ? detail::curveLanes16 : lanes >= 8 ? detail::curveLanes8 : nullptr;
    return image.applied(ColourKernel([table, exact, wide, mirror](float* px, std::size_t count) {
        const std::size_t done = wide ? wide(px, count, table->values.data(), table->steps, exact, mirror) : 0;
        for (std::size_t i = done; i < count; ++i)
            for (int c = 0; c < 3; ++c)
                px[i * 4 + c] = mirror ? table->mirrored(px[i * 4 + c], exact) : (*table)(px[i * 4 + c], exact);
    }));
}

}  // namespace

Image applyColourCube(const Image& image, const ColourCube& cube, CubeSpace space, CubeLookup lookup,
                      RollOffSpan rolledFirst) {
    return cubeApplied(image, cube, space, lookup, 0, nullptr, CubePart::whole, rolledFirst);
}

Image colourCubeInput(const Image& image, CubeSpace space, CubeLookup lookup) {
    return cubeApplied(image, ColourCube(), space, lookup, 0, nullptr, CubePart::input).flattened();
}

Image applyColourCubeToInput(const Image& input, const ColourCube& cube, CubeSpace space, CubeLookup lookup) {
    if (!cube.valid()) throw std::invalid_argument("a cube's input needs a cube to finish it");
    return cubeApplied(input, cube, space, lookup, 0, nullptr, CubePart::fromInput);
}

Image applyColourCubeOver(const Image& image, const ColourCube& cube, CubeSpace space, float keep, CubeLookup lookup,
                          RollOffSpan rolledFirst) {
    return cubeApplied(image, cube, space, lookup, keep, nullptr, CubePart::whole, rolledFirst);
}

Image applyColourCubeOverClamped(const Image& image, const ColourCube& cube, CubeSpace space, float keep,
                                 CubeSpace clampSpace, CubeLookup lookup, RollOffSpan rolledFirst) {
    return cubeApplied(image, cube, space, lookup, keep, &clampSpace, CubePart::whole, rolledFirst);
}

Image clampedToGamut(const Image& image, CubeSpace space) {
    const GamutClamp clamp(space, true);
    return image.applied(ColourKernel([clamp](float* px, std::size_t count) { clamp(px, count); }));
}

Image colourMatrix(const Image& image, Rgba r, Rgba g, Rgba b, Rgba a, Rgba bias) {
    return image.applied(ColourKernel([r, g, b, a, bias](float* px, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            float* p = px + i * 4;
            const float alpha = p[3];
            const float inv = alpha > 0 ? 1.0f / alpha : 0.0f;
            const float s[4] = {p[0] * inv, p[1] * inv, p[2] * inv, alpha};
            float o[4];
            for (int c = 0; c < 4; ++c) {
                // Each vector holds one output channel's weights for R, G, B and A.
                const Rgba& w = c == 0 ? r : c == 1 ? g : c == 2 ? b : a;
                o[c] = w[0] * s[0] + w[1] * s[1] + w[2] * s[2] + w[3] * s[3] + bias[c];
            }
            const float outAlpha = std::clamp(o[3], 0.0f, 1.0f);
            p[0] = o[0] * outAlpha;
            p[1] = o[1] * outAlpha;
            p[2] = o[2] * outAlpha;
            p[3] = outAlpha;
        }
    }));
}

Image linearToSRGBCurve(const Image& image, CubeLookup lookup) { return transferCurve(image, true, lookup); }

Image sRGBToLinearCurve(const Image& image, CubeLookup lookup) { return transferCurve(image, false, lookup); }

}  // namespace k58
