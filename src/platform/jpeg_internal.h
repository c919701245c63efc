#pragma once
// libjpeg's error hook for our encoders and decoders: errors jump back to the caller's
// setjmp instead of ending the process. Only for the platform's own .cpp files.
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include <jpeglib.h>

#include "platform/image.h"
#include "platform/metadata_internal.h"

namespace k58::detail {

struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] inline void jpegErrorJump(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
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
};

// Encodes a baseline JPEG (4:2:0 for colour) at `quality` (0…1) with Huffman tables
// optimised for the picture, into the destination `attach` sets on the compressor. The
// work before the entropy coding is done in strips of `stripRows` (0: chosen by size) on
// several threads. False when encoding fails.
bool encodeJpeg(const JpegSource& source, double quality, const std::function<void(jpeg_compress_struct&)>& attach,
                int stripRows = 0);

}  // namespace k58::detail
