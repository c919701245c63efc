#pragma once
// libjpeg's error hook for our encoders and decoders: an error throws JpegError out of
// libjpeg instead of ending the process. Only for the platform's own .cpp files.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

#include "platform/image.h"
#include "platform/metadata_internal.h"

namespace k58::detail {

// libjpeg reports a fatal error by calling its error hook, which must not return. Ours
// throws: unlike a long jump, the exception runs the destructors of every frame it leaves
// (libjpeg's C frames carry unwind tables on this platform, so it passes through them).
// The compressor or decompressor stays valid for its jpeg_destroy.
struct JpegError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct JpegErrorManager {
    jpeg_error_mgr pub;
};

[[noreturn]] inline void jpegErrorThrow(j_common_ptr info) {
    char text[JMSG_LENGTH_MAX] = {};
    info->err->format_message(info, text);
    throw JpegError(text);
}

// A picture to encode, handed over a band of rows at a time.
struct JpegSource {
    Extent size;
    int components = 4;  // 1 grey, or 4 RGBA whose fourth byte is skipped
    // Writes rows [y0, y1) of interleaved 8-bit samples (width × components bytes a row)
    // to `dst`; called from several threads at once, each for rows of its own.
    std::function<void(int y0, int y1, std::uint8_t* dst)> rows;
    const std::vector<std::uint8_t>* icc = nullptr;
    std::optional<Resolution> resolution;  // written into the JFIF header; none leaves libjpeg's 1:1
    // Called once no row will be asked for again (before the entropy coding), if set.
    std::function<void()> read;
    // Rows dear to make but in bands (a render of a band costs its reach around it): when
    // above 0, `rows` is asked for whole bands, in order, at most `bandsAtOnce` of them at
    // once, each band `band` rows rounded up to whole strips (the last band fewer), and the
    // strips are coded from the band's samples.
    int band = 0;
    int bandsAtOnce = 2;
};

// Encodes a baseline JPEG (4:2:0 for colour) at `quality` (0…1) with Huffman tables
// optimised for the picture, into the destination `attach` sets on the compressor. The
// work before the entropy coding is done in strips of `stripRows` (0: chosen by size) on
// several threads. False when encoding fails.
bool encodeJpeg(const JpegSource& source, double quality, const std::function<void(jpeg_compress_struct&)>& attach,
                int stripRows = 0);

}  // namespace k58::detail
