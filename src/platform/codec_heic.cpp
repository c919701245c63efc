/*
 * Reads and writes HEIF pictures through libheif. Decoding opens a context, takes the primary
 * image's handle, checks size and memory, has libheif make interleaved RGBA and feeds it row by
 * row to a RowSink, whose finish gives the Image. Pictures whose code points tell of PQ or HLG
 * light become floats here, while others go in as integers with a colour profile. Encoding runs
 * the other way: pixels into a libheif image, then the encoded image, then its metadata, then the
 * file. Decoding reports trouble by throwing, encoding by returning false.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>


#include "platform/codec_internal.h"
#include "platform/video_hdr.h"
#include "platform/heif_internal.h"
#include "platform/metadata_internal.h"

namespace k58::detail {
namespace {

using Context = HeifContext;
using Handle = HeifHandle;
using Encoder = HeifEncoder;
using Options = HeifOptions;

bool ok(const heif_error& e) { return heifOk(e); }

// A null handle stands for a failed lookup, so callers test it before asking for sizes or
// profiles.
Handle primary(heif_context* ctx) {
    heif_image_handle* h = nullptr;
    if (!ok(heif_context_get_primary_image_handle(ctx, &h))) return nullptr;
    return Handle(h);
}

// The colour profile of the primary image: its ICC, or for colour information given as
// code points (as phones write it) the matching profile of ours.
std::vector<std::uint8_t> colourProfile(const heif_image_handle* handle) {
    std::vector<std::uint8_t> icc;
    const std::size_t size = heif_image_handle_get_raw_color_profile_size(handle);
    if (size > 0) {
        // An embedded ICC profile settles the matter: if it cannot be read or is grey, the result
        // is empty and the code points below are not consulted.
        icc.resize(size);
        // The pixels are decoded as colour ones, which a grey profile does not describe.
        if (!ok(heif_image_handle_get_raw_color_profile(handle, icc.data())) || isGreyProfile(icc)) icc.clear();
        return icc;
    }
    heif_color_profile_nclx* nclx = nullptr;
    if (ok(heif_image_handle_get_nclx_color_profile(handle, &nclx)) && nclx) {
        // Display P3 primaries are the one set matched here. Other code points leave the profile
        // empty, which is read as sRGB.
        if (nclx->color_primaries == heif_color_primaries_SMPTE_EG_432_1) icc = iccProfile(ColourSpace::displayP3);
        // libheif allocates the nclx record for the caller, so it has to be freed here.
        heif_nclx_color_profile_free(nclx);
    }
    return icc;
}

// An HDR still given as code points (a camera's HDR HEIF: PQ or HLG in BT.2020) and no profile:
// its codes are light of their own curve, read as HDR video's are (video_hdr.h).
videohdr::Signal hdrSignal(const heif_image_handle* handle) {
    // An ICC profile takes precedence over code points, so such a picture goes the ordinary way
    // through colourProfile.
    if (heif_image_handle_get_raw_color_profile_size(handle) > 0) return videohdr::Signal::none;
    heif_color_profile_nclx* nclx = nullptr;
    if (!ok(heif_image_handle_get_nclx_color_profile(handle, &nclx)) || !nclx) return videohdr::Signal::none;
    const bool bt2020 = nclx->color_primaries == heif_color_primaries_ITU_R_BT_2020_2_and_2100_0;
    // The transfer curve is looked up only for BT.2020 primaries. PQ or HLG codes with other
    // primaries count as no HDR signal.
    const videohdr::Signal s = bt2020 ? videohdr::signalOf(int(nclx->transfer_characteristics)) : videohdr::Signal::none;
    heif_nclx_color_profile_free(nclx);
    return s;
}

}  // namespace

Image decodeHeic(const std::filesystem::path& path, std::optional<int> maxLongEdge) {
    Context ctx(heif_context_alloc());
    if (!ctx) throwCannotOpen(path);
    // The limit has to be set before the file is read, so that it already holds while libheif
    // parses the picture's sizes.
    heif_context_set_maximum_image_size_limit(ctx.get(), kMaxSide);
    if (!ok(heif_context_read_from_file(ctx.get(), path.c_str(), nullptr))) throwCannotOpen(path);
    Handle handle = primary(ctx.get());
    if (!handle) throwCannotOpen(path);
    // The decoder applies the file's rotation and mirror boxes itself.
    const int w = heif_image_handle_get_width(handle.get());
    const int h = heif_image_handle_get_height(handle.get());
    // A negative size becomes 0 here, and checkDecodeSize refuses 0 with the usual sentence.
    checkDecodeSize(path, std::uint64_t(std::max(w, 0)), std::uint64_t(std::max(h, 0)));
    const int bits = heif_image_handle_get_luma_bits_per_pixel(handle.get());
    const bool deep = bits > 8;
    const Extent size{w, h};
    // The factor also sizes the result in the memory check below. Of the 7 bytes a pixel counted
    // there for 8-bit pictures, 4 are the interleaved RGBA; deeper samples take two bytes each,
    // which doubles it to 14.
    const int factor = shrinkFactor(size, maxLongEdge);
    // The decoder works whole: its colour planes, then the interleaved RGBA it gives us.
    checkDecodeMemory(path, std::uint64_t(size.pixelCount()) * (deep ? 14 : 7), shrunkSize(size, factor));

    heif_image* raw = nullptr;
    if (!ok(decodeAsDeclared(ctx.get(), handle.get(), &raw, heif_colorspace_RGB,
                             deep ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RGBA)))
        throwCannotOpen(path);
    // Ownership is taken at once, so the throws below release the decoded image.
    HeifImage image(raw);
    int stride = 0;
    // The loops below walk w by h pixels and the sink is sized from the handle, so a plane of
    // another size has to be refused or rows would be read past its end.
    const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (!plane || heif_image_get_width(image.get(), heif_channel_interleaved) != w ||
        heif_image_get_height(image.get(), heif_channel_interleaved) != h)
        throwCannotOpen(path);

    const videohdr::Signal hdr = hdrSignal(handle.get());
    if (hdr != videohdr::Signal::none) {
        // The sink gets floats and no profile, because the loop below brings the light into the
        // working space itself.
        RowSink sink(size, size, factor, SampleDepth::floating, {});
        const auto& light = videohdr::linearTable(hdr);
        // The depth comes from the decoded plane, not the handle, since the shifts must match the
        // codes really stored. The lower bound of 9 keeps 2 * planeBits - 16 from going negative
        // for deep samples.
        const int planeBits = deep ? std::clamp(heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved), 9, 16) : 8;
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* row = plane + std::size_t(y) * stride;
            auto* out = static_cast<float*>(sink.next());
            for (int i = 0; i < w * 4; ++i) {
                unsigned v = deep ? reinterpret_cast<const std::uint16_t*>(row)[i] : row[i];
                // The code's own top bits fill the low bits, so full scale stays full scale:
                // 10-bit 1023 gives 65472 | 63 = 65535, and 8-bit 255 gives 65280 | 255 = 65535.
                v = (v << (16 - planeBits)) | (v >> std::max(2 * planeBits - 16, 0));
                // Alpha is coverage, not light, so it is scaled straight to 0…1 and skips the
                // curve. The mask holds the table index to 16 bits even when a stored code has
                // more bits than its declared depth.
                out[i] = i % 4 == 3 ? float(v) / 65535.0f : light[v & 0xFFFFu];
            }
            videohdr::toWorking(out, std::size_t(w), hdr);
        }
        return sink.finish(1, maxLongEdge);
    }
    RowSink sink(size, size, factor, deep ? SampleDepth::sixteen : SampleDepth::eight, colourProfile(handle.get()));
    if (deep) {
        const int planeBits = std::clamp(heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved), 9, 16);
        for (int y = 0; y < h; ++y) {
            const auto* row = reinterpret_cast<const std::uint16_t*>(plane + std::size_t(y) * stride);
            auto* out = static_cast<std::uint16_t*>(sink.next());
            for (int i = 0; i < w * 4; ++i) {
                // Stretch n-bit codes over 16 bits, so the top code becomes 65535.
                const unsigned v = row[i];
                // For 10-bit codes this is v << 6 | v >> 4, so 512 becomes 32768 | 32 = 32800 and
                // 0 stays 0.
                out[i] = std::uint16_t((v << (16 - planeBits)) | (v >> (2 * planeBits - 16)));
            }
        }
    } else {
        // Rows are copied one at a time because the plane's stride may be longer than w * 4 bytes.
        for (int y = 0; y < h; ++y) std::memcpy(sink.next(), plane + std::size_t(y) * stride, std::size_t(w) * 4);
    }
    return sink.finish(1, maxLongEdge);
}

// Parses the file's structure without decoding pixels, and answers none where decodeHeic would
// throw.
std::optional<ImageFileInfo> heicInfo(const std::filesystem::path& path) {
    Context ctx(heif_context_alloc());
    if (!ctx || !ok(heif_context_read_from_file(ctx.get(), path.c_str(), nullptr))) return std::nullopt;
    Handle handle = primary(ctx.get());
    if (!handle) return std::nullopt;
    // Sizes come already turned by the file's rotation, so the orientation is upright.
    return ImageFileInfo{ImageFormat::heic,
                         {heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get())}, 1,
                         false, colourProfile(handle.get())};
}

// False means the file is not HEIF. True is returned even when its metadata cannot be read, in
// which case `out` may be just as the caller passed it.
bool readHeifMetadata(const std::filesystem::path& path, Metadata& out) {
    if (!isHeif(path)) return false;
    Context ctx(heif_context_alloc());
    if (!ctx || !ok(heif_context_read_from_file(ctx.get(), path.c_str(), nullptr))) return true;
    Handle handle = primary(ctx.get());
    if (!handle) return true;
    const int n = heif_image_handle_get_number_of_metadata_blocks(handle.get(), nullptr);
    std::vector<heif_item_id> ids(std::size_t(std::max(n, 0)));
    heif_image_handle_get_list_of_metadata_block_IDs(handle.get(), nullptr, ids.data(), n);
    const ExivGuard guard;
    for (heif_item_id id : ids) {
        const std::size_t size = heif_image_handle_get_metadata_size(handle.get(), id);
        std::vector<std::uint8_t> block(size);
        // An empty or unreadable block is passed over and the rest are still tried.
        if (size == 0 || !ok(heif_image_handle_get_metadata(handle.get(), id, block.data()))) continue;
        const std::string type = heif_image_handle_get_metadata_type(handle.get(), id);
        const std::string content = heif_image_handle_get_metadata_content_type(handle.get(), id);
        try {
            if (type == "Exif" && size > 4) {
                // A four-byte offset to the TIFF header comes first.
                const std::uint32_t skip = (std::uint32_t(block[0]) << 24) | (std::uint32_t(block[1]) << 16) |
                                           (std::uint32_t(block[2]) << 8) | block[3];
                // The sum is made in 64 bits so a huge offset cannot wrap round and pass the test.
                // With size 100 and skip 6, parsing starts at byte 10 with 90 bytes left.
                if (std::uint64_t(skip) + 4 < size)
                    Exiv2::ExifParser::decode(out.data().exif, block.data() + 4 + skip, uint32_t(size - 4 - skip));
            } else if (type == "mime" && content == "application/rdf+xml") {
                Exiv2::XmpParser::decode(out.data().xmp, std::string(block.begin(), block.end()));
            }
        } catch (const std::exception&) {
            // A block that fails to parse also discards what earlier blocks gave; blocks after it
            // can still fill the emptied metadata.
            out = Metadata();
        }
    }
    return true;
}

// Nothing reaches `path` before the last call, so a false from an earlier step leaves it
// unwritten. The libheif objects sit in owning handles, which lets each failure simply return.
bool encodeHeic(const OutputPixels& pixels, const std::filesystem::path& path, double quality,
                const Metadata& metadata) {
    Context ctx(heif_context_alloc());
    if (!ctx) return false;
    heif_encoder* rawEncoder = nullptr;
    // Fails where libheif has no HEVC encoder to offer.
    if (!ok(heif_context_get_encoder_for_format(ctx.get(), heif_compression_HEVC, &rawEncoder))) return false;
    Encoder encoder(rawEncoder);
    // libheif takes whole percentages, so 0.9 becomes 90, and values outside 0…1 are held to the
    // ends.
    heif_encoder_set_lossy_quality(encoder.get(), std::clamp(int(std::lround(quality * 100)), 0, 100));

    const int w = pixels.size.width, h = pixels.size.height;
    const int channels = pixels.hasAlpha ? 4 : 3;
    // Both conditions count: sixteen-bit storage says which buffer is filled, `bits` how many of
    // them the file keeps.
    const bool deep = pixels.depth == SampleDepth::sixteen && pixels.bits > 8;
    const heif_chroma chroma = deep ? (pixels.hasAlpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                    : (pixels.hasAlpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_image* raw = nullptr;
    if (!ok(heif_image_create(w, h, heif_colorspace_RGB, chroma, &raw))) return false;
    HeifImage image(raw);
    if (!ok(heif_image_add_plane(image.get(), heif_channel_interleaved, w, h, deep ? pixels.bits : 8))) return false;
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    if (!plane) return false;
    if (deep) {
        // 10 or 12 bits of each 16-bit sample, rounded, in little-endian pairs of bytes.
        const std::uint32_t top = (1u << pixels.bits) - 1;
        for (int y = 0; y < h; ++y) {
            std::uint8_t* row = plane + std::size_t(y) * stride;
            // OutputPixels keeps four samples a pixel even for opaque pictures, so source rows are
            // w * 4 long while the plane's pixels are `channels` wide. Without alpha the fourth
            // sample is skipped.
            const std::uint16_t* src = pixels.sixteen.data() + std::size_t(y) * w * 4;
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < channels; ++c) {
                    // With 10 bits top is 1023: 65535 gives 1023 and 32768 gives 512. The product
                    // fits in 32 bits, even for a full 16-bit top.
                    const std::uint32_t v = (std::uint32_t(src[x * 4 + c]) * top + 32767) / 65535;
                    row[(x * channels + c) * 2] = std::uint8_t(v & 0xFF);
                    row[(x * channels + c) * 2 + 1] = std::uint8_t(v >> 8);
                }
        }
    } else {
        for (int y = 0; y < h; ++y) {
            std::uint8_t* row = plane + std::size_t(y) * stride;
            const std::uint8_t* src = pixels.eight.data() + std::size_t(y) * w * 4;
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < channels; ++c) row[x * channels + c] = src[x * 4 + c];
        }
    }
    if (pixels.icc && !pixels.icc->empty())
        heif_image_set_raw_color_profile(image.get(), "prof", pixels.icc->data(), pixels.icc->size());

    Options options(heif_encoding_options_alloc());
    heif_image_handle* rawHandle = nullptr;
    // The handle returned here names the encoded image inside the context. The metadata calls
    // below need it, so they come after encoding, and before the file is written.
    if (!ok(heif_context_encode_image(ctx.get(), image.get(), encoder.get(), options.get(), &rawHandle))) return false;
    Handle handle(rawHandle);
    const std::string exif = exifBlob(metadata);
    if (!exif.empty() && !ok(heif_context_add_exif_metadata(ctx.get(), handle.get(), exif.data(), int(exif.size()))))
        return false;
    const std::string xmp = xmpPacket(metadata);
    if (!xmp.empty() && !ok(heif_context_add_XMP_metadata(ctx.get(), handle.get(), xmp.data(), int(xmp.size()))))
        return false;
    return ok(heif_context_write_to_file(ctx.get(), path.c_str()));
}

}  // namespace k58::detail
