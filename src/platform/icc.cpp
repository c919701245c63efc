#include "platform/icc.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <emmintrin.h>
#include <immintrin.h>
#include <xmmintrin.h>
#include <tbb/parallel_for.h>

#include "platform/cpu_dispatch.h"
#include "platform/icc_internal.h"
#include "platform/icc_lanes.h"
#include "platform/lcms_handles.h"

namespace k58 {
namespace {

using Profile = LcmsProfile;

const char* descriptionOf(ColourSpace space) {
    switch (space) {
    case ColourSpace::sRGB: return "sRGB IEC61966-2.1";
    case ColourSpace::displayP3: return "Display P3";
    case ColourSpace::adobeRGB: return "Adobe RGB (1998)";
    case ColourSpace::linearSRGB: return "Linear sRGB";
    }
    return "";
}

// `linearLight` keeps the primaries but drops the transfer curve (for conversions).
Profile makeProfile(ColourSpace space, bool linearLight = false) {
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE primaries;
    switch (space) {
    case ColourSpace::displayP3: primaries = {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}}; break;
    case ColourSpace::adobeRGB: primaries = {{0.640, 0.330, 1.0}, {0.210, 0.710, 1.0}, {0.150, 0.060, 1.0}}; break;
    default: primaries = {{0.640, 0.330, 1.0}, {0.300, 0.600, 1.0}, {0.150, 0.060, 1.0}}; break;
    }
    cmsToneCurve* curve = nullptr;
    if (space == ColourSpace::linearSRGB || linearLight) {
        curve = cmsBuildGamma(nullptr, 1.0);
    } else if (space == ColourSpace::adobeRGB) {
        curve = cmsBuildGamma(nullptr, 563.0 / 256.0);
    } else {
        const double srgb[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
        curve = cmsBuildParametricToneCurve(nullptr, 4, srgb);
    }
    cmsToneCurve* curves[3] = {curve, curve, curve};
    Profile profile(cmsCreateRGBProfile(&d65, &primaries, curves));
    cmsFreeToneCurve(curve);
    cmsMLU* desc = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(desc, "en", "US", descriptionOf(space));
    cmsWriteTag(profile.get(), cmsSigProfileDescriptionTag, desc);
    cmsMLUfree(desc);
    cmsMLU* copyright = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(copyright, "en", "US", "No copyright, use freely");
    cmsWriteTag(profile.get(), cmsSigCopyrightTag, copyright);
    cmsMLUfree(copyright);
    return profile;
}

std::vector<std::uint8_t> saveProfile(ColourSpace space) {
    Profile profile = makeProfile(space);
    // Version 2, as cameras and other editors embed: readers that know only version 2
    // ignore a version 4 profile, and every later reader takes version 2.
    cmsSetProfileVersion(profile.get(), 2.1);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile.get(), nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(profile.get(), bytes.data(), &size);
    return bytes;
}

}  // namespace

std::vector<std::uint8_t> profileOfChunks(const double* encodingGamma, const Chromaticities* primaries, bool grey) {
    // Writers state sRGB as 1/2.2 and its primaries: that stays sRGB, as it always read.
    const bool srgbGamma = !encodingGamma || std::abs(*encodingGamma * 2.2 - 1.0) <= 0.05;
    constexpr Chromaticities srgb{{0.3127, 0.3290}, {0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}};
    auto near = [](const double* a, const double* b) { return std::abs(a[0] - b[0]) <= 0.005 && std::abs(a[1] - b[1]) <= 0.005; };
    const Chromaticities& c = primaries ? *primaries : srgb;
    const bool srgbPrimaries = near(c.white, srgb.white) && (grey || (near(c.red, srgb.red) && near(c.green, srgb.green) &&
                                                                      near(c.blue, srgb.blue)));
    if (srgbGamma && srgbPrimaries) return {};
    if (encodingGamma && !(*encodingGamma > 0.01 && *encodingGamma < 100)) return {};
    cmsToneCurve* curve = nullptr;
    if (encodingGamma) {
        curve = cmsBuildGamma(nullptr, 1.0 / *encodingGamma);
    } else {
        const double params[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
        curve = cmsBuildParametricToneCurve(nullptr, 4, params);
    }
    if (!curve) return {};
    const cmsCIExyY white{c.white[0], c.white[1], 1.0};
    const cmsCIExyYTRIPLE rgb{{c.red[0], c.red[1], 1.0}, {c.green[0], c.green[1], 1.0}, {c.blue[0], c.blue[1], 1.0}};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    Profile profile(grey ? cmsCreateGrayProfile(&white, curve) : cmsCreateRGBProfile(&white, &rgb, curves));
    cmsFreeToneCurve(curve);
    if (!profile) return {};  // primaries that make no colour space (all on one line)
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(profile.get(), nullptr, &size) || size == 0) return {};
    std::vector<std::uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size)) return {};
    return bytes;
}

