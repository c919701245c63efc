/*
 * Decodes camera log pictures into display-ready working values, and makes the weave and flicker
 * of projected film for video. A decode has a fixed order: the sRGB curve recovers the code value,
 * the profile's curve makes each channel linear, the gamut matrix mixes the channels and the
 * filmic shoulder comes last. logToDisplay works the curves out, while the table route reads them
 * from a LogTables, built once for a profile under a mutex and then kept, so that kernels can hold
 * bare pointers into it. Weave and flicker draw on wobble, which depends on nothing but frame and
 * salt, so frames can be rendered in any order.
 */
#include "engine/log_footage.h"
#include "engine/log_lanes.h"
#include "engine/log_lanes_impl.h"

#include "edit/edit_settings.h"
#include "engine/source_info.h"
#include "engine/render_ops.h"
#include "engine/stage_context.h"
#include "platform/filters.h"
#include "platform/lanes_plain.h"
#include "platform/video_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace k58 {

namespace {
// The measures of a picture that looks like log footage: the 2nd and 98th percentiles of its
// luma in sRGB codes and its mean colour (largest less smallest code). Measured on stills
// encoded in each log format and as they are: log pictures keep their whites below about
// 0.7 and their colour weak; a picture of no colour at all (a grey texture) is no clip.
// A frame of one flat colour (a title card, a test pattern) has no tones to judge.
constexpr double kLogLowest = 0.03, kLogHighest = 0.76, kLogSpan = 0.7, kLogChroma = 0.2, kLogGrey = 0.004;
constexpr double kLogLeastSpan = 0.12;
}  // namespace

namespace {

constexpr double piLogFootage = 3.14159265358979323846;

using Mat = std::array<double, 9>;

// Row-major a · b: applied to a colour, b acts first and a second.
Mat product(const Mat& a, const Mat& b) {
    Mat m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) m[std::size_t(3 * r + c)] += a[std::size_t(3 * r + k)] * b[std::size_t(3 * k + c)];
    return m;
}

constexpr Mat identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
// This matrix and the next two take linear camera RGB to XYZ. The middle row of each sums to 1, so
// a grey keeps its value as Y.
constexpr Mat sGamut3Cine{0.5990839208, 0.2489255161, 0.1024464902,  0.2150758201, 0.8850685017,
                          -0.1001443219, -0.0320658495, -0.0276583907, 1.148781991};
constexpr Mat vGamut{0.679644, 0.152211, 0.1186, 0.260686, 0.774894, -0.03558, -0.00931, -0.004612, 1.10298};
constexpr Mat bt2020{0.636958, 0.144617, 0.168881, 0.2627, 0.677998, 0.059302, 0, 0.028073, 1.060985};
constexpr Mat xyzToWorking{3.2404542, -1.5371385, -0.4985314, -0.969266, 1.8760108,
                           0.041556,  0.0556434,  -0.2040259, 1.0572252};

// The decodes in one template, so the kernel runs them in single precision and the
// programming interface in double.
template <class T>
T decode(T v, LogProfile profile) {
    // A value v of 0 stands for the 10-bit code 64 and 1 for 940; cv is that code and y the code
    // as a fraction of 1023. Each case uses the form its constants are written for. With S-Log3, v
    // = 0.4064 gives cv = 420, the power is 1 and the result is 0.19 − 0.01 = 0.18, mid grey.
    const T cv = T(876) * v + T(64);
    const T y = cv / T(1023);
    switch (profile) {
    case LogProfile::none: return v;
    case LogProfile::slog3:
        return cv >= T(171.2102946929) ? std::pow(T(10), (cv - T(420)) / T(261.5)) * T(0.19) - T(0.01)
                                       : (cv - T(95)) * T(0.01125) / T(171.2102946929 - 95);
    case LogProfile::appleLog:
        // The square root cannot take a negative, so codes below 0 all decode to −0.0564, the
        // value of code 0.
        return v >= T(0.2085110) ? std::exp2((v - T(0.69336945)) / T(0.08550479)) - T(0.00964052)
                                 : std::sqrt(std::max(v, T(0)) / T(47.28711236)) - T(0.05641088);
    case LogProfile::vlog:
        return y < T(0.181) ? (y - T(0.125)) / T(5.6) : std::pow(T(10), (y - T(0.598206)) / T(0.241514)) - T(0.00873);
    case LogProfile::canonLog3: {
        // Three pieces: a logarithmic side for negative light, a straight line through 0 at v =
        // 0.12512219, and a logarithmic side for positive light. The factor 0.9 applies to all
        // three and logEncode divides it out first.
        T c;
        if (v < T(0.097465473)) c = -(std::pow(T(10), (T(0.12783901) - v) / T(0.36726845)) - T(1)) / T(14.98325);
        else if (v <= T(0.15277891)) c = (v - T(0.12512219)) / T(1.9754798);
        else c = (std::pow(T(10), (v - T(0.12240537)) / T(0.36726845)) - T(1)) / T(14.98325);
        return T(0.9) * c;
    }
    case LogProfile::fLog:
        return y >= T(0.100537775) ? (std::pow(T(10), (y - T(0.790453)) / T(0.344676)) - T(0.009468)) / T(0.555556)
                                   : (y - T(0.092864)) / T(8.735631);
    case LogProfile::fLog2:
        return y >= T(0.100686685) ? (std::pow(T(10), (y - T(0.384316)) / T(0.245281)) - T(0.064829)) / T(5.555556)
                                   : (y - T(0.092864)) / T(8.799461);
    case LogProfile::nLog: {
        if (cv < T(452)) {
            const T u = std::max(cv, T(0)) / T(650);
            return u * u * u - T(0.0075);
        }
        return std::exp((cv - T(619)) / T(150));
    }
    }
    return v;
}

