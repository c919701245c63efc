// The codec floor a raw export is measured against, in one process: what
// `dcraw_emu -w -Z - | cjpeg -quality 92 -optimize` does (LibRaw's own development with the
// camera's white balance to 8-bit sRGB, then libjpeg-turbo at quality 92 with optimised
// Huffman tables), without the pipe.
//   k58_codec_floor IN.dng OUT.jpg
//   k58_codec_floor --make-dng OUT.dng [WIDTH HEIGHT]   the benchmarks' synthetic raw photo
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <jpeglib.h>
#include <libraw/libraw.h>

#include "support/dng_writer.h"

namespace {

int makeDng(const char* path, int width, int height) {
    k58::test::DngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.asShotNeutral = {0.5, 1.0, 0.7};
    // Ramps with a little sensor noise, so the encoder has detail to work on.
    spec.scene = [width, height](double u, double v) {
        const double n =
            double((unsigned(u * width) * 2654435761u ^ unsigned(v * height) * 40503u) % 1000) / 1000 - 0.5;
        return std::array<double, 3>{0.05 + 0.8 * u * u + 0.02 * n, 0.1 + 0.6 * v + 0.02 * n,
                                     0.2 + 0.3 * std::sin(20 * u * v) + 0.02 * n};
    };
    k58::test::writeDng(path, spec);
    return 0;
}

int develop(const char* in, const char* out) {
    auto raw = std::make_unique<LibRaw>();
    raw->imgdata.params.use_camera_wb = 1;  // -w
    if (raw->open_file(in) != LIBRAW_SUCCESS || raw->unpack() != LIBRAW_SUCCESS ||
        raw->dcraw_process() != LIBRAW_SUCCESS) {
        std::fprintf(stderr, "cannot develop %s\n", in);
        return 1;
    }
    int err = 0;
    libraw_processed_image_t* img = raw->dcraw_make_mem_image(&err);
    if (!img || img->colors != 3 || img->bits != 8) {
        std::fprintf(stderr, "no 8-bit RGB image from %s\n", in);
        return 1;
    }
    raw->recycle();
    FILE* f = std::fopen(out, "wb");
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", out);
        return 1;
    }
    jpeg_compress_struct c{};
    jpeg_error_mgr e{};
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = img->width;
    c.image_height = img->height;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 92, TRUE);
    c.optimize_coding = TRUE;  // -optimize
    jpeg_start_compress(&c, TRUE);
    const std::size_t stride = std::size_t(img->width) * 3;
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = img->data + stride * c.next_scanline;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
    LibRaw::dcraw_clear_mem(img);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--make-dng") == 0)
        return makeDng(argv[2], argc >= 5 ? std::atoi(argv[3]) : 6000, argc >= 5 ? std::atoi(argv[4]) : 4000);
    if (argc == 3) return develop(argv[1], argv[2]);
    std::fprintf(stderr, "usage: k58_codec_floor IN.dng OUT.jpg | --make-dng OUT.dng [WIDTH HEIGHT]\n");
    return 2;
}