namespace {

Profile openProfile(const std::vector<std::uint8_t>& bytes, cmsColorSpaceSignature space) {
    if (bytes.size() < 132) return nullptr;
    Profile p(cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size())));
    if (p && cmsGetColorSpace(p.get()) != space) return nullptr;
    return p;
}

Profile openRGBProfile(const std::vector<std::uint8_t>& bytes) { return openProfile(bytes, cmsSigRgbData); }

// The sRGB transfer curve removed, as a table over every sample value.
const std::vector<float>& srgbDecodeTable(detail::SampleDepth depth) {
    static const std::array<std::vector<float>, 2> tables = [] {
        std::array<std::vector<float>, 2> t;
        for (int k = 0; k < 2; ++k) {
            const int n = k == 0 ? 256 : 65536;
            t[k].resize(n);
            for (int i = 0; i < n; ++i) {
                const double c = double(i) / (n - 1);
                t[k][i] = float(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
            }
        }
        return t;
    }();
    return tables[depth == detail::SampleDepth::eight ? 0 : 1];
}

// Pseudo-random sample codes below `levels` for checking a shortcut against lcms.
std::vector<std::uint32_t> probeCodes(std::size_t count, std::uint32_t levels) {
    std::vector<std::uint32_t> codes(count);
    std::uint32_t state = 0x9E3779B9u;
    for (std::uint32_t& c : codes) {
        state = state * 1664525u + 1013904223u;
        c = (state >> 8) % levels;
    }
    return codes;
}

// When each output channel of the RGBA float transform depends on its own input channel
// alone (a profile with the working primaries, sRGB ones above all), the transform of
// every sample value, one table per channel; lcms evaluates the curves with a double pow
// per sample, which dominates decoding otherwise. Empty when the channels mix.
// `spread`: the samples are grey ones spread to R = G = B, so the channels never differ.
std::array<std::vector<float>, 3> separableTables(void* transform, std::uint32_t levels, float scale, bool spread) {
    std::array<std::vector<float>, 3> tables;
    std::vector<float> ramp(std::size_t(levels) * 4);
    for (std::uint32_t i = 0; i < levels; ++i)
        for (int c = 0; c < 4; ++c) ramp[std::size_t(i) * 4 + c] = float(i) * scale;
    cmsDoTransform(transform, ramp.data(), ramp.data(), levels);
    for (int c = 0; c < 3; ++c) {
        tables[c].resize(levels);
        for (std::uint32_t i = 0; i < levels; ++i) tables[c][i] = ramp[std::size_t(i) * 4 + c];
    }
    if (spread) return tables;
    const std::size_t probes = 1024;
    const std::vector<std::uint32_t> codes = probeCodes(probes * 3, levels);
    std::vector<float> mixed(probes * 4);
    for (std::size_t i = 0; i < probes; ++i) {
        for (int c = 0; c < 3; ++c) mixed[i * 4 + c] = float(codes[i * 3 + c]) * scale;
        mixed[i * 4 + 3] = 1;
    }
    cmsDoTransform(transform, mixed.data(), mixed.data(), cmsUInt32Number(probes));
    for (std::size_t i = 0; i < probes; ++i)
        for (int c = 0; c < 3; ++c) {
            const float expected = tables[c][codes[i * 3 + c]];
            // Only float rounding of a nearly diagonal matrix may separate the two.
            if (!(std::abs(mixed[i * 4 + c] - expected) <= 1e-6f * std::max(1.0f, std::abs(expected))))
                return {};
        }
    return tables;
}

// A float RGB transform between two linear-light profiles is a 3 × 3 matrix; read it off
// the unit vectors and confirm it on in- and out-of-range colours. Empty when it is not
// one (then lcms does the work).
std::optional<std::array<float, 9>> linearMatrix(void* transform) {
    float unit[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    cmsDoTransform(transform, unit, unit, 3);
    std::array<float, 9> m;  // row major: output channel r, input channel c at r * 3 + c
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[std::size_t(r * 3 + c)] = unit[c * 3 + r];
    const std::size_t probes = 256;
    const std::vector<std::uint32_t> codes = probeCodes(probes * 3, 4001);
    std::vector<float> rgb(probes * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = float(codes[i]) / 2000.0f - 0.5f;  // −0.5 … 1.5
    std::vector<float> out = rgb;
    cmsDoTransform(transform, out.data(), out.data(), cmsUInt32Number(probes));
    for (std::size_t i = 0; i < probes; ++i)
        for (int r = 0; r < 3; ++r) {
            const float* v = &rgb[i * 3];
            const float expected = m[std::size_t(r * 3)] * v[0] + m[std::size_t(r * 3 + 1)] * v[1] + m[std::size_t(r * 3 + 2)] * v[2];
            if (!(std::abs(out[i * 3 + r] - expected) <= 1e-6f * std::max(1.0f, std::abs(expected)))) return std::nullopt;
        }
    return m;
}

}  // namespace

const std::vector<std::uint8_t>& iccProfile(ColourSpace space) {
    static const std::array<std::vector<std::uint8_t>, 4> profiles = {
        saveProfile(ColourSpace::sRGB), saveProfile(ColourSpace::displayP3), saveProfile(ColourSpace::adobeRGB),
        saveProfile(ColourSpace::linearSRGB)};
    return profiles[std::size_t(space)];
}

std::string iccDescription(const std::vector<std::uint8_t>& bytes) {
    Profile p(bytes.size() >= 132 ? cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size())) : nullptr);
    if (!p) return {};
    char text[256] = {};
    const cmsUInt32Number n = cmsGetProfileInfoASCII(p.get(), cmsInfoDescription, "en", "US", text, sizeof text);
    return n ? std::string(text) : std::string();
}