template <class T>
T logTanh(T x) {
    // Past ±8 the result is already within about 2e-7 of ±1. Without the clamp a large x would
    // make e infinite and the quotient NaN.
    const T e = std::exp(T(2) * std::clamp(x, T(-8), T(8)));
    return (e - T(1)) / (e + T(1));
}

template <class T>
T filmic(T l) {
    // Written as a negated test so that NaN leaves here too, together with 0 and negatives, which
    // have no logarithm.
    if (!(l > T(0))) return l;
    const T e = std::log2(l / T(0.18));
    // e counts stops from mid grey. One stop below becomes −1.12, so 0.09 darkens to about 0.083.
    // One stop above becomes about 0.99, so 0.36 gives about 0.357. The tanh has slope 1 at its
    // start and so joins the untouched part without a kink. The limit of 2.47 stops is a linear
    // value of about 0.997, which keeps highlights just under 1.
    const T o = e < T(0) ? T(1.12) * e : e < T(0.5) ? e : T(0.5) + T(1.97) * logTanh((e - T(0.5)) / T(1.97));
    return T(0.18) * std::exp2(o);
}

// The inverse of decode's cv: 64 gives 0 and 940 gives 1, and codes under 64 come out negative.
double legal(double a) { return (a - 64) / 876; }

// The hash of the wobble: an integer and a salt to −1…1 through MurmurHash3's finaliser.
double hashed(std::uint64_t n, double salt) {
    // The salt is scaled before it is floored, so its fraction counts: 1.7 becomes an offset of
    // 1700005. The step through a signed integer keeps a negative salt defined, and the unsigned
    // sum may wrap.
    std::uint64_t z = n + std::uint64_t(std::int64_t(std::floor(salt * 1000003)));
    z ^= z >> 33;
    z *= 0xff51afd7ed558ccdULL;
    z ^= z >> 33;
    z *= 0xc4ceb9fe1a85ec53ULL;
    z ^= z >> 33;
    return double(z % 1000000) / 500000 - 1;
}

}  // namespace

// Each primary starts at Y = 1, so only the balance between the three is unknown; it is chosen so
// that RGB 1, 1, 1 gives the white. No y may be 0 and the primaries may not lie on one line, since
// either leads to a division by 0.
std::array<double, 9> rgbToXYZ(Chromaticity r, Chromaticity g, Chromaticity b, Chromaticity w) {
    auto xyz = [](Chromaticity c) { return std::array<double, 3>{c.x / c.y, 1, (1 - c.x - c.y) / c.y}; };
    const auto pr = xyz(r), pg = xyz(g), pb = xyz(b), pw = xyz(w);
    // Solve P · s = W for the scales s of the primaries' columns (Cramer's rule).
    const Mat p{pr[0], pg[0], pb[0], pr[1], pg[1], pb[1], pr[2], pg[2], pb[2]};
    auto det = [](const Mat& m) {
        return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
               m[2] * (m[3] * m[7] - m[4] * m[6]);
    };
    const double d = det(p);
    std::array<double, 3> s{};
    for (int c = 0; c < 3; ++c) {
        Mat q = p;
        // Cramer's rule: the white replaces column c, and the ratio of the determinants is the
        // scale of that primary.
        for (int row = 0; row < 3; ++row) q[std::size_t(3 * row + c)] = pw[std::size_t(row)];
        s[std::size_t(c)] = det(q) / d;
    }
    Mat m = p;
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c) m[std::size_t(3 * row + c)] *= s[std::size_t(c)];
    return m;
}

