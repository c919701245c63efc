#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/icc.h"
#include "platform/jpeg_internal.h"
#include "support/vector_width.h"

namespace k58::detail {
namespace jpeg_encode_test {
namespace {

// Smooth gradients with a little deterministic noise, so blocks differ and carry detail; or,
// `white`, noise alone over every value, whose blocks keep nearly every coefficient.
std::vector<std::uint8_t> samples(Extent size, int components, bool white = false) {
    std::vector<std::uint8_t> out(size.pixelCount() * std::size_t(components));
    std::uint32_t state = 12345;
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            for (int c = 0; c < components; ++c) {
                state = state * 1664525u + 1013904223u;
                const int base = (x * (3 + c) + y * (5 - c)) % 256;
                const int noise = int(state >> 28) - 8;
                out[(std::size_t(y) * size.width + x) * components + c] =
                    white ? std::uint8_t(state >> 24) : std::uint8_t(std::clamp(base + noise, 0, 255));
            }
    return out;
}

// One plain libjpeg compressor over every row: the file the strips must reproduce.
std::vector<std::uint8_t> onePass(const std::vector<std::uint8_t>& pixels, Extent size, int components, double quality,
                                  const std::vector<std::uint8_t>* icc) {
    jpeg_compress_struct info{};
    JpegErrorManager err{};
    info.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = jpegErrorThrow;
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    std::vector<std::uint8_t> out;
    try {
        jpeg_create_compress(&info);
        jpeg_mem_dest(&info, &buffer, &length);
        info.image_width = JDIMENSION(size.width);
        info.image_height = JDIMENSION(size.height);
        info.input_components = components;
        info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_EXT_RGBA;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, int(std::lround(quality * 100)), TRUE);
        info.optimize_coding = TRUE;
        jpeg_start_compress(&info, TRUE);
        if (icc) jpeg_write_icc_profile(&info, icc->data(), unsigned(icc->size()));
        const std::size_t rowBytes = std::size_t(size.width) * components;
        while (info.next_scanline < info.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + info.next_scanline * rowBytes);
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        out.assign(buffer, buffer + length);
    } catch (const JpegError&) {
        out.clear();
    }
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

std::optional<std::vector<std::uint8_t>> inStrips(const std::vector<std::uint8_t>& pixels, Extent size,
                                                  int components, double quality,
                                                  const std::vector<std::uint8_t>* icc, int stripRows) {
    JpegSource source;
    source.size = size;
    source.components = components;
    source.icc = icc;
    const std::size_t rowBytes = std::size_t(size.width) * components;
    source.rows = [&](int y0, int y1, std::uint8_t* dst) {
        std::memcpy(dst, pixels.data() + std::size_t(y0) * rowBytes, std::size_t(y1 - y0) * rowBytes);
    };
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    const bool ok = encodeJpeg(source, quality, [&](jpeg_compress_struct& info) { jpeg_mem_dest(&info, &buffer, &length); },
                               stripRows);
    std::optional<std::vector<std::uint8_t>> out;
    if (ok) out.emplace(buffer, buffer + length);
    std::free(buffer);
    return out;
}

K58_AT_EACH_VECTOR_WIDTH(JpegEncodeAtEachWidth);

TEST_P(JpegEncodeAtEachWidth, StripsOnManyThreadsMakeTheFileOneCompressorWrites) {
    struct Case {
        Extent size;
        int components;
        double quality;
        int stripRows;  // 0: as the encoder chooses
        bool white = false;
    };
    const std::vector<std::uint8_t>& srgb = iccProfile(ColourSpace::sRGB);
    for (const Case& c : {
             Case{{1, 1}, 4, 0.92, 16},
             Case{{17, 33}, 4, 0.92, 16},      // neither side a whole number of MCUs
             Case{{301, 157}, 4, 0.8, 32},     // a short last strip
             Case{{64, 200}, 4, 1.0, 20},      // strip rows rounded down to whole MCU rows
             Case{{123, 95}, 4, 0.3, 0},
             Case{{2000, 700}, 4, 0.92, 0},    // several strips as chosen for the size
             Case{{2048, 1536}, 4, 1.0, 0},    // whole MCUs, no dummy blocks, many strips
             Case{{45, 77}, 1, 0.92, 8},       // grey: MCUs of 8 rows
             Case{{45, 77}, 1, 0.5, 24},
             Case{{90, 70}, 4, 1.0, 16, true},  // blocks with (nearly) every coefficient to code
             Case{{90, 70}, 1, 1.0, 24, true},
         }) {
        SCOPED_TRACE(std::to_string(c.size.width) + "x" + std::to_string(c.size.height) + ", " +
                     std::to_string(c.components) + " components, strips of " + std::to_string(c.stripRows));
        const std::vector<std::uint8_t> pixels = samples(c.size, c.components, c.white);
        const auto* icc = c.components == 4 ? &srgb : nullptr;
        const std::vector<std::uint8_t> want = onePass(pixels, c.size, c.components, c.quality, icc);
        ASSERT_FALSE(want.empty());
        const auto got = inStrips(pixels, c.size, c.components, c.quality, icc, c.stripRows);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->size(), want.size());
        EXPECT_TRUE(*got == want);
    }
}

TEST(JpegEncode, FailsCleanlyWhenRowsCannotBeMadeOrTheSizeCannotBeCoded) {
    JpegSource source;
    source.size = {300, 300};
    std::atomic<int> calls{0};
    source.rows = [&](int y0, int, std::uint8_t*) {
        ++calls;
        if (y0 >= 128) throw std::runtime_error("no more rows");
    };
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    auto memory = [&](jpeg_compress_struct& info) { jpeg_mem_dest(&info, &buffer, &length); };
    EXPECT_FALSE(encodeJpeg(source, 0.9, memory, 16));
    EXPECT_GT(calls.load(), 0);
    std::free(buffer);
    buffer = nullptr;

    source.rows = [](int, int, std::uint8_t*) {};
    for (const Extent size : {Extent{0, 10}, Extent{10, 0}, Extent{65501, 8}, Extent{8, 65501}}) {
        source.size = size;
        EXPECT_FALSE(encodeJpeg(source, 0.9, memory)) << size.width << "x" << size.height;
        std::free(buffer);
        buffer = nullptr;
    }
    source.size = {8, 8};
    source.components = 3;  // neither grey nor RGBA
    EXPECT_FALSE(encodeJpeg(source, 0.9, memory));
    std::free(buffer);
}

}  // namespace
}  // namespace jpeg_encode_test
}  // namespace k58::detail