// From the header's colour space field alone: readers ask of every profile they meet, and a
// press profile can be a megabyte that lcms would copy to open.
bool isGreyProfile(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() >= 132 && std::memcmp(bytes.data() + 16, "GRAY", 4) == 0;
}

namespace detail {
namespace {

// A profile's transform into the working space and its per-channel tables, made once for
// every band and photo that carries the same profile: making them costs more than
// converting a band of a million pixels through them.
struct IntoWorking {
    LcmsTransform transform;
    bool grey = false;  // the profile reads grey pixels' first channel
    std::once_flag made8, made16;
    std::array<std::vector<float>, 3> tables8, tables16;  // empty when the channels mix

    const std::array<std::vector<float>, 3>& tables(bool eight) {
        std::once_flag& made = eight ? made8 : made16;
        std::array<std::vector<float>, 3>& t = eight ? tables8 : tables16;
        std::call_once(made, [&] {
            t = separableTables(transform.get(), eight ? 256u : 65536u, eight ? 1.0f / 255.0f : 1.0f / 65535.0f, grey);
        });
        return t;
    }
};

std::shared_ptr<IntoWorking> intoWorkingFor(const std::vector<std::uint8_t>& profileBytes) {
    static std::mutex lock;
    static std::vector<std::pair<std::vector<std::uint8_t>, std::shared_ptr<IntoWorking>>> made;  // newest last
    {
        std::lock_guard guard(lock);
        for (const auto& [bytes, into] : made)
            if (bytes == profileBytes) return into;
    }
    auto into = std::make_shared<IntoWorking>();
    Profile in = openRGBProfile(profileBytes);
    if (!in && (in = openProfile(profileBytes, cmsSigGrayData))) into->grey = true;
    if (in) {
        Profile linear = openRGBProfile(iccProfile(ColourSpace::linearSRGB));
        // Float to float keeps lcms unbounded, so colours outside sRGB come out below 0
        // or above 1 instead of clipped. No cache: one transform serves every row thread.
        // Grey samples come spread to RGBA: the profile reads the first, and the other
        // three ride along as extra channels.
        into->transform.reset(cmsCreateTransform(in.get(), into->grey ? (TYPE_GRAY_FLT | EXTRA_SH(3)) : TYPE_RGBA_FLT,
                                                 linear.get(), TYPE_RGBA_FLT, INTENT_RELATIVE_COLORIMETRIC,
                                                 cmsFLAGS_NOCACHE));
    }
    std::lock_guard guard(lock);
    for (const auto& [bytes, kept] : made)
        if (bytes == profileBytes) return kept;
    constexpr std::size_t kKept = 8;  // a few profiles: a batch's photos mostly share theirs
    if (made.size() == kKept) made.erase(made.begin());
    made.emplace_back(profileBytes, into);
    return into;
}

}  // namespace

void toWorkingSpace(const std::vector<std::uint8_t>& profileBytes, SampleDepth depth, const void* src, float* dst,
                    std::size_t count, std::size_t rowPixels, std::size_t imagePixels) {
    if (rowPixels == 0 || count == 0) return;
    const std::size_t rows = count / rowPixels;
    const bool eight = depth == SampleDepth::eight;
    const std::shared_ptr<IntoWorking> into = profileBytes.empty() ? nullptr : intoWorkingFor(profileBytes);
    void* const transform = into ? into->transform.get() : nullptr;
    const bool floating = depth == SampleDepth::floating;
    const std::vector<float>& table = srgbDecodeTable(floating ? SampleDepth::sixteen : depth);
    const float scale = eight ? 1.0f / 255.0f : floating ? 1.0f : 1.0f / 65535.0f;
    // Tabulating 16-bit samples costs 65536 transforms, worth it for large images only.
    static const std::array<std::vector<float>, 3> none;
    const std::array<std::vector<float>, 3>& tables =
        transform && !floating && (eight || std::max(count, imagePixels) >= 16 * 65536) ? into->tables(eight) : none;
    const bool tabulated = !tables[0].empty();
    tbb::parallel_for(std::size_t(0), rows, [&](std::size_t y) {
        float* out = dst + y * rowPixels * 4;
        const std::size_t first = y * rowPixels * 4;
        auto sample = [&](std::size_t i) -> float {
            if (floating) {
                const float v = static_cast<const float*>(src)[first + i];
                return std::isfinite(v) ? v : 0.0f;
            }
            return eight ? float(static_cast<const std::uint8_t*>(src)[first + i])
                         : float(static_cast<const std::uint16_t*>(src)[first + i]);
        };
        if (eight && (tabulated || !transform)) {
            // 8-bit samples through their tables, alpha applied as they are read: the same
            // products as the second pass below.
            const std::uint8_t* in = static_cast<const std::uint8_t*>(src) + first;
            const float* r = tabulated ? tables[0].data() : table.data();
            const float* g = tabulated ? tables[1].data() : table.data();
            const float* b = tabulated ? tables[2].data() : table.data();
            for (std::size_t x = 0; x < rowPixels; ++x) {
                const std::uint8_t* p = in + x * 4;
                const float a = std::clamp(float(p[3]) * scale, 0.0f, 1.0f);
                out[x * 4 + 0] = r[p[0]] * a;
                out[x * 4 + 1] = g[p[1]] * a;
                out[x * 4 + 2] = b[p[2]] * a;
                out[x * 4 + 3] = a;
            }
            return;
        }
        if (tabulated) {
            for (std::size_t x = 0; x < rowPixels; ++x)
                for (int c = 0; c < 3; ++c) out[x * 4 + c] = tables[c][std::size_t(sample(x * 4 + c))];
        } else if (transform) {
            for (std::size_t i = 0; i < rowPixels * 4; ++i) out[i] = sample(i) * scale;
            cmsDoTransform(transform, out, out, cmsUInt32Number(rowPixels));
        } else if (floating) {
            // Float samples without a profile are taken as linear light already.
            for (std::size_t i = 0; i < rowPixels * 4; ++i) out[i] = sample(i);
        } else {
            for (std::size_t i = 0; i < rowPixels * 4; ++i)
                if (i % 4 != 3) out[i] = table[std::size_t(sample(i))];
        }
        for (std::size_t x = 0; x < rowPixels; ++x) {
            const float a = std::clamp(sample(x * 4 + 3) * scale, 0.0f, 1.0f);
            out[x * 4 + 0] *= a;
            out[x * 4 + 1] *= a;
            out[x * 4 + 2] *= a;
            out[x * 4 + 3] = a;
        }
    });
}

bool workingSpaceStaysFinite(const std::vector<std::uint8_t>& profileBytes, SampleDepth depth) {
    if (depth == SampleDepth::floating) return false;
    const std::shared_ptr<IntoWorking> into = profileBytes.empty() ? nullptr : intoWorkingFor(profileBytes);
    if (!into || !into->transform) return true;
    if (depth != SampleDepth::eight) return false;
    for (const std::vector<float>& t : into->tables(true))
        for (const float v : t)
            if (!std::isfinite(v)) return false;
    return true;
}

// Where each 16-bit code of a space's curve begins, and the curve's straight-line guess per
// bucket of floats sharing their upper 16 bits (the values in 0…1 take 0x3F81 buckets).
struct SixteenBitCodes {
    std::vector<float> starts;  // 65 537: code k holds the values from starts[k] below starts[k + 1]
    std::vector<float> base, slope;
};

struct OutputConversion::State {
    ColourSpace space;
    bool eight;
    float top;
    LcmsTransform transform;
    std::optional<std::array<float, 9>> matrix;
    bool identity = false;  // the matrix changes nothing
    // For 8 bits, where each code begins: the least value that reaches it, found by halving
    // (the curves rise steadily), so a value's code comes from a table walk instead of a pow.
    // The walk starts at the code of the value's bucket, buckets being the floats that share
    // their upper 16 bits: values in 0…1 order as their bits do, and every code spans more
    // than one bucket, so the walk takes one step at most.
    std::array<float, 257> starts{};
    std::vector<std::uint8_t> firstCode;
    // Whether no bucket holds values of more than two codes (checked as the table is made),
    // so one step from the bucket's first code finds any value's: no walk, no branch.
    bool oneStep = false;
    // For 16 bits the same starts, shared by every conversion to the space; a value's code is
    // guessed from the curve drawn straight across its bucket (within a fraction of a code)
    // and set right against the starts (convertRow).
    const SixteenBitCodes* codes16 = nullptr;
    const SixteenBitCodes& sixteenBitCodes() const;

