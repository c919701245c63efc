// The depth a camera stored with a photo: a HEIC's depth image (through libheif, with its
// depth representation and the item's own rotation and mirroring applied), or a JPEG's depth
// image in XMP GDepth (the image base64 in the XMP, extended XMP joined) or in an MPF
// secondary image whose XMP marks it as depth or disparity. Everything here reads files
// from elsewhere: sizes and offsets are checked before use and a damaged file has no depth.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <string_view>

#include <csetjmp>

#include <png.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/filters.h"
#include "platform/heif_internal.h"
#include "platform/jpeg_memory.h"
#include "platform/jpeg_segments.h"
#include "platform/vision.h"
#include "platform/vision_internal.h"

namespace k58::vision {

namespace {

constexpr std::size_t kMaxFileBytes = std::size_t(512) << 20;
constexpr int kMaxDepthPixels = 8192;  // on a side

std::string lowerExtension(const std::filesystem::path& file) {
    std::string e = file.extension().string();
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return e;
}

// ---- HEIC ---------------------------------------------------------------------------------

std::optional<DepthMap> heicDepth(const std::filesystem::path& file) {
    using namespace detail;
    HeifContext ctx(heif_context_alloc());
    if (!ctx || !heifOk(heif_context_read_from_file(ctx.get(), file.c_str(), nullptr))) return std::nullopt;
    heif_image_handle* raw = nullptr;
    if (!heifOk(heif_context_get_primary_image_handle(ctx.get(), &raw))) return std::nullopt;
    HeifHandle primary(raw);
    if (!heif_image_handle_has_depth_image(primary.get())) return std::nullopt;
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_depth_image_IDs(primary.get(), &id, 1) != 1) return std::nullopt;
    raw = nullptr;
    if (!heifOk(heif_image_handle_get_depth_image_handle(primary.get(), id, &raw))) return std::nullopt;
    HeifHandle depth(raw);
    heif_image* decoded = nullptr;
    // The item's own rotation and mirroring are applied by the decoder.
    if (!heifOk(decodeAsDeclared(ctx.get(), depth.get(), &decoded, heif_colorspace_monochrome, heif_chroma_monochrome)))
        return std::nullopt;
    HeifImage image(decoded);
    const int w = heif_image_get_width(image.get(), heif_channel_Y), h = heif_image_get_height(image.get(), heif_channel_Y);
    const int bits = heif_image_get_bits_per_pixel_range(image.get(), heif_channel_Y);
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_Y, &stride);
    if (!plane || w <= 0 || h <= 0 || w > kMaxDepthPixels || h > kMaxDepthPixels || bits <= 0 || bits > 16) return std::nullopt;
    const double top = double((1 << bits) - 1);
    std::vector<double> level(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = plane + std::size_t(y) * std::size_t(stride);
        for (int x = 0; x < w; ++x) {
            const double v = bits <= 8 ? row[x] : double(reinterpret_cast<const std::uint16_t*>(row)[x]);
            level[std::size_t(y) * w + x] = v / top;
        }
    }
    // The stored levels as disparity (larger nearer), by the item's representation.
    const heif_depth_representation_info* info = nullptr;
    heif_depth_representation_type type = heif_depth_representation_type_uniform_disparity;
    double zNear = 0, zFar = 0, dMin = 0, dMax = 1;
    bool hasZ = false, hasD = false;
    if (heif_image_handle_get_depth_image_representation_info(primary.get(), id, &info) && info) {
        type = info->depth_representation_type;
        hasZ = info->has_z_near && info->has_z_far && info->z_near > 0 && info->z_far > info->z_near;
        zNear = info->z_near, zFar = info->z_far;
        hasD = info->has_d_min && info->has_d_max && info->d_max > info->d_min;
        if (hasD) dMin = info->d_min, dMax = info->d_max;
        heif_depth_representation_info_free(info);
    }
    DepthMap map;
    map.width = w, map.height = h, map.isDisparity = true;
    map.values.resize(level.size());
    for (std::size_t i = 0; i < level.size(); ++i) {
        const double v = level[i];
        double d = v;
        switch (type) {
        case heif_depth_representation_type_uniform_Z: {
            const double z = hasZ ? zNear + v * (zFar - zNear) : v;
            d = z > 0 ? 1 / z : NAN;
            break;
        }
        case heif_depth_representation_type_uniform_inverse_Z:
            d = hasZ ? 1 / zFar + v * (1 / zNear - 1 / zFar) : v;
            break;
        default: d = hasD ? dMin + v * (dMax - dMin) : v; break;
        }
        map.values[i] = float(d);
    }
    return map;
}

