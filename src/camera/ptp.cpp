/*
 * Builds and parses PTP containers and datasets byte by byte, without casting structs over the
 * data, so alignment and the host's byte order do not matter. Writers append to a byte vector
 * through small little-endian helpers; readers go through bounds-checked ones that give none past
 * the end. Commands, responses and events share one container builder, while data containers carry
 * raw bytes and have their own. Strings are UTF-8 in the program and counted UTF-16 on the wire,
 * converted in both directions here. The dataset writers must keep the offsets that the matching
 * readers use.
 */
#include "camera/ptp.h"

#include <cassert>
#include <cstdio>

namespace k58 {

namespace {

void putU16(PtpBytes& out, std::uint16_t v) {
    out.push_back(std::uint8_t(v & 0xFF));
    out.push_back(std::uint8_t(v >> 8));
}

void putU32(PtpBytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t((v >> (8 * i)) & 0xFF));
}

// Overwrites four bytes in place; the vector must already reach to at + 4, as nothing here grows
// or checks it.
void setU32(PtpBytes& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = std::uint8_t((v >> (8 * i)) & 0xFF);
}

std::optional<std::uint16_t> u16(PtpView data, std::int64_t at) {
    // The negative test comes first because the cast would turn such an offset into a huge one.
    // Adding to the offset, not subtracting from the size, keeps data shorter than two bytes from
    // wrapping round.
    if (at < 0 || std::uint64_t(at) + 2 > data.size()) return std::nullopt;
    return std::uint16_t(data[at] | (data[at + 1] << 8));
}

// Picks the length from the code point's range: U+20AC needs three bytes and becomes E2 82 AC.
// Surrogates are not filtered here; the caller replaces them first.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

// UTF-16 units to UTF-8; a lone surrogate becomes U+FFFD.
std::string fromUtf16(const std::vector<std::uint16_t>& units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const std::uint16_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
                // Each half carries ten bits: D83D DE00 is 0x10000 + (0x3D << 10) + 0x200 =
                // U+1F600. The extra step of i skips the low half just used.
                appendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
                ++i;
            } else {
                // Only the high half is replaced; the unit after it is read again on its own.
                appendUtf8(out, 0xFFFD);
            }
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

// UTF-8 to UTF-16 units; ill-formed bytes become U+FFFD.
std::vector<std::uint16_t> toUtf16(std::string_view text) {
    std::vector<std::uint16_t> units;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = std::uint8_t(text[i]);
        // These defaults stand for a byte that cannot begin a sequence, such as a stray
        // continuation byte: one U+FFFD, one byte forward.
        char32_t c = 0xFFFD;
        std::size_t n = 1;
        if (b < 0x80) {
            c = b;
        } else if ((b >> 5) == 6) {
            n = 2;
        } else if ((b >> 4) == 14) {
            n = 3;
        } else if ((b >> 3) == 30) {
            n = 4;
        }
        if (n > 1) {
            if (i + n > text.size()) {
                c = 0xFFFD;
                n = 1;
            } else {
                // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for
                // three, 0x07 for four. E2 82 AC thus runs 0x2, 0x82, 0x20AC.
                c = b & (0x7F >> n);
                bool good = true;
                for (std::size_t k = 1; k < n; ++k) {
                    const auto cb = std::uint8_t(text[i + k]);
                    if ((cb >> 6) != 2) good = false;
                    c = (c << 6) | (cb & 0x3F);
                }
                // Stepping a single byte keeps a good character after a broken lead: C3 41 gives
                // U+FFFD and then "A".
                if (!good) {
                    c = 0xFFFD;
                    n = 1;
                }
            }
        }
        i += n;
        // The reverse of the pairing above: U+1F600 less 0x10000 is 0xF600, split into D83D and
        // DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            units.push_back(std::uint16_t(0xD800 + (c >> 10)));
            units.push_back(std::uint16_t(0xDC00 + (c & 0x3FF)));
        } else {
            units.push_back(std::uint16_t(c));
        }
    }
    return units;
}

