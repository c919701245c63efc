#include "platform/name_text.h"

namespace k58 {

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
    for (char& c : s) {
        if (c != '.') break;
        c = '-';
    }
    if (s.size() > 200) {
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
