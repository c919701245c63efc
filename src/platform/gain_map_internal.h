#pragma once
// What the two gain-map containers share: big-endian byte writers and the XMP packet's frame.
#include <cstdint>
#include <vector>

namespace k58::detail {

using Bytes = std::vector<std::uint8_t>;

inline constexpr char xmpPacketOpen[] =
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"K-58\">"
    "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">";
inline constexpr char xmpPacketClose[] = "</rdf:RDF></x:xmpmeta>";

inline void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

inline void u16(Bytes& out, std::uint64_t v) {
    out.push_back(std::uint8_t(v >> 8));
    out.push_back(std::uint8_t(v));
}

inline void u32(Bytes& out, std::uint64_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
}

}  // namespace k58::detail
