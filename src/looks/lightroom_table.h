#pragma once
// The colour table a Camera Raw look profile carries, and the stable identifiers of the
// profiles, presets and styles written for a look.
//
// The table travels inside the profile's XMP as text: the packed table (a 16-byte header of
// little-endian words 1, 1, 3, n; for each entry, red index slowest, three u16 deltas from
// the identity ramp; a trailer naming Adobe RGB, gamma 2.2 and the amount range 0…2), its
// length as a u32, a zlib stream of it, all in base85 over Camera Raw's own alphabet. The
// table's name is the upper-case MD5 of the packed table.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "colour/color_space.h"

namespace k58::Lightroom {

// Camera Raw's base85 digits, value 0 to 84 in order (not Ascii85's).
const std::string& alphabet();

// The identity ramp of an axis of n points: ⌊(i·65535 + ⌊n/2⌋)/(n − 1)⌋. For n = 2 it runs
// 1, 65536, which the deltas' modulo-65536 arithmetic absorbs.
std::vector<std::uint32_t> ramp(int n);

// A table component as a 16-bit code: 0 for v ≤ 0 (and for NaN), else ⌊min(v, 1)·65535 + 0.5⌋.
std::uint16_t quantised(double v);

// The packed table of n³ RGB entries, entry (i, j, k) at i·n² + j·n + k (red slowest):
// 44 + 6·n³ bytes. Throws std::invalid_argument when n < 2 or the table is not n³ entries.
std::string packTable(const std::vector<Vec3>& table, int n);

// A zlib stream: 0x78 0x9C, raw deflate, the Adler-32 of the input most significant first.
std::string zlib(std::string_view bytes);

// Base85 of the bytes: groups of four read little-endian, five digits each, least
// significant first; a last group of k bytes gives k + 1 digits. No separators.
std::string base85(std::string_view bytes);

// The upper-case hexadecimal MD5 of the bytes (32 characters).
std::string md5Hex(std::string_view bytes);

struct EncodedTable {
    std::string name;  // md5Hex of the packed table
    std::string text;  // base85 of (u32 length, zlib stream)
    friend bool operator==(const EncodedTable&, const EncodedTable&) = default;
};
EncodedTable encodeTable(std::string_view packed);

// A name-based (SHA-1, version 5) UUID in the URL namespace of "quillfern:" and the parts
// joined by "/", as 32 upper-case hex digits: the same look gives the same identifiers.
std::string stableUUID(const std::vector<std::string>& parts);
inline std::string stableUUID(std::initializer_list<std::string_view> parts) {
    return stableUUID(std::vector<std::string>(parts.begin(), parts.end()));
}

}  // namespace k58::Lightroom
