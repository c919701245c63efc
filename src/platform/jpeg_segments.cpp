/*
 * Walks a JPEG's marker segments from its start to its image data and copies out the payloads it
 * recognises by marker and opening signature. Each step checks that the whole segment lies inside
 * the data before reading it, so a truncated file yields what came before the cut. Extended XMP
 * chunks gather under their GUID across segments.
 */
#include "platform/jpeg_segments.h"

#include <algorithm>
#include <cstring>

namespace k58 {

namespace {

constexpr std::size_t kMaxExtendedBytes = std::size_t(512) << 20;

}  // namespace

std::uint64_t bigEndianAt(std::string_view data, std::size_t at, int count) {
    std::uint64_t v = 0;
    // Through uint8_t, as a plain char of 0x80 or more could sign-extend and set all the higher
    // bits. Bytes 01 02 give 1 << 8 | 2 = 258.
    for (int i = 0; i < count; ++i) v = v << 8 | std::uint8_t(data[at + std::size_t(i)]);
    return v;
}

JpegSegments jpegSegments(std::string_view data, std::size_t at) {
    JpegSegments out;
    const auto* d = reinterpret_cast<const std::uint8_t*>(data.data());
    std::size_t p = at;
    if (p + 2 > data.size() || d[p] != 0xFF || d[p + 1] != 0xD8) return out;
    p += 2;
    // The explicit lengths take in the closing NUL, which a view made from the pointer alone would
    // drop.
    constexpr std::string_view kXmp("http://ns.adobe.com/xap/1.0/\0", 29);
    constexpr std::string_view kExt("http://ns.adobe.com/xmp/extension/\0", 35);
    constexpr std::string_view kPhotoshop("Photoshop 3.0\0", 14);
    while (p + 4 <= data.size()) {
        if (d[p] != 0xFF) break;
        const std::uint8_t marker = d[p + 1];
        // These markers stand alone, with no length after them.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            p += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) break;
        // The length counts its own two bytes but not the marker: at p = 2 a length of 16 means 14
        // bytes of body from 6, and the next marker at 20.
        const std::size_t length = std::size_t(d[p + 2]) << 8 | d[p + 3];
        if (length < 2 || p + 2 + length > data.size()) break;
        const std::string_view body = data.substr(p + 4, length - 2);
        if (marker == 0xE1 && body.substr(0, kXmp.size()) == kXmp) {
            out.xmp.emplace_back(body.substr(kXmp.size()));
        } else if (marker == 0xE1 && body.substr(0, kExt.size()) == kExt && body.size() >= kExt.size() + 40) {
            const std::string guid(body.substr(kExt.size(), 32));
            const auto full = std::uint32_t(bigEndianAt(body, kExt.size() + 32, 4));
            const auto offset = std::uint32_t(bigEndianAt(body, kExt.size() + 36, 4));
            const std::string_view chunk = body.substr(kExt.size() + 40);
            auto& [total, bytes] = out.extended[guid];
            // The first accepted chunk fixes the total; one that declares another total is
            // ignored.
            if (full <= std::min(kMaxExtendedBytes, data.size()) && (total == 0 || total == full)) {
                total = full;
                if (bytes.size() < full) bytes.resize(full);
                // Chunks land by offset, so their order is free; bytes no chunk covers stay zero.
                if (std::size_t(offset) + chunk.size() <= full) std::memcpy(bytes.data() + offset, chunk.data(), chunk.size());
            }
        } else if (marker == 0xE2 && body.substr(0, 4) == std::string_view("MPF\0", 4) && !out.mpfAt) {
            out.mpfAt = p + 4 + 4;
            out.mpf = std::string(body.substr(4));
        } else if (marker == 0xED && body.substr(0, kPhotoshop.size()) == kPhotoshop) {
            // A long resource list goes on in the next segment, as Photoshop splits it.
            out.photoshop.append(body.substr(kPhotoshop.size()));
        }
        p += 2 + length;
    }
    return out;
}

}  // namespace k58
