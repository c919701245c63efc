#include "engine/white_balance.h"

#include "colour/color_space.h"
#include "edit/edit_keys.h"
#include "edit/edit_settings.h"
#include "engine/beneath_lanes.h"
#include "engine/roll_off.h"
#include "engine/source_info.h"
#include "engine/white_balance_loops.h"
#include "platform/codec.h"
#include "platform/cpu_dispatch.h"
#include "platform/parallel.h"
#include "platform/reading_kernel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include <emmintrin.h>
#include <xmmintrin.h>

namespace k58 {

std::array<double, 3> whiteBalanceGains(const EditSettings& s, const SourceInfo& info,
                                        const std::optional<DecodeKey>& decoded) {
    Vec3 gains;
    double e;
    if (!info.isRAW) {
        gains = CS::whiteBalanceGains(5500, s.temp, s.tint);
        e = s.exposure;
    } else {
        const DecodeKey d = decoded.value_or(DecodeKey{0, true, 0, 0, 0, false});
        const double k = info.asShotKelvin * std::exp2(d.temp / 100);
        gains = CS::whiteBalanceGains(k, s.temp - d.temp, s.tint - d.tint);
        e = s.exposure - d.exposure;
    }
    const double ge = std::exp2(e);
    return {gains[0] * ge, gains[1] * ge, gains[2] * ge};
}

bool gainsActive(const std::array<double, 3>& g) { return !(g[0] == 1 && g[1] == 1 && g[2] == 1); }

Image gained(const Image& image, const std::array<double, 3>& g) {
    const float r = float(g[0]), gg = float(g[1]), b = float(g[2]);
    return image.applied([r, gg, b](float* px, std::size_t n) { white_balance_loops::gainSpan(px, n, r, gg, b); });
}

bool underBaseContrast(const SourceInfo& info, const std::optional<DecodeKey>& decoded) {
    return info.isRAW && !(decoded && decoded->flat);
}

const std::vector<double>& beneathSampleLight() {
    // The same for every gain, and most of a table's making (eight Newton steps and two powers
    // a sample), so worked out once for the program.
    static const std::vector<double> linear = [] {
        std::vector<double> out(beneathSteps + 1);
        for (int i = 0; i <= beneathSteps; ++i) {
            const double u = double(i) / beneathSteps;
            out[std::size_t(i)] = rawBaseContrastInverse(u * u);
        }
        return out;
    }();
    return linear;
}

namespace {

constexpr int kBeneathSteps = beneathSteps;

struct BeneathTable {
    std::vector<float> value;  // kBeneathSteps + 1 samples
    float gain = 1;
    double exactGain = 1;

    // Sized for gain g; its samples are set by samples().
    explicit BeneathTable(double g) : value(kBeneathSteps + 1), gain(float(g)), exactGain(g) {}
    void samples(std::size_t from, std::size_t to, const std::vector<double>& linear) {
        for (std::size_t i = from; i < to; ++i) value[i] = rawBaseContrast(float(linear[i] * exactGain));
    }
    detail::BeneathCurve curve() const { return {value.data(), gain}; }
    float operator()(float v) const { return detail::beneathOf(curve(), kBeneathSteps, v); }

    // operator() of four values side by side, the same operations lane by lane and no
    // branch (a photo's values would mispredict it); a lane outside the curve reads entry 0.
    __m128 four(__m128 v) const {
        const __m128 inside = _mm_and_ps(_mm_cmpgt_ps(v, _mm_setzero_ps()), _mm_cmplt_ps(v, _mm_set1_ps(1.0f)));
        const __m128 at = _mm_mul_ps(_mm_sqrt_ps(_mm_and_ps(inside, v)), _mm_set1_ps(float(kBeneathSteps)));
        alignas(16) std::int32_t i[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(i), _mm_cvttps_epi32(at));
        alignas(16) float lo[4], hi[4], fi[4];
        for (int k = 0; k < 4; ++k) {
            const int j = std::min(i[k], kBeneathSteps - 1);
            fi[k] = float(j);
            lo[k] = value[std::size_t(j)];
            hi[k] = value[std::size_t(j) + 1];
        }
        const __m128 l = _mm_load_ps(lo);
        const __m128 f = _mm_sub_ps(at, _mm_load_ps(fi));
        const __m128 curve = _mm_add_ps(l, _mm_mul_ps(f, _mm_sub_ps(_mm_load_ps(hi), l)));
        const __m128 plain = _mm_mul_ps(v, _mm_set1_ps(gain));
        return _mm_or_ps(_mm_and_ps(inside, curve), _mm_andnot_ps(inside, plain));
    }
};

// The tables of one set of gains: one for each gain among the three, which the channels of
// that gain share. A drag of any other control keeps the gains, so the tables of the latest
// few are kept rather than made again each frame.
struct BeneathTables {
    std::vector<BeneathTable> made;  // reserved for three, so the channels' pointers stay put
    std::array<const BeneathTable*, 3> channel{};

