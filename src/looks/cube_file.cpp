#include "looks/cube_file.h"

#include "platform/error.h"
#include "platform/files.h"
#include "platform/name_text.h"
#include "platform/parallel.h"
#include "platform/pixel_maths.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace k58::LookLibrary {

namespace {

std::string latin1ToUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size() + s.size() / 8);
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out.push_back(ch);
        } else {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Length of the line break starting at i (CR LF counts as one), or 0.
size_t breakLength(std::string_view s, size_t i) {
    char c = s[i];
    if (c == '\n' || c == '\v' || c == '\f') return 1;
    if (c == '\r') return (i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
    auto u = [&](size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
    if (u(0) == 0xC2 && u(1) == 0x85) return 2;                                     // next line
    if (u(0) == 0xE2 && u(1) == 0x80 && (u(2) == 0xA8 || u(2) == 0xA9)) return 3;  // line, paragraph separator
    return 0;
}

// The next non-empty lines of UTF-8 text from `at`, at most `most`, split at every kind of
// line break; `at` moves past them.
void nextLines(std::string_view s, std::size_t& at, std::size_t most, std::vector<std::string_view>& lines) {
    lines.clear();
    size_t start = at, i = at;
    while (i < s.size() && lines.size() < most) {
        // Only these bytes can begin a line break.
        const auto c = static_cast<unsigned char>(s[i]);
        if ((c < '\n' || c > '\r') && c != 0xC2 && c != 0xE2) {
            ++i;
            continue;
        }
        size_t len = breakLength(s, i);
        if (len == 0) { ++i; continue; }
        if (i > start) lines.push_back(s.substr(start, i - start));
        i += len;
        start = i;
    }
    if (i >= s.size() && start < s.size() && lines.size() < most) {
        lines.push_back(s.substr(start));
        start = s.size();
    }
    at = start;
}

// Non-empty lines of UTF-8 text, split at every kind of line break.
std::vector<std::string_view> splitLines(std::string_view s) {
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    nextLines(s, at, std::numeric_limits<std::size_t>::max(), lines);
    return lines;
}

// Length of the horizontal white space character at i, or 0.
size_t spaceLengthAt(std::string_view s, size_t i) {
    auto u = [&](size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
    if (u(0) == ' ' || u(0) == '\t') return 1;
    if (u(0) == 0xC2 && u(1) == 0xA0) return 2;                                         // no-break space
    if (u(0) == 0xE1 && u(1) == 0x9A && u(2) == 0x80) return 3;                         // ogham space
    if (u(0) == 0xE2 && u(1) == 0x80 && ((u(2) >= 0x80 && u(2) <= 0x8A) || u(2) == 0xAF)) return 3;
    if (u(0) == 0xE2 && u(1) == 0x81 && u(2) == 0x9F) return 3;                         // medium maths space
    if (u(0) == 0xE3 && u(1) == 0x80 && u(2) == 0x80) return 3;                         // ideographic space
    return 0;
}

std::string_view trimSpaces(std::string_view s) {
    size_t b = 0;
    while (b < s.size()) {
        size_t len = spaceLengthAt(s, b);
        if (len == 0) break;
        b += len;
    }
    s.remove_prefix(b);
    // From the end: the multi-byte spaces end in a continuation byte, so test each form.
    for (;;) {
        if (s.empty()) break;
        const auto last = static_cast<unsigned char>(s.back());
        if (last < 0x80 && last != ' ' && last != '\t') break;
        bool cut = false;
        for (size_t len : {size_t(1), size_t(2), size_t(3)}) {
            if (s.size() >= len && spaceLengthAt(s, s.size() - len) == len) {
                s.remove_suffix(len);
                cut = true;
                break;
            }
        }
        if (!cut) break;
    }
    return s;
}

// The first three fields of a line, without making a list: how many there are, up to three.
size_t firstThreeFields(std::string_view line, std::array<std::string_view, 3>& fields) {
    size_t count = 0, i = 0;
    while (i < line.size() && count < 3) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) fields[count++] = line.substr(start, i - start);
    }
    return count;
}

std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

// A whole field as a float, as the usual text-to-float conversion reads it (an optional
// sign, decimal digits, exponent; "inf" and "nan" too). Out-of-range magnitudes become
// infinity or zero.
std::optional<float> parseFloat(std::string_view field) {
    // Plain decimals ("-0.012508"), nearly every number of a cube: digits as a whole number m
    // over 10^k. With m ≤ 2^24 and k ≤ 10 both are exact floats and one division rounds
    // correctly, so this is the value the full conversion gives, bit for bit.
    {
        static constexpr float kTens[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
        const bool negative = !field.empty() && field[0] == '-';
        std::uint32_t m = 0;
        int digits = 0, after = -1;
        bool plain = true;
        for (std::size_t i = negative ? 1 : 0; i < field.size() && plain; ++i) {
            const char c = field[i];
            if (c >= '0' && c <= '9') {
                if (m >= (1u << 24) / 10 + 1) plain = false;
                m = m * 10 + std::uint32_t(c - '0');
                ++digits;
                if (after >= 0) ++after;
            } else if (c == '.' && after < 0) {
                after = 0;
            } else {
                plain = false;
            }
        }
        if (plain && digits > 0 && after != 0 && m <= (1u << 24) && after <= 10) {
            const float v = after > 0 ? float(m) / kTens[after] : float(m);
            return negative ? -v : v;
        }
    }
    if (!field.empty() && field[0] == '+') {
        field.remove_prefix(1);
        if (field.empty() || field[0] == '-' || field[0] == '+') return std::nullopt;
    }
    if (field.empty()) return std::nullopt;
    float value = 0;
    auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (end != field.data() + field.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        bool negative = field[0] == '-';
        bool tiny = field.find("e-") != std::string_view::npos || field.find("E-") != std::string_view::npos;
        float magnitude = tiny ? 0.0f : std::numeric_limits<float>::infinity();
        return negative ? -magnitude : magnitude;
    }
    if (ec != std::errc()) return std::nullopt;
    return value;
}

long long parseInteger(std::string_view field) {
    if (!field.empty() && field[0] == '+') field.remove_prefix(1);
    if (field.empty() || field[0] == '+') return 0;
    long long value = 0;
    auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (ec != std::errc() || end != field.data() + field.size()) return 0;
    return value;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::string fileNameOf(const std::filesystem::path& file) { return file.filename().string(); }

// The line `line` (a view into `text`) starts on, counted from 1: a line feed, a carriage
// return and the pair of them each end one line, as editors count them.
std::size_t lineNumberOf(std::string_view text, std::string_view line) {
    const auto end = static_cast<std::size_t>(line.data() - text.data());
    std::size_t n = 1;
    for (std::size_t i = 0; i < end; ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= end || text[i + 1] != '\n'))) ++n;
    return n;
}

// A line as a message quotes it: trimmed, and cut short (at a character's start) when long.
std::string shownLine(std::string_view line) {
    line = trimSpaces(line);
    constexpr std::size_t most = 40;
    if (line.size() <= most) return std::string(line);
    std::size_t cut = most;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    return std::string(line.substr(0, cut)) + "\u2026";
}

// Whether a line the reader passed over was meant as a row: it begins as a number does.
bool looksLikeRow(std::string_view line) {
    line = trimSpaces(line);
    if (line.empty()) return false;
    const char c = line[0];
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}

std::string_view withoutBom(std::string_view s) {
    if (startsWith(s, "\xEF\xBB\xBF")) s.remove_prefix(3);
    return s;
}

// The table sampled afresh over 0…1 at `outSize` points a side, trilinearly. Each channel
// is read on its own: `position(c, u)` gives, for the input u of channel c, where it falls
// in the file's lattice (0 … n − 1). A domain is a straight map of u; a shaper is a curve.
template <class Position>
std::vector<float> resampled(const std::vector<float>& values, int n, int outSize, Position position) {
    const auto size = static_cast<std::size_t>(n), out = static_cast<std::size_t>(outSize);
    // Per channel and output lattice index: the file's lower lattice index and the weight above it.
    std::array<std::vector<std::size_t>, 3> index;
    std::array<std::vector<float>, 3> weight;
    for (std::size_t c = 0; c < 3; ++c) {
        index[c].resize(out);
        weight[c].resize(out);
        for (std::size_t i = 0; i < out; ++i) {
            const double t = std::clamp(position(c, double(i) / double(outSize - 1)), 0.0, double(n - 1));
            const auto below = std::min(static_cast<std::size_t>(t), size - 2);
            index[c][i] = below;
            weight[c][i] = static_cast<float>(t - double(below));
        }
    }
    std::vector<float> result(4 * out * out * out);
    auto at = [&](std::size_t r, std::size_t g, std::size_t b) { return values.data() + 4 * ((b * size + g) * size + r); };
    parallelFor(out, [&](std::size_t b) {
        for (std::size_t g = 0; g < out; ++g) {
            for (std::size_t r = 0; r < out; ++r) {
                const std::size_t r0 = index[0][r], g0 = index[1][g], b0 = index[2][b];
                const float wr = weight[0][r], wg = weight[1][g], wb = weight[2][b];
                float* dst = result.data() + 4 * ((b * out + g) * out + r);
                for (std::size_t c = 0; c < 3; ++c) {
                    auto lerp = [](float a, float z, float w) { return a + (z - a) * w; };
                    const float v00 = lerp(at(r0, g0, b0)[c], at(r0 + 1, g0, b0)[c], wr);
                    const float v10 = lerp(at(r0, g0 + 1, b0)[c], at(r0 + 1, g0 + 1, b0)[c], wr);
                    const float v01 = lerp(at(r0, g0, b0 + 1)[c], at(r0 + 1, g0, b0 + 1)[c], wr);
                    const float v11 = lerp(at(r0, g0 + 1, b0 + 1)[c], at(r0 + 1, g0 + 1, b0 + 1)[c], wr);
                    dst[c] = lerp(lerp(v00, v10, wg), lerp(v01, v11, wg), wb);
                }
                dst[3] = 1.0f;
            }
        }
    });
    return result;
}

// Where an input falls, 0…1 along a domain; outside it the edge's value is taken.
double alongDomain(double v, float lo, float hi) { return std::clamp((v - lo) / (double(hi) - lo), 0.0, 1.0); }

}  // namespace

CubeData parseCubeText(std::string_view raw, const std::string& fileName) {
    std::string converted;
    std::string_view text = raw;
    if (!isValidUtf8(raw)) {
        converted = latin1ToUtf8(raw);
        text = converted;
    }
    text = withoutBom(text);
    auto invalid = [&]() { return QuillfernError(fileName + " isn't a valid 3D .cube file."); };
    // The same sentence, saying what is wrong and where, as an editor numbers the lines.
    auto invalidAt = [&](std::string_view line, const std::string& why) {
        return QuillfernError(fileName + " isn't a valid 3D .cube file: line " + std::to_string(lineNumberOf(text, line)) +
                              " (\u201c" + std::string(shownLine(line)) + "\u201d) " + why + ".");
    };
    auto invalidBecause = [&](const std::string& why) {
        return QuillfernError(fileName + " isn't a valid 3D .cube file: " + why + ".");
    };

    long long size = 0;
    std::array<float, 3> domainMin{0, 0, 0}, domainMax{1, 1, 1};
    // A domain line holds one number per channel, or one for all three; a number that does
    // not parse keeps that channel's default. Any other count is no domain line.
    auto readDomain = [&](std::string_view line, float fallback) {
        const std::vector<std::string_view> fields = splitFields(trimSpaces(line));
        const size_t count = fields.size() - 1;  // after the keyword
        if (count > 3 || count == 2) throw invalidAt(line, "holds " + std::to_string(count) + " numbers, not one or three");
        std::array<float, 3> domain{fallback, fallback, fallback};
        for (size_t c = 0; c < 3 && count > 0; ++c)
            domain[c] = parseFloat(fields[count == 1 ? 1 : 1 + c]).value_or(fallback);
        return domain;
    };
    // The input range some grading programs write in place of a domain: one low and one high
    // number for all three channels. A range that does not read as two numbers is ignored.
    auto readRange = [&](const std::vector<std::string_view>& fields, std::array<float, 3>& lo, std::array<float, 3>& hi) {
        if (fields.size() != 3) return;
        const auto low = parseFloat(fields[1]), high = parseFloat(fields[2]);
        if (!low || !high) return;
        lo = {*low, *low, *low};
        hi = {*high, *high, *high};
    };
    // A 1-D table alone is refused; before a 3-D table (as grading programs write a shaper)
    // its first rows are a curve each channel goes through on its way into the 3-D table.
    bool oneD = false;
    long long shaperSize = 0;
    std::array<float, 3> shaperMin{0, 0, 0}, shaperMax{1, 1, 1};
    std::vector<float> values;
    bool finite = true;
    // Where the messages point: the last size lines, the first row passed over or not finite.
    std::string_view sizeLine, shaperLine, skippedRow, infiniteRow, domainMinLine, domainMaxLine, shaperRangeLine;
    // No declared size can match more values than this; stop before memory runs away.
    constexpr long long maxValues = 4LL * maxCubeSize * maxCubeSize * maxCubeSize + 4LL * maxShaperSize;

    // Each line is read on its own, a large table's lines across the cores (their numbers
    // are most of a look's reading time); what they say then counts in their order.
    struct Line {
        enum class Kind : std::uint8_t { none, oneD, size, domainMin, domainMax, inputRange, shaperRange, values } kind = Kind::none;
        std::array<float, 3> rgb{};
    };
    // Up to this many lines are split off and read at once, so what is read stays small
    // beside the text (a list of a 256-point table's lines would be 270 MB).
    constexpr std::size_t kGroup = std::size_t(1) << 16, kLinesATask = 4096;
    std::vector<Line> read;
    std::vector<std::string_view> lines;
    for (std::size_t at = 0;;) {
        nextLines(text, at, kGroup, lines);
        if (lines.empty()) break;
        const std::size_t count = lines.size();
        read.assign(count, Line{});
        auto readLine = [&](std::size_t i) {
            const std::string_view line = trimSpaces(lines[i]);
            if (line.empty()) return;
            Line& out = read[i];
            // Every keyword begins with one of these; a line of numbers seldom does.
            if (const char c = line[0]; c == '#' || c == 'T' || c == 'L' || c == 'D') {
                if (startsWith(line, "#") || startsWith(line, "TITLE")) return;
                if (startsWith(line, "LUT_1D_SIZE")) out.kind = Line::Kind::oneD;
                else if (startsWith(line, "LUT_3D_SIZE")) out.kind = Line::Kind::size;
                else if (startsWith(line, "DOMAIN_MIN")) out.kind = Line::Kind::domainMin;
                else if (startsWith(line, "DOMAIN_MAX")) out.kind = Line::Kind::domainMax;
                else if (startsWith(line, "LUT_3D_INPUT_RANGE")) out.kind = Line::Kind::inputRange;
                else if (startsWith(line, "LUT_1D_INPUT_RANGE")) out.kind = Line::Kind::shaperRange;
                if (out.kind != Line::Kind::none) return;
            }
            std::array<std::string_view, 3> fields;
            if (firstThreeFields(line, fields) < 3) return;
            auto r = parseFloat(fields[0]);
            if (!r) return;
            auto g = parseFloat(fields[1]);
            if (!g) return;
            auto b = parseFloat(fields[2]);
            if (!b) return;
            out = {Line::Kind::values, {*r, *g, *b}};
        };
        if (count > kLinesATask) {
            parallelFor((count + kLinesATask - 1) / kLinesATask, [&](std::size_t task) {
                for (std::size_t i = task * kLinesATask; i < std::min(count, (task + 1) * kLinesATask); ++i) readLine(i);
            });
        } else {
            for (std::size_t i = 0; i < count; ++i) readLine(i);
        }

        for (std::size_t i = 0; i < count; ++i) {
            const Line& line = read[i];
            const std::string_view lineText = lines[i];
            switch (line.kind) {
            case Line::Kind::none:
                if (skippedRow.empty() && looksLikeRow(lineText)) skippedRow = lineText;
                continue;
            case Line::Kind::oneD:
                oneD = true;
                shaperLine = lineText;
                shaperSize = parseInteger(splitFields(trimSpaces(lineText)).back());
                continue;
            case Line::Kind::size: {
                sizeLine = lineText;
                size = parseInteger(splitFields(trimSpaces(lineText)).back());
                if (size >= 2 && size <= maxCubeSize) {
                    // Reserve once, but never more than the rest of the text could fill:
                    // every data line takes at least six characters.
                    long long wanted = 4 * size * size * size;
                    long long possible = 4 * (static_cast<long long>(text.size()) / 6 + 1);
                    auto room = static_cast<size_t>(std::min(wanted, possible));
                    if (room > values.capacity()) values.reserve(room);
                }
                continue;
            }
            case Line::Kind::domainMin:
                domainMin = readDomain(lineText, 0.0f);
                domainMinLine = lineText;
                continue;
            case Line::Kind::domainMax:
                domainMax = readDomain(lineText, 1.0f);
                domainMaxLine = lineText;
                continue;
            case Line::Kind::inputRange:
                readRange(splitFields(trimSpaces(lineText)), domainMin, domainMax);
                domainMinLine = domainMaxLine = lineText;
                continue;
            case Line::Kind::shaperRange:
                readRange(splitFields(trimSpaces(lineText)), shaperMin, shaperMax);
                shaperRangeLine = lineText;
                continue;
            case Line::Kind::values: break;
            }
            const auto [r, g, b] = line.rgb;
            if ((!std::isfinite(r) || !std::isfinite(g) || !std::isfinite(b)) && finite) {
                finite = false;
                infiniteRow = lineText;
            }
            if (static_cast<long long>(values.size()) >= maxValues) throw invalidAt(lineText, "is one row more than any cube holds");
            values.insert(values.end(), {r, g, b, 1.0f});
        }
    }

    if (oneD && size == 0) throw QuillfernError(fileName + " is a 1D LUT. K-58 needs a 3D .cube.");
    if (sizeLine.empty()) {
        if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) throw invalid();
        throw invalidBecause("it has no LUT_3D_SIZE line");
    }
    if (size < 2 || size > maxCubeSize)
        throw invalidAt(sizeLine, "doesn't give a size from 2 to " + std::to_string(maxCubeSize));
    if (oneD && (shaperSize < 2 || shaperSize > maxShaperSize))
        throw invalidAt(shaperLine, "doesn't give a size from 2 to " + std::to_string(maxShaperSize));
    if (const long long rows = static_cast<long long>(values.size()) / 4, wanted = shaperSize + size * size * size;
        rows != wanted) {
        // A row the reader passed over is the likeliest cause of a wrong count.
        if (!skippedRow.empty()) throw invalidAt(skippedRow, "isn't three numbers");
        const std::string asked = oneD ? "LUT_1D_SIZE " + std::to_string(shaperSize) + " and LUT_3D_SIZE " +
                                             std::to_string(size) + " ask for " + std::to_string(wanted)
                                       : "LUT_3D_SIZE " + std::to_string(size) + " asks for " + std::to_string(wanted);
        throw invalidBecause("it holds " + std::to_string(rows) + (rows == 1 ? " row" : " rows") + " where " + asked);
    }
    // Infinite or missing numbers, or a domain of no width or upside down, cannot make a
    // colour table (an inverted domain would render the colours inverted).
    if (!finite) throw invalidAt(infiniteRow, "holds a number that isn't finite");
    bool unitDomain = true;
    for (size_t c = 0; c < 3; ++c) {
        const auto badDomain = [&](bool shaper, bool low, bool finiteEnds) {
            const std::string_view at = shaper ? shaperRangeLine : low ? domainMinLine : domainMaxLine;
            if (at.empty()) return invalid();
            const std::string what = startsWith(trimSpaces(at), "LUT_") ? "an input range" : "a domain";
            return invalidAt(at, "gives " + what + (finiteEnds ? " of no width or upside down" : " that isn't finite"));
        };
        for (const bool shaper : {false, true}) {
            const float lo = shaper ? shaperMin[c] : domainMin[c], hi = shaper ? shaperMax[c] : domainMax[c];
            if (!std::isfinite(lo)) throw badDomain(shaper, true, false);
            if (!std::isfinite(hi)) throw badDomain(shaper, false, false);
            if (!(lo < hi)) throw badDomain(shaper, domainMaxLine.empty(), true);
        }
        if (!(domainMin[c] == 0.0f && domainMax[c] == 1.0f)) unitDomain = false;
    }
    const int n = static_cast<int>(size);
    if (oneD) {
        // The curve and the table baked into one table over 0…1, at no fewer points than a
        // look's own: the curve spreads the inputs unevenly over the table.
        const std::vector<float> shaper(values.begin(), values.begin() + 4 * shaperSize);
        values.erase(values.begin(), values.begin() + 4 * shaperSize);
        const auto last = static_cast<double>(shaperSize - 1);
        auto position = [&](std::size_t c, double u) {
            const double x = alongDomain(u, shaperMin[c], shaperMax[c]) * last;
            const auto below = std::min(static_cast<std::size_t>(x), static_cast<std::size_t>(shaperSize - 2));
            const double w = x - double(below);
            const double curved = shaper[4 * below + c] * (1 - w) + shaper[4 * (below + 1) + c] * w;
            return alongDomain(curved, domainMin[c], domainMax[c]) * (n - 1);
        };
        const int outSize = std::max(n, shapedCubeSize);
        return CubeData{outSize, resampled(values, n, outSize, position)};
    }
    if (!unitDomain)
        values = resampled(values, n, n, [&](std::size_t c, double u) { return alongDomain(u, domainMin[c], domainMax[c]) * (n - 1); });
    return CubeData{n, std::move(values)};
}

