#include "engine/hdr_gain.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <system_error>


#include <libheif/heif.h>

#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/filters.h"
#include "platform/icc_internal.h"
#include "platform/jpeg_memory.h"
#include "platform/log.h"
#include "platform/metadata_internal.h"

namespace k58 {

// ---- kernels ----

namespace Kernels {

ColourKernel hdrGain(float headroom) {
    return [H = headroom](float* px, std::size_t count) {
        constexpr float k = 0.85f;
        const float sdrSpan = 1.0f - k;
        const float hdrSpan = H - k;
        for (std::size_t i = 0; i < count; ++i) {
            float* p = px + i * 4;
            const float y = std::max(0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2], 0.0f);
            const float o = std::max(y - k, 0.0f);
            const float base = std::min(y, k);
            const float sdr = base + sdrSpan * (1.0f - std::exp(-o / sdrSpan));
            const float hdr = base + hdrSpan * (1.0f - std::exp(-o / hdrSpan));
            // fmin/fmax rather than clamp: a headroom below 1 must not make the bounds cross.
            const float g = std::fmin(std::fmax(hdr / std::max(sdr, 0.0001f), 1.0f), H);
            p[0] = p[1] = p[2] = g;
            p[3] = 1.0f;
        }
    };
}

ColourKernel gainToApple(float headroom) {
    return [span = std::max(headroom - 1.0f, 0.001f)](float* px, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            float* p = px + i * 4;
            const float v = std::clamp((p[0] - 1.0f) / span, 0.0f, 1.0f);
            const float e = v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
            p[0] = p[1] = p[2] = e;
            p[3] = 1.0f;
        }
    };
}

ColourKernel gainToISO(float stops) {
    return [s = std::max(stops, 0.01f)](float* px, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            float* p = px + i * 4;
            const float v = std::clamp(std::log2(std::max(p[0], 1.0f)) / s, 0.0f, 1.0f);
            p[0] = p[1] = p[2] = v;
            p[3] = 1.0f;
        }
    };
}

}  // namespace Kernels

namespace HDRGain {
namespace {

using Bytes = std::vector<std::uint8_t>;

const char xmpIdentifier[] = "http://ns.adobe.com/xap/1.0/";  // with its zero byte: 29 bytes
constexpr std::size_t xmpIdentifierSize = sizeof xmpIdentifier;
static_assert(xmpIdentifierSize == 29);

const char packetOpen[] =
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"K-58\">"
    "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">";
const char packetClose[] = "</rdf:RDF></x:xmpmeta>";
const char hdrgmNamespace[] = "http://ns.adobe.com/hdr-gain-map/1.0/";

// Fixed four decimals, whatever the process locale.
std::string fixed4(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 4);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0.0000");
}

// The shortest text that reads back as the same double.
std::string shortest(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0");
}

void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

void u16(Bytes& out, std::uint64_t v) {
    out.push_back(std::uint8_t(v >> 8));
    out.push_back(std::uint8_t(v));
}

void u32(Bytes& out, std::uint64_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
}

}  // namespace

// ---- the gain image ----

Image gain(const Image& decoded, const EditSettings& settings, Extent output, double stops) {
    const CropSettings& c = settings.crop;
    Image geometry = Engine::orient(decoded, c.quarterTurns, c.flipped);
    geometry = Engine::perspective(geometry, c);
    geometry = Engine::straighten(geometry, c.angle);
    geometry = Engine::crop(geometry, c.rect);
    // Nothing left of the source: no area is brighter than SDR.
    if (geometry.empty() || output.empty()) return Image::constant(output, 1, 1, 1, 1);

    Image g = geometry.applied(Kernels::hdrGain(float(std::exp2(stops))));
    if (g.extent() != output) {
        const double sx = double(output.width) / std::max(g.width(), 1);
        const double sy = double(output.height) / std::max(g.height(), 1);
        g = warpAffine(g, Affine::scale(sx, sy), output, EdgeMode::clamp);
    }
    g = gaussianBlur(g, 1.5, EdgeMode::clamp);
    return crop(g, {0, 0, output.width, output.height});
}

std::map<std::string, double> appleMaker(double stops) {
    return {{"33", 1.0}, {"48", (2.303 - std::clamp(stops, 0.1, 2.27)) / 0.303}};
}