    // Each frame of an exposure drag makes new tables before its pixels can start: their
    // samples (two powers each) are worked out by the pool, in parts.
    explicit BeneathTables(const std::array<double, 3>& g) {
        made.reserve(3);
        std::array<std::size_t, 3> of{};
        for (std::size_t c = 0; c < 3; ++c) {
            std::size_t k = 0;
            while (k < made.size() && made[k].exactGain != g[c]) ++k;
            if (k == made.size()) made.emplace_back(g[c]);
            of[c] = k;
        }
        const std::vector<double>& linear = beneathSampleLight();
        constexpr std::size_t kPart = 128, samples = std::size_t(kBeneathSteps) + 1;
        constexpr std::size_t parts = (samples + kPart - 1) / kPart;
        parallelFor(parts * made.size(), [&](std::size_t job) {
            const std::size_t from = (job % parts) * kPart;
            made[job / parts].samples(from, std::min(samples, from + kPart), linear);
        });
        for (std::size_t c = 0; c < 3; ++c) channel[c] = &made[of[c]];
    }
    BeneathTables(const BeneathTables&) = delete;
    BeneathTables& operator=(const BeneathTables&) = delete;
    const BeneathTable& operator[](std::size_t c) const { return *channel[c]; }
};

std::shared_ptr<const BeneathTables> beneathTables(const std::array<double, 3>& g) {
    struct Entry {
        std::array<double, 3> gains;
        std::shared_ptr<const BeneathTables> tables;
    };
    static std::mutex lock;
    static std::vector<Entry> kept;  // newest last
    constexpr std::size_t capacity = 3;
    {
        const std::lock_guard hold(lock);
        for (const Entry& e : kept)
            if (e.gains == g) return e.tables;
    }
    auto tables = std::make_shared<const BeneathTables>(g);
    const std::lock_guard hold(lock);
    if (kept.size() >= capacity) kept.erase(kept.begin());
    kept.push_back({g, tables});
    return tables;
}

}  // namespace

Image gainedBeneathBaseContrast(const Image& image, const std::array<double, 3>& g) {
    return gainedBeneathBaseContrast(image, g, false);
}

Image gainedBeneathBaseContrast(const Image& image, const std::array<double, 3>& g, bool rolledOff) {
    std::shared_ptr<const BeneathTables> tables = beneathTables(g);
    const detail::BeneathLanes* lanes = detail::beneathLanes();
    // It reads its pixels where they lie: first in a chain (a live frame's gains on the source
    // others hold), from that buffer, with no copy made for it.
    return image.applied(PlacedKernel(ReadingKernel{[tables = std::move(tables), lanes, roll = rolledOff](
                                                        const float* in, float* px, std::size_t n) {
        const BeneathTable &r = (*tables)[0], &gg = (*tables)[1], &b = (*tables)[2];
        auto one = [&](float* p) {
            const float a = p[3];
            if (a == 1) {
                p[0] = r(p[0]);
                p[1] = gg(p[1]);
                p[2] = b(p[2]);
            } else if (a > 0) {  // the curve works on colours, not on premultiplied ones
                p[0] = r(p[0] / a) * a;
                p[1] = gg(p[1] / a) * a;
                p[2] = b(p[2] / a) * a;
            }
        };
        // A vector of pixels at a time, or four opaque ones, channel by channel (the same
        // values); others one by one.
        const detail::BeneathCurve rgb[3] = {r.curve(), gg.curve(), b.curve()};
        std::size_t i = !lanes ? 0 : (roll ? lanes->rolled : lanes->plain)(in, px, n, rgb);
        // The pixels after the whole vectors are worked where they are written.
        if (in != px) std::memcpy(px + 4 * i, in + 4 * i, (n - i) * 4 * sizeof(float));
        px += 4 * i;
        float* const rest = px;
        const std::size_t restFrom = i;
        for (; i + 4 <= n; i += 4, px += 16) {
            __m128 vr = _mm_loadu_ps(px), vg = _mm_loadu_ps(px + 4), vb = _mm_loadu_ps(px + 8), va = _mm_loadu_ps(px + 12);
            _MM_TRANSPOSE4_PS(vr, vg, vb, va);
            if (_mm_movemask_ps(_mm_cmpeq_ps(va, _mm_set1_ps(1.0f))) != 0xF) {
                for (int k = 0; k < 4; ++k) one(px + 4 * k);
                continue;
            }
            vr = r.four(vr), vg = gg.four(vg), vb = b.four(vb);
            _MM_TRANSPOSE4_PS(vr, vg, vb, va);
            _mm_storeu_ps(px, vr), _mm_storeu_ps(px + 4, vg), _mm_storeu_ps(px + 8, vb), _mm_storeu_ps(px + 12, va);
        }
        for (; i < n; ++i, px += 4) one(px);
        if (roll)
            for (std::size_t k = 0; k < n - restFrom; ++k)
                for (std::size_t c = 0; c < 3; ++c) rest[4 * k + c] = roll_off::rolled(rest[4 * k + c]);
    }}));
}

}  // namespace k58