CubeData parseCube(const std::filesystem::path& file) {
    auto bytes = readFile(file, readLimit::cube);
    std::string name = fileNameOf(file);
    if (bytes.refused()) throw QuillfernError(bytes.problem);
    if (!bytes) throw QuillfernError("Couldn't read " + name + ".");
    return parseCubeText(*bytes, name);
}

std::string cubeText(const std::vector<float>& values, int n, std::string_view title) {
    // Quotes would end the title early and a line break would end the TITLE line, so
    // quotes become apostrophes and each run of line breaks one space.
    std::string cleanTitle;
    for (size_t i = 0; i < title.size();) {
        size_t len = breakLength(title, i);
        if (len > 0) {
            while (i < title.size() && (len = breakLength(title, i)) > 0) i += len;
            cleanTitle.push_back(' ');
            continue;
        }
        cleanTitle.push_back(title[i] == '"' ? '\'' : title[i]);
        ++i;
    }
    std::string out;
    size_t count = n > 0 ? size_t(n) * size_t(n) * size_t(n) : 0;
    out.reserve(count * 28 + 128 + cleanTitle.size());
    out += "TITLE \"" + cleanTitle + "\"\n";
    out += "# Made with K-58\n";
    out += "LUT_3D_SIZE " + std::to_string(n) + "\n";
    out += "DOMAIN_MIN 0.0 0.0 0.0\n";
    out += "DOMAIN_MAX 1.0 1.0 1.0\n";
    char buf[64];
    for (size_t e = 0; e < count && e * 4 + 2 < values.size(); ++e) {
        for (int c = 0; c < 3; ++c) {
            auto res = std::to_chars(buf, buf + sizeof buf, double(values[e * 4 + c]), std::chars_format::fixed, 6);
            out.append(buf, res.ptr);
            out.push_back(c < 2 ? ' ' : '\n');
        }
    }
    return out;
}

