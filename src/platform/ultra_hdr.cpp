#include "platform/ultra_hdr.h"

#include <charconv>
#include <cstring>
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
    const std::string s = fixed4(stops);
    return std::string(xmpPacketOpen) + "<rdf:Description rdf:about=\"\" xmlns:hdrgm=\"" + hdrgmNamespace +
           "\" hdrgm:Version=\"1.0\" hdrgm:GainMapMin=\"0\" hdrgm:GainMapMax=\"" + s +
           "\" hdrgm:Gamma=\"1\" hdrgm:OffsetSDR=\"0.015625\" hdrgm:OffsetHDR=\"0.015625\""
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

}  // namespace k58::HDRGain