// ---- JPEG ---------------------------------------------------------------------------------

std::uint32_t be32(const std::uint8_t* p) { return std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// The value of an XMP property written as an attribute (name="value") or an element
// (<name>value</name>); none when absent.
std::optional<std::string> xmpValue(std::string_view xmp, std::string_view name) {
    const std::string attr = std::string(name) + "=\"";
    if (auto a = xmp.find(attr); a != std::string_view::npos) {
        const auto start = a + attr.size();
        const auto end = xmp.find('"', start);
        if (end != std::string_view::npos) return std::string(xmp.substr(start, end - start));
    }
    const std::string open = "<" + std::string(name) + ">";
    if (auto a = xmp.find(open); a != std::string_view::npos) {
        const auto start = a + open.size();
        const auto end = xmp.find("</" + std::string(name) + ">", start);
        if (end != std::string_view::npos) return std::string(xmp.substr(start, end - start));
    }
    return std::nullopt;
}

std::optional<double> xmpNumber(std::string_view xmp, std::string_view name) {
    const auto v = xmpValue(xmp, name);
    if (!v) return std::nullopt;
    try {
        std::size_t used = 0;
        const double d = std::stod(*v, &used);
        return std::isfinite(d) ? std::optional(d) : std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

std::vector<std::uint8_t> base64(std::string_view text) {
    static const auto table = [] {
        std::array<int, 256> t{};
        t.fill(-1);
        const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i) t[std::size_t(std::uint8_t(a[i]))] = i;
        return t;
    }();
    std::vector<std::uint8_t> out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        const int v = table[std::size_t(std::uint8_t(c))];
        if (v < 0) continue;  // padding, line breaks, spaces
        acc = acc << 6 | std::uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(std::uint8_t(acc >> bits));
        }
    }
    return out;
}

// The depth picture's samples, grey, one a pixel: 8-bit values or host-order 16-bit ones.
struct GreyPicture {
    int width = 0, height = 0;
    bool sixteen = false;
    std::vector<std::uint8_t> samples;
};

struct PngReader {
    const std::vector<std::uint8_t>* bytes;
    std::size_t at = 0;
};

// The reading itself, with libpng's long jump back here on an error: everything it changes
// lives in the caller's frame, so nothing of this frame is left half-made by the jump.
bool readGreyPng(png_structp png, png_infop info, PngReader* reader, GreyPicture* picture,
                 std::vector<png_bytep>* rows) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_set_read_fn(png, reader, [](png_structp p, png_bytep dst, png_size_t n) {
        auto* r = static_cast<PngReader*>(png_get_io_ptr(p));
        if (n > r->bytes->size() - r->at) png_error(p, "cut short");
        std::memcpy(dst, r->bytes->data() + r->at, n);
        r->at += n;
    });
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    if (w == 0 || h == 0 || w > png_uint_32(kMaxDepthPixels) || h > png_uint_32(kMaxDepthPixels)) return false;
    png_set_expand(png);
    png_set_strip_alpha(png);
    // Colour as OpenCV's grey: 0.299 R + 0.587 G + 0.114 B.
    if (png_get_color_type(png, info) & PNG_COLOR_MASK_COLOR) png_set_rgb_to_gray_fixed(png, 1, 29900, 58700);
    if (png_get_bit_depth(png, info) == 16) png_set_swap(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    picture->width = int(w), picture->height = int(h);
    picture->sixteen = png_get_bit_depth(png, info) == 16;
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    if (png_get_channels(png, info) != 1 || rowBytes != std::size_t(w) * (picture->sixteen ? 2 : 1)) return false;
    picture->samples.resize(rowBytes * h);
    for (png_uint_32 y = 0; y < h; ++y) rows->push_back(picture->samples.data() + rowBytes * y);
    png_read_image(png, rows->data());
    return true;
}

// A PNG decoded to grey (colour by its luma, alpha dropped); none when it does not decode or
// is larger than a depth picture can be.
std::optional<GreyPicture> greyPng(const std::vector<std::uint8_t>& bytes) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return std::nullopt;
    png_infop info = png_create_info_struct(png);
    PngReader reader{&bytes};
    GreyPicture picture;
    std::vector<png_bytep> rows;
    const bool read = info && readGreyPng(png, info, &reader, &picture, &rows);
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (!read) return std::nullopt;
    return picture;
}