void writeCube(const std::vector<float>& values, int n, std::string_view title, const std::filesystem::path& file) {
    writeFileAtomically(file, cubeText(values, n, title));
}

std::optional<std::string> cubeTitle(const std::filesystem::path& file) {
    auto bytes = readFile(file, readLimit::cube);
    if (!bytes || !isValidUtf8(*bytes)) return std::nullopt;
    auto lines = splitLines(withoutBom(*bytes));
    size_t limit = std::min<size_t>(lines.size(), 20);
    for (size_t i = 0; i < limit; ++i) {
        std::string_view line = lines[i];
        if (!startsWith(line, "TITLE")) continue;
        line = trimSpaces(line.substr(5));
        while (!line.empty() && line.front() == '"') line.remove_prefix(1);
        while (!line.empty() && line.back() == '"') line.remove_suffix(1);
        if (!line.empty()) return std::string(line);
    }
    return std::nullopt;
}

bool isMono(const std::vector<float>& values) {
    float largest = 0;
    for (size_t i = 0; i + 2 < values.size(); i += 4) {
        float r = values[i], g = values[i + 1], b = values[i + 2];
        float spread = std::max({r, g, b}) - std::min({r, g, b});
        largest = std::max(largest, spread);
    }
    return largest < 0.12f;
}

}  // namespace k58::LookLibrary
