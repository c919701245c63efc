// A damaged HEIC can declare a small picture and carry a coded stream of a far larger one: libheif
// sizes what it decodes by the stream, so a file of a kilobyte once took 21 GB to open.
#include <gtest/gtest.h>

#include <libheif/heif.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/codec.h"
#include "platform/error.h"
#include "support/heic_draft.h"
#include "support/run_exe.h"
#include "support/temp_dir.h"

namespace k58 {
namespace {

// A flat grey HEIC of `side` × `side`; false when libheif cannot write one.
bool writeGrey(const std::filesystem::path& path, int side) {
    auto draft = test::heicDraft(side, side);
    if (!draft) return false;
    for (int y = 0; y < side; ++y)
        std::memset(draft->plane + std::size_t(y) * std::size_t(draft->stride), 128, std::size_t(side) * 3);
    heif_context* ctx = draft->context.get();
    return !heif_context_encode_image(ctx, draft->image.get(), draft->encoder.get(), nullptr, nullptr).code &&
           !heif_context_write_to_file(ctx, path.c_str()).code;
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
