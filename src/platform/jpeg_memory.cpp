#include "platform/jpeg_memory.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "platform/icc_internal.h"
#include "platform/jpeg_internal.h"
#include "platform/metadata_internal.h"

namespace k58 {
namespace {

using ErrorManager = detail::JpegErrorManager;
constexpr auto onError = detail::jpegErrorJump;

void silence(j_common_ptr) {}

// Interleaved 8-bit samples, `components` per pixel (1 grey, 4 RGBA with the fourth
// skipped), rows of width × components bytes.
std::optional<std::vector<std::uint8_t>> encode(const std::uint8_t* samples, Extent size, int components,
                                                double quality, const std::vector<std::uint8_t>* icc) {
    if (size.empty() || size.width > 65500 || size.height > 65500) return std::nullopt;
    jpeg_compress_struct info{};
    ErrorManager err{};
    info.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    err.pub.output_message = silence;
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    bool ok = false;
    if (!setjmp(err.jump)) {
        jpeg_create_compress(&info);
        jpeg_mem_dest(&info, &buffer, &length);
        info.image_width = JDIMENSION(size.width);
        info.image_height = JDIMENSION(size.height);
        info.input_components = components;
        info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_EXT_RGBA;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, std::clamp(int(std::lround(quality * 100)), 1, 100), TRUE);
        info.optimize_coding = TRUE;
        jpeg_start_compress(&info, TRUE);
        if (icc && !icc->empty()) jpeg_write_icc_profile(&info, icc->data(), unsigned(icc->size()));
        const std::size_t rowBytes = std::size_t(size.width) * std::size_t(components);
        while (info.next_scanline < info.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(samples + std::size_t(info.next_scanline) * rowBytes);
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        ok = true;
    }
    jpeg_destroy_compress(&info);
    std::optional<std::vector<std::uint8_t>> out;
    if (ok && buffer) out.emplace(buffer, buffer + length);
    std::free(buffer);
    return out;
}

// The JPEG with the metadata written into its header by Exiv2, which keeps the ICC
// segment it finds.
bool embed(std::vector<std::uint8_t>& jpeg, const Metadata& metadata) {
    try {
        const detail::ExivGuard guard;
        auto image = Exiv2::ImageFactory::open(jpeg.data(), long(jpeg.size()));
        if (!image.get()) return false;
        image->readMetadata();
        image->setExifData(metadata.data().exif);
        image->setIptcData(metadata.data().iptc);
        image->setXmpData(metadata.data().xmp);
        image->writeMetadata();
        Exiv2::BasicIo& io = image->io();
        if (io.open() != 0) return false;
        const long size = io.size();
        io.seek(0, Exiv2::BasicIo::beg);
        Exiv2::DataBuf data = io.read(size);
        io.close();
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
    const std::size_t count = flat.extent().pixelCount();
    std::vector<std::uint8_t> rgba(count * 4);
    detail::fromWorkingSpace(space, detail::SampleDepth::eight, flat.data(), rgba.data(), count,
                             std::size_t(flat.width()));
    auto out = encode(rgba.data(), flat.extent(), 4, quality, &iccProfile(space));
    if (!out) return std::nullopt;
    const Metadata written = detail::forWriting(metadata, flat.extent());
    if (!written.empty() && !embed(*out, written)) return std::nullopt;
    return out;
}

std::optional<std::vector<std::uint8_t>> greyJpegData(const std::vector<std::uint8_t>& grey, Extent size,
                                                      double quality) {
    if (size.empty() || grey.size() != size.pixelCount()) return std::nullopt;
    return encode(grey.data(), size, 1, quality, nullptr);
}

}  // namespace k58