// The camera's matrix to XYZ acts first and xyzToWorking second. There is no white adaptation
// between them.
std::array<double, 9> logGamutMatrix(LogProfile profile) {
    switch (profile) {
    case LogProfile::none: return identity;
    case LogProfile::slog3: return product(xyzToWorking, sGamut3Cine);
    case LogProfile::vlog: return product(xyzToWorking, vGamut);
    case LogProfile::canonLog3:
        return product(xyzToWorking, rgbToXYZ({0.74, 0.27}, {0.17, 1.14}, {0.08, -0.1}, {0.3127, 0.329}));
    case LogProfile::appleLog:
    case LogProfile::fLog:
    case LogProfile::fLog2:
    case LogProfile::nLog: return product(xyzToWorking, bt2020);
    }
    return identity;
}

double logToLinear(double code, LogProfile profile) { return decode(code, profile); }

// Each case inverts the one in decode, but switches at a linear value where decode switches at a
// code. Formulas that give a 10-bit code, or a fraction of 1023, return through legal; Apple Log
// and Canon Log 3 give the 0…1 value directly. With S-Log3, 0.18 gives 420, and legal makes that
// 0.4064.
double logEncode(double x, LogProfile profile) {
    switch (profile) {
    case LogProfile::none: return x;
    case LogProfile::slog3:
        return legal(x >= 0.01125 ? 420 + 261.5 * std::log10((x + 0.01) / 0.19) : 95 + x * 76.2102946929 / 0.01125);
    case LogProfile::appleLog:
        // The square below has its lowest point here and would rise again for darker values, so
        // these stay at code 0.
        if (x < -0.05641088) return 0;
        if (x >= 0.01) return 0.08550479 * std::log2(x + 0.00964052) + 0.69336945;
        return 47.28711236 * (x + 0.05641088) * (x + 0.05641088);
    case LogProfile::vlog:
        return legal(1023 * (x >= 0.01 ? 0.241514 * std::log10(x + 0.00873) + 0.598206 : 5.6 * x + 0.125));
    case LogProfile::canonLog3: {
        const double c = x / 0.9;
        if (c < -0.014) return -0.36726845 * std::log10(1 - 14.98325 * c) + 0.12783901;
        if (c <= 0.014) return 1.9754798 * c + 0.12512219;
        return 0.36726845 * std::log10(1 + 14.98325 * c) + 0.12240537;
    }
    case LogProfile::fLog:
        return legal(1023 * (x >= 0.00089 ? 0.344676 * std::log10(0.555556 * x + 0.009468) + 0.790453
                                          : 8.735631 * x + 0.092864));
    case LogProfile::fLog2:
        return legal(1023 * (x >= 0.000889 ? 0.245281 * std::log10(5.555556 * x + 0.064829) + 0.384316
                                           : 8.799461 * x + 0.092864));
    case LogProfile::nLog:
        // Light under −0.0075 is held at 10-bit code 0, as decode holds negative codes at 0 before
        // it cubes them.
        return legal(x < 0.328 ? 650 * std::cbrt(std::max(x + 0.0075, 0.0)) : 150 * std::log(x) + 619);
    }
    return x;
}

double logFilmic(double linear) { return filmic(linear); }

namespace {

// The decode of the code whose working value (through the sRGB curve) is x, over x in 0…1 in
// 65536 steps; and the shoulder over positive values from 2^-20 to 2^12, read by the float's
// bits: 1024 steps an octave, linear in the value within each.
struct LogTables {
    static constexpr int kDecodeSteps = detail::LogTablesView::kDecodeSteps;
    static constexpr float kDecodeLow = detail::LogTablesView::kDecodeLow;
    static constexpr int kShoulderShift = detail::LogTablesView::kShoulderShift;  // the mantissa bits below a step
    static constexpr float kShoulderLow = detail::LogTablesView::kShoulderLow, kShoulderHigh = detail::LogTablesView::kShoulderHigh;
    std::vector<float> decoded, shoulder;
    std::array<float, 9> m{};
    std::int32_t lowBits = 0;

