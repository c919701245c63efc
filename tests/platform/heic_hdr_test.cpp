// A camera's HDR HEIF (Canon's "HDR PQ", an HLG still) says its colours as code points in its
// colr box, with no profile: its codes are light of its own curve in BT.2020, not sRGB codes.
#include <gtest/gtest.h>

#include <libheif/heif.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/codec.h"
#include "support/heic_draft.h"
#include "support/temp_dir.h"

namespace k58 {
namespace {

// A 10-bit HEIC of four grey columns (codes out of 1023) whose colr box names BT.2020 and
// `transfer`; false when libheif cannot write one.
bool writeGreys(const std::filesystem::path& path, int transfer, const std::vector<int>& codes) {
    const int w = 64 * int(codes.size()), h = 64;
    auto draft = test::heicDraft(w, h, 10);
    if (!draft) return false;
    heif_encoder_set_lossless(draft->encoder.get(), 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const auto v = std::uint16_t(codes[std::size_t(x / 64)]);
                std::memcpy(draft->plane + std::size_t(y) * std::size_t(draft->stride) + std::size_t(x * 3 + c) * 2, &v, 2);
            }
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    nclx->color_primaries = heif_color_primaries_ITU_R_BT_2020_2_and_2100_0;
    nclx->transfer_characteristics = heif_transfer_characteristics(transfer);
    nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_2020_2_non_constant_luminance;
    nclx->full_range_flag = 1;
    heif_image_set_nclx_color_profile(draft->image.get(), nclx);
    heif_nclx_color_profile_free(nclx);
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->macOS_compatibility_workaround_no_nclx_profile = 0;  // write the colr box as cameras do
    heif_context* ctx = draft->context.get();
    const bool encoded = !heif_context_encode_image(ctx, draft->image.get(), draft->encoder.get(), options, nullptr).code;
    heif_encoding_options_free(options);
    return encoded && !heif_context_write_to_file(ctx, path.c_str()).code;
}

TEST(HeicHdr, AStillGivenAsCodePointsIsReadThroughItsCurve) {
    const auto pq = [](double e) {
        const double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128, c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32,
                     c3 = 2392.0 / 4096 * 32, p = std::pow(e, 1 / m2);
        return 10000 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1) / 203;
    };
    const auto hlg = [](double e) {
        constexpr double a = 0.17883277, b = 1 - 4 * a, c = 0.55991073;
        const double scene = e <= 0.5 ? e * e / 3 : (std::exp((e - c) / a) + b) / 12;
        return 1000 * std::pow(scene, 1.2) / 203;
    };
    struct Case {
        const char* name;
        int transfer;
        double (*light)(double);
    };
    const Case cases[] = {{"PQ", 16, +pq}, {"HLG", 18, +hlg}};
    const std::vector<int> codes{256, 512, 592, 767};
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir / (std::string(c.name) + ".heic");
        ASSERT_TRUE(writeGreys(file, c.transfer, codes));
        const Image image = readImage(file);
        ASSERT_EQ(image.extent(), (Extent{256, 64}));
        for (std::size_t i = 0; i < codes.size(); ++i) {
            const double want = c.light(codes[i] / 1023.0);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(image.pixel(int(i) * 64 + 32, 32)[k], want, 0.03 * want) << "code " << codes[i] << " channel " << k;
        }
    }
}

}  // namespace
}  // namespace k58