// The length counts the 12-byte header itself, so two parameters give 20.
PtpBytes container(std::uint16_t type, std::uint16_t code, std::uint32_t transaction,
                   const std::vector<std::uint32_t>& params) {
    PtpBytes out;
    putU32(out, std::uint32_t(12 + 4 * params.size()));
    putU16(out, type);
    putU16(out, code);
    putU32(out, transaction);
    for (std::uint32_t p : params) putU32(out, p);
    return out;
}

}  // namespace

PtpBytes PTP::command(std::uint16_t op, const std::vector<std::uint32_t>& params) {
    assert(params.size() <= 5);
    return container(ptpcode::commandBlock, op, 0, params);
}

std::optional<std::uint32_t> PTP::u32(PtpView data, std::int64_t at) {
    // The bytes are widened to unsigned before shifting; a plain byte promotes to int, where a
    // high bit moved up by 24 would land in the sign.
    if (at < 0 || std::uint64_t(at) + 4 > data.size()) return std::nullopt;
    return std::uint32_t(data[at]) | (std::uint32_t(data[at + 1]) << 8) | (std::uint32_t(data[at + 2]) << 16) |
           (std::uint32_t(data[at + 3]) << 24);
}

std::optional<PtpString> PTP::string(PtpView data, std::int64_t at) {
    if (at < 0 || std::uint64_t(at) >= data.size()) return std::nullopt;
    const std::size_t n = data[at];
    if (n == 0) return PtpString{{}, std::size_t(at) + 1};
    // One count byte plus two bytes a unit: a count of 3 at offset 8 ends at 15. The end follows
    // the announced count even when zero units are dropped, so a caller can read the next field
    // from it.
    const std::size_t end = std::size_t(at) + 1 + 2 * n;
    if (data.size() < end) return std::nullopt;
    std::vector<std::uint16_t> units;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t o = std::size_t(at) + 1 + 2 * i;
        const std::uint16_t u = std::uint16_t(data[o] | (data[o + 1] << 8));
        if (u != 0) units.push_back(u);
    }
    return PtpString{fromUtf16(units), end};
}

// The description has no fixed length, so later offsets hang on its end: two bytes are skipped,
// then comes the count, then the codes. With an empty description at 8 the end is 9, the count
// sits at 11 and the codes start at 15. The set folds repeated codes into one.
std::optional<PtpDeviceInfo> PTP::deviceInfo(PtpView data) {
    const auto vendor = u32(data, 2);
    if (!vendor) return std::nullopt;
    const auto description = string(data, 8);
    if (!description) return std::nullopt;
    const std::int64_t e = std::int64_t(description->end);
    const auto count = u32(data, e + 2);
    if (!count || *count > 999) return std::nullopt;
    PtpDeviceInfo info{*vendor, {}};
    for (std::uint32_t i = 0; i < *count; ++i)
        if (auto code = u16(data, e + 6 + 2 * std::int64_t(i))) info.operations.insert(*code);
    return info;
}

std::optional<std::uint16_t> PTP::responseCode(PtpView data) {
    if (data.size() < 8) return std::nullopt;
    return u16(data, 6);
}

std::optional<PtpEvent> PTP::event(PtpView data) {
    if (data.size() < 8) return std::nullopt;
    // The size test above guarantees the code is there, so it is read without a check of its own.
    PtpEvent e{*u16(data, 6), std::nullopt};
    if (data.size() >= 16) e.param = u32(data, 12);
    return e;
}

std::optional<PtpObjectInfo> PTP::objectInfo(PtpView data) {
    const auto size = u32(data, 8);
    const auto name = string(data, 52);
    if (!size || !name || name->text.empty()) return std::nullopt;
    return PtpObjectInfo{name->text, *size};
}