// A JPEG decoded to grey (a colour one by its luma); none when it does not decode, is cut
// short or is larger than a depth picture can be.
std::optional<GreyPicture> greyJpegVisionDepth(const std::vector<std::uint8_t>& bytes) {
    std::optional<GreyPixels> grey = greyJpegPixels(bytes.data(), bytes.size(), {kMaxDepthPixels, kMaxDepthPixels});
    if (!grey) return std::nullopt;
    return GreyPicture{grey->width, grey->height, false, std::move(grey->data)};
}

// A decoded depth picture (PNG or JPEG, 8 or 16 bits, grey) as levels 0…1. Read with our
// own codecs: OpenCV's image codecs would load dozens of libraries at every start-up.
std::optional<cv::Mat> levelsOf(const std::vector<std::uint8_t>& bytes) {
    static constexpr std::uint8_t pngSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::optional<GreyPicture> picture;
    if (bytes.size() >= 8 && std::equal(std::begin(pngSignature), std::end(pngSignature), bytes.begin()))
        picture = greyPng(bytes);
    else if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        picture = greyJpegVisionDepth(bytes);
    if (!picture) return std::nullopt;
    const cv::Mat samples(picture->height, picture->width, picture->sixteen ? CV_16U : CV_8U, picture->samples.data());
    cv::Mat levels;
    samples.convertTo(levels, CV_32F, picture->sixteen ? 1.0 / 65535 : 1.0 / 255);
    return levels;
}

DepthMap mapOf(const cv::Mat& values, bool disparity) {
    DepthMap map;
    map.width = values.cols, map.height = values.rows, map.isDisparity = disparity;
    map.values.assign(values.ptr<float>(), values.ptr<float>() + values.total());
    return map;
}

// GDepth: Format RangeInverse (levels of 1/z between Near and Far) or RangeLinear (levels of z).
std::optional<DepthMap> gDepth(const JpegSegments& s) {
    std::string xmp;
    for (const auto& x : s.xmp) xmp += x;
    for (const auto& [guid, ext] : s.extended) xmp += ext.second;
    const auto data = xmpValue(xmp, "GDepth:Data");
    if (!data) return std::nullopt;
    const auto levels = levelsOf(base64(*data));
    if (!levels) return std::nullopt;
    const std::string format = xmpValue(xmp, "GDepth:Format").value_or("RangeInverse");
    const auto zNear = xmpNumber(xmp, "GDepth:Near"), zFar = xmpNumber(xmp, "GDepth:Far");
    const bool range = zNear && zFar && *zNear > 0 && *zFar > *zNear;
    cv::Mat d(levels->size(), CV_32F);
    for (std::size_t i = 0; i < d.total(); ++i) {
        const double v = levels->ptr<float>()[i];
        double out;
        if (format == "RangeLinear") {
            const double z = range ? *zNear + v * (*zFar - *zNear) : 1 + v;
            out = 1 / z;
        } else {
            // RangeInverse: 255 is near; the level is linear in 1/z.
            out = range ? 1 / *zFar + v * (1 / *zNear - 1 / *zFar) : v;
        }
        d.ptr<float>()[i] = float(out);
    }
    return mapOf(d, true);
}

// An MPF secondary image whose XMP names it depth or disparity (not a gain map or a matte).
std::optional<DepthMap> mpfDepth(std::string_view file, const JpegSegments& s) {
    if (!s.mpfAt || s.mpf.size() < 8) return std::nullopt;
    const auto* t = reinterpret_cast<const std::uint8_t*>(s.mpf.data());
    const bool little = t[0] == 'I' && t[1] == 'I';
    if (!little && !(t[0] == 'M' && t[1] == 'M')) return std::nullopt;
    auto u16 = [&](std::size_t o) -> std::uint32_t {
        return o + 2 > s.mpf.size() ? 0 : little ? t[o] | t[o + 1] << 8 : t[o] << 8 | t[o + 1];
    };
    auto u32 = [&](std::size_t o) -> std::uint32_t {
        if (o + 4 > s.mpf.size()) return 0;
        return little ? std::uint32_t(t[o]) | t[o + 1] << 8 | t[o + 2] << 16 | std::uint32_t(t[o + 3]) << 24 : be32(t + o);
    };
    const std::size_t ifd = u32(4);
    const std::uint32_t count = u16(ifd);
    std::uint32_t entries = 0, entriesAt = 0;
    for (std::uint32_t i = 0; i < count && ifd + 2 + 12 * (i + 1) <= s.mpf.size(); ++i) {
        const std::size_t e = ifd + 2 + 12 * i;
        if (u16(e) == 0xB002) entries = u32(e + 4) / 16, entriesAt = u32(e + 8);
    }
    for (std::uint32_t i = 1; i < entries && i < 16; ++i) {  // the first is the photo itself
        const std::size_t e = entriesAt + 16 * i;
        const std::uint32_t size = u32(e + 4), offset = u32(e + 8);
        const std::size_t start = *s.mpfAt + offset;
        if (offset == 0 || size == 0 || start + size > file.size()) continue;
        const std::string_view image = file.substr(start, size);
        const JpegSegments inner = jpegSegments(image);
        std::string xmp;
        for (const auto& x : inner.xmp) xmp += x;
        std::string lower = xmp;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (lower.find("gainmap") != std::string::npos || lower.find("matte") != std::string::npos) continue;
        const bool disparity = lower.find("disparity") != std::string::npos;
        if (!disparity && lower.find("depth") == std::string::npos) continue;
        const auto levels = levelsOf(std::vector<std::uint8_t>(image.begin(), image.end()));
        if (!levels) continue;
        if (disparity) return mapOf(*levels, true);
        // Depth levels: nearer is darker; as disparity, 1 / (1 + level).
        cv::Mat d = 1.0 / (1.0 + *levels);
        return mapOf(d, true);
    }
    return std::nullopt;
}

