#include "platform/video_hdr.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace k58::videohdr {

namespace {

constexpr double kReferenceWhite = 203;  // cd/m², BT.2408
constexpr double kHlgPeak = 1000;        // the display BT.2100's HLG system gamma of 1.2 is for

std::array<float, 65536> tableOf(double (*light)(double)) {
    std::array<float, 65536> t{};
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = float(light(double(i) / 65535.0));
    return t;
}

// BT.2100's inverse OETF: scene light 0…1 from the signal.
double hlgScene(double e) {
    constexpr double a = 0.17883277, b = 1 - 4 * a, c = 0.55991072952956202;
    if (e <= 0) return 0;
    return e <= 0.5 ? e * e / 3 : (std::exp((e - c) / a) + b) / 12;
}

// SMPTE ST 2084's EOTF, relative to the reference white.
double pqDisplay(double e) {
    constexpr double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128, c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32,
                     c3 = 2392.0 / 4096 * 32;
    if (e <= 0) return 0;
    const double p = std::pow(e, 1 / m2);
    return 10000 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1) / kReferenceWhite;
}

}  // namespace

Signal signalOf(int transfer) {
    switch (transfer) {
        case AVCOL_TRC_ARIB_STD_B67: return Signal::hlg;
        case AVCOL_TRC_SMPTE2084: return Signal::pq;
        default: return Signal::none;
    }
}

const std::array<float, 65536>& linearTable(Signal signal) {
    static const std::array<float, 65536> hlg = tableOf(hlgScene), pq = tableOf(pqDisplay);
    return signal == Signal::pq ? pq : hlg;
}

namespace {

// Ys^0.2 read from a table in 128 steps an octave, taken from the float's own bits (no power or
// root a pixel): within two millionths of its value from Ys = 2^-25 to 1, a fifth of a power's
// cost. Darker than that, the light it gives is nothing the frame can show.
constexpr int kOctaves = 25, kSteps = 128;
const std::array<float, kOctaves * kSteps + 2>& gammaTable() {
    static const std::array<float, kOctaves * kSteps + 2> t = [] {
        std::array<float, kOctaves * kSteps + 2> out{};
        for (int e = 0; e <= kOctaves; ++e)
            for (int k = 0; k < kSteps && e * kSteps + k < int(out.size()); ++k)
                out[std::size_t(e * kSteps + k)] =
                    float(std::pow(std::ldexp(1 + double(k) / kSteps, e - kOctaves), 0.2));
        return out;
    }();
    return t;
}

float systemGain(const std::array<float, kOctaves * kSteps + 2>& table, float ys) {
    if (!(ys > 0x1p-25f)) return 0;
    ys = std::min(ys, 1.0f);
    std::uint32_t bits;
    std::memcpy(&bits, &ys, 4);
    const int e = int(bits >> 23) - (127 - kOctaves);
    const std::uint32_t m = bits & 0x7FFFFFu;
    const std::size_t i = std::size_t(e * kSteps) + (m >> 16);
    const float f = float(m & 0xFFFFu) * (1.0f / 65536);
    return table[i] + f * (table[i + 1] - table[i]);
}

}  // namespace

void toWorking(float* rgba, std::size_t count, Signal signal) {
    if (signal == Signal::none) return;
    // BT.2020 to linear sRGB (both D65).
    constexpr float m[9] = {1.6604910f,  -0.5876411f, -0.0728499f, -0.1245505f, 1.1328999f,
                            -0.0083494f, -0.0181508f, -0.1005789f, 1.1187297f};
    const float scale = float(kHlgPeak / kReferenceWhite);
    const auto& gains = gammaTable();
    for (std::size_t i = 0; i < count; ++i) {
        float* p = rgba + i * 4;
        float r = p[0], g = p[1], b = p[2];
        if (signal == Signal::hlg) {
            // The OOTF: display light = peak · Ys^(γ−1) · scene light, γ = 1.2.
            const float ys = 0.2627f * r + 0.6780f * g + 0.0593f * b;
            const float k = scale * systemGain(gains, ys);
            r *= k, g *= k, b *= k;
        }
        p[0] = m[0] * r + m[1] * g + m[2] * b;
        p[1] = m[3] * r + m[4] * g + m[5] * b;
        p[2] = m[6] * r + m[7] * g + m[8] * b;
    }
}

}  // namespace k58::videohdr