namespace k58::detail {
namespace jpeg_encode_test {
namespace {

// libjpeg's stdio destination fails on a full disk from inside the compressor: the error
// leaves through our frames, whose buffers and strip tables are freed on the way (the
// sanitizer build reports a leak otherwise).
TEST(JpegEncode, AFullDiskFailsTheEncodeCleanly) {
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (!full) GTEST_SKIP() << "no /dev/full here";
    const Extent size{640, 480};
    const auto pixels = samples(size, 4);
    JpegSource source;
    source.size = size;
    source.rows = [&](int y0, int y1, std::uint8_t* dst) {
        std::memcpy(dst, pixels.data() + std::size_t(y0) * size.width * 4, std::size_t(y1 - y0) * size.width * 4);
    };
    std::setvbuf(full, nullptr, _IONBF, 0);  // every write reaches the device at once
    EXPECT_FALSE(encodeJpeg(source, 0.9, [&](jpeg_compress_struct& info) { jpeg_stdio_dest(&info, full); }, 64));
    std::fclose(full);
    // The encoder still works afterwards, on this thread and the pool's.
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    EXPECT_TRUE(encodeJpeg(source, 0.9, [&](jpeg_compress_struct& info) { jpeg_mem_dest(&info, &buffer, &length); }, 64));
    EXPECT_GT(length, 1000u);
    std::free(buffer);
}

}  // namespace
}  // namespace jpeg_encode_test
}  // namespace k58::detail