    // x = 1 lands on entry kDecodeSteps, and interpolation reads the entry after it as well, so
    // the table has two entries more than steps.
    explicit LogTables(LogProfile profile) : decoded(std::size_t(kDecodeSteps) + 2) {
        for (int i = 0; i <= kDecodeSteps + 1; ++i)
            decoded[std::size_t(i)] = float(decode(CS::toEncoded(double(i) / kDecodeSteps), profile));
        std::int32_t highBits = 0;
        std::memcpy(&lowBits, &kShoulderLow, sizeof lowBits);
        std::memcpy(&highBits, &kShoulderHigh, sizeof highBits);
        // The bits of positive floats rise with their values, so a difference of bits, shifted
        // down, serves as an index. At 1024 steps an octave, the 32 octaves take 32768 steps; the
        // entries beyond them give the last step an upper neighbour.
        shoulder.resize(std::size_t((highBits - lowBits) >> kShoulderShift) + 2);
        for (std::size_t j = 0; j < shoulder.size(); ++j) {
            const std::int32_t bits = lowBits + std::int32_t(j << kShoulderShift);
            float v;
            std::memcpy(&v, &bits, sizeof v);
            shoulder[j] = float(filmic(double(v)));
        }
        const Mat md = logGamutMatrix(profile);
        for (std::size_t i = 0; i < 9; ++i) m[i] = float(md[i]);
        // Each code's decode as the table gives it for the code's working value, step by step
        // as the kernels read it, so the same bits.
        linear = videorows::codeLinear();
        byCode.assign(65536, 0.0f);
        firstCode = 65536;
        // Walks down from the brightest code and stops at the first one whose working value is
        // under kDecodeLow. Entries below firstCode stay 0 and are no decodes, so a reader must
        // compare with firstCode before it uses byCode. A firstCode of 65536 would mean that no
        // code is covered.
        for (int c = 65535; c >= 0 && linear[c] >= kDecodeLow; --c) {
            firstCode = c;
            const float p = linear[c] * float(kDecodeSteps);
            const int at = int(p);
            const float f = p - float(at);
            const float lo = decoded[std::size_t(at)], hi = decoded[std::size_t(at) + 1];
            byCode[std::size_t(c)] = lo + (hi - lo) * f;
        }
    }

    std::vector<float> byCode;
    // Borrowed from videorows, not owned; the vectors beside it belong to this object.
    const float* linear = nullptr;
    int firstCode = 0;

    // The view holds bare pointers, so it is valid only while this object lives and its vectors
    // are not resized.
    detail::LogTablesView view() const {
        return {decoded.data(), shoulder.data(), m.data(), lowBits, byCode.data(), linear, firstCode};
    }
};

// Each profile's tables, made when first asked for and kept.
const LogTables& logTables(LogProfile profile) {
    static std::mutex lock;
    static std::array<std::unique_ptr<const LogTables>, 8> tables;
    // The lock is held while a table is built, so a second caller for the same profile waits and
    // does not build it again. A filled slot is never replaced, which keeps the returned reference
    // valid after the lock is gone. The array needs a slot for each profile, as the remainder only
    // keeps the index in bounds.
    std::lock_guard hold(lock);
    auto& t = tables[std::size_t(profile) % tables.size()];
    if (!t) t = std::make_unique<const LogTables>(profile);
    return *t;
}

}  // namespace

namespace {

// The tabled decode as a kernel; `byCode`: of pixels that hold codes, the groups the lanes stop
// at made working values first.
Image tabledKernel(const Image& image, LogProfile profile, bool byCode) {
    // Copied into the kernel by value. The tables it points to are kept for good, so the kernel
    // may run after this function has returned.
    const detail::LogTablesView view = logTables(profile).view();
    return image.applied([profile, view, byCode](float* px, std::size_t count) {
        // The lanes take each vector the tables hold; the loop, in groups of eight, the one they
        // stop at (values no decoder gives) and the last few.
        const detail::LogTabled lanes = byCode ? detail::logTabledCodesLanes() : detail::logTabledLanes();
        const detail::LogTabledGroups groups = detail::logTabledGroupsLanes();
        for (std::size_t i = 0; i < count;) {
            // Without lanes for this processor the groups below do all the work. Where the lanes
            // take nothing, the group still moves on by at least one pixel, so the loop ends.
            if (lanes) i += lanes(px + 4 * i, count - i, view);
            const std::size_t n = std::min<std::size_t>(8, count - i);
            if (n == 0) break;
            // Just the n pixels the group is about to take: those after them must still hold codes
            // when the lanes resume, and a second conversion would spoil them.
            if (byCode) videorows::codesLinearised(px + 4 * i, n);
            groups(px + 4 * i, n, profile, view);
            i += n;
        }
    });
}

}  // namespace