std::optional<DepthMap> jpegDepth(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(0, std::ios::end);
    const auto size = std::size_t(std::max<std::streamoff>(0, in.tellg()));
    if (size == 0 || size > kMaxFileBytes) return std::nullopt;
    in.seekg(0);
    std::string data(size, '\0');
    if (!in.read(data.data(), std::streamsize(size))) return std::nullopt;
    const JpegSegments s = jpegSegments(data);
    if (auto g = gDepth(s)) return g;
    return mpfDepth(data, s);
}

}  // namespace

std::optional<DepthMap> readDepth(const std::filesystem::path& file) {
    const std::string e = lowerExtension(file);
    try {
        if (e == ".heic" || e == ".heif" || e == ".hif") return heicDepth(file);
        if (e == ".jpg" || e == ".jpeg") return jpegDepth(file);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<Image> depthMaskFrom(const DepthMap& map, Extent size) {
    if (size.empty() || map.width <= 2 || map.height <= 0 ||
        map.values.size() != std::size_t(map.width) * std::size_t(map.height))
        return std::nullopt;
    cv::Mat d(map.height, map.width, CV_32F, const_cast<float*>(map.values.data()));
    cv::Mat disparity;
    if (map.isDisparity) {
        disparity = d.clone();
    } else {
        disparity.create(d.size(), CV_32F);
        for (std::size_t i = 0; i < d.total(); ++i) {
            const float z = d.ptr<float>()[i];
            disparity.ptr<float>()[i] = z > 0 ? 1.0f / z : NAN;
        }
    }
    // The range, measured on a 256-pixel copy, over its finite values.
    const Extent small = fitLongEdge({map.width, map.height}, std::min(256, std::max(map.width, map.height)));
    cv::Mat readBack;
    cv::resize(disparity, readBack, cv::Size(small.width, small.height), 0, 0, cv::INTER_AREA);
    float lo = INFINITY, hi = -INFINITY;
    for (std::size_t i = 0; i < readBack.total(); ++i) {
        const float v = readBack.ptr<float>()[i];
        if (!std::isfinite(v)) continue;
        lo = std::min(lo, v), hi = std::max(hi, v);
    }
    if (!(hi > lo)) return std::nullopt;
    // 0 nearest (largest disparity), 1 farthest; not clamped. A pixel without a depth counts
    // as far, so no mask value is ever not a number.
    cv::Mat value = (hi - disparity) / (hi - lo), sized;
    for (std::size_t i = 0; i < value.total(); ++i)
        if (!std::isfinite(value.ptr<float>()[i])) value.ptr<float>()[i] = 1.0f;
    cv::resize(value, sized, cv::Size(size.width, size.height), 0, 0, cv::INTER_LINEAR);
    Image out = Image::uninitialised(size);
    float* px = out.mutableData();
    for (std::size_t i = 0; i < sized.total(); ++i) {
        const float v = sized.ptr<float>()[i];
        px[4 * i] = px[4 * i + 1] = px[4 * i + 2] = v;
        px[4 * i + 3] = 1;
    }
    return out;
}

std::optional<Image> depthMask(const std::filesystem::path& file, Extent size) {
    const auto map = readDepth(file);
    if (!map) return std::nullopt;
    return depthMaskFrom(*map, size);
}

}  // namespace k58::vision