PtpBytes PTP::stringBytes(std::string_view text) {
    std::vector<std::uint16_t> units = toUtf16(text);
    // The count byte includes the terminating zero, so 254 units plus one is the most it can hold.
    // "AB" becomes 03, 41 00, 42 00, 00 00.
    if (units.size() > 254) units.resize(254);
    if (units.empty()) return {0};
    PtpBytes out;
    out.push_back(std::uint8_t(units.size() + 1));
    for (std::uint16_t u : units) putU16(out, u);
    putU16(out, 0);
    return out;
}

// The field order is what puts the vendor at offset 2 and the description at 8, where the reader
// looks. The four empty lists are written as zero counts, since a dataset has no other way to mark
// them absent.
PtpBytes PTP::deviceInfoBytes(std::uint32_t vendor, std::string_view description,
                              const std::vector<std::uint16_t>& operations, std::string_view model) {
    PtpBytes out;
    putU16(out, 100);
    putU32(out, vendor);
    putU16(out, 100);
    const PtpBytes desc = stringBytes(description);
    out.insert(out.end(), desc.begin(), desc.end());
    putU16(out, 0);  // functional mode
    putU32(out, std::uint32_t(operations.size()));
    for (std::uint16_t op : operations) putU16(out, op);
    for (int list = 0; list < 4; ++list) putU32(out, 0);  // events, properties, capture and image formats
    for (std::string_view s : {std::string_view("Sony Corporation"), model, std::string_view("1.00"), std::string_view()}) {
        const PtpBytes b = stringBytes(s);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

PtpBytes PTP::objectInfoBytes(std::string_view name, std::uint32_t size) {
    // The fixed part is zeroed as a whole and then patched, so fields not set stay 0 and the name
    // lands at offset 52, where the reader expects it.
    PtpBytes out(52, 0);
    setU32(out, 0, 0x00010001);  // storage id
    out[4] = 0x01;               // format: undefined
    out[5] = 0x30;
    setU32(out, 8, size);
    const PtpBytes n = stringBytes(name);
    out.insert(out.end(), n.begin(), n.end());
    for (int i = 0; i < 3; ++i) out.push_back(0);  // capture and modification dates, keywords
    return out;
}

PtpBytes PTP::response(std::uint16_t code, std::uint32_t transaction, const std::vector<std::uint32_t>& params) {
    return container(ptpcode::responseBlock, code, transaction, params);
}

PtpBytes PTP::eventContainer(std::uint16_t code, const std::vector<std::uint32_t>& params) {
    return container(ptpcode::eventBlock, code, 0, params);
}

PtpBytes PTP::dataContainer(std::uint16_t op, std::uint32_t transaction, PtpView payload) {
    PtpBytes out;
    putU32(out, std::uint32_t(12 + payload.size()));
    putU16(out, ptpcode::dataBlock);
    putU16(out, op);
    putU32(out, transaction);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::optional<PTP::Command> PTP::readCommand(PtpView data) {
    const auto length = u32(data, 0);
    const auto type = u16(data, 4);
    // The span must hold exactly one container. The test for 12 bytes comes before the
    // subtraction, which would otherwise wrap, and the remainder must be whole parameters: 20
    // bytes give two, at 12 and 16. Past this point the unchecked reads below always find their
    // bytes.
    if (!length || !type || *type != ptpcode::commandBlock || *length != data.size() || data.size() < 12 ||
        (data.size() - 12) % 4 != 0)
        return std::nullopt;
    Command c{*u16(data, 6), *u32(data, 8), {}};
    for (std::size_t at = 12; at < data.size(); at += 4) c.params.push_back(*u32(data, std::int64_t(at)));
    return c;
}

std::string PTP::hex(std::uint16_t code) {
    // Six characters and the terminating zero fit, as a 16-bit code never needs more than four hex
    // digits.
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", unsigned(code));
    return text;
}

}  // namespace k58