Image logToDisplayByTables(const Image& image, LogProfile profile) {
    return profile == LogProfile::none ? image : tabledKernel(image, profile, false);
}

Image logToDisplayByCodes(const Image& codes, LogProfile profile) {
    // With no profile there is nothing to decode, but the caller still expects working values, so
    // the codes are converted.
    if (profile == LogProfile::none) return codes.applied([](float* px, std::size_t count) { videorows::codesLinearised(px, count); });
    return tabledKernel(codes, profile, true);
}

Image logToDisplay(const Image& image, LogProfile profile) {
    if (profile == LogProfile::none) return image;
    const Mat md = logGamutMatrix(profile);
    std::array<float, 9> m;
    for (std::size_t i = 0; i < 9; ++i) m[i] = float(md[i]);
    // The curve has to come first: the profile's decode expects code values, and the image holds
    // their linear working values.
    return linearToSRGBCurve(image).applied(
        [profile, m](float* px, std::size_t count) { detail::logCurvesLanes()(px, count, profile, m.data()); });
}

bool looksLikeLog(const Image& image) {
    const auto px = Offscreen::pixels(image, 96);
    if (!px) return false;
    const std::size_t n = std::size_t(px->width) * std::size_t(px->height);
    // Too few pixels for percentiles to mean anything, so the answer is no, as it is when the
    // pixels cannot be had.
    if (n < 16) return false;
    auto code = [](float v) {
        const double x = std::clamp(double(v), 0.0, 1.0);  // NaN too
        return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
    };
    std::vector<double> luma(n);
    double chroma = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const float* p = &px->rgba[4 * i];
        const double r = code(p[0]), g = code(p[1]), b = code(p[2]);
        luma[i] = 0.2126 * r + 0.7152 * g + 0.0722 * b;
        chroma += std::max({r, g, b}) - std::min({r, g, b});
    }
    chroma /= double(n);
    auto at = [&](double q) {
        // The index is cut to a whole number: of 1000 pixels, q = 0.02 gives 19.98 and so entry
        // 19. nth_element reorders luma but keeps its values, so the second call is still right;
        // the order no longer matches the pixels.
        auto k = luma.begin() + std::ptrdiff_t(q * double(n - 1));
        std::nth_element(luma.begin(), k, luma.end());
        return *k;
    };
    const double low = at(0.02), high = at(0.98);
    // All six limits must hold. Percentiles of 0.10 and 0.65 with a mean colour of 0.08 pass, with
    // a span of 0.55; an upper percentile of 0.95 alone rules a picture out.
    return low > kLogLowest && high < kLogHighest && high - low < kLogSpan && high - low > kLogLeastSpan &&
           chroma < kLogChroma && chroma > kLogGrey;
}

std::vector<float> logToDisplayCube(LogProfile profile, int n) {
    if (n < 2) return {};
    const std::size_t side = std::size_t(n);
    // Filled with 1 so that alpha is done already; the loop writes only the three colours.
    std::vector<float> cube(4 * side * side * side, 1.0f);
    const Mat m = logGamutMatrix(profile);
    std::vector<double> decoded(side);
    // The decode treats each channel alone, so one row of n values serves all three axes. The
    // matrix mixes channels and has to be worked out at each lattice point.
    for (std::size_t i = 0; i < side; ++i) decoded[i] = decode(double(i) / double(n - 1), profile);
    float* e = cube.data();
    for (std::size_t b = 0; b < side; ++b)
        for (std::size_t g = 0; g < side; ++g)
            for (std::size_t r = 0; r < side; ++r, e += 4) {
                const double in[3] = {decoded[r], decoded[g], decoded[b]};
                for (int c = 0; c < 3; ++c) {
                    double v = in[c];
                    if (profile != LogProfile::none)
                        v = filmic(m[std::size_t(3 * c)] * in[0] + m[std::size_t(3 * c + 1)] * in[1] + m[std::size_t(3 * c + 2)] * in[2]);
                    // With no profile the lattice value is already a display code, and encoding it
                    // again would break the identity.
                    e[c] = float(std::clamp(profile == LogProfile::none ? v : CS::toEncoded(v), 0.0, 1.0));
                }
            }
    return cube;
}

