/*
 * Decodes a JPEG held in memory with libjpeg, one row at a time, and turns the 8-bit RGB rows into
 * floats through a lookup table. libjpeg reports a fatal error through a callback that must not
 * return, so control leaves by longjmp and lands in the setjmp branch of the decoder. The paths
 * that return none destroy the decompressor once it has been created.
 */
#include "camera/live_jpeg.h"

#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>

namespace k58 {

namespace {

// The manager must stay the first member: libjpeg knows only its address, and the error callback
// casts that address back to the whole struct to reach the jump buffer.
struct Failure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void failed(j_common_ptr info) {
    std::longjmp(reinterpret_cast<Failure*>(info->err)->jump, 1);
}

void quiet(j_common_ptr, int) {}

// The sRGB curve worked out once, on first use, for the 256 possible bytes. Byte 10 is 0.0392,
// below the 0.04045 knee, and gives 0.0392 / 12.92 = 0.0030; byte 128 takes the power branch and
// gives about 0.216.
const std::array<float, 256>& linearOf() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const double v = i / 255.0;
            t[i] = float(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
        }
        return t;
    }();
    return table;
}

}  // namespace

std::optional<Image> decodeLiveJpeg(PtpView jpeg, Extent limit) {
    if (jpeg.size() < 4) return std::nullopt;
    jpeg_decompress_struct info{};
    Failure failure{};
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = failed;
    failure.manager.emit_message = quiet;
    // The buffers live behind a pointer set before the jump point, so a jump back leaves
    // nothing of the stack in an unknown state.
    struct Buffers {
        std::vector<float> px;
        std::vector<unsigned char> row;
    };
    const auto buffers = std::make_unique<Buffers>();
    auto& px = buffers->px;
    auto& row = buffers->row;
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    // The size is checked from the header alone, before the pixel buffer is allocated.
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.image_width == 0 || info.image_height == 0 ||
        int(info.image_width) > limit.width || int(info.image_height) > limit.height) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    // Grey pictures also come out as three samples a pixel, which the row buffer and the loop
    // below rely on.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    const Extent size{int(info.output_width), int(info.output_height)};
    px.resize(size.pixelCount() * 4);
    row.resize(std::size_t(size.width) * 3);
    const auto& lin = linearOf();
    while (info.output_scanline < info.output_height) {
        const int y = int(info.output_scanline);
        JSAMPROW rows[1] = {row.data()};
        if (jpeg_read_scanlines(&info, rows, 1) != 1) break;
        float* out = &px[std::size_t(y) * size.width * 4];
        for (int x = 0; x < size.width; ++x) {
            out[4 * x + 0] = lin[row[3 * x + 0]];
            out[4 * x + 1] = lin[row[3 * x + 1]];
            out[4 * x + 2] = lin[row[3 * x + 2]];
            out[4 * x + 3] = 1;
        }
    }
    const bool whole = info.output_scanline == info.output_height;
    // A stream cut short gives a warning, not an error; a picture short of rows is refused.
    if (!whole || failure.manager.num_warnings > 0) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    // Finishing can still raise an error; it then jumps back to the branch above and the result is
    // none.
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return Image::fromPixels(size, std::move(px));
}

}  // namespace k58
