#include "platform/heic_gain_map.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <system_error>

#include "platform/gain_map_internal.h"
#include "platform/heif_internal.h"
#include "platform/icc_internal.h"
#include "platform/memory_budget.h"
#include "platform/metadata_internal.h"

namespace k58::HDRGain {

using namespace detail;

namespace {

// The shortest text that reads back as the same double.
std::string shortest(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0");
}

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
Metadata withAppleMaker(const Metadata& properties, Extent size, ColourSpace space,
                        const std::map<std::string, double>& makerValues) {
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
    const Bytes note = appleMakerNote(makerValues);
    Exiv2::DataValue value(Exiv2::undefined);
    value.read(note.data(), long(note.size()));
    exif.add(Exiv2::ExifKey("Exif.Photo.MakerNote"), &value);
    return out;
}

std::string appleGainMapXMP(double stops) {
    return std::string(xmpPacketOpen) +
           "<rdf:Description rdf:about=\"\" xmlns:HDRGainMap=\"http://ns.apple.com/HDRGainMap/1.0/\">"
           "<HDRGainMap:HDRGainMapVersion>65536</HDRGainMap:HDRGainMapVersion>"
           "<HDRGainMap:HDRGainMapHeadroom>" + shortest(stops) + "</HDRGainMap:HDRGainMapHeadroom>"
           "</rdf:Description>" + xmpPacketClose;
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
    if (!heifOk(heif_image_create(w, h, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &raw))) return nullptr;
    HeifImage image(raw);
    if (!heifOk(heif_image_add_plane(image.get(), heif_channel_interleaved, w, h, 8))) return nullptr;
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
    if (!heifOk(heif_image_create(map.width, map.height, heif_colorspace_monochrome, heif_chroma_monochrome, &raw)))
        return nullptr;
    HeifImage image(raw);
    if (!heifOk(heif_image_add_plane(image.get(), heif_channel_Y, map.width, map.height, 8))) return nullptr;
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
    if (!ctx || !heifOk(heif_context_read_from_memory_without_copy(ctx.get(), file.data(), file.size(), nullptr)))
        return false;
    heif_image_handle* raw = nullptr;
    if (!heifOk(heif_context_get_primary_image_handle(ctx.get(), &raw))) return false;
    HeifHandle primary(raw);
    if (heif_image_handle_get_number_of_auxiliary_images(primary.get(), 0) != 1) return false;
    heif_item_id id = 0;
    heif_image_handle_get_list_of_auxiliary_image_IDs(primary.get(), 0, &id, 1);
    if (!heifOk(heif_image_handle_get_auxiliary_image_handle(primary.get(), id, &raw))) return false;
    HeifHandle aux(raw);
    const char* type = nullptr;
    if (!heifOk(heif_image_handle_get_auxiliary_type(aux.get(), &type)) || !type) return false;
    const bool match = std::strcmp(type, appleGainMapType) == 0;
    heif_image_handle_free_auxiliary_types(aux.get(), &type);
    if (!match) return false;
    heif_image* decoded = nullptr;
    if (!heifOk(decodeAsDeclared(ctx.get(), aux.get(), &decoded, heif_colorspace_undefined, heif_chroma_undefined)))
        return false;
    heif_image_release(decoded);
    return true;
}

}  // namespace

bool encodeAppleHEIC(const Image& sdr, ColourSpace space, const GainBytes& map, double stops,
                     const std::map<std::string, double>& makerValues, const Metadata& properties, double quality,
                     Bytes& file) {
    if (sdr.empty()) return false;
    HeifContext ctx(heif_context_alloc());
    if (!ctx) return false;
    heif_encoder* rawEncoder = nullptr;
    if (!heifOk(heif_context_get_encoder_for_format(ctx.get(), heif_compression_HEVC, &rawEncoder))) return false;
    HeifEncoder encoder(rawEncoder);
    heif_encoder_set_lossy_quality(encoder.get(), std::clamp(int(std::lround(quality * 100)), 0, 100));

    // The first image encoded is the primary.
    HeifImage primary = rgbImage(sdr, space);
    if (!primary) return false;
    heif_image_handle* rawHandle = nullptr;
    if (!heifOk(heif_context_encode_image(ctx.get(), primary.get(), encoder.get(), nullptr, &rawHandle))) return false;
    HeifHandle primaryHandle(rawHandle);

    const Metadata metadata = withAppleMaker(properties, sdr.extent(), space, makerValues);
    const std::string exif = detail::exifBlob(metadata);
    if (!exif.empty() &&
        !heifOk(heif_context_add_exif_metadata(ctx.get(), primaryHandle.get(), exif.data(), int(exif.size()))))
        return false;
    const std::string xmp = detail::xmpPacket(metadata);
    if (!xmp.empty() &&
        !heifOk(heif_context_add_XMP_metadata(ctx.get(), primaryHandle.get(), xmp.data(), int(xmp.size()))))
        return false;

    HeifImage grey = greyImage(map);
    if (!grey) return false;
    rawHandle = nullptr;
    if (!heifOk(heif_context_encode_image(ctx.get(), grey.get(), encoder.get(), nullptr, &rawHandle))) return false;
    HeifHandle gainHandle(rawHandle);
    const std::string gainXMP = appleGainMapXMP(stops);
    if (!heifOk(heif_context_add_XMP_metadata(ctx.get(), gainHandle.get(), gainXMP.data(), int(gainXMP.size()))))
        return false;
    if (!heifOk(heif_context_set_primary_image(ctx.get(), primaryHandle.get()))) return false;

    heif_item_id ids[2] = {};
    if (heif_context_get_number_of_top_level_images(ctx.get()) != 2 ||
        heif_context_get_list_of_top_level_image_IDs(ctx.get(), ids, 2) != 2)
        return false;
    heif_item_id primaryId = 0;
    if (!heifOk(heif_context_get_primary_image_ID(ctx.get(), &primaryId))) return false;
    const heif_item_id gainId = ids[0] == primaryId ? ids[1] : ids[0];

    heif_writer writer{};
    writer.writer_api_version = 1;
    writer.write = collect;
    if (!heifOk(heif_context_write(ctx.get(), &writer, &file)) || file.empty()) return false;
    // Should the boxes not read back as expected, the gain map stays a second image.
    Bytes auxiliary = withAuxiliaryGainMap(file, primaryId, gainId);
    if (!auxiliary.empty() && hasAuxiliaryGainMap(auxiliary)) file = std::move(auxiliary);
    return true;
}

// ---- reading ----

double appleHeadroomStops(double tag33, double tag48) {
    double stops = 0;
    if (tag33 < 1)
        stops = tag48 <= 0.01 ? -20.0 * tag48 + 1.8 : -0.101 * tag48 + 1.601;
    else
        stops = tag48 <= 0.01 ? -70.0 * tag48 + 3.0 : -0.303 * tag48 + 2.303;
    return std::isfinite(stops) ? std::max(stops, 0.0) : 0.0;
}

std::optional<double> AppleGainMap::headroom() const {
    const auto a = maker.find(33), b = maker.find(48);
    if (a == maker.end() || b == maker.end()) return std::nullopt;
    return std::exp2(appleHeadroomStops(a->second, b->second));
}

namespace {

// A TIFF-ordered view of [0, size) of `data`; reads outside it give nothing.
struct TiffView {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    bool big = true;
    bool fits(std::uint64_t at, std::uint64_t n) const { return at <= size && n <= size - at; }
    std::uint32_t u16(std::size_t at) const {
        return big ? (std::uint32_t(data[at]) << 8) | data[at + 1] : (std::uint32_t(data[at + 1]) << 8) | data[at];
    }
    std::uint32_t u32(std::size_t at) const {
        return big ? (u16(at) << 16) | u16(at + 2) : (u16(at + 2) << 16) | u16(at);
    }
    // The entry of `tag` in the IFD at `ifd`: its type, count and the place of its value
    // (inline or at its offset), checked to lie within the view.
    struct Entry { std::uint32_t type, count; std::size_t value; };
    std::optional<Entry> find(std::size_t ifd, std::uint32_t tag) const {
        if (!fits(ifd, 2)) return std::nullopt;
        const std::uint32_t n = u16(ifd);
        if (!fits(ifd + 2, std::uint64_t(n) * 12)) return std::nullopt;
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::size_t e = ifd + 2 + std::size_t(i) * 12;
            if (u16(e) != tag) continue;
            const std::uint32_t type = u16(e + 2), count = u32(e + 4);
            static constexpr int unit[14] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
            const std::uint64_t bytes = type < 14 ? std::uint64_t(unit[type]) * count : 0;
            if (bytes == 0) return std::nullopt;
            const std::size_t value = bytes <= 4 ? e + 8 : u32(e + 8);
            if (!fits(value, bytes)) return std::nullopt;
            return Entry{type, count, value};
        }
        return std::nullopt;
    }
    std::optional<double> number(const Entry& e) const {
        switch (e.type) {
            case 3: return double(u16(e.value));
            case 4: return double(u32(e.value));
            case 8: return double(std::int16_t(u16(e.value)));
            case 9: return double(std::int32_t(u32(e.value)));
            case 5:
            case 10: {
                const std::uint32_t n = u32(e.value), d = u32(e.value + 4);
                if (d == 0) return std::nullopt;
                return e.type == 5 ? double(n) / double(d) : double(std::int32_t(n)) / double(std::int32_t(d));
            }
            case 11: {
                const std::uint32_t bits = u32(e.value);
                float f;
                std::memcpy(&f, &bits, 4);
                return std::isfinite(f) ? std::optional<double>(f) : std::nullopt;
            }
            case 12: {
                const std::uint64_t bits = (std::uint64_t(u32(big ? e.value : e.value + 4)) << 32) |
                                           u32(big ? e.value + 4 : e.value);
                double v;
                std::memcpy(&v, &bits, 8);
                return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
            }
            default: return std::nullopt;
        }
    }
};

std::optional<TiffView> tiffAt(const std::uint8_t* data, std::size_t size, std::size_t at) {
    if (at > size || size - at < 8) return std::nullopt;
    const std::uint8_t* p = data + at;
    const bool big = p[0] == 'M' && p[1] == 'M' && p[2] == 0 && p[3] == 42;
    const bool little = p[0] == 'I' && p[1] == 'I' && p[2] == 42 && p[3] == 0;
    if (!big && !little) return std::nullopt;
    return TiffView{p, size - at, big};
}

}  // namespace

