// A damaged HEIC can declare a small picture and carry a coded stream of a far larger one: libheif
// sizes what it decodes by the stream, so a file of a kilobyte once took 21 GB to open.
#include <gtest/gtest.h>

#include <libheif/heif.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/codec.h"
#include "platform/error.h"
#include "support/run_exe.h"
#include "support/temp_dir.h"

namespace k58 {
namespace {

// A flat grey HEIC of `side` × `side`; false when libheif cannot write one.
bool writeGrey(const std::filesystem::path& path, int side) {
    std::unique_ptr<heif_context, decltype(&heif_context_free)> ctx(heif_context_alloc(), &heif_context_free);
    heif_encoder* rawEncoder = nullptr;
    if (heif_context_get_encoder_for_format(ctx.get(), heif_compression_HEVC, &rawEncoder).code) return false;
    std::unique_ptr<heif_encoder, decltype(&heif_encoder_release)> encoder(rawEncoder, &heif_encoder_release);
    heif_image* rawImage = nullptr;
    if (heif_image_create(side, side, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &rawImage).code) return false;
    std::unique_ptr<heif_image, decltype(&heif_image_release)> image(rawImage, &heif_image_release);
    if (heif_image_add_plane(image.get(), heif_channel_interleaved, side, side, 8).code) return false;
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    for (int y = 0; y < side; ++y) std::memset(plane + std::size_t(y) * std::size_t(stride), 128, std::size_t(side) * 3);
    return !heif_context_encode_image(ctx.get(), image.get(), encoder.get(), nullptr, nullptr).code &&
           !heif_context_write_to_file(ctx.get(), path.c_str()).code;
}

// The file with its picture's declared size (the ispe box) set to `side` × `side`.
bool declare(const std::filesystem::path& path, std::uint32_t side) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const std::size_t at = bytes.find("ispe");
    if (at == std::string::npos || at + 16 > bytes.size()) return false;
    for (int k = 0; k < 2; ++k)
        for (int b = 0; b < 4; ++b) bytes[at + 8 + std::size_t(4 * k + b)] = char((side >> (24 - 8 * b)) & 0xFF);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return true;
}

TEST(HeicDeclaredSize, AStreamFarLargerThanThePictureDeclaredIsRefusedUndecoded) {
    test::TempDir dir;
    const auto honest = dir / "honest.heic", damaged = dir / "damaged.heic";
    ASSERT_TRUE(writeGrey(honest, 16));
    ASSERT_TRUE(writeGrey(damaged, 4096));
    ASSERT_TRUE(declare(damaged, 16));
    EXPECT_EQ(readImage(honest).extent(), (Extent{16, 16}));
    EXPECT_THROW(readImage(damaged), QuillfernError);
    // Refused before its planes are made: opening it costs what the honest file's opening does,
    // not the 4096 × 4096 picture's 90 MB.
    const auto peak = [&](const std::filesystem::path& file) {
        const auto r = test::runProgram(K58_EXE, {"--render", file.string(), (dir / "out.png").string()}, 120);
        return r.peakKB;
    };
    const long plain = peak(honest), refused = peak(damaged);
    ASSERT_GT(plain, 0);
    EXPECT_LT(refused, plain + 40 * 1024) << "peak kB: the honest file " << plain << ", the damaged " << refused;
}

}  // namespace
}  // namespace k58
