/*
 * Keeps the process arguments in one place and gives the rest of the program its option readers,
 * path conversions, number parsing and message output. setArguments fills the list, and the option
 * readers then search it afresh by exact word, with no knowledge of which words are values.
 * Messages for standard error take one path, from fail or warn through writeLine to escapedLine,
 * so text taken from file names is made printable in one spot.
 */
#include "app/cli.h"

#include "platform/file_url.h"
#include "platform/name_text.h"
#include "platform/text_number.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QDir>
#include <QString>
#include <QUrl>

namespace k58::cli {

namespace {
// A function-local static is built on first use, so the list exists even if it is read before
// setArguments; it is then empty.
std::vector<std::string>& storage() {
    static std::vector<std::string> args;
    return args;
}
}  // namespace

const std::vector<std::string>& arguments() { return storage(); }
void setArguments(std::vector<std::string> args) { storage() = std::move(args); }

int indexOf(std::string_view flag) {
    const auto& args = arguments();
    for (size_t i = 0; i < args.size(); ++i)
        if (args[i] == flag) return int(i);
    return -1;
}

bool has(std::string_view flag) { return indexOf(flag) >= 0; }

std::optional<std::string> value(std::string_view flag) {
    const auto& args = arguments();
    int i = indexOf(flag);
    if (i < 0 || size_t(i) + 1 >= args.size()) return std::nullopt;
    return args[size_t(i) + 1];
}

std::vector<std::string> values(std::string_view flag) {
    const auto& args = arguments();
    std::vector<std::string> out;
    // Each position with a successor is tested, even one just taken as a value: "--set --set a"
    // gives "--set" and "a".
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == flag) out.push_back(args[i + 1]);
    return out;
}

std::filesystem::path absolutePath(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? std::filesystem::path(path) : p;
}

QUrl fileURL(const std::string& path) { return urlOfPath(absolutePath(path)); }

QUrl typedFileURL(const std::string& path, bool cleaned) {
    // Bytes that are not UTF-8 would be altered by a QString, so such a path stays a filesystem
    // path until urlOfPath; only valid UTF-8 goes through QDir.
    if (!isValidUtf8(path)) {
        const std::filesystem::path absolute = absolutePath(path);
        return urlOfPath(cleaned ? std::filesystem::path(cleanPathBytes(absolute.native())) : absolute);
    }
    const QString absolute = QDir::current().absoluteFilePath(QString::fromStdString(path));
    return QUrl::fromLocalFile(cleaned ? QDir::cleanPath(absolute) : absolute);
}

namespace {

// prefix followed by the byte in two hexadecimal digits.
void appendHex(std::string& out, const char* prefix, unsigned value) {
    static const char digits[] = "0123456789abcdef";
    out += prefix;
    out.push_back(digits[(value >> 4) & 0xF]);
    out.push_back(digits[value & 0xF]);
}

// Length of the well-formed UTF-8 sequence at i (2 to 4 bytes), or 0.
size_t utf8Length(std::string_view s, size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t len;
    std::uint32_t cp;
    if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
    else return 0;
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Rejects overlong forms, surrogates and values past U+10FFFF. The bytes C0 AF give cp = 0x2F,
    // below 0x80, so the result is 0 and escapedLine escapes each byte by itself.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        return 0;
    return len;
}

void writeLine(std::string_view prefix, std::string_view message) {
    std::string line(prefix);
    line += escapedLine(message);
    line.push_back('\n');
    // One write for the whole line, its break included, keeps the parts together.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

std::string escapedLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    if (c < 0x20 || c == 0x7F) appendHex(out, "\\x", c);
                    else out.push_back(char(c));
            }
            ++i;
            continue;
        }
        const size_t len = utf8Length(text, i);
        // Only the one bad byte is consumed, so a valid character right after it is still read
        // whole.
        if (len == 0) {
            appendHex(out, "\\x", c);
            ++i;
        } else if (len == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            // U+0080…U+009F, the C1 controls (a terminal takes U+009B as an escape).
            appendHex(out, "\\u00", static_cast<unsigned char>(text[i + 1]));
            i += 2;
        } else {
            out.append(text.substr(i, len));
            i += len;
        }
    }
    return out;
}

void fail(std::string_view message) {
    // Flushing first puts earlier output ahead of the error when both streams share a destination.
    std::fflush(stdout);
    writeLine("error: ", message);
    std::exit(1);
}

void warn(std::string_view message) { writeLine("warning: ", message); }

std::optional<std::int64_t> parseInteger(std::string_view text) { return parseDecimalInteger(text); }

std::optional<double> parseNumber(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // strtod skips leading spaces; the whole text must be the number.
    if (text.front() == ' ' || text.front() == '\t' || text.front() == '\n') return std::nullopt;
    std::string s(text);
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(s.c_str(), &end);
    // strtod stops at the first character it cannot use: "12px" stops at "p", short of the end,
    // and gives nothing.
    if (end != s.c_str() + s.size()) return std::nullopt;
    return v;
}

}  // namespace k58::cli
