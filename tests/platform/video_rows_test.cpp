// The movie row kernels against the plain per-pixel forms they replace, to the bit, at each
// vector width: widths with a tail and a single pixel, both sample sizes, both ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "platform/video_rows.h"
#include "platform/video_rows_lanes.h"
#include "support/vector_width.h"

namespace k58 {
namespace {

using namespace videorows;

// Each width with a tail, and the halved chroma rows whose last vector ends on the last sample (18
// at eight lanes, 34 and 66 at sixteen).
const int kWidths[] = {1, 2, 7, 8, 9, 16, 17, 18, 31, 33, 34, 64, 66, 101};

// Each sample is drawn evenly over the whole range of its depth, 0…1023 at 10 bits. The generator
// comes by reference, so successive calls carry on one sequence and two rows made in a row differ.
template <class Sample>
std::vector<Sample> codes(std::size_t n, int bits, std::mt19937& rng) {
    std::uniform_int_distribution<int> d(0, (1 << bits) - 1);
    std::vector<Sample> v(n);
    for (Sample& s : v) s = Sample(d(rng));
    return v;
}

// Floats over and beyond 0…1, with the edges, NaN and infinities among them.
std::vector<float> values(std::size_t n, std::mt19937& rng) {
    std::uniform_real_distribution<float> d(-0.25f, 1.25f);
    std::vector<float> v(n);
    for (float& x : v) x = d(rng);
    const float special[] = {0.0f, 1.0f, -0.0f, 0.99999994f, 1e-9f, NAN, INFINITY, -INFINITY, 0.5f};
    // Every seventh place, up to index 63, takes the next special value. Seven shares no factor
    // with 8 or 16, so the specials fall on different lanes of a vector. A short row gets only the
    // first few: eight values hold 0 and 1, and NaN needs at least 36.
    for (std::size_t i = 0; i < n && i < 64; i += 7) v[i] = special[(i / 7) % std::size(special)];
    return v;
}

// The reference for toRgba16, one pixel at a time. Red and blue come straight from luma and one
// colour difference; green is then what is left of luma = kr·R + kg·G + kb·B. Results are compared
// to the bit, so regrouping this arithmetic can change the last bit of a channel and with it the
// expected code.
template <class Sample>
void plainToRgba(const Sample* luma, const float* cb, const float* cr, const Sample* alpha, int w, const FromYcbcr& k,
                 std::uint16_t* out) {
    // Clamping comes before the cast, since a float outside the integer's range has no defined
    // conversion. The added half makes the truncation round to nearest: 0.5 gives 32767.5 + 0.5 =
    // 32768, and 1 gives 65535.5, cut to 65535.
    const auto code = [](float v) { return std::uint16_t(std::clamp(v, 0.0f, 1.0f) * 65535.0f + 0.5f); };
    for (int x = 0; x < w; ++x, out += 4) {
        // yAdd and cAdd are in code units and are taken off before scaling: in limited 8-bit, code
        // 16 gives 0 and code 235 gives 219 / 219 = 1.
        const float Y = (float(luma[x]) - k.yAdd) * k.yMul;
        const float Cb = (cb[x] - k.cAdd) * k.cMul, Cr = (cr[x] - k.cAdd) * k.cMul;
        const float R = Y + k.rCr * Cr, B = Y + k.bCb * Cb;
        const float G = (Y - k.kr * R - k.kb * B) / k.kg;
        out[0] = code(R);
        out[1] = code(G);
        out[2] = code(B);
        // A null alpha row means opaque. A given one is scaled by the largest code in both ranges,
        // so alpha has no limited form.
        out[3] = alpha ? code(float(alpha[x]) / k.maxCode) : 65535;
    }
}

// Constants for reading codes, with BT.709's luma weights. Limited range is defined at 8 bits and
// scaled up by powers of two: at 10 bits scale is 4, so black is 64, white 64 + 876 = 940 and
// neutral chroma 512. Depths below 8 would make the shift negative.
FromYcbcr fromOf(int bits, bool full) {
    FromYcbcr k;
    const float maxCode = float((1 << bits) - 1), scale = float(1 << (bits - 8));
    k.maxCode = maxCode;
    k.yMul = full ? 1 / maxCode : 1 / (219 * scale);
    k.yAdd = full ? 0 : 16 * scale;
    k.cMul = full ? 1 / maxCode : 1 / (224 * scale);
    k.cAdd = full ? float(1 << (bits - 1)) : 128 * scale;
    k.kr = 0.2126f;
    k.kb = 0.0722f;
    k.kg = 1 - k.kr - k.kb;
    // Undoes the division that brings a colour difference into −0.5…0.5: with kr = 0.2126, R − Y
    // is 1.5748 times Cr.
    k.rCr = 2 * (1 - k.kr);
    k.bCb = 2 * (1 - k.kb);
    return k;
}

ToYcbcr toOf(int bits, bool full) {
    ToYcbcr to;
    to.maxCode = float((1 << bits) - 1);
    const float scale = float(1 << (bits - 8));
    to.yMul = full ? to.maxCode : 219 * scale;
    to.yAdd = full ? 0 : 16 * scale;
    to.cMul = full ? to.maxCode : 224 * scale;
    to.cAdd = full ? float(1 << (bits - 1)) : 128 * scale;
    to.kr = 0.299f;
    to.kb = 0.114f;
    to.kg = 1 - to.kr - to.kb;
    // cbDiv and crDiv hold reciprocals and are multiplied by, not divided by: 1 / 1.772 ≈ 0.564
    // for blue, 1 / 1.402 ≈ 0.713 for red.
    to.cbDiv = 1 / (2 * (1 - to.kb));
    to.crDiv = 1 / (2 * (1 - to.kr));
    return to;
}

// Runs toRgba16 and plainToRgba over the same random rows for every mix of width, range and alpha,
// and wants equal codes, with no tolerance.
template <class Sample>
void checkToRgba(int bits, std::mt19937& rng) {
    for (const int w : kWidths)
        for (const bool full : {false, true})
            for (const bool withAlpha : {false, true}) {
                SCOPED_TRACE(testing::Message() << bits << " bits, width " << w << (full ? ", full" : ", limited")
                                                << (withAlpha ? ", alpha" : ""));
                const FromYcbcr k = fromOf(bits, full);
                const std::vector<Sample> luma = codes<Sample>(std::size_t(w), bits, rng);
                const std::vector<Sample> alpha = codes<Sample>(std::size_t(w), bits, rng);
                // Chroma as the reader leaves it: codes and the halves between them.
                const std::size_t n = std::size_t(w);
                std::vector<float> cb(n), cr(n);
                std::uniform_real_distribution<float> d(0.0f, float((1 << bits) - 1));
                for (int x = 0; x < w; ++x) {
                    // Cb is a whole code at even places and Cr at multiples of three, with
                    // arbitrary fractions elsewhere, so one vector mixes both kinds and the two
                    // rows don't follow the same pattern.
                    cb[std::size_t(x)] = x % 2 ? d(rng) : std::round(d(rng));
                    cr[std::size_t(x)] = x % 3 ? d(rng) : std::round(d(rng));
                }
                const Sample* a = withAlpha ? alpha.data() : nullptr;
                // The output starts as ones, so without an alpha row a skipped pixel can't pass:
                // its fourth value has to be 65535.
                std::vector<std::uint16_t> want(std::size_t(w) * 4), got(want.size(), 1);
                plainToRgba(luma.data(), cb.data(), cr.data(), a, w, k, want.data());
                toRgba16(luma.data(), cb.data(), cr.data(), a, w, k, got.data());
                EXPECT_EQ(got, want);
            }
}

K58_AT_EACH_VECTOR_WIDTH(VideoRowsAtEachWidth);

TEST_P(VideoRowsAtEachWidth, DecodedRowsAreThePlainConversion) {
    // A fixed seed lets a failure be repeated. The three depths draw from the one generator in
    // turn, so adding or reordering a run changes the data of those after it.
    std::mt19937 rng(7);
    checkToRgba<std::uint8_t>(8, rng);
    checkToRgba<std::uint16_t>(10, rng);
    checkToRgba<std::uint16_t>(12, rng);
}

TEST_P(VideoRowsAtEachWidth, EncodedRowsAreThePlainCurve) {
    constexpr int steps = 4096;
    std::vector<float> curve(steps + 2);
    for (int i = 0; i <= steps; ++i) curve[std::size_t(i)] = float(std::pow(double(i) / steps, 1 / 2.4));
    // One spare entry repeats the last, so interpolating from index 4096 would still read inside
    // the table and give the end value.
    curve[steps + 1] = curve[steps];
    const auto encoded = [&](float v) {
        // Written as a negated test so that NaN goes to 0 along with zero and negatives; v <= 0
        // would let NaN on to the integer cast.
        if (!(v > 0)) return 0.0f;
        if (v >= 1) return 1.0f;
        // Scaling by 4096, a power of two, is exact, so a value just under 1 stays under the last
        // entry: 0.99999994 gives about 4095.9998 and i = 4095.
        const float at = v * float(steps);
        const int i = int(at);
        const float f = at - float(i);
        return curve[std::size_t(i)] + (curve[std::size_t(i) + 1] - curve[std::size_t(i)]) * f;
    };
    std::mt19937 rng(11);
    for (const int n : kWidths) {
        SCOPED_TRACE(testing::Message() << n << " pixels");
        std::vector<float> rgba = values(std::size_t(n) * 4, rng);
        // Alphas: opaque, clear, partial and out of range.
        const float alphas[] = {1.0f, 0.0f, 0.5f, 0.25f, 1.5f, -0.5f, 0.999f, 1e-6f};
        // This replaces every fourth float, including any special value that landed there. Eight
        // pixels go through the whole list of alphas.
        for (int i = 0; i < n; ++i) rgba[std::size_t(i) * 4 + 3] = alphas[std::size_t(i) % std::size(alphas)];
        // The planes start at −1, which the curve can't give, so an unwritten pixel shows up.
        std::vector<float> want(std::size_t(n) * 3), r(std::size_t(n), -1), g(r), b(r);
        for (int i = 0; i < n; ++i) {
            const float* p = &rgba[std::size_t(i) * 4];
            const float a = p[3];
            // Only a partial alpha is divided out. Zero, negative and opaque or larger alphas
            // leave the colour as it is, which also avoids dividing by zero. At alpha 0.25 a
            // stored 0.2 is read as 0.8. The reciprocal is taken first and multiplied in, as a
            // direct division could differ in the last bit.
            const float un = a > 0 && a < 1 ? 1 / a : 1;
            for (int c = 0; c < 3; ++c) want[std::size_t(i) * 3 + std::size_t(c)] = encoded(p[c] * un);
        }
        displayEncoded(rgba.data(), std::size_t(n), curve.data(), steps, r.data(), g.data(), b.data());
        for (int i = 0; i < n; ++i) {
            const std::size_t at = std::size_t(i) * 3;
            EXPECT_EQ(r[std::size_t(i)], want[at]) << "pixel " << i;
            EXPECT_EQ(g[std::size_t(i)], want[at + 1]) << "pixel " << i;
            EXPECT_EQ(b[std::size_t(i)], want[at + 2]) << "pixel " << i;
        }
    }
}

// Checks the blend of two chroma rows, a + (b − a)·f: codes 100 and 200 at 0.25 give 125. At f = 0
// and 1 the result is exactly one of the rows, since codes up to 16 bits are whole numbers a float
// holds exactly.
template <class Sample>
void checkChromaBetween(int bits, std::mt19937& rng) {
    for (const int n : kWidths)
        for (const float f : {0.0f, 0.25f, 0.75f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, " << n << " samples, " << f << " of the way");
            const std::vector<Sample> a = codes<Sample>(std::size_t(n), bits, rng), b = codes<Sample>(std::size_t(n), bits, rng);
            std::vector<float> want(static_cast<std::size_t>(n));
            // One float more than the row, kept at −1, catches a kernel that writes past its end.
            std::vector<float> got(want.size() + 1, -1);
            for (std::size_t i = 0; i < want.size(); ++i) want[i] = float(a[i]) + (float(b[i]) - float(a[i])) * f;
            chromaBetween(a.data(), b.data(), n, f, got.data());
            EXPECT_EQ(std::vector<float>(got.begin(), got.end() - 1), want);
            EXPECT_EQ(got.back(), -1.0f);
        }
}

TEST_P(VideoRowsAtEachWidth, ChromaRowsAreThePlainInterpolation) {
    std::mt19937 rng(3);
    checkChromaBetween<std::uint8_t>(8, rng);
    checkChromaBetween<std::uint16_t>(10, rng);
    checkChromaBetween<std::uint16_t>(16, rng);  // codes up to 65535
    // Across: each even and odd width, so the last pixel is a sample or between the last two.
    for (int w = 1; w <= 70; ++w) {
        SCOPED_TRACE(testing::Message() << "width " << w);
        const int cw = (w + 1) >> 1;
        const std::vector<float> half = values(std::size_t(cw), rng);
        std::vector<float> want(static_cast<std::size_t>(w));
        std::vector<float> got(want.size() + 1, -1);
        for (int x = 0; x < w; ++x) {
            // The right-hand neighbour stops at the last sample. At width 4 there are two samples,
            // and pixel 3 averages sample 1 with itself; at width 5 there are three, and the last
            // pixel, 4, is sample 2.
            const int a = x >> 1, b = std::min(a + 1, cw - 1);
            want[std::size_t(x)] = x & 1 ? 0.5f * (half[std::size_t(a)] + half[std::size_t(b)]) : half[std::size_t(a)];
        }
        chromaAcross(half.data(), cw, w, got.data());
        // Bytes are compared rather than values, so a result of −0 where 0 is due, or the reverse,
        // counts as a difference; == would take them as equal. Sample 14 is a −0 once the row is
        // that long.
        for (int x = 0; x < w; ++x)
            EXPECT_TRUE(std::memcmp(&got[std::size_t(x)], &want[std::size_t(x)], sizeof(float)) == 0) << "pixel " << x;
        EXPECT_EQ(got.back(), -1.0f);
    }
}

TEST_P(VideoRowsAtEachWidth, OpaqueLinearRowsReadTheTable) {
    std::vector<float> table(65536);
    // Each of the 65536 codes has its own entry, exact in a float, so a lookup at the wrong index
    // gives a wrong value.
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = float(i) * 0.5f + 0.25f;
    std::mt19937 rng(5);
    for (const int w : kWidths)
        // An output aligned for whole-pixel stores and one that is not.
        for (const std::size_t shift : {std::size_t(0), std::size_t(1)}) {
            SCOPED_TRACE(testing::Message() << "width " << w << ", output moved by " << shift);
            const std::vector<std::uint16_t> rgba = codes<std::uint16_t>(std::size_t(w) * 4, 16, rng);
            std::vector<float> want(std::size_t(w) * 4), room(want.size() + 8, -1);
            // The fourth value of a pixel is 1 whatever code the input holds there.
            for (std::size_t i = 0; i < want.size(); ++i) want[i] = i % 4 == 3 ? 1.0f : table[rgba[i]];
            // Floats to the next 16-byte boundary, plus the shift. An address 8 bytes past one
            // gives (16 − 8) / 4 = 2; the outer remainder turns a full 16 into 0 when already
            // aligned. The offset is at most 3 + 1 = 4, so the eight spare floats leave room for
            // the guard after the row.
            const std::size_t offset = (16 - std::uintptr_t(room.data()) % 16) % 16 / sizeof(float) + shift;
            opaqueLinear(rgba.data(), w, table.data(), room.data() + offset);
            EXPECT_EQ(std::vector<float>(room.begin() + std::ptrdiff_t(offset), room.begin() + std::ptrdiff_t(offset + want.size())), want);
            EXPECT_EQ(room[offset + want.size()], -1.0f);  // nothing past the row
        }
}

// Both opaque forms from outputs starting anywhere: on a vector's boundary, up to three pixels
// short of one (the pixels before it stored one by one) and off a pixel's (nothing streamed),
// codes at both ends of their range among them; against the scalar run and the codes read out.
TEST_P(VideoRowsAtEachWidth, OpaqueRowsFromAnyStartAreTheScalarOnes) {
    std::vector<float> table(65536);
    // No entry equals its own code (code 0 gives −3), so taking the table form for the plain one,
    // or the reverse, can't pass.
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = float(i) * 0.25f - 3.0f;
    std::mt19937 rng(23);
    for (const bool tabled : {false, true})
        for (const int w : kWidths)
            for (const std::size_t shift : {0, 4, 8, 12, 1, 6}) {  // in floats
                SCOPED_TRACE(testing::Message() << (tabled ? "tabled" : "codes") << ", width " << w << ", shift " << shift);
                std::vector<std::uint16_t> rgba = codes<std::uint16_t>(std::size_t(w) * 4, 16, rng);
                // Steps of five move through all four channels: index 0 gets 0, index 5 gets
                // 65535, index 10 gets 0 again.
                for (std::size_t i = 0; i < rgba.size(); i += 5) rgba[i] = i % 2 ? 65535 : 0;
                const auto run = [&](float* out) {
                    if (tabled) opaqueLinear(rgba.data(), w, table.data(), out);
                    else opaqueCodes(rgba.data(), w, out);
                };
                // The row starts 16 floats in, plus up to 15 to reach a 64-byte line and up to 12
                // of shift: 43 at most. The 48 spare floats therefore leave guards on both sides.
                // The copy has an address of its own, hence a separate offset for it below.
                std::vector<float> room(std::size_t(w) * 4 + 48, -1), scalar = room;
                // The same start within a 64-byte line for both, so the same pixels go one by one.
                const std::size_t offset = 16 + (64 - std::uintptr_t(room.data()) % 64) % 64 / sizeof(float) + shift;
                const std::size_t scalarOffset = 16 + (64 - std::uintptr_t(scalar.data()) % 64) % 64 / sizeof(float) + shift;
                run(room.data() + offset);
                test::atWidth(cpu::VectorWidth::scalar, [&] { run(scalar.data() + scalarOffset); });
                for (std::size_t i = 0; i < rgba.size(); ++i) {
                    // Without a table the codes come out as they are, unscaled: 65535 becomes
                    // 65535.0. Alpha is 1 in both forms.
                    const float want = i % 4 == 3 ? 1.0f : tabled ? table[rgba[i]] : float(rgba[i]);
                    ASSERT_EQ(room[offset + i], want) << "float " << i;
                    ASSERT_EQ(scalar[scalarOffset + i], want) << "scalar, float " << i;
                }
                EXPECT_EQ(room[offset + rgba.size()], -1.0f);  // nothing past the row
                EXPECT_EQ(room[offset - 1], -1.0f);            // nor before it
            }
}

// Checks the encoder's two steps. lumaRow gives luma codes and unrounded colour differences;
// chromaRow then filters those differences and turns them into codes, so chroma is rounded once,
// after any averaging.
template <class Sample>
void checkToYcbcr(int bits, std::mt19937& rng) {
    for (const int w : kWidths)
        for (const bool full : {false, true}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, width " << w << (full ? ", full" : ", limited"));
            const ToYcbcr k = toOf(bits, full);
            // The clamp is to the full code range, even for limited video: at 8 bits a value of
            // 1.25 gives 16 + 219 · 1.25 = 289.75, held at 255, while smaller overshoots above 235
            // are kept.
            const auto code = [&](float v) { return Sample(std::clamp(v, 0.0f, k.maxCode) + 0.5f); };
            std::vector<float> r = values(std::size_t(w), rng), g = values(std::size_t(w), rng), b = values(std::size_t(w), rng);
            for (std::vector<float>* p : {&r, &g, &b})
                for (float& v : *p)
                    if (!std::isfinite(v)) v = 0.5f;  // display values are finite
            const std::size_t n = std::size_t(w);
            std::vector<Sample> wantY(n), gotY(n, 1);
            // −9 is far outside what the colour differences of these inputs can reach, so an
            // unwritten place is noticed.
            std::vector<float> wantCb(n), wantCr(n), gotCb(n, -9), gotCr(n, -9);
            for (int x = 0; x < w; ++x) {
                const std::size_t i = std::size_t(x);
                const float luma = k.kr * r[i] + k.kg * g[i] + k.kb * b[i];
                wantY[i] = code(k.yAdd + k.yMul * luma);
                wantCb[i] = (b[i] - luma) * k.cbDiv;
                wantCr[i] = (r[i] - luma) * k.crDiv;
            }
            lumaRow(r.data(), g.data(), b.data(), w, k, gotY.data(), gotCb.data(), gotCr.data());
            EXPECT_EQ(gotY, wantY);
            EXPECT_EQ(gotCb, wantCb);
            EXPECT_EQ(gotCr, wantCr);

            // Chroma: whole, halved across, and halved across and down.
            const std::vector<float> below = values(std::size_t(w), rng);
            // Chroma starts from the plain form's differences, not the kernel's, so an error in
            // lumaRow isn't reported again here.
            std::vector<float> row = wantCb, under = below;
            for (float& v : under)
                if (!std::isfinite(v)) v = 0;
            // Reads beyond either end repeat the edge sample, which the filter below needs at its
            // first output and, at odd widths, at its last.
            const auto at = [&](const std::vector<float>& v, int x) { return v[std::size_t(std::clamp(x, 0, w - 1))]; };
            for (int mode = 0; mode < 3; ++mode) {
                SCOPED_TRACE(mode == 0 ? "whole" : mode == 1 ? "halved across" : "halved across and down");
                const bool halve = mode > 0;
                const int cw = halve ? (w + 1) >> 1 : w;
                const std::size_t cn = std::size_t(cw);
                std::vector<Sample> want(cn), got(cn, 1);
                for (int x = 0; x < cw; ++x) {
                    float v;
                    if (halve) {
                        const int sx = 2 * x;
                        // Weights 1, 2, 1 centred on the even sample. For a row starting 0.4, 0.2
                        // the first output is (0.4 + 0.8 + 0.2) / 4 = 0.35, the sample before the
                        // start being 0.4 again.
                        v = (at(row, sx - 1) + 2 * at(row, sx) + at(row, sx + 1)) * 0.25f;
                        // The row below gets the same filter on its own, and the two results are
                        // then averaged equally.
                        if (mode == 2) v = (v + (at(under, sx - 1) + 2 * at(under, sx) + at(under, sx + 1)) * 0.25f) * 0.5f;
                    } else {
                        v = row[std::size_t(x)];
                    }
                    want[std::size_t(x)] = code(k.cAdd + k.cMul * v);
                }
                // The null second row is what tells chromaRow to halve across only.
                chromaRow(row.data(), mode == 2 ? under.data() : nullptr, w, halve, k, got.data());
                EXPECT_EQ(got, want);
            }
        }
}

TEST_P(VideoRowsAtEachWidth, EncoderRowsAreThePlainConversion) {
    std::mt19937 rng(13);
    checkToYcbcr<std::uint8_t>(8, rng);
    checkToYcbcr<std::uint16_t>(10, rng);
}

// The lanes themselves: at the width asked for, each doing whole vectors from its first output
// and writing no further than it says (the buffers end there), the caller left the rest.
TEST_P(VideoRowsAtEachWidth, TheLanesDoWholeVectorsAndLeaveTheRest) {
    const RowLanes* lanes = rowLanes();
    // The scalar width has no lane table and every other width must have one, so the return below
    // skips only the scalar run.
    ASSERT_EQ(lanes == nullptr, width() == cpu::VectorWidth::scalar);
    if (!lanes) return;
    const int L = width() == cpu::VectorWidth::avx512 ? 16 : 8;
    ASSERT_EQ(lanes->lanes, L);
    std::mt19937 rng(17);
    const FromYcbcr from = fromOf(10, false);
    const ToYcbcr to = toOf(8, false);
    for (const int w : kWidths) {
        SCOPED_TRACE(testing::Message() << "width " << w);
        // Pixels that fill whole vectors: 101 gives 96 at either width, and 7 gives 0, with empty
        // buffers. The calls below still pass the full w while most buffers end at this count, so
        // a lane has to stop by itself. Mainly the returned counts are checked here; the tests
        // above check the values.
        const int whole = w / L * L;
        const std::vector<std::uint16_t> luma = codes<std::uint16_t>(std::size_t(whole), 10, rng);
        const std::vector<float> cb(static_cast<std::size_t>(whole), 512.0f);
        const std::vector<float> cr = cb;
        std::vector<std::uint16_t> rgba(4 * std::size_t(whole));
        EXPECT_EQ(lanes->toRgba16(luma.data(), cb.data(), cr.data(), nullptr, w, from, rgba.data()), whole);
        const std::vector<float> r = values(std::size_t(whole), rng), g = r, b = r;
        std::vector<std::uint8_t> y(static_cast<std::size_t>(whole));
        std::vector<float> cbOut(static_cast<std::size_t>(whole)), crOut(static_cast<std::size_t>(whole));
        EXPECT_EQ(lanes->luma8(r.data(), g.data(), b.data(), w, to, y.data(), cbOut.data(), crOut.data()), whole);
        // Halved: from output 1, each vector reading two samples an output and one before.
        const std::vector<float> row = values(std::size_t(w), rng);
        // Output x reads samples 2x − 1 to 2x + 1, so output 0 has no full set and vectors start
        // at 1. With eight lanes, width 18 fits one vector, outputs 1 to 8, reading up to sample
        // 17, the last; the end is 9. Width 17 fits none and the end is 1.
        const int halvedEnd = 1 + std::max(0, (w - 2) / (2 * L)) * L;
        std::vector<std::uint8_t> out(static_cast<std::size_t>(halvedEnd));
        EXPECT_EQ(lanes->chroma8(row.data(), row.data(), w, true, to, out.data()), halvedEnd);
        std::vector<std::uint8_t> whole8(static_cast<std::size_t>(whole));
        EXPECT_EQ(lanes->chroma8(row.data(), nullptr, w, false, to, whole8.data()), whole);
        // The lighter conversions, their inputs and outputs ending where they say they stop.
        const std::vector<std::uint8_t> a8 = codes<std::uint8_t>(std::size_t(whole), 8, rng);
        const std::vector<std::uint16_t> a16 = codes<std::uint16_t>(std::size_t(whole), 16, rng);
        std::vector<float> between(static_cast<std::size_t>(whole));
        EXPECT_EQ(lanes->between8(a8.data(), a8.data(), w, 0.5f, between.data()), whole);
        EXPECT_EQ(lanes->between16(a16.data(), a16.data(), w, 0.5f, between.data()), whole);
        // A vector takes L samples, gives 2L pixels and also needs the sample after its last,
        // hence cw − 1. With eight lanes, width 16 has just 8 samples and gives 0; width 18 has 9
        // and gives 16.
        const int cw = (w + 1) >> 1, acrossEnd = 2 * std::max(0, std::min((cw - 1) / L, w / (2 * L))) * L;
        const std::vector<float> half = values(std::size_t(cw), rng);
        std::vector<float> full(static_cast<std::size_t>(acrossEnd));
        EXPECT_EQ(lanes->across(half.data(), cw, w, full.data()), acrossEnd);
        // From a vector's boundary, whole vectors of pixels.
        const std::vector<std::uint16_t> pixels = codes<std::uint16_t>(std::size_t(w / (L / 4) * L), 16, rng);
        std::vector<float> room(std::size_t(w / (L / 4) * L) + 16);
        // Moves up to 15 floats to a 64-byte boundary, within the 16 spare ones, so that no
        // leading pixels have to be done singly.
        float* at = room.data() + (64 - std::uintptr_t(room.data()) % 64) % 64 / sizeof(float);
        // The count returned is in pixels, not floats.
        EXPECT_EQ(lanes->opaqueCodes(pixels.data(), w, at), w / (L / 4) * (L / 4));
    }
}

}  // namespace
}  // namespace k58