std::map<int, double> appleMakerValues(const std::uint8_t* exif, std::size_t size) {
    std::map<int, double> out;
    if (!exif) return out;
    std::optional<TiffView> tiff;
    if (size >= 4) {
        const std::uint32_t skip = (std::uint32_t(exif[0]) << 24) | (std::uint32_t(exif[1]) << 16) |
                                   (std::uint32_t(exif[2]) << 8) | exif[3];
        if (skip <= size - 4) tiff = tiffAt(exif, size, 4 + std::size_t(skip));
    }
    if (!tiff && size >= 6 && std::memcmp(exif, "Exif\0\0", 6) == 0) tiff = tiffAt(exif, size, 6);
    if (!tiff) tiff = tiffAt(exif, size, 0);
    if (!tiff) return out;
    const auto exifIFD = tiff->find(tiff->u32(4), 0x8769);
    if (!exifIFD || (exifIFD->type != 4 && exifIFD->type != 13)) return out;
    const auto note = tiff->find(tiff->u32(exifIFD->value), 0x927C);
    if (!note || note->type != 7 || note->count < 16) return out;
    const std::uint8_t* n = tiff->data + note->value;
    if (std::memcmp(n, "Apple iOS", 10) != 0 || n[12] != 'M' || n[13] != 'M') return out;
    // The note's IFD is big-endian and its offsets count from the note's start.
    const TiffView apple{n, note->count, true};
    if (!apple.fits(14, 2)) return out;
    const std::uint32_t count = apple.u16(14);
    if (!apple.fits(16, std::uint64_t(count) * 12)) return out;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t tag = apple.u16(16 + std::size_t(i) * 12);
        if (const auto e = apple.find(14, tag))
            if (const auto v = apple.number(*e)) out.emplace(int(tag), *v);
    }
    return out;
}

