#pragma once
// A libheif context, HEVC encoder and one interleaved RGB picture to fill, for tests that write
// their own HEIC files: the set-up each such test would otherwise repeat.
#include <cstdint>
#include <memory>
#include <optional>

#include <libheif/heif.h>

namespace k58::test {

struct HeicDraft {
    std::unique_ptr<heif_context, decltype(&heif_context_free)> context{nullptr, &heif_context_free};
    std::unique_ptr<heif_encoder, decltype(&heif_encoder_release)> encoder{nullptr, &heif_encoder_release};
    std::unique_ptr<heif_image, decltype(&heif_image_release)> image{nullptr, &heif_image_release};
    std::uint8_t* plane = nullptr;  // rows `stride` bytes apart: RGB bytes at 8 bits, else RRGGBB little-endian
    int stride = 0;
};

// Nothing when libheif cannot encode HEVC here (or make the picture).
std::optional<HeicDraft> heicDraft(int width, int height, int bitDepth = 8);

}  // namespace k58::test
