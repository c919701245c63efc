#include <cstdio>

#include <jpeglib.h>
#include <jpegint.h>

#include "platform/jpeg_scaled_idct.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/codec.h"
#include "platform/codec_internal.h"
#include "platform/jpeg_internal.h"
#include "platform/jpeg_memory.h"
#include "support/temp_dir.h"
#include "support/vector_width.h"

using namespace k58;

namespace {

// A colour picture with detail in every block, stored 4:2:0 by our encoder.
Image detailed(int w, int h) {
    std::vector<float> px(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = &px[(std::size_t(y) * w + x) * 4];
            p[0] = float(0.5 + 0.45 * std::sin(x * 0.7) * std::cos(y * 0.3));
            p[1] = float((x * 7 + y * 13) % 64) / 63.0f;
            p[2] = (x / 5 + y / 3) % 2 ? 0.95f : 0.05f;
            p[3] = 1;
        }
    return Image::fromPixels({w, h}, std::move(px));
}

// A decompressor of a JPEG in memory started at `scale` eighths: libjpeg's range table and
// transforms as a decode has them.
struct Started {
    jpeg_decompress_struct info{};
    detail::JpegErrorManager err{};
    std::vector<std::uint8_t> bytes;
    explicit Started(std::vector<std::uint8_t> data, unsigned scale) : bytes(std::move(data)) {
        info.err = jpeg_std_error(&err.pub);
        err.pub.error_exit = detail::jpegErrorThrow;
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&info, TRUE);
        info.scale_num = scale;
        info.scale_denom = 8;
        jpeg_start_decompress(&info);
    }
    ~Started() { jpeg_destroy_decompress(&info); }
};

std::vector<std::uint8_t> jpegOf(const Image& image) { return *jpegData(image, ColourSpace::sRGB, 0.9); }

}  // namespace

K58_AT_EACH_VECTOR_WIDTH(JpegScaledIdctAtEachWidth);

// Eight lanes of AVX2 where it runs (a block is eight columns, so none wider), else libjpeg's own.
TEST_P(JpegScaledIdctAtEachWidth, TheKernelOfTheWidthIsTaken) {
    const detail::ScaledIdct taken = detail::scaledIdctLanes();
    const bool lanes = width() != cpu::VectorWidth::scalar;
    EXPECT_EQ(taken.five, lanes ? &detail::idct5x5Lanes : &jpeg_idct_5x5);
    EXPECT_EQ(taken.ten, lanes ? &detail::idct10x10Lanes : &jpeg_idct_10x10);
}