std::optional<AppleGainMap> readAppleGainMap(const Bytes& file) {
    if (file.empty()) return std::nullopt;
    HeifContext ctx(heif_context_alloc());
    if (!ctx || !heifOk(heif_context_read_from_memory_without_copy(ctx.get(), file.data(), file.size(), nullptr)))
        return std::nullopt;
    heif_image_handle* raw = nullptr;
    if (!heifOk(heif_context_get_primary_image_handle(ctx.get(), &raw))) return std::nullopt;
    HeifHandle primary(raw);
    const int count = heif_image_handle_get_number_of_auxiliary_images(primary.get(), 0);
    if (count <= 0) return std::nullopt;
    std::vector<heif_item_id> ids(std::size_t(std::min(count, 64)));
    const int listed = heif_image_handle_get_list_of_auxiliary_image_IDs(primary.get(), 0, ids.data(), int(ids.size()));
    HeifHandle map;
    for (int i = 0; i < listed && !map; ++i) {
        raw = nullptr;
        if (!heifOk(heif_image_handle_get_auxiliary_image_handle(primary.get(), ids[std::size_t(i)], &raw))) continue;
        HeifHandle aux(raw);
        const char* type = nullptr;
        if (!heifOk(heif_image_handle_get_auxiliary_type(aux.get(), &type)) || !type) continue;
        const bool match = std::strcmp(type, appleGainMapType) == 0;
        heif_image_handle_free_auxiliary_types(aux.get(), &type);
        if (match) map = std::move(aux);
    }
    if (!map) return std::nullopt;
    const int w = heif_image_handle_get_width(map.get()), h = heif_image_handle_get_height(map.get());
    // A map larger than its picture is no gain map of ours to trust, and could be huge.
    if (w <= 0 || h <= 0 || w > heif_image_handle_get_width(primary.get()) ||
        h > heif_image_handle_get_height(primary.get()) || !fitsMemoryBudget(std::uint64_t(w) * std::uint64_t(h) * 4))
        return std::nullopt;
    heif_image* rawImage = nullptr;
    if (!heifOk(decodeAsDeclared(ctx.get(), map.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGB)))
        return std::nullopt;
    HeifImage decoded(rawImage);
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(decoded.get(), heif_channel_interleaved, &stride);
    if (!plane || heif_image_get_width(decoded.get(), heif_channel_interleaved) != w ||
        heif_image_get_height(decoded.get(), heif_channel_interleaved) != h || stride < w * 3)
        return std::nullopt;
    AppleGainMap out;
    out.map.width = w;
    out.map.height = h;
    out.map.data.resize(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = plane + std::size_t(y) * std::size_t(stride);
        for (int x = 0; x < w; ++x) out.map.data[std::size_t(y) * std::size_t(w) + std::size_t(x)] = row[x * 3];
    }
    const int blocks = heif_image_handle_get_number_of_metadata_blocks(primary.get(), "Exif");
    if (blocks > 0) {
        heif_item_id id = 0;
        heif_image_handle_get_list_of_metadata_block_IDs(primary.get(), "Exif", &id, 1);
        const std::size_t size = heif_image_handle_get_metadata_size(primary.get(), id);
        if (size > 0 && size <= file.size()) {
            Bytes exif(size);
            if (heifOk(heif_image_handle_get_metadata(primary.get(), id, exif.data())))
                out.maker = appleMakerValues(exif.data(), exif.size());
        }
    }
    return out;
}

}  // namespace k58::HDRGain