GainBytes bytes(const Image& image, double scale) {
    GainBytes out;
    if (image.empty()) return out;
    // A tiny picture still gets a one-pixel map rather than no file at all.
    out.width = std::max(int(std::floor(image.width() * scale)), 1);
    out.height = std::max(int(std::floor(image.height() * scale)), 1);
    const Extent size{out.width, out.height};
    const Image scaled = size == image.extent() ? image.flattened() : resampleLanczos(image, size).flattened();
    const float* px = scaled.data();
    out.data.resize(size.pixelCount());
    for (std::size_t i = 0; i < out.data.size(); ++i)
        out.data[i] = std::uint8_t(std::lround(std::clamp(px[i * 4], 0.0f, 1.0f) * 255.0f));
    return out;
}

// ---- Ultra HDR pieces ----

std::string gainMapPacket(double stops) {
    const std::string s = fixed4(stops);
    return std::string(packetOpen) + "<rdf:Description rdf:about=\"\" xmlns:hdrgm=\"" + hdrgmNamespace +
           "\" hdrgm:Version=\"1.0\" hdrgm:GainMapMin=\"0\" hdrgm:GainMapMax=\"" + s +
           "\" hdrgm:Gamma=\"1\" hdrgm:OffsetSDR=\"0.015625\" hdrgm:OffsetHDR=\"0.015625\""
           " hdrgm:HDRCapacityMin=\"0\" hdrgm:HDRCapacityMax=\"" + s +
           "\" hdrgm:BaseRenditionIsHDR=\"False\"/>" + packetClose;
}

namespace {
// The rdf:Description elements of an XMP packet: what lies inside its rdf:RDF element.
std::string descriptions(const std::string& packet) {
    const auto open = packet.find("<rdf:RDF");
    const auto close = packet.rfind("</rdf:RDF>");
    if (open == std::string::npos || close == std::string::npos) return {};
    const auto start = packet.find('>', open);
    if (start == std::string::npos || start > close) return {};
    return packet.substr(start + 1, close - start - 1);
}
}  // namespace

std::string containerPacket(std::size_t gainLength, const std::string& primaryXMP) {
    const std::string closing = descriptions(primaryXMP) + packetClose;
    return std::string(packetOpen) +
           "<rdf:Description rdf:about=\"\""
           " xmlns:Container=\"http://ns.google.com/photos/1.0/container/\""
           " xmlns:Item=\"http://ns.google.com/photos/1.0/container/item/\""
           " xmlns:hdrgm=\"" + hdrgmNamespace + "\" hdrgm:Version=\"1.0\">"
           "<Container:Directory><rdf:Seq>"
           "<rdf:li rdf:parseType=\"Resource\"><Container:Item Item:Semantic=\"Primary\" Item:Mime=\"image/jpeg\"/></rdf:li>"
           "<rdf:li rdf:parseType=\"Resource\"><Container:Item Item:Semantic=\"GainMap\" Item:Mime=\"image/jpeg\""
           " Item:Length=\"" + std::to_string(gainLength) + "\"/></rdf:li>"
           "</rdf:Seq></Container:Directory></rdf:Description>" + closing;
}

std::vector<std::uint8_t> app1XMP(const std::string& packet) {
    const std::size_t payload = xmpIdentifierSize + packet.size();
    if (payload + 2 > 0xFFFF) throw std::length_error("XMP packet too long for one APP1 segment");
    Bytes out{0xFF, 0xE1};
    u16(out, payload + 2);
    out.insert(out.end(), xmpIdentifier, xmpIdentifier + xmpIdentifierSize);
    out.insert(out.end(), packet.begin(), packet.end());
    return out;
}

std::vector<std::uint8_t> withoutXMP(const std::vector<std::uint8_t>& d) {
    const std::size_t n = d.size();
    if (n <= 4 || d[0] != 0xFF || d[1] != 0xD8) return d;
    Bytes out;
    out.reserve(n);
    std::size_t pos = 2;
    auto walkable = [&](std::size_t at) {
        return at + 4 <= n && d[at] == 0xFF && d[at + 1] != 0xDA && d[at + 1] != 0xD9;
    };
    if (n >= 6 && walkable(pos)) {
        do {
            const std::uint8_t marker = d[pos + 1];
            const std::size_t span = 2 + ((std::size_t(d[pos + 2]) << 8) | d[pos + 3]);
            // A segment that runs past the end is copied as far as it goes and ends the walk.
            const bool truncated = pos + span > n;
            const std::size_t end = truncated ? n : pos + span;
            const bool xmp = marker == 0xE1 && span >= 34 && pos + 4 + xmpIdentifierSize <= n &&
                             std::memcmp(d.data() + pos + 4, xmpIdentifier, xmpIdentifierSize) == 0;
            if (!xmp) out.insert(out.end(), d.begin() + std::ptrdiff_t(pos), d.begin() + std::ptrdiff_t(end));
            pos = end;
            if (truncated) break;
        } while (walkable(pos));
    }
    out.insert(out.end(), d.begin() + std::ptrdiff_t(pos), d.end());
    return out;
}

