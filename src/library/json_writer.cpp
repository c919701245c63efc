/*
 * Appends JSON to one string, keeping a stack of open containers with a count of the items in
 * each. Keys, values and opening brackets all pass through beforeValue(), which decides on the
 * comma and line break from that count. The caller must balance begin and end calls and follow
 * each key with exactly one value.
 */
#include "library/json_writer.h"

#include <charconv>
#include <cmath>

namespace k58 {

void JsonWriter::newline(int depth) {
    out_.push_back('\n');
    out_.append(std::size_t(2 * depth), ' ');
}

// In an object the key is what gets counted and separated; the value after it only clears the
// flag. For {"a":1,"b":2} the count is 1 when "b" arrives, so the comma goes before "b" and none
// before 2.
void JsonWriter::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (levels_.empty()) return;
    Level& level = levels_.back();
    if (level.count++ > 0) out_.push_back(',');
    // The open container is already on the stack, so its items sit one level deeper: with a base
    // depth of 1 and one open container, the indent is 4 spaces.
    if (pretty_) newline(baseDepth_ + int(levels_.size()));
}

void JsonWriter::open(char c) {
    beforeValue();
    out_.push_back(c);
    levels_.push_back({});
}

void JsonWriter::close(char c) {
    // Needs an open container. The level is popped before the line break so that the bracket lines
    // up with the line that opened it; an empty container stays on one line as {} or [].
    bool empty = levels_.back().count == 0;
    levels_.pop_back();
    if (pretty_ && !empty) newline(baseDepth_ + int(levels_.size()));
    out_.push_back(c);
}

void JsonWriter::key(std::string_view name) {
    beforeValue();
    string(name);
    out_.append(pretty_ ? ": " : ":");
    afterKey_ = true;
}

void JsonWriter::value(std::string_view text) {
    beforeValue();
    string(text);
}

void JsonWriter::value(std::int64_t number) {
    beforeValue();
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion can't run
    // out of room.
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number);
    out_.append(buffer, end);
}

void JsonWriter::value(double number) {
    beforeValue();
    if (!std::isfinite(number)) {
        out_.append("null");
        return;
    }
    char buffer[32];
    // This gives the shortest text that reads back as the same double: 5.0 comes out as "5" and
    // gets ".0" below, while 1e+30 has an "e" and stays.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number);
    std::string_view digits(buffer, std::size_t(end - buffer));
    out_.append(digits);
    // Keep a date a number with a fraction, as other JSON writers put it.
    if (digits.find_first_of(".e") == std::string_view::npos) out_.append(".0");
}

void JsonWriter::value(bool b) {
    beforeValue();
    out_.append(b ? "true" : "false");
}

void JsonWriter::null() {
    beforeValue();
    out_.append("null");
}

namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when it is not one.
std::size_t utf8Length(std::string_view s, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    std::size_t n;
    std::uint32_t cp;
    // C0 and C1 could only start overlong forms, and bytes from F5 up would pass U+10FFFF, so
    // neither is accepted as a first byte.
    if (c >= 0xC2 && c <= 0xDF) { n = 2; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { n = 3; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { n = 4; cp = c & 0x07; }
    else return 0;
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms and surrogates have well-formed bytes and show only in the decoded number: E0
    // 80 80 gives 0, and ED A0 80 gives D800.
    if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return n;
}

}  // namespace

void JsonWriter::string(std::string_view s) {
    out_.push_back('"');
    std::size_t run = 0;  // start of the stretch of bytes copied as they are
    auto flush = [&](std::size_t upTo) { out_.append(s.data() + run, upTo - run); };
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            if (std::size_t n = utf8Length(s, i)) {
                i += n;
                continue;
            }
            // Just one byte is replaced and the next is judged afresh, so a text ending in the
            // cut-off sequence E2 82 gets two U+FFFD.
            flush(i);
            out_.append("\xEF\xBF\xBD");
            run = ++i;
            continue;
        }
        flush(i);
        switch (c) {
            case '"': out_.append("\\\""); break;
            case '\\': out_.append("\\\\"); break;
            case '\b': out_.append("\\b"); break;
            case '\f': out_.append("\\f"); break;
            case '\n': out_.append("\\n"); break;
            case '\r': out_.append("\\r"); break;
            case '\t': out_.append("\\t"); break;
            default: {
                static const char hex[] = "0123456789abcdef";
                out_.append("\\u00");
                out_.push_back(hex[c >> 4]);
                out_.push_back(hex[c & 15]);
            }
        }
        run = ++i;
    }
    flush(s.size());
    out_.push_back('"');
}

}  // namespace k58