    float encode(float v) const {
        if (space == ColourSpace::linearSRGB) return v;
        if (space == ColourSpace::adobeRGB) return std::pow(v, 256.0f / 563.0f);
        return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
    }
    long quantised(float v) const { return std::lround(encode(std::clamp(v, 0.0f, 1.0f)) * top); }
    static std::size_t bucket(float v) { return std::bit_cast<std::uint32_t>(v) >> 16; }
    std::uint8_t eightBit(float v) const {
        v = v > 0 ? std::min(v, 1.0f) : 0.0f;  // and never −0, whose bits are not in order
        int k = firstCode[bucket(v)];
        k += starts[std::size_t(k) + 1] <= v;
        if (oneStep) return std::uint8_t(k);
        while (starts[std::size_t(k) + 1] <= v) ++k;
        return std::uint8_t(k);
    }
    // For the codes of opaque pixels many at a time (icc_lanes.h), where the processor has
    // the vectors and the matrix suffices.
    std::vector<std::int32_t> firstCode32;
    std::vector<float> firstNext;  // starts[firstCode[b] + 1]
    // With one step at most, a bucket's first code and where in the bucket its next one
    // starts (its low 16 bits; 0x10000 when it starts past the bucket) in one word, code
    // above bit 17: one gather a channel instead of two.
    std::vector<std::uint32_t> firstStep;
    detail::OpaqueRuns opaqueRuns = nullptr;
    detail::OpaqueRuns straightRuns = nullptr;
    std::uint32_t white = 0;  // an opaque (1, 1, 1)'s codes and alpha, as convertRow makes them
    detail::OpaqueCodeTables codeTables() const {
        return {matrix->data(), identity, oneStep, firstStep.data(), firstCode32.data(), firstNext.data(), starts.data(),
                white};
    }
};

// The codes of the curve at 16 bits, made once per space: the least value reaching each code,
// found by halving over the floats' bits (the curve rises steadily), and a straight-line
// guess of the code across each bucket.
const SixteenBitCodes& OutputConversion::State::sixteenBitCodes() const {
    const State& s = *this;
    static std::array<std::once_flag, 4> made;
    static std::array<SixteenBitCodes, 4> codes;
    const std::size_t at = std::size_t(s.space);
    std::call_once(made[at], [&] {
        SixteenBitCodes& c = codes[at];
        const std::uint32_t one = std::bit_cast<std::uint32_t>(1.0f);
        c.starts.assign(65537, 0.0f);
        c.starts[0] = -1;
        c.starts[65536] = 2;
        tbb::parallel_for(1, 65536, [&](int k) {
            std::uint32_t lo = 0, hi = one;  // quantised(lo) < k <= quantised(hi)
            while (hi - lo > 1) {
                const std::uint32_t mid = lo + (hi - lo) / 2;
                (s.quantised(std::bit_cast<float>(mid)) >= k ? hi : lo) = mid;
            }
            c.starts[std::size_t(k)] = std::bit_cast<float>(hi);
        });
        const std::size_t buckets = (one >> 16) + 1;
        c.base.resize(buckets);
        c.slope.resize(buckets);
        for (std::size_t b = 0; b < buckets; ++b) {
            const float from = std::bit_cast<float>(std::uint32_t(b << 16));
            const float to = std::bit_cast<float>(std::uint32_t((b + 1) << 16));
            const double a = double(s.encode(from)) * s.top, z = double(s.encode(std::min(to, 1.0f))) * s.top;
            c.base[b] = float(a);
            c.slope[b] = b + 1 < buckets ? float((z - a) / 65536.0) : 0.0f;
        }
    });
    return codes[at];
}

OutputConversion::OutputConversion(ColourSpace space, SampleDepth depth) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.space = space;
    s.eight = depth == SampleDepth::eight;
    s.top = s.eight ? 255.0f : 65535.0f;
    if (depth == SampleDepth::floating) return;
    // Change primaries in linear light, float to float so nothing clips yet; clip to the
    // output gamut, then apply its transfer curve ourselves.
    Profile linear = openRGBProfile(iccProfile(ColourSpace::linearSRGB));
    Profile target = makeProfile(space, true);
    s.transform.reset(cmsCreateTransform(linear.get(), TYPE_RGB_FLT, target.get(), TYPE_RGB_FLT,
                                         INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE));
    s.matrix = linearMatrix(s.transform.get());
    s.identity = s.matrix && *s.matrix == std::array<float, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1};
    if (!s.eight) s.codes16 = &s.sixteenBitCodes();
    if (s.eight) {
        s.starts[0] = -1;
        s.starts[256] = 2;
        for (int k = 1; k < 256; ++k) {
            float lo = 0, hi = 1;  // quantised(lo) < k <= quantised(hi)
            while (true) {
                const float mid = lo + (hi - lo) / 2;
                if (!(mid > lo && mid < hi)) break;
                (s.quantised(mid) >= k ? hi : lo) = mid;
            }
            s.starts[std::size_t(k)] = hi;
        }
        s.firstCode.resize(State::bucket(1.0f) + 1);
        int k = 0;
        for (std::size_t b = 0; b < s.firstCode.size(); ++b) {
            const float v = std::bit_cast<float>(std::uint32_t(b << 16));
            while (k < 255 && s.starts[std::size_t(k) + 1] <= v) ++k;
            s.firstCode[b] = std::uint8_t(k);
        }
        // The largest value of each bucket (1 for the last) must stay below its first code's
        // second start.
        s.oneStep = true;
        for (std::size_t b = 0; b < s.firstCode.size(); ++b) {
            const float last = b + 1 < s.firstCode.size() ? std::bit_cast<float>(std::uint32_t(((b + 1) << 16) - 1)) : 1.0f;
            const int k = s.firstCode[b];
            if (k + 2 <= 256 && s.starts[std::size_t(k) + 2] <= last) s.oneStep = false;
        }
        s.firstCode32.assign(s.firstCode.begin(), s.firstCode.end());
        for (const std::uint8_t k : s.firstCode) s.firstNext.push_back(s.starts[std::size_t(k) + 1]);
        for (std::size_t b = 0; b < s.firstCode.size(); ++b) {
            const std::uint32_t next = std::bit_cast<std::uint32_t>(s.firstNext[b]);
            const std::uint32_t from = std::uint32_t(b << 16);
            const std::uint32_t step = next - from < 0x10000u ? next - from : 0x10000u;  // never below `from`
            s.firstStep.push_back(std::uint32_t(s.firstCode[b]) << 17 | step);
        }
        s.opaqueRuns = detail::opaqueRunsLanes();
        s.straightRuns = detail::straightRunsLanes();
        if (s.matrix) {
            const std::array<float, 9>& m = *s.matrix;
            s.white = 0xFF000000u;
            for (int c = 0; c < 3; ++c) {
                const float v = s.identity ? 1.0f : m[std::size_t(3 * c)] * 1.0f + m[std::size_t(3 * c + 1)] * 1.0f + m[std::size_t(3 * c + 2)] * 1.0f;
                s.white |= std::uint32_t(s.eightBit(v)) << (8 * c);
            }
        }
    }
}

