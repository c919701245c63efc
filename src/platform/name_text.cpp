/*
 * Turns bytes and names of unknown origin into text fit for one use each. The UTF-8 check decides
 * for utf8Text and westernText whether input passes unchanged or is converted, the first through
 * Qt's replacing decoder, the second through the Windows-1252 table. The functions that cut text
 * for names and messages don't check it; they rely on continuation bytes having the form 10xxxxxx
 * to keep characters whole.
 */
#include "platform/name_text.h"

#include <cstdint>
#include <cstring>

#include <QString>

namespace k58 {

bool isValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        // Most text is ASCII: eight bytes at a time while no high bit is set.
        std::uint64_t word;
        // The length test comes first, so the copy never reads past the end; memcpy also allows
        // any alignment.
        if (i + 8 <= s.size() && (std::memcpy(&word, s.data() + i, 8), (word & 0x8080808080808080ull) == 0)) {
            i += 8;
            continue;
        }
        auto c = static_cast<unsigned char>(s[i]);
        size_t len;
        std::uint32_t cp;
        if (c < 0x80) { ++i; continue; }
        if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
        else return false;
        if (i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC. C0 80 ends at
            // 0 with length 2 and is refused below as overlong.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += len;
    }
    return true;
}

std::string utf8Text(std::string_view bytes) {
    if (isValidUtf8(bytes)) return std::string(bytes);
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())).toStdString();
}

namespace {

// Windows-1252's characters at 0x80–0x9F; its five unassigned bytes read as Latin-1 does.
constexpr char16_t kWestern[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

std::string fromWindows1252(std::string_view bytes) {
    QString out;
    out.reserve(qsizetype(bytes.size()));
    // 0x80 takes table entry 0, U+20AC; 0xE9 lies outside the table and becomes U+00E9 directly.
    for (unsigned char b : bytes) out.append(QChar(b >= 0x80 && b < 0xA0 ? kWestern[b - 0x80] : char16_t(b)));
    return out.toStdString();
}

std::string westernText(std::string_view bytes) {
    if (isValidUtf8(bytes)) return std::string(bytes);
    return fromWindows1252(bytes);
}

namespace {

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

bool isControl(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
}

}  // namespace

std::string safeFileComponent(std::string_view text, std::string_view fallback) {
    std::string s(text);
    for (char& c : s)
        if (isControl(c) || c == '/') c = '-';
    // Only the leading run changes: "..a.b" becomes "--a.b".
    for (char& c : s) {
        if (c != '.') break;
        c = '-';
    }
    if (s.size() > 200) {
        // s[cut] is the first byte dropped. If a three-byte character starts at 199, s[200] is a
        // continuation byte, so the cut moves back to 199 and the whole character goes.
        std::size_t cut = 200;
        while (cut > 0 && isContinuation(s[cut])) --cut;
        s.resize(cut);
    }
    return s.empty() ? std::string(fallback) : s;
}

std::string shownName(std::string_view name, std::size_t limit) {
    std::string out;
    std::size_t characters = 0, at = 0;
    while (at < name.size()) {
        std::size_t end = at + 1;
        while (end < name.size() && isContinuation(name[end])) ++end;
        // Tested only when another character is waiting, so with a limit of 3 "abc" stays whole
        // and "abcd" becomes "abc" and the ellipsis.
        if (characters == limit) return out + "\u2026";
        if (isControl(name[at])) out += '?';
        else out.append(name.substr(at, end - at));
        ++characters;
        at = end;
    }
    return out;
}

std::string markupEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the source, so the "&" of an entity just written is not escaped again.
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace k58
