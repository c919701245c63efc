#include "platform/ultra_hdr.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <system_error>

#include "platform/gain_map_internal.h"
#include "platform/log.h"

namespace k58::HDRGain {

using namespace detail;

namespace {

const char xmpIdentifier[] = "http://ns.adobe.com/xap/1.0/";  // with its zero byte: 29 bytes
constexpr std::size_t xmpIdentifierSize = sizeof xmpIdentifier;
static_assert(xmpIdentifierSize == 29);

const char hdrgmNamespace[] = "http://ns.adobe.com/hdr-gain-map/1.0/";

// Fixed four decimals, whatever the process locale.
std::string fixed4(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 4);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0.0000");
}

}  // namespace

std::string gainMapPacket(double stops) {
    // The map holds the plain ratio of the HDR to the SDR rendition, log2 of it over the stops,
    // one channel, no gamma: so no offsets are added before or taken after it.
    const std::string s = fixed4(stops);
    return std::string(xmpPacketOpen) + "<rdf:Description rdf:about=\"\" xmlns:hdrgm=\"" + hdrgmNamespace +
           "\" hdrgm:Version=\"1.0\" hdrgm:GainMapMin=\"0\" hdrgm:GainMapMax=\"" + s +
           "\" hdrgm:Gamma=\"1\" hdrgm:OffsetSDR=\"0\" hdrgm:OffsetHDR=\"0\""
           " hdrgm:HDRCapacityMin=\"0\" hdrgm:HDRCapacityMax=\"" + s +
           "\" hdrgm:BaseRenditionIsHDR=\"False\"/>" + xmpPacketClose;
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
    const std::string closing = descriptions(primaryXMP) + xmpPacketClose;
    return std::string(xmpPacketOpen) +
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

// ---- reading ----

namespace {

// The text of an hdrgm property: an attribute's value, or an element's text (the first
// list item of a per-channel element). None when the packet does not have it.
std::optional<std::string> hdrgmText(const std::string& packet, const std::string& name) {
    const std::string key = "hdrgm:" + name;
    for (std::size_t at = packet.find(key); at != std::string::npos; at = packet.find(key, at + 1)) {
        std::size_t p = at + key.size();
        while (p < packet.size() && (packet[p] == ' ' || packet[p] == '\t' || packet[p] == '\n' || packet[p] == '\r'))
            ++p;
        if (p >= packet.size()) return std::nullopt;
        if (packet[p] == '=' && at > 0 && packet[at - 1] != '<' && packet[at - 1] != '/') {
            ++p;
            while (p < packet.size() && (packet[p] == ' ' || packet[p] == '\t' || packet[p] == '\n')) ++p;
            if (p >= packet.size() || (packet[p] != '"' && packet[p] != '\'')) continue;
            const auto close = packet.find(packet[p], p + 1);
            if (close == std::string::npos) return std::nullopt;
            return packet.substr(p + 1, close - p - 1);
        }
        if (packet[p] == '>' && at > 0 && packet[at - 1] == '<') {
            const auto end = packet.find("</" + key, p);
            if (end == std::string::npos) return std::nullopt;
            std::string inner = packet.substr(p + 1, end - p - 1);
            if (const auto li = inner.find("<rdf:li"); li != std::string::npos) {
                const auto open = inner.find('>', li);
                const auto stop = open == std::string::npos ? std::string::npos : inner.find('<', open);
                if (stop == std::string::npos) return std::nullopt;
                inner = inner.substr(open + 1, stop - open - 1);
            }
            return inner;
        }
    }
    return std::nullopt;
}

std::optional<double> number(const std::string& text) {
    std::size_t from = 0, to = text.size();
    while (from < to && std::isspace(static_cast<unsigned char>(text[from]))) ++from;
    while (to > from && std::isspace(static_cast<unsigned char>(text[to - 1]))) --to;
    if (from < to && text[from] == '+') ++from;
    double v = 0;
    const auto r = std::from_chars(text.data() + from, text.data() + to, v);
    if (r.ec != std::errc() || r.ptr != text.data() + to || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::uint32_t be32At(const Bytes& d, std::size_t at) {
    return (std::uint32_t(d[at]) << 24) | (std::uint32_t(d[at + 1]) << 16) | (std::uint32_t(d[at + 2]) << 8) | d[at + 3];
}

// The marker segments of the JPEG at [begin, end) up to its scan: each marker and its
// payload's place. A length that runs past the end ends the walk.
void segments(const Bytes& d, std::size_t begin, std::size_t end,
              const std::function<bool(std::uint8_t marker, std::size_t payload, std::size_t size)>& each) {
    std::size_t at = begin + 2;
    while (at + 4 <= end && d[at] == 0xFF) {
        const std::uint8_t marker = d[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9 || marker == 0xD8 || marker == 0x00) return;
        const std::size_t length = (std::size_t(d[at + 2]) << 8) | d[at + 3];
        if (length < 2 || length > end - at - 2) return;
        if (!each(marker, at + 4, length - 2)) return;
        at += 2 + length;
    }
}

// A TIFF-ordered reader of the Multi-Picture index at [header, end).
struct MPReader {
    const Bytes& d;
    std::size_t header;
    std::size_t end;
    bool big;
    bool fits(std::uint64_t offset, std::uint64_t n) const { return offset <= end - header && n <= end - header - offset; }
    std::uint32_t u16(std::size_t offset) const {
        const std::size_t at = header + offset;
        return big ? (std::uint32_t(d[at]) << 8) | d[at + 1] : (std::uint32_t(d[at + 1]) << 8) | d[at];
    }
    std::uint32_t u32(std::size_t offset) const {
        const std::size_t at = header + offset;
        if (big) return be32At(d, at);
        return (std::uint32_t(d[at + 3]) << 24) | (std::uint32_t(d[at + 2]) << 16) | (std::uint32_t(d[at + 1]) << 8) | d[at];
    }
};

// The second image's (size, offset from the header) of the index at [header, end).
std::optional<std::pair<std::uint32_t, std::uint32_t>> secondImage(const Bytes& d, std::size_t header, std::size_t end) {
    if (end - header < 8) return std::nullopt;
    const bool big = d[header] == 'M' && d[header + 1] == 'M';
    if (!big && !(d[header] == 'I' && d[header + 1] == 'I')) return std::nullopt;
    const MPReader r{d, header, end, big};
    if (r.u16(2) != 0x2A) return std::nullopt;
    const std::uint32_t ifd = r.u32(4);
    if (!r.fits(ifd, 2)) return std::nullopt;
    const std::uint32_t count = r.u16(ifd);
    if (!r.fits(std::uint64_t(ifd) + 2, std::uint64_t(count) * 12)) return std::nullopt;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t e = ifd + 2 + std::size_t(i) * 12;
        if (r.u16(e) != 0xB002) continue;
        const std::uint32_t bytes = r.u32(e + 4);
        // Entries of 16 bytes; two of them cannot fit in the four bytes of the value field.
        if (r.u16(e + 2) != 7 || bytes < 32) return std::nullopt;
        const std::uint32_t at = r.u32(e + 8);
        if (!r.fits(at, bytes)) return std::nullopt;
        return std::pair{r.u32(at + 16 + 4), r.u32(at + 16 + 8)};
    }
    return std::nullopt;
}

}  // namespace

std::optional<GainMapValues> gainMapValues(const std::string& packet) {
    if (!hdrgmText(packet, "Version")) return std::nullopt;
    const auto maxText = hdrgmText(packet, "GainMapMax");
    if (!maxText) return std::nullopt;
    GainMapValues v;
    const auto max = number(*maxText);
    if (!max) return std::nullopt;
    v.gainMapMax = *max;
    v.capacityMax = *max;
    struct Field { const char* name; double* into; };
    for (const Field f : {Field{"GainMapMin", &v.gainMapMin}, {"Gamma", &v.gamma}, {"OffsetSDR", &v.offsetSDR},
                          {"OffsetHDR", &v.offsetHDR}, {"HDRCapacityMin", &v.capacityMin},
                          {"HDRCapacityMax", &v.capacityMax}}) {
        const auto text = hdrgmText(packet, f.name);
        if (!text) continue;
        const auto n = number(*text);
        if (!n) return std::nullopt;
        *f.into = *n;
    }
    if (!(v.gamma > 0)) return std::nullopt;
    if (const auto base = hdrgmText(packet, "BaseRenditionIsHDR"); base && (*base == "True" || *base == "true"))
        return std::nullopt;
    return v;
}

std::optional<UltraHDRGainMap> findUltraHDRGainMap(const Bytes& d) {
    if (d.size() < 4 || d[0] != 0xFF || d[1] != 0xD8) return std::nullopt;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> entry;
    std::size_t header = 0;
    segments(d, 0, d.size(), [&](std::uint8_t marker, std::size_t payload, std::size_t size) {
        if (marker != 0xE2 || size < 4 || std::memcmp(d.data() + payload, "MPF", 4) != 0) return true;
        header = payload + 4;
        entry = secondImage(d, header, payload + size);
        return false;
    });
    if (!entry) return std::nullopt;
    const std::uint32_t size = entry->first, offset = entry->second;
    if (offset == 0 || offset >= d.size() - header) return std::nullopt;
    const std::size_t start = header + offset;
    if (size < 4 || size > d.size() - start || d[start] != 0xFF || d[start + 1] != 0xD8) return std::nullopt;
    std::optional<UltraHDRGainMap> found;
    segments(d, start, start + size, [&](std::uint8_t marker, std::size_t payload, std::size_t length) {
        if (marker != 0xE1 || length <= xmpIdentifierSize ||
            std::memcmp(d.data() + payload, xmpIdentifier, xmpIdentifierSize) != 0)
            return true;
        const std::string packet(reinterpret_cast<const char*>(d.data() + payload + xmpIdentifierSize),
                                 length - xmpIdentifierSize);
        if (const auto values = gainMapValues(packet)) found = UltraHDRGainMap{start, size, *values};
        return !found;
    });
    return found;
}

}  // namespace k58::HDRGain
