// HEIC turns as phones write it: the rotation and mirror boxes turn the picture, and the EXIF
// orientation that phones keep beside them is not applied a second time.
#include <gtest/gtest.h>

#include <libheif/heif.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/codec.h"
#include "support/heic_draft.h"
#include "support/temp_dir.h"

namespace k58 {
namespace {

// A 96 × 64 grey HEIC with a red top-left quarter, stored turned by `boxes` (an EXIF
// orientation value libheif writes as irot/imir boxes), with an EXIF block saying `exif`.
bool writeTurned(const std::filesystem::path& path, int boxes, int exif) {
    const int w = 96, h = 64;
    auto draft = test::heicDraft(w, h);
    if (!draft) return false;
    heif_encoder_set_lossy_quality(draft->encoder.get(), 90);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* px = draft->plane + std::size_t(y) * std::size_t(draft->stride) + std::size_t(x) * 3;
            const bool red = x < w / 2 && y < h / 2;
            px[0] = red ? 230 : 200;
            px[1] = px[2] = red ? 20 : 200;
        }
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = heif_orientation(boxes);
    heif_image_handle* rawHandle = nullptr;
    heif_context* ctx = draft->context.get();
    const bool encoded = !heif_context_encode_image(ctx, draft->image.get(), draft->encoder.get(), options, &rawHandle).code;
    heif_encoding_options_free(options);
    if (!encoded) return false;
    std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(rawHandle, &heif_image_handle_release);
    // "Exif\0\0", then a little-endian TIFF header and one directory holding Orientation.
    const std::vector<std::uint8_t> block{'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0,
                                          1,   0,   0,   0,   std::uint8_t(exif), 0, 0, 0, 0, 0, 0, 0};
    if (heif_context_add_exif_metadata(ctx, handle.get(), block.data(), int(block.size())).code) return false;
    return !heif_context_write_to_file(ctx, path.c_str()).code;
}

TEST(HeicOrientation, TheBoxesTurnThePictureOnceWhateverTheExifSays) {
    struct Case {
        const char* name;
        int boxes, exif;
        Extent size;
        int redX, redY;  // a point inside the red quarter once upright
    };
    const Case cases[] = {
        {"no boxes, EXIF upright", 1, 1, {96, 64}, 10, 10},
        {"no boxes, EXIF says turn", 1, 6, {96, 64}, 10, 10},  // players ignore it too
        {"a quarter turn in both", 6, 6, {64, 96}, 54, 10},
        {"a quarter turn in the boxes only", 6, 1, {64, 96}, 54, 10},
        {"three quarters in both", 8, 8, {64, 96}, 10, 86},
        {"a half turn in both", 3, 3, {96, 64}, 86, 54},
        {"a mirror in both", 2, 2, {96, 64}, 86, 10},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir / "turned.heic";
        ASSERT_TRUE(writeTurned(file, c.boxes, c.exif));
        const auto info = readImageInfo(file);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->storedSize, c.size);
        EXPECT_EQ(info->orientation, 1);
        const Image image = readImage(file);
        ASSERT_EQ(image.extent(), c.size);
        const auto red = image.pixel(c.redX, c.redY);
        EXPECT_GT(red[0], 4 * red[1]);
        const auto grey = image.pixel(c.size.width - 1 - c.redX, c.size.height - 1 - c.redY);
        EXPECT_LT(grey[0], 2 * grey[1]);
    }
}

}  // namespace
}  // namespace k58
