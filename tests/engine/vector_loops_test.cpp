// The loops the compiler vectorises, built a file a width: at each width the copy the dispatch
// runs gives the plain copy's bits, on lengths that leave remainders past every vector, in
// buffers no longer than the values read, and writes nothing past them.
#include "engine/colour_band_loops.h"
#include "engine/grain_noise_loops.h"
#include "engine/mask_layers_loops.h"
#include "engine/mask_mix_lanes.h"
#include "engine/particle_field_loops.h"
#include "engine/presence_lanes.h"
#include "engine/presence_loops.h"
#include "engine/tone_map_cache_loops.h"
#include "engine/white_balance_loops.h"
#include "support/vector_width.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

using namespace k58;

namespace vector_loops_test {
namespace {

// Short lengths run the remainder path alone, and the others end before, on or just after a
// multiple of 8 or 16. For instance 33 is two sixteens and one over, and 101 is six sixteens and
// five over. 0 checks that a loop given nothing does nothing.
const std::size_t kLengths[] = {0, 1, 3, 7, 8, 9, 15, 16, 17, 31, 33, 64, 101};

// Values with the cases a select or a clamp can get wrong: zeros of both signs, a NaN, the
// infinities, tiny and huge ones.
std::vector<float> valuesOf(std::size_t n, std::uint32_t seed, float lo, float hi) {
    // The seed makes the values repeat, so a failure at one length comes back with the same input
    // on the next run.
    std::vector<float> v = test::noise(n, seed, lo, hi);
    const float odd[] = {0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 1e-30f, 1e30f};
    // A step of 5 shares no factor with a vector's width, so the special values move through the
    // lanes: indices 0, 5, 10 and 15 fall in lanes 0, 5, 2 and 7 of eight. The NaN first appears
    // at index 10 and 1e30 at index 30, so 31 values hold all seven cases.
    for (std::size_t i = 0; i < n; i += 5) v[i] = odd[(i / 5) % 7];
    return v;
}

void expectSameBits(const std::vector<float>& a, const std::vector<float>& b, const char* what, std::size_t n) {
    // The sizes must agree before the compare below, which reads a.size() floats from both.
    ASSERT_EQ(a.size(), b.size());
    if (!a.empty()) {
        // Bytes are compared because == would pass 0 against -0 and fail a NaN against the same
        // NaN.
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0) << what << " over " << n;
    }
}

}  // namespace

K58_AT_EACH_WIDER_VECTOR_WIDTH(VectorLoopsAtEachWidth);

TEST_P(VectorLoopsAtEachWidth, TheMaskLayersMixAndDigestAreThePlainOnes) {
    for (const std::size_t n : kLengths) {
        // p holds four floats for each weight, and the weights run below 0 and above 1, so both
        // ends of their range are crossed.
        const std::vector<float> p = valuesOf(4 * n, 1, -2, 3), m = test::noise(n, 2, -0.25f, 1.25f);
        std::vector<float> weights = m;
        // Pixel 3 gets weight 0 while p[15], one of its channels, is an infinity (15 / 5 = 3 picks
        // odd[3]). A blend that simply multiplied the two would give a NaN there.
        for (std::size_t i = 0; i < n; i += 3) weights[i] = 0;  // left as it was, whatever p holds
        // Both mixes write in place, so the second buffer is copied before either runs and the two
        // start from the same bits.
        std::vector<float> q = valuesOf(4 * n, 3, 0, 1), plain = q;
        detail::mixRunOf(q.data(), p.data(), weights.data(), n);
        detail::mixRunPlain(plain.data(), p.data(), weights.data(), n);
        expectSameBits(q, plain, "mixRun", n);
        const std::vector<float> row = valuesOf(n, 4, -1, 1);
        EXPECT_EQ(mask_layers_loops::rowDigest(row.data(), n, 7), mask_layers_loops::rowDigestPlain(row.data(), n, 7)) << n;
    }
}

TEST_P(VectorLoopsAtEachWidth, TheColourBandIsThePlainOne) {
    // A pick whose band the values cross: its inside, its soft edge and far beyond.
    const colour_band_loops::Pick pick{0.6, 0.1, 0.766, 0.643, 180 / 3.14159265358979 / 30, 1 / 0.1, 1 / 0.3, 0.5f, 0.5f};
    for (const std::size_t n : kLengths) {
        const std::vector<float> px = valuesOf(4 * n, 9, -0.25f, 1.5f);
        // Four floats go in for each one that comes out, and each output is exactly n long.
        std::vector<float> out(n), plain(n);
        colour_band_loops::colourBand(px.data(), out.data(), n, pick);
        colour_band_loops::colourBandPlain(px.data(), plain.data(), n, pick);
        expectSameBits(out, plain, "colourBand", n);
    }
}