std::vector<std::uint8_t> app2MPF(std::int64_t primaryLength, std::int64_t gainLength, std::int64_t gainOffset) {
    Bytes body{'M', 'P', 'F', 0, 'M', 'M'};
    u16(body, 0x002A);
    u32(body, 8);  // first IFD, from the MP header
    u16(body, 3);
    // MPFVersion "0100"
    u16(body, 0xB000);
    u16(body, 7);
    u32(body, 4);
    body.insert(body.end(), {'0', '1', '0', '0'});
    // NumberOfImages 2
    u16(body, 0xB001);
    u16(body, 4);
    u32(body, 1);
    u32(body, 2);
    // MPEntry: two 16-byte entries at offset 50
    u16(body, 0xB002);
    u16(body, 7);
    u32(body, 32);
    u32(body, 50);
    u32(body, 0);  // no next IFD
    u32(body, 0x030000);  // baseline MP primary image
    u32(body, std::uint64_t(primaryLength));
    u32(body, 0);  // the primary starts the file
    u16(body, 0);
    u16(body, 0);
    u32(body, 0);
    u32(body, std::uint64_t(gainLength));
    u32(body, std::uint64_t(gainOffset));
    u16(body, 0);
    u16(body, 0);
    Bytes out{0xFF, 0xE2};
    u16(out, body.size() + 2);
    append(out, body);
    return out;
}

std::vector<std::uint8_t> ultraHDR(const std::vector<std::uint8_t>& sdrJPEG, const std::vector<std::uint8_t>& gainJPEG,
                                   double stops, const std::string& primaryXMP) {
    Bytes gainFile{0xFF, 0xD8};
    append(gainFile, app1XMP(gainMapPacket(stops)));
    append(gainFile, withoutXMP(gainJPEG));

    Bytes head{0xFF, 0xD8};
    // The SDR JPEG's own XMP segment goes below, so its properties move into the container's
    // packet; when that would outgrow one segment the container is written without them.
    std::string packet = containerPacket(gainFile.size(), primaryXMP);
    if (packet.size() + xmpIdentifierSize + 2 > 0xFFFF) {
        logLine("the XMP of an Ultra HDR export is too long to keep beside its gain map; left out");
        packet = containerPacket(gainFile.size());
    }
    append(head, app1XMP(packet));
    const Bytes body = withoutXMP(sdrJPEG);

    const std::size_t mpfSize = app2MPF(0, 0, 0).size();
    const std::int64_t primaryLength = std::int64_t(head.size() + mpfSize + body.size());
    const std::int64_t gainOffset = primaryLength - std::int64_t(head.size() + 8);

    Bytes out = head;
    out.reserve(std::size_t(primaryLength) + gainFile.size());
    append(out, app2MPF(primaryLength, std::int64_t(gainFile.size()), gainOffset));
    append(out, body);
    append(out, gainFile);
    return out;
}