// The transforms of a block against libjpeg's own, sample for sample, over blocks and
// dequantising tables of every kind a file can hold, those beyond 32 bits included: the
// width's vectors, and at the scalar width the same body a lane at a time.
TEST_P(JpegScaledIdctAtEachWidth, EveryBlockGivesLibjpegsOwnSamples) {
    const bool plain = width() == cpu::VectorWidth::scalar;
    Started started(jpegOf(detailed(40, 40)), 5);
    struct Kind {
        const char* name;
        int coefficientRange, quantRange;
        bool dcOnly;
    };
    const Kind kinds[] = {
        {"a photo's", 20, 24, false},           {"busy", 60, 40, false},
        {"flat", 2047, 8, true},
        {"extreme flat", 32767, 255, true},     {"quality 100", 1023, 1, false},
        {"loud", 2047, 16, false},              {"wild (beyond 32 bits)", 32767, 32767, false},
        {"wild quant", 4, 65535, false},
    };
    std::uint32_t seed = 12345;
    auto next = [&](int range) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % std::uint32_t(2 * range + 1)) - range;
    };
    using Idct = void (*)(j_decompress_ptr, jpeg_component_info*, JCOEFPTR, JSAMPARRAY, JDIMENSION);
    const struct {
        int size;
        Idct ours, theirs;
    } sizes[] = {{5, plain ? &detail::idct5x5Plain : &detail::idct5x5Lanes, &jpeg_idct_5x5},
                 {10, plain ? &detail::idct10x10Plain : &detail::idct10x10Lanes, &jpeg_idct_10x10}};
    for (const Kind& kind : kinds)
        for (const auto& s : sizes)
            for (int trial = 0; trial < 400; ++trial) {
                alignas(32) std::array<JCOEF, 64> block{};
                alignas(32) std::array<short, 64> quant{};
                for (int k = 0; k < 64; ++k) {
                    quant[std::size_t(k)] = short(kind.quantRange > 32767 ? next(32767) : 1 + std::abs(next(kind.quantRange - 1)));
                    block[std::size_t(k)] = JCOEF(kind.dcOnly && k > 0 ? 0 : next(kind.coefficientRange));
                }
                jpeg_component_info component = started.info.comp_info[0];
                component.dct_table = quant.data();
                // Room each side of the block's samples, to see nothing beyond them is written.
                std::array<std::array<JSAMPLE, 24>, 10> mine{}, libjpegs{};
                for (auto& row : mine) row.fill(77);
                for (auto& row : libjpegs) row.fill(77);
                std::array<JSAMPROW, 10> mineRows{}, theirRows{};
                for (std::size_t r = 0; r < 10; ++r) mineRows[r] = mine[r].data(), theirRows[r] = libjpegs[r].data();
                s.ours(&started.info, &component, block.data(), mineRows.data(), 4);
                s.theirs(&started.info, &component, block.data(), theirRows.data(), 4);
                ASSERT_EQ(mine, libjpegs) << kind.name << " block, " << s.size << " × " << s.size << ", trial " << trial;
            }
}

// A 4:2:0 file read at five eighths: libjpeg's 5 × 5 luma and 10 × 10 chroma transforms
// are the ones swapped, where AVX2 runs, and no other.
TEST(JpegScaledIdct, OnlyTheFiveEighthsTransformsAreSwapped) {
    const auto bytes = jpegOf(detailed(64, 48));
    for (const cpu::VectorWidth width : {cpu::VectorWidth::scalar, cpu::VectorWidth::avx2}) {
        const test::ScopedVectorWidth held(width);
        const bool lanes = cpu::runs(cpu::Isa::avx2);
        for (const unsigned scale : {4u, 5u, 8u}) {
            Started started(bytes, scale);
            ASSERT_EQ(started.info.num_components, 3);
            const auto before = started.info.idct->inverse_DCT;
            std::array<void*, 3> was{};
            for (std::size_t c = 0; c < 3; ++c) was[c] = reinterpret_cast<void*>(before[c]);
            detail::useScaledIdctLanes(started.info);
            for (std::size_t c = 0; c < 3; ++c) {
                void* now = reinterpret_cast<void*>(started.info.idct->inverse_DCT[c]);
                void* expected = was[c];
                if (lanes && scale == 5)
                    expected = c == 0 ? reinterpret_cast<void*>(&detail::idct5x5Lanes) : reinterpret_cast<void*>(&detail::idct10x10Lanes);
                EXPECT_EQ(now, expected) << cpu::widthName(width) << ", scale " << scale << "/8, component " << c;
            }
        }
    }
}

K58_AT_EACH_WIDER_VECTOR_WIDTH(JpegScaledDecodeAtEachWidth);

// A photo read at five eighths, edge blocks cut short, gives the same samples as at the
// scalar width (libjpeg's own transforms).
TEST_P(JpegScaledDecodeAtEachWidth, FiveEighthsDecodeIsTheScalarOnes) {
    test::TempDir dir;
    const auto path = dir / "detail.jpg";
    {
        const auto bytes = jpegOf(detailed(203, 141));
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    const Image plain = test::atWidth(cpu::VectorWidth::scalar, [&] { return detail::decodeJpeg(path, 127); });
    const Image lanes = detail::decodeJpeg(path, 127);
    ASSERT_EQ(lanes.extent().width, 127);
    ASSERT_EQ(plain.extent(), lanes.extent());
    const Image a = plain.flattened(), b = lanes.flattened();
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.extent().pixelCount() * 4 * sizeof(float)), 0);
}
