/*
 * Encodes pictures into JPEG byte vectors and decodes a grey JPEG back into samples, all in
 * memory. Both encoding entry points describe the picture as a JpegSource whose callback fills
 * bands of rows on request, and pass it to one shared helper; the colour path then sends the
 * result through Exiv2 if there is metadata to write. The callbacks capture locals by reference,
 * so pixels and converter must live until the encoder returns. Decoding checks the header's claims
 * before it sizes its output.
 */
#include "platform/jpeg_memory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/icc_internal.h"
#include "platform/jpeg_internal.h"
#include "platform/log.h"
#include "platform/memory_budget.h"
#include "platform/metadata_internal.h"

namespace k58 {
namespace {

std::optional<std::vector<std::uint8_t>> encodeJpegMemory(const detail::JpegSource& source, double quality) {
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    // As `buffer` starts null, libjpeg allocates the output itself and reports pointer and length
    // through these two variables when compression finishes, so both are declared outside the
    // callback.
    const bool ok = detail::encodeJpeg(source, quality, [&](jpeg_compress_struct& info) { jpeg_mem_dest(&info, &buffer, &length); });
    std::optional<std::vector<std::uint8_t>> out;
    if (ok && buffer) out.emplace(buffer, buffer + length);
    std::free(buffer);
    return out;
}

// The JPEG with the metadata written into its header by Exiv2, which keeps the ICC
// segment it finds.
bool embed(std::vector<std::uint8_t>& jpeg, const Metadata& metadata) {
    try {
        // Declared before the image, so it is destroyed after it.
        const detail::ExivGuard guard;
        auto image = Exiv2::ImageFactory::open(jpeg.data(), long(jpeg.size()));
        if (!image.get()) return false;
        detail::replaceMetadata(*image, metadata);
        Exiv2::BasicIo& io = image->io();
        if (io.open() != 0) return false;
        const long size = io.size();
        io.seek(0, Exiv2::BasicIo::beg);
        Exiv2::DataBuf data = io.read(size);
        io.close();
        // A short read is refused before `jpeg` is touched; the vector is replaced only once the
        // whole rewritten stream is held in `data`.
        if (data.size_ != size || size < 4) return false;
        jpeg.assign(data.pData_, data.pData_ + data.size_);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> jpegData(const Image& image, ColourSpace space, double quality,
                                                  const Metadata& metadata) {
    if (image.empty()) return std::nullopt;
    const Image flat = image.flattened();
    const detail::OutputConversion conversion(space, detail::SampleDepth::eight);
    const float* pixels = flat.data();
    const std::size_t width = std::size_t(flat.width());
    detail::JpegSource source;
    source.size = flat.extent();
    source.rows = [&](int y0, int y1, std::uint8_t* dst) {
        // Four floats a pixel in, packed samples out, the whole band in one call: at width 100,
        // rows [16, 32) start at float 6400 and convert 1600 pixels. Threads share only what is
        // read here.
        conversion.convertRow(pixels + std::size_t(y0) * width * 4, dst, std::size_t(y1 - y0) * width);
    };
    source.icc = &iccProfile(space);
    // Made once and used twice, so that the JFIF resolution and the embedded metadata come from
    // the same values.
    const Metadata written = detail::forWriting(metadata, flat.extent(), ImageFormat::jpeg, space);
    source.resolution = detail::resolutionOf(written);
    auto out = encodeJpegMemory(source, quality);
    if (!out) return std::nullopt;
    // A picture whose metadata could not be embedded counts as a failure, rather than being
    // returned without it.
    if (!written.empty() && !embed(*out, written)) return std::nullopt;
    return out;
}

std::optional<std::vector<std::uint8_t>> greyJpegData(const std::vector<std::uint8_t>& grey, Extent size,
                                                      double quality) {
    // The exact match keeps the row copies below inside `grey`: a 4 × 3 picture must bring 12
    // bytes.
    if (size.empty() || grey.size() != size.pixelCount()) return std::nullopt;
    detail::JpegSource source;
    source.size = size;
    source.components = 1;
    source.rows = [&](int y0, int y1, std::uint8_t* dst) {
        std::memcpy(dst, grey.data() + std::size_t(y0) * std::size_t(size.width),
                    std::size_t(y1 - y0) * std::size_t(size.width));
    };
    return encodeJpegMemory(source, quality);
}

std::optional<GreyPixels> greyJpegPixels(const std::uint8_t* data, std::size_t size, Extent limit) {
    jpeg_decompress_struct info{};
    detail::JpegErrorManager err{};
    info.err = jpeg_std_error(&err.pub);
    // Set after jpeg_std_error, which fills in every hook and would overwrite these.
    err.pub.error_exit = detail::jpegErrorThrow;
    err.pub.output_message = [](j_common_ptr) {};
    // A picture cut short decodes as grey below the cut with only a warning: none at all.
    err.pub.emit_message = [](j_common_ptr c, int level) {
        if (level < 0 && c->err->msg_code == JWRN_JPEG_EOF) detail::jpegErrorThrow(c);
    };
    std::optional<GreyPixels> out;
    try {
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
        jpeg_read_header(&info, TRUE);
        const std::uint64_t w = info.image_width, h = info.image_height;
        // Every block of a Huffman-coded JPEG takes at least a bit, so a header claiming
        // more than its bytes can hold is refused before anything is allocated.
        const std::uint64_t blocks = (w + 7) / 8 * ((h + 7) / 8);
        // For 1000 bytes the bound is 8000 blocks, so a 1000 × 1000 claim (125 × 125 = 15625
        // blocks) is refused. Arithmetic coding can spend less than a bit a block and is exempt.
        const bool holdable = info.arith_code || blocks <= std::uint64_t(size) * 8;
        if (w > 0 && h > 0 && w <= std::uint64_t(limit.width) && h <= std::uint64_t(limit.height) && holdable &&
            fitsMemoryBudget(w * h)) {
            // libjpeg takes the output colour space at the start of decompression, so it is set
            // between reading the header and starting.
            info.out_color_space = JCS_GRAYSCALE;
            jpeg_start_decompress(&info);
            GreyPixels map;
            map.width = int(info.output_width);
            map.height = int(info.output_height);
            // The buffer and the row stride come from the header's size, so the decoder's output
            // must match it at one byte a pixel.
            if (info.output_components == 1 && map.width == int(w) && map.height == int(h)) {
                map.data.resize(std::size_t(w) * std::size_t(h));
                while (info.output_scanline < info.output_height) {
                    JSAMPROW row = map.data.data() + std::size_t(info.output_scanline) * std::size_t(w);
                    jpeg_read_scanlines(&info, &row, 1);
                }
                jpeg_finish_decompress(&info);
                // Set only after finishing, so an error thrown by any row leaves no partial
                // picture.
                out = std::move(map);
            }
        }
    } catch (const detail::JpegError& e) {
        debugLine(std::string("libjpeg, grey picture: ") + e.what());
        out.reset();
    }
    jpeg_destroy_decompress(&info);
    return out;
}

}  // namespace k58