OutputConversion::~OutputConversion() = default;

namespace {

// Straight (not premultiplied) colour of one pixel, 0 where it is not a finite number.
void unpremultiplied(const float* in, float& r, float& g, float& b) {
    const float a = std::clamp(in[3], 0.0f, 1.0f);
    const float inv = a > 0 ? 1.0f / a : 0.0f;
    const float v[3] = {in[0] * inv, in[1] * inv, in[2] * inv};
    r = std::isfinite(v[0]) ? v[0] : 0.0f;
    g = std::isfinite(v[1]) ? v[1] : 0.0f;
    b = std::isfinite(v[2]) ? v[2] : 0.0f;
}

}  // namespace

void OutputConversion::convertRow(const float* src, void* dst, std::size_t pixels) const {
    const State& s = *state_;
    if (!s.transform) return;
    constexpr std::size_t kChunk = 256;
    // The chunk's colours a channel at a time, four pixels to a vector (the same operations in
    // the same order as one pixel at a time, so the same values).
    alignas(16) float planes[3][kChunk];
    alignas(16) std::int32_t guesses[3][kChunk];
    float rgb[kChunk * 3];
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const detail::OpaqueRuns runs = s.eight && s.matrix ? s.opaqueRuns : nullptr;
    const detail::OpaqueRuns straight = runs ? s.straightRuns : nullptr;
    const detail::OpaqueCodeTables codes = runs ? s.codeTables() : detail::OpaqueCodeTables{};
    const std::size_t pixelBytes = s.eight ? 4 : 8;
    for (std::size_t x0 = 0, n = 0; x0 < pixels; x0 += n) {
        for (std::size_t before = ~std::size_t(0); before != x0 && x0 < pixels;) {
            before = x0;
            if (runs) x0 += runs(src + x0 * 4, static_cast<std::uint8_t*>(dst) + x0 * 4, pixels - x0, codes);
            // Then every whole vector left, of any alpha (a cutout's product is premultiplied by
            // an alpha the resampling leaves a hair either side of 1): the codes they have alone.
            if (straight) x0 += straight(src + x0 * 4, static_cast<std::uint8_t*>(dst) + x0 * 4, pixels - x0, codes);
            // A pixel with no alpha (a cutout's background) has no colour either: through the
            // matrix every code comes out 0, so a run of them is written as zeros.
            std::size_t clear = x0;
            while (s.matrix && clear < pixels && !(src[clear * 4 + 3] > 0)) ++clear;
            std::memset(static_cast<std::uint8_t*>(dst) + x0 * pixelBytes, 0, (clear - x0) * pixelBytes);
            x0 = clear;
        }
        if (x0 >= pixels) break;
        // Pixel by pixel only as far as the next clear pixel, or the next opaque one after the
        // part-transparent pixels here (a cutout's edge), so that the runs after them go back
        // to the vectors: a run's codes are those its pixels have alone.
        n = std::min(kChunk, pixels - x0);
        if (runs) {
            bool partSeen = false;
            for (std::size_t k = 1; k < n; ++k) {
                const float a = src[(x0 + k) * 4 + 3];
                const bool clear = !(a > 0), opaque = a >= 1.0f;
                partSeen = partSeen || !(src[(x0 + k - 1) * 4 + 3] >= 1.0f);
                if (clear || (opaque && partSeen)) {
                    n = k;
                    break;
                }
            }
        }
        const float* in = src + x0 * 4;
        if (s.matrix) {
            const std::array<float, 9>& m = *s.matrix;
            auto mix = [&](std::size_t x, float r, float g, float b) {
                if (s.identity) {
                    planes[0][x] = r, planes[1][x] = g, planes[2][x] = b;
                    return;
                }
                planes[0][x] = m[0] * r + m[1] * g + m[2] * b;
                planes[1][x] = m[3] * r + m[4] * g + m[5] * b;
                planes[2][x] = m[6] * r + m[7] * g + m[8] * b;
            };
            std::size_t x = 0;
            for (; x + 4 <= n; x += 4) {
                __m128 r = _mm_loadu_ps(in + x * 4), g = _mm_loadu_ps(in + x * 4 + 4), b = _mm_loadu_ps(in + x * 4 + 8),
                       a = _mm_loadu_ps(in + x * 4 + 12);
                _MM_TRANSPOSE4_PS(r, g, b, a);
                a = _mm_min_ps(_mm_max_ps(a, zero), one);  // a NaN becomes 0, as clamping it gives no inverse
                const __m128 inv = _mm_and_ps(_mm_cmpgt_ps(a, zero), _mm_div_ps(one, a));
                auto finite = [&](__m128 v) {
                    v = _mm_mul_ps(v, inv);
                    return _mm_and_ps(v, _mm_cmpeq_ps(_mm_sub_ps(v, v), zero));
                };
                r = finite(r), g = finite(g), b = finite(b);
                if (!s.identity) {
                    auto row = [&](int k) {
                        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(m[std::size_t(k)]), r),
                                                     _mm_mul_ps(_mm_set1_ps(m[std::size_t(k + 1)]), g)),
                                          _mm_mul_ps(_mm_set1_ps(m[std::size_t(k + 2)]), b));
                    };
                    const __m128 r2 = row(0), g2 = row(3), b2 = row(6);
                    r = r2, g = g2, b = b2;
                }
                _mm_store_ps(&planes[0][x], r);
                _mm_store_ps(&planes[1][x], g);
                _mm_store_ps(&planes[2][x], b);
            }
            for (; x < n; ++x) {
                float r, g, b;
                unpremultiplied(in + x * 4, r, g, b);
                mix(x, r, g, b);
            }
        } else {
            for (std::size_t x = 0; x < n; ++x) unpremultiplied(in + x * 4, rgb[x * 3], rgb[x * 3 + 1], rgb[x * 3 + 2]);
            cmsDoTransform(s.transform.get(), rgb, rgb, cmsUInt32Number(n));
            for (std::size_t x = 0; x < n; ++x)
                for (int c = 0; c < 3; ++c) planes[c][x] = rgb[x * 3 + std::size_t(c)];
        }
        if (!s.eight) {
            // Each value's code guessed four at a time; set right against the starts below.
            const SixteenBitCodes& t = *s.codes16;
            const std::size_t whole = (n + 3) / 4 * 4;
            for (int c = 0; c < 3; ++c)
                for (std::size_t x = n; x < whole; ++x) planes[c][x] = 0;
            for (int c = 0; c < 3; ++c)
                for (std::size_t x = 0; x < whole; x += 4) {
                    const __m128 v = _mm_min_ps(_mm_max_ps(_mm_load_ps(&planes[c][x]), zero), one);
                    _mm_store_ps(&planes[c][x], v);
                    const __m128i bits = _mm_castps_si128(v);
                    alignas(16) std::int32_t bucket[4];
                    _mm_store_si128(reinterpret_cast<__m128i*>(bucket), _mm_srli_epi32(bits, 16));
                    const __m128 low = _mm_cvtepi32_ps(_mm_and_si128(bits, _mm_set1_epi32(0xFFFF)));
                    const __m128 base = _mm_setr_ps(t.base[std::size_t(bucket[0])], t.base[std::size_t(bucket[1])],
                                                    t.base[std::size_t(bucket[2])], t.base[std::size_t(bucket[3])]);
                    const __m128 slope = _mm_setr_ps(t.slope[std::size_t(bucket[0])], t.slope[std::size_t(bucket[1])],
                                                     t.slope[std::size_t(bucket[2])], t.slope[std::size_t(bucket[3])]);
                    const __m128 guess = _mm_add_ps(_mm_add_ps(base, _mm_mul_ps(slope, low)), _mm_set1_ps(0.5f));
                    _mm_store_si128(reinterpret_cast<__m128i*>(&guesses[c][x]),
                                    _mm_cvttps_epi32(_mm_min_ps(guess, _mm_set1_ps(65535.0f))));
                }
        }
        for (std::size_t x = 0; x < n; ++x) {
            const std::size_t o = (x0 + x) * 4;
            const float alpha = in[x * 4 + 3];
            const float a = alpha > 0 ? std::min(alpha, 1.0f) : 0.0f;  // NaN too: never cast it to an integer
            if (s.eight) {
                // Made whole before the store, as byte stores could alias every table read.
                const std::uint8_t d[4] = {s.eightBit(planes[0][x]), s.eightBit(planes[1][x]), s.eightBit(planes[2][x]),
                                           a == 1.0f ? std::uint8_t(255) : std::uint8_t(std::lround(a * s.top))};
                std::memcpy(static_cast<std::uint8_t*>(dst) + o, d, 4);
            } else {
                const std::vector<float>& starts = s.codes16->starts;
                auto code = [&](int c) {
                    const float v = planes[c][x];
                    int k = guesses[c][x];
                    while (starts[std::size_t(k)] > v) --k;
                    while (starts[std::size_t(k) + 1] <= v) ++k;
                    return std::uint16_t(k);
                };
                const std::uint16_t d[4] = {code(0), code(1), code(2),
                                            a == 1.0f ? std::uint16_t(65535) : std::uint16_t(std::lround(a * s.top))};
                std::memcpy(static_cast<std::uint16_t*>(dst) + o, d, sizeof d);
            }
        }
    }
}

void fromWorkingSpace(ColourSpace space, SampleDepth depth, const float* src, void* dst, std::size_t count,
                      std::size_t rowPixels) {
    if (rowPixels == 0 || count == 0 || depth == SampleDepth::floating) return;
    const std::size_t rows = count / rowPixels;
    const std::size_t sampleBytes = depth == SampleDepth::eight ? 1 : 2;
    const OutputConversion conversion(space, depth);
    tbb::parallel_for(std::size_t(0), rows, [&](std::size_t y) {
        conversion.convertRow(src + y * rowPixels * 4, static_cast<std::uint8_t*>(dst) + y * rowPixels * 4 * sampleBytes,
                              rowPixels);
    });
}

}  // namespace detail
}  // namespace k58