TEST_P(VectorLoopsAtEachWidth, TheGainsAndMixesAreThePlainOnes) {
    for (const std::size_t n : kLengths) {
        const int k = int(n);
        std::vector<float> px = valuesOf(4 * n, 5, -1, 4), plain = px;
        white_balance_loops::gainSpan(px.data(), n, 1.7f, 0.93f, 2.5f);
        white_balance_loops::gainSpanPlain(plain.data(), n, 1.7f, 0.93f, 2.5f);
        expectSameBits(px, plain, "gainSpan", n);

        // These two are const and shared by several loops below: b is also the addend of
        // addWeighted and the per-pixel factor of scaleColours, and no call can change it for the
        // next.
        const std::vector<float> a = valuesOf(n, 6, -1, 2), b = valuesOf(n, 7, 0, 3);
        std::vector<float> out(n), outPlain(n);
        particle_field_loops::mixRows(a.data(), b.data(), 0.375f, out.data(), k);
        particle_field_loops::mixRowsPlain(a.data(), b.data(), 0.375f, outPlain.data(), k);
        expectSameBits(out, outPlain, "mixRows", n);

        std::vector<float> acc = valuesOf(n, 8, -1, 1), accPlain = acc;
        particle_field_loops::addWeighted(acc.data(), b.data(), -0.6f, k);
        particle_field_loops::addWeightedPlain(accPlain.data(), b.data(), -0.6f, k);
        expectSameBits(acc, accPlain, "addWeighted", n);

        // Two values go in for each one out, with nothing spare after the last pair for a wide
        // load to run into.
        const std::vector<float> pairs = valuesOf(2 * n, 9, -1, 1);
        std::vector<float> every(n), everyPlain(n);
        particle_field_loops::everyOther(pairs.data(), k, every.data());
        particle_field_loops::everyOtherPlain(pairs.data(), k, everyPlain.data());
        expectSameBits(every, everyPlain, "everyOther", n);

        std::vector<float> tone = valuesOf(n, 10, 0, 1), tonePlain = tone;
        particle_field_loops::fieldValues(a.data(), tone.data(), 1.3f, 0.8f, k);
        particle_field_loops::fieldValuesPlain(a.data(), tonePlain.data(), 1.3f, 0.8f, k);
        expectSameBits(tone, tonePlain, "fieldValues", n);

        std::vector<float> colours = valuesOf(4 * n, 11, -1, 4), coloursPlain = colours;
        detail::scaleColoursOf(colours.data(), b.data(), n);
        detail::scaleColoursPlain(coloursPlain.data(), b.data(), n);
        expectSameBits(colours, coloursPlain, "scaleColours", n);

        // Values land 3 apart, so the last is at 3 * (n - 1) and the buffer ends right after it: n
        // = 3 uses indices 0, 3 and 6 of 7 floats. For n = 0 the unsigned 3 * n - 2 would wrap to
        // a huge size, hence the test. The gaps start at zero in both buffers, so a stray write
        // there shows as a difference.
        std::vector<float> random(n ? 3 * n - 2 : 0), randomPlain(random.size());
        grain_noise_loops::randomRow(-5, 12, 2, n, 3, random.data());
        grain_noise_loops::randomRowPlain(-5, 12, 2, n, 3, randomPlain.data());
        expectSameBits(random, randomPlain, "randomRow", n);
    }
}

TEST_P(VectorLoopsAtEachWidth, TheKeptMapsStopsAreThePlainOnes) {
    for (const std::size_t n : kLengths) {
        const std::vector<float> stops = valuesOf(n, 12, -20, 20);
        std::vector<std::uint16_t> q(n), qPlain(n);
        tone_map_cache_loops::quantisedStops(stops.data(), q.data(), n);
        tone_map_cache_loops::quantisedStopsPlain(stops.data(), qPlain.data(), n);
        // Integers have no NaN or signed zero, so plain equality is enough here.
        EXPECT_EQ(q, qPlain) << n;

        std::vector<float> e(n), r(n), ePlain(n), rPlain(n);
        // Both versions read the dispatched q, so a mismatch in quantising is reported above and
        // does not show up again as one in the shift.
        tone_map_cache_loops::shiftedStops(q.data(), 0.7f, -9.5f, e.data(), r.data(), n);
        tone_map_cache_loops::shiftedStopsPlain(q.data(), 0.7f, -9.5f, ePlain.data(), rPlain.data(), n);
        expectSameBits(e, ePlain, "shiftedStops", n);
        expectSameBits(r, rPlain, "shiftedStops' reach", n);

        // One more entry than the 8 passed beside it, so index 8 is the last that may be read.
        const std::vector<float> moved = test::noise(9, 13, -12, 12);
        // The outputs still hold the shifted stops. An element the wide loop left unwritten would
        // keep that old value and so differ from the plain result, unless the two happened to
        // match.
        tone_map_cache_loops::movedStops(q.data(), moved.data(), 8, -10, 0.4f, 6, 0.5f, -11, e.data(), r.data(), n);
        tone_map_cache_loops::movedStopsPlain(q.data(), moved.data(), 8, -10, 0.4f, 6, 0.5f, -11, ePlain.data(),
                                              rPlain.data(), n);
        expectSameBits(e, ePlain, "movedStops", n);
        expectSameBits(r, rPlain, "movedStops' reach", n);
    }
}

}  // namespace vector_loops_test