double wobble(std::int64_t frame, double salt) {
    // Floor division, also for frames before the first.
    const std::int64_t k = frame >= 0 ? frame / 5 : -((-frame + 4) / 5);
    // p runs 0, 0.2 … 0.8 within a block of five frames. Frame 7 has k = 1 and p = 0.4; frame −3
    // has k = −1 and also p = 0.4, so the drift runs on evenly through frame 0.
    const double p = double(frame - 5 * k) / 5;
    // The cosine ease is flat at both ends, so the drift passes from block to block without a
    // jerk. At p = 0.4, e is about 0.35.
    const double e = (1 - std::cos(piLogFootage * p)) / 2;
    const double slow = (1 - e) * hashed(std::uint64_t(k), salt) + e * hashed(std::uint64_t(k) + 1, salt);
    const double fast = hashed(std::uint64_t(frame) * 7919u, salt);
    return std::clamp(0.75 * slow + 0.25 * fast, -1.0, 1.0);
}

Image weave(const Image& image, double amount, std::int64_t frame) {
    if (image.empty()) return image;
    const double w = image.width(), h = image.height();
    // Shifts are fractions of the picture, so the weave looks alike at any size. At 1920 × 1080
    // and amount 1 they reach 2.3 pixels across and 3.0 down, and the turn 0.0006 radians.
    // Separate salts let the three motions run independently.
    const double dx = amount * 0.0012 * wobble(frame, 1.7) * w;
    const double dy = amount * 0.0028 * wobble(frame, 5.3) * h;
    const double angle = amount * 0.0006 * wobble(frame, 9.1);
    // Leaves the pixels untouched, where a warp would resample them for nothing.
    if (dx == 0 && dy == 0 && angle == 0) return image;
    // The angle turns anticlockwise and dy moves up on screen; our rows run downwards.
    const double cx = w / 2, cy = h / 2;
    // Read from the inside out: the centre moves to the origin, the picture turns about it, and
    // the way back carries the shift.
    const Affine map =
        Affine::translation(cx + dx, cy - dy).after(Affine::rotation(-angle).after(Affine::translation(-cx, -cy)));
    return warpAffine(image, map, image.extent(), EdgeMode::clamp);
}

double flickerGain(const EditSettings& settings, const SourceInfo& info) {
    if (!info.isVideo || !(settings.flicker > 0)) return 1;
    // At flicker 100 the gain stays within 2^±0.07, about 0.953 to 1.050. The salt differs from
    // the weave's three, so brightness does not follow the movement.
    return std::exp2(settings.flicker / 100 * 0.07 * wobble(info.frame, 3.1));
}

bool logFootageActive(const EditSettings& settings) { return settings.logProfile != LogProfile::none; }

Image logFootageStage(const Image& image, const EditSettings& settings, const StageContext&) {
    return logToDisplay(image, settings.logProfile);
}

bool gateWeaveActive(const EditSettings& settings) { return settings.gateWeave > 0; }

Image gateWeaveStage(const Image& image, const EditSettings& settings, const StageContext& context) {
    // A photo, or a render without source information, has no frame number to drive the weave and
    // passes unchanged.
    if (!gateWeaveActive(settings) || !context.info || !context.info->isVideo) return image;
    return weave(image, settings.gateWeave / 100, context.info->frame);
}

namespace detail {

void srgbEncoded(float* v, int n) {
    // Goes through double for each value, as the LogTables constructor does for its decode, so
    // both use the same curve.
    for (int k = 0; k < n; ++k) v[k] = float(CS::toEncoded(double(v[k])));
}

void logCurvesPlain(float* px, std::size_t count, LogProfile profile, const float* m) {
    log_lanes::curves<lanes::Plain8>(px, count, profile, m);
}

void logTabledGroupsPlain(float* px, std::size_t count, LogProfile profile, const LogTablesView& t) {
    log_lanes::tabledGroups<lanes::Plain8>(px, count, profile, t);
}

}  // namespace detail

}  // namespace k58