void writeUltraHDRJPEG(const Image& sdr, ColourSpace space, const Image& gainImage, double stops,
                       const Metadata& properties, double quality, const std::filesystem::path& to) {
    const auto sdrJPEG = jpegData(sdr, space, quality, properties);
    if (!sdrJPEG) throw QuillfernError("Saving the JPEG failed.");
    const GainBytes map = bytes(gainImage.applied(Kernels::gainToISO(float(stops))), 0.25);
    const auto gainJPEG = greyJpegData(map.data, {map.width, map.height}, 0.9);
    if (!gainJPEG) throw QuillfernError("Saving the gain map failed.");
    const Bytes file = ultraHDR(*sdrJPEG, *gainJPEG, stops, detail::xmpPacket(properties));
    writeFileAtomically(to, std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
}

// ---- Apple HEIC ----

namespace {

struct ContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleFree {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageFree {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct EncoderFree {
    void operator()(heif_encoder* e) const { heif_encoder_release(e); }
};
using HeifContext = std::unique_ptr<heif_context, ContextFree>;
using HeifHandle = std::unique_ptr<heif_image_handle, HandleFree>;
using HeifImage = std::unique_ptr<heif_image, ImageFree>;
using HeifEncoder = std::unique_ptr<heif_encoder, EncoderFree>;

bool ok(const heif_error& e) { return e.code == heif_error_Ok; }

// Apple's maker-note block: "Apple iOS", version 1, big-endian IFD whose offsets count
// from the block's start, here with the two values as signed rationals.
Bytes appleMakerNote(const std::map<std::string, double>& values) {
    Bytes out{'A', 'p', 'p', 'l', 'e', ' ', 'i', 'O', 'S', 0, 0, 1, 'M', 'M'};
    const std::size_t count = values.size();
    u16(out, count);
    std::size_t valueOffset = 14 + 2 + 12 * count + 4;
    std::vector<std::pair<std::int32_t, std::int32_t>> rationals;
    for (const auto& [tag, value] : values) {
        u16(out, std::uint64_t(std::stoi(tag)));
        u16(out, 10);  // SRATIONAL
        u32(out, 1);
        u32(out, valueOffset);
        valueOffset += 8;
        rationals.emplace_back(std::int32_t(std::lround(value * 1e6)), 1'000'000);
    }
    u32(out, 0);
    for (const auto& [num, den] : rationals) {
        u32(out, std::uint32_t(num));
        u32(out, std::uint32_t(den));
    }
    return out;
}

// The caller's EXIF with Apple's maker note in place of any other.
Metadata withAppleMaker(const Metadata& properties, Extent size, ColourSpace space, double stops) {
    Metadata out = detail::forWriting(properties, size, ImageFormat::heic, space);
    const detail::ExivGuard guard;
    Exiv2::ExifData& exif = out.data().exif;
    for (auto it = exif.begin(); it != exif.end();) {
        const std::string group = it->groupName();
        if (Exiv2::ExifTags::isMakerGroup(group) || group.rfind("MakerNote", 0) == 0 ||
            it->key() == "Exif.Photo.MakerNote")
            it = exif.erase(it);
        else
            ++it;
    }
    // HEIF carries no IPTC block: its fields (keywords, caption, by-line, rights) go
    // along as their XMP equivalents.
    if (!out.data().iptc.empty()) Exiv2::copyIptcToXmp(out.data().iptc, out.data().xmp);
    const Bytes note = appleMakerNote(appleMaker(stops));
    Exiv2::DataValue value(Exiv2::undefined);
    value.read(note.data(), long(note.size()));
    exif.add(Exiv2::ExifKey("Exif.Photo.MakerNote"), &value);
    return out;
}

std::string appleGainMapXMP(double stops) {
    return std::string(packetOpen) +
           "<rdf:Description rdf:about=\"\" xmlns:HDRGainMap=\"http://ns.apple.com/HDRGainMap/1.0/\">"
           "<HDRGainMap:HDRGainMapVersion>65536</HDRGainMap:HDRGainMapVersion>"
           "<HDRGainMap:HDRGainMapHeadroom>" + shortest(stops) + "</HDRGainMap:HDRGainMapHeadroom>"
           "</rdf:Description>" + packetClose;
}

heif_error collect(heif_context*, const void* data, size_t size, void* userdata) {
    auto* out = static_cast<Bytes*>(userdata);
    const auto* p = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), p, p + size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// The primary picture as an 8-bit RGB heif image with the space's ICC profile.
HeifImage rgbImage(const Image& sdr, ColourSpace space) {
    const Image flat = sdr.flattened();
    const int w = flat.width(), h = flat.height();
    const std::size_t count = flat.extent().pixelCount();
    Bytes rgba(count * 4);
    detail::fromWorkingSpace(space, detail::SampleDepth::eight, flat.data(), rgba.data(), count, std::size_t(w));
    heif_image* raw = nullptr;
    if (!ok(heif_image_create(w, h, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &raw))) return nullptr;
    HeifImage image(raw);
    if (!ok(heif_image_add_plane(image.get(), heif_channel_interleaved, w, h, 8))) return nullptr;
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    if (!plane) return nullptr;
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = plane + std::size_t(y) * std::size_t(stride);
        const std::uint8_t* src = rgba.data() + std::size_t(y) * std::size_t(w) * 4;
        for (int x = 0; x < w; ++x) std::memcpy(row + x * 3, src + x * 4, 3);
    }
    const auto& icc = iccProfile(space);
    heif_image_set_raw_color_profile(image.get(), "prof", icc.data(), icc.size());
    return image;
}

HeifImage greyImage(const GainBytes& map) {
    heif_image* raw = nullptr;
    if (!ok(heif_image_create(map.width, map.height, heif_colorspace_monochrome, heif_chroma_monochrome, &raw)))
        return nullptr;
    HeifImage image(raw);
    if (!ok(heif_image_add_plane(image.get(), heif_channel_Y, map.width, map.height, 8))) return nullptr;
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_Y, &stride);
    if (!plane) return nullptr;
    for (int y = 0; y < map.height; ++y)
        std::memcpy(plane + std::size_t(y) * std::size_t(stride), map.data.data() + std::size_t(y) * std::size_t(map.width),
                    std::size_t(map.width));
    return image;
}

// ---- turning the gain-map image into an auxiliary image of the primary ----
//
// libheif writes only alpha as an auxiliary image, so the gain map is encoded as a second
// image and the file's boxes are then rewritten: an 'auxC' property naming Apple's
// gain-map type, associated with the gain item, and an 'auxl' reference from it to the
// primary. The meta box grows, so the item locations after it move by as much.

const char appleGainMapType[] = "urn:com:apple:photo:2020:aux:hdrgainmap";

struct Box {
    std::size_t start = 0;   // of the header
    std::size_t body = 0;    // first byte after the header
    std::size_t end = 0;
    std::string type;
};

std::uint64_t readBE(const Bytes& d, std::size_t at, int size) {
    std::uint64_t v = 0;
    for (int i = 0; i < size; ++i) v = (v << 8) | d[at + std::size_t(i)];
    return v;
}

void writeBE(Bytes& d, std::size_t at, int size, std::uint64_t v) {
    for (int i = size - 1; i >= 0; --i, v >>= 8) d[at + std::size_t(i)] = std::uint8_t(v);
}

// The boxes between `from` and `to`; false when one does not fit.
bool children(const Bytes& d, std::size_t from, std::size_t to, std::vector<Box>& out) {
    out.clear();
    std::size_t at = from;
    while (at + 8 <= to) {
        Box b;
        b.start = at;
        std::uint64_t size = readBE(d, at, 4);
        b.type.assign(reinterpret_cast<const char*>(d.data() + at + 4), 4);
        b.body = at + 8;
        if (size == 1) {
            if (at + 16 > to) return false;
            size = readBE(d, at + 8, 8);
            b.body = at + 16;
        } else if (size == 0) {
            size = to - at;
        }
        if (size < b.body - at || size > to - at) return false;
        b.end = at + std::size_t(size);
        out.push_back(b);
        at = b.end;
    }
    return at == to;
}

const Box* find(const std::vector<Box>& boxes, const char* type) {
    for (const Box& b : boxes)
        if (b.type == type) return &b;
    return nullptr;
}

Bytes box(const char* type, const Bytes& body) {
    Bytes out;
    u32(out, body.size() + 8);
    out.insert(out.end(), type, type + 4);
    append(out, body);
    return out;
}

Bytes slice(const Bytes& d, std::size_t from, std::size_t to) {
    return Bytes(d.begin() + std::ptrdiff_t(from), d.begin() + std::ptrdiff_t(to));
}

// The ipma box with one more association for `item`; empty when it cannot be read.
Bytes ipmaWith(const Bytes& d, const Box& ipma, std::uint32_t item, unsigned property) {
    std::size_t at = ipma.body;
    if (at + 8 > ipma.end) return {};
    const unsigned version = d[at];
    const bool wide = (readBE(d, at, 4) & 1) != 0;
    const int idSize = version < 1 ? 2 : 4;
    const int assocSize = wide ? 2 : 1;
    if (property >= (wide ? 0x8000u : 0x80u)) return {};
    const std::uint64_t entries = readBE(d, at + 4, 4);
    Bytes body = slice(d, at, at + 8);
    at += 8;
    bool found = false;
    for (std::uint64_t e = 0; e < entries; ++e) {
        if (at + std::size_t(idSize) + 1 > ipma.end) return {};
        const std::uint64_t id = readBE(d, at, idSize);
        const unsigned count = d[at + std::size_t(idSize)];
        const std::size_t next = at + std::size_t(idSize) + 1 + std::size_t(count) * std::size_t(assocSize);
        if (next > ipma.end) return {};
        if (id == item) {
            if (count == 255) return {};
            found = true;
            append(body, slice(d, at, at + std::size_t(idSize)));
            body.push_back(std::uint8_t(count + 1));
            append(body, slice(d, at + std::size_t(idSize) + 1, next));
            if (wide) u16(body, property); else body.push_back(std::uint8_t(property));
        } else {
            append(body, slice(d, at, next));
        }
        at = next;
    }
    if (!found) {
        if (idSize == 2) u16(body, item); else u32(body, item);
        body.push_back(1);
        if (wide) u16(body, property); else body.push_back(std::uint8_t(property));
        writeBE(body, 4, 4, entries + 1);
    }
    return box("ipma", body);
}

// The iref box (or a new one) with a reference of `type` from `from` to `to`.
Bytes irefWith(const Bytes& d, const Box* iref, const char* type, std::uint32_t from, std::uint32_t to) {
    Bytes body;
    bool wideIds = false;
    if (iref) {
        body = slice(d, iref->body, iref->end);
        wideIds = !body.empty() && body[0] >= 1;
    } else {
        body = {0, 0, 0, 0};
    }
    Bytes entry;
    if (wideIds) u32(entry, from); else u16(entry, from);
    u16(entry, 1);
    if (wideIds) u32(entry, to); else u16(entry, to);
    append(body, box(type, entry));
    return box("iref", body);
}

// Adds `delta` to every item location at or after `after` in the iloc box held in
// `meta` at `iloc` (same size, so offsets inside the box do not move). False when the
// box cannot be read or a shifted offset does not fit.
bool shiftLocations(Bytes& meta, std::size_t iloc, std::size_t ilocEnd, std::uint64_t after, std::int64_t delta) {
    std::size_t at = iloc;
    if (at + 6 > ilocEnd) return false;
    const unsigned version = meta[at];
    const int offsetSize = meta[at + 4] >> 4, lengthSize = meta[at + 4] & 15;
    const int baseSize = meta[at + 5] >> 4;
    const int indexSize = version >= 1 ? (meta[at + 5] & 15) : 0;
    at += 6;
    const int countSize = version < 2 ? 2 : 4;
    const int idSize = version < 2 ? 2 : 4;
    if (at + std::size_t(countSize) > ilocEnd) return false;
    const std::uint64_t items = readBE(meta, at, countSize);
    at += std::size_t(countSize);
    auto fits = [](std::uint64_t v, int size) { return size >= 8 || v < (std::uint64_t(1) << (8 * size)); };
    for (std::uint64_t i = 0; i < items; ++i) {
        if (at + std::size_t(idSize) > ilocEnd) return false;
        at += std::size_t(idSize);
        unsigned method = 0;
        if (version >= 1) {
            if (at + 2 > ilocEnd) return false;
            method = unsigned(readBE(meta, at, 2) & 15);
            at += 2;
        }
        if (at + 2 + std::size_t(baseSize) + 2 > ilocEnd) return false;
        const std::uint64_t dataRef = readBE(meta, at, 2);
        at += 2;
        const std::size_t baseAt = at;
        const std::uint64_t base = readBE(meta, at, baseSize);
        at += std::size_t(baseSize);
        const std::uint64_t extents = readBE(meta, at, 2);
        at += 2;
        const bool inFile = method == 0 && dataRef == 0;
        const bool shiftBase = inFile && baseSize > 0 && base != 0;
        if (shiftBase && base >= after) {
            if (!fits(base + std::uint64_t(delta), baseSize)) return false;
            writeBE(meta, baseAt, baseSize, base + std::uint64_t(delta));
        }
        for (std::uint64_t e = 0; e < extents; ++e) {
            at += std::size_t(indexSize);
            if (at + std::size_t(offsetSize) + std::size_t(lengthSize) > ilocEnd) return false;
            if (inFile && !shiftBase) {
                if (offsetSize == 0) return false;
                const std::uint64_t off = readBE(meta, at, offsetSize);
                if (off >= after) {
                    if (!fits(off + std::uint64_t(delta), offsetSize)) return false;
                    writeBE(meta, at, offsetSize, off + std::uint64_t(delta));
                }
            }
            at += std::size_t(offsetSize) + std::size_t(lengthSize);
        }
    }
    return true;
}

// The file with `gain` made an auxiliary gain-map image of `primary`; empty when the
// boxes are not laid out as expected.
Bytes withAuxiliaryGainMap(const Bytes& file, std::uint32_t primary, std::uint32_t gain) {
    std::vector<Box> top;
    if (!children(file, 0, file.size(), top)) return {};
    const Box* meta = find(top, "meta");
    if (!meta || meta->body != meta->start + 8 || meta->body + 4 > meta->end) return {};
    std::vector<Box> inMeta;
    if (!children(file, meta->body + 4, meta->end, inMeta)) return {};
    const Box* iprp = find(inMeta, "iprp");
    const Box* iloc = find(inMeta, "iloc");
    if (!iprp || !iloc) return {};
    std::vector<Box> inIprp;
    if (!children(file, iprp->body, iprp->end, inIprp)) return {};
    const Box* ipco = find(inIprp, "ipco");
    const Box* ipma = find(inIprp, "ipma");
    if (!ipco || !ipma) return {};
    std::vector<Box> properties;
    if (!children(file, ipco->body, ipco->end, properties)) return {};

    Bytes auxC{0, 0, 0, 0};
    auxC.insert(auxC.end(), appleGainMapType, appleGainMapType + sizeof appleGainMapType);
    Bytes ipcoBody = slice(file, ipco->body, ipco->end);
    append(ipcoBody, box("auxC", auxC));
    const Bytes newIpma = ipmaWith(file, *ipma, gain, unsigned(properties.size() + 1));
    if (newIpma.empty()) return {};
    Bytes iprpBody;
    for (const Box& b : inIprp) {
        if (&b == ipco) append(iprpBody, box("ipco", ipcoBody));
        else if (&b == ipma) append(iprpBody, newIpma);
        else append(iprpBody, slice(file, b.start, b.end));
    }

    Bytes metaBody = slice(file, meta->body, meta->body + 4);
    const Box* iref = find(inMeta, "iref");
    std::size_t ilocAt = 0, ilocEnd = 0;
    for (const Box& b : inMeta) {
        if (&b == iprp) {
            append(metaBody, box("iprp", iprpBody));
        } else if (&b == iref) {
            append(metaBody, irefWith(file, iref, "auxl", gain, primary));
        } else {
            if (&b == iloc) {
                ilocAt = 8 + metaBody.size() + (b.body - b.start);  // its body, inside the new meta box
                ilocEnd = ilocAt + (b.end - b.body);
            }
            append(metaBody, slice(file, b.start, b.end));
        }
    }
    if (!iref) append(metaBody, irefWith(file, nullptr, "auxl", gain, primary));
    Bytes newMeta = box("meta", metaBody);
    const std::int64_t delta = std::int64_t(newMeta.size()) - std::int64_t(meta->end - meta->start);
    if (!shiftLocations(newMeta, ilocAt, ilocEnd, meta->end, delta)) return {};

    Bytes out = slice(file, 0, meta->start);
    append(out, newMeta);
    append(out, slice(file, meta->end, file.size()));
    return out;
}

// Whether libheif reads the primary back with one auxiliary image of Apple's type.
bool hasAuxiliaryGainMap(const Bytes& file) {
    HeifContext ctx(heif_context_alloc());
    if (!ctx || !ok(heif_context_read_from_memory_without_copy(ctx.get(), file.data(), file.size(), nullptr)))
        return false;
    heif_image_handle* raw = nullptr;
    if (!ok(heif_context_get_primary_image_handle(ctx.get(), &raw))) return false;
    HeifHandle primary(raw);
    if (heif_image_handle_get_number_of_auxiliary_images(primary.get(), 0) != 1) return false;
    heif_item_id id = 0;
    heif_image_handle_get_list_of_auxiliary_image_IDs(primary.get(), 0, &id, 1);
    if (!ok(heif_image_handle_get_auxiliary_image_handle(primary.get(), id, &raw))) return false;
    HeifHandle aux(raw);
    const char* type = nullptr;
    if (!ok(heif_image_handle_get_auxiliary_type(aux.get(), &type)) || !type) return false;
    const bool match = std::strcmp(type, appleGainMapType) == 0;
    heif_image_handle_free_auxiliary_types(aux.get(), &type);
    if (!match) return false;
    heif_image* decoded = nullptr;
    if (!ok(heif_decode_image(aux.get(), &decoded, heif_colorspace_undefined, heif_chroma_undefined, nullptr)))
        return false;
    heif_image_release(decoded);
    return true;
}

// Encodes the whole file into memory; false on any failure.
bool encodeAppleHEIC(const Image& sdr, ColourSpace space, const Image& gainImage, double stops,
                     const Metadata& properties, double quality, Bytes& file) {
    if (sdr.empty()) return false;
    HeifContext ctx(heif_context_alloc());
    if (!ctx) return false;
    heif_encoder* rawEncoder = nullptr;
    if (!ok(heif_context_get_encoder_for_format(ctx.get(), heif_compression_HEVC, &rawEncoder))) return false;
    HeifEncoder encoder(rawEncoder);
    heif_encoder_set_lossy_quality(encoder.get(), std::clamp(int(std::lround(quality * 100)), 0, 100));

    // The first image encoded is the primary.
    HeifImage primary = rgbImage(sdr, space);
    if (!primary) return false;
    heif_image_handle* rawHandle = nullptr;
    if (!ok(heif_context_encode_image(ctx.get(), primary.get(), encoder.get(), nullptr, &rawHandle))) return false;
    HeifHandle primaryHandle(rawHandle);

    const Metadata metadata = withAppleMaker(properties, sdr.extent(), space, stops);
    const std::string exif = detail::exifBlob(metadata);
    if (!exif.empty() &&
        !ok(heif_context_add_exif_metadata(ctx.get(), primaryHandle.get(), exif.data(), int(exif.size()))))
        return false;
    const std::string xmp = detail::xmpPacket(metadata);
    if (!xmp.empty() &&
        !ok(heif_context_add_XMP_metadata(ctx.get(), primaryHandle.get(), xmp.data(), int(xmp.size()))))
        return false;

    const float headroom = float(std::exp2(std::min(stops, 2.27)));
    const GainBytes map = bytes(gainImage.applied(Kernels::gainToApple(headroom)), 0.5);
    HeifImage grey = greyImage(map);
    if (!grey) return false;
    rawHandle = nullptr;
    if (!ok(heif_context_encode_image(ctx.get(), grey.get(), encoder.get(), nullptr, &rawHandle))) return false;
    HeifHandle gainHandle(rawHandle);
    const std::string gainXMP = appleGainMapXMP(stops);
    if (!ok(heif_context_add_XMP_metadata(ctx.get(), gainHandle.get(), gainXMP.data(), int(gainXMP.size()))))
        return false;
    if (!ok(heif_context_set_primary_image(ctx.get(), primaryHandle.get()))) return false;

    heif_item_id ids[2] = {};
    if (heif_context_get_number_of_top_level_images(ctx.get()) != 2 ||
        heif_context_get_list_of_top_level_image_IDs(ctx.get(), ids, 2) != 2)
        return false;
    heif_item_id primaryId = 0;
    if (!ok(heif_context_get_primary_image_ID(ctx.get(), &primaryId))) return false;
    const heif_item_id gainId = ids[0] == primaryId ? ids[1] : ids[0];

    heif_writer writer{};
    writer.writer_api_version = 1;
    writer.write = collect;
    if (!ok(heif_context_write(ctx.get(), &writer, &file)) || file.empty()) return false;
    // Should the boxes not read back as expected, the gain map stays a second image.
    Bytes auxiliary = withAuxiliaryGainMap(file, primaryId, gainId);
    if (!auxiliary.empty() && hasAuxiliaryGainMap(auxiliary)) file = std::move(auxiliary);
    return true;
}

}  // namespace

void writeAppleHEIC(const Image& sdr, ColourSpace space, const Image& gainImage, double stops,
                    const Metadata& properties, double quality, const std::filesystem::path& to) {
    if (!canWriteAt(to)) throw QuillfernError("Can't write an HEIC file there.");
    Bytes file;
    bool encoded = false;
    try {
        encoded = encodeAppleHEIC(sdr, space, gainImage, stops, properties, quality, file);
    } catch (const std::exception&) {
        // Exiv2 reports trouble by throwing; the file simply was not made.
        encoded = false;
    }
    if (!encoded) throw QuillfernError("Saving the HDR HEIC failed.");
    writeFileAtomically(to, std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
}

}  // namespace HDRGain
}  // namespace k58
