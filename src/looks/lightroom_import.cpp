/*
 * Reads Lightroom and Camera Raw presets and profiles from XMP text and turns them into an edit or
 * a colour cube. The parser collects names, plain settings, tone curves and the colour table,
 * whose text passes through base-85 decoding, inflation and unpacking. From its result, one
 * function fills an edit and lists the groups the file touched, and another bakes the table into a
 * cube for sRGB-encoded colours. Faults met while parsing are kept as text in the result, while
 * baking throws for a table it can't use. The only shared state is a digit look-up built once.
 */
#include "looks/lightroom_import.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "colour/lut_builder.h"
#include "edit/edit_settings.h"
#include "edit/field_info.h"
#include "looks/lightroom_table.h"
#include "looks/lightroom_xmp.h"
#include "platform/deflate.h"
#include "platform/error.h"
#include "platform/name_text.h"
#include "platform/xmp.h"

#include <QByteArray>

namespace k58::LightroomImport {

namespace {

// ---- tables ----

const std::array<int, 256>& digits() {
    // Built once, on first use, and only read afterwards. Bytes outside the alphabet hold -1, and
    // the cast to unsigned char keeps bytes above 127 from becoming negative indices.
    static const std::array<int, 256> table = [] {
        std::array<int, 256> t{};
        t.fill(-1);
        const std::string& a = Lightroom::alphabet();
        for (std::size_t i = 0; i < a.size(); ++i) t[static_cast<unsigned char>(a[i])] = int(i);
        return t;
    }();
    return table;
}

// Reads the lowest byte first, whatever the machine's own order: 01 02 00 00 gives 513. The caller
// must make sure that four bytes are there.
std::uint32_t u32At(std::string_view bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int b = 0; b < 4; ++b) v |= std::uint32_t(static_cast<unsigned char>(bytes[at + std::size_t(b)])) << (8 * b);
    return v;
}

std::uint16_t u16At(std::string_view bytes, std::size_t at) {
    return std::uint16_t(static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

// The table's transfer curve, both ways; values at or below 0 become 0. The curves are
// evaluated 12 times a lattice point, so through the colour maths' fast powers (within a
// couple of units in the last place of std::pow).
double encodeFor(std::uint32_t gamma, double v) {
    // Written as a negation so that NaN gives 0 too.
    if (!(v > 0)) return 0;
    switch (gamma) {
    case 0: return v;
    case 1: return CS::toEncodedFast(v);
    case 2: return std::pow(v, 1 / 1.8);
    // The exponent 5/11 is 1/2.2, and decodeFrom uses its inverse, 11/5. A gamma number not listed
    // above also ends here, since unpack accepts whatever it finds.
    default: return CS::fastpow::power<5, 11>(v);
    }
}

double decodeFrom(std::uint32_t gamma, double v) {
    // Each case must undo the same case in encodeFor, or a table that changes nothing would still
    // shift colours.
    if (!(v > 0)) return 0;
    switch (gamma) {
    case 0: return v;
    case 1: return CS::toLinearFast(v);
    case 2: return std::pow(v, 1.8);
    default: return CS::fastpow::power<11, 5>(v);
    }
}

// Trilinear lookup: red picks the slowest table index, blue the fastest.
Vec3 sample(const Table& table, const Vec3& colour) {
    const int n = table.n;
    std::array<int, 3> cell{};
    std::array<double, 3> f{};
    for (int c = 0; c < 3; ++c) {
        // NaN would pass through clamp, and converting it to an int is undefined, so it is read as
        // 0.
        const double x = std::isnan(colour[std::size_t(c)]) ? 0 : std::clamp(colour[std::size_t(c)], 0.0, 1.0);
        const double t = x * (n - 1);
        // The cell stops at n - 2 so that its upper neighbour exists. With n = 32, an input of 1
        // gives t = 31, cell 30 and fraction 1, which reads the last entry exactly. This needs n
        // to be at least 2.
        cell[std::size_t(c)] = std::min(int(std::floor(t)), n - 2);
        f[std::size_t(c)] = t - cell[std::size_t(c)];
    }
    const std::size_t side = std::size_t(n);
    auto at = [&](int a, int b, int c) -> const Vec3& {
        // The same order in which unpack fills the values: with n = 32, one step in red moves 1024
        // entries, one in green 32.
        return table.values[(std::size_t(cell[0] + a) * side + std::size_t(cell[1] + b)) * side + std::size_t(cell[2] + c)];
    };
    auto mix = [](const Vec3& p, const Vec3& q, double t) {
        return Vec3{p[0] + (q[0] - p[0]) * t, p[1] + (q[1] - p[1]) * t, p[2] + (q[2] - p[2]) * t};
    };
    // Along red, then green, then blue.
    const Vec3 c00 = mix(at(0, 0, 0), at(1, 0, 0), f[0]), c10 = mix(at(0, 1, 0), at(1, 1, 0), f[0]);
    const Vec3 c01 = mix(at(0, 0, 1), at(1, 0, 1), f[0]), c11 = mix(at(0, 1, 1), at(1, 1, 1), f[0]);
    const Vec3 c0 = mix(c00, c10, f[1]), c1 = mix(c01, c11, f[1]);
    return mix(c0, c1, f[2]);
}

// ---- presets and profiles ----

std::string_view trimmed(std::string_view s, std::string_view blanks) {
    // The result is a view into the text passed in, which must outlive it. Text that is all blanks
    // gives an empty view.
    const std::size_t a = s.find_first_not_of(blanks);
    if (a == std::string_view::npos) return {};
    const std::size_t b = s.find_last_not_of(blanks);
    return s.substr(a, b - a + 1);
}

constexpr std::string_view kSpace = " \t\n\r\v\f";
// Leaves out line breaks, so a curve number with one beside it is refused by number() and dropped.
constexpr std::string_view kSpaceOnLine = " \t\v\f";

bool nameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// A whole text as a finite number in the C locale; none otherwise.
std::optional<double> number(std::string_view s) {
    if (s.empty()) return std::nullopt;
    double v = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars stops at the first character it can't use, so "12x" is caught by the end test. It
    // also accepts "inf" and "nan", which the finite test turns away. It takes no leading plus or
    // blank, so callers strip those first.
    if (error != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The points of a tone curve's items: each item two numbers split by a comma, scaled from
// 0…255; an item that is not two numbers adds nothing. None for fewer than two points.
std::optional<std::vector<std::pair<double, double>>> curve(const std::vector<std::string>& items) {
    std::vector<std::pair<double, double>> points;
    for (const std::string& piece : items) {
        std::vector<double> values;
        for (std::size_t from = 0; from <= piece.size();) {
            // Without another comma the part runs to the end of the text, and the next start then
            // lies past the end and stops the loop.
            const std::size_t comma = std::min(piece.find(',', from), piece.size());
            const std::string_view part = std::string_view(piece).substr(from, comma - from);
            if (!part.empty())
                if (auto v = number(trimmed(part, kSpaceOnLine))) values.push_back(*v);
            from = comma + 1;
        }
        // An item such as "64, 128" becomes about (0.251, 0.502). Values outside 0…255 are scaled
        // alike, without clamping.
        if (values.size() == 2) points.emplace_back(values[0] / 255, values[1] / 255);
    }
    if (points.size() < 2) return std::nullopt;
    return points;
}

std::string upperCase(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Any one of these settings marks a file as adjusting the picture itself; parse uses that to tell
// a preset carrying a table from a profile.
constexpr std::string_view kPresetKeys[] = {"Exposure2012", "Contrast2012", "Highlights2012", "Shadows2012",
                                            "Vibrance", "Saturation", "Clarity2012", "ColorGradeMidtoneHue",
                                            "HueAdjustmentRed"};

}  // namespace

// ---- tables ----

std::string base85Decode(std::string_view text) {
    const std::array<int, 256>& digit = digits();
    std::string out;
    out.reserve(text.size() / 5 * 4 + 4);
    std::uint32_t group[5];
    int count = 0;
    for (char c : text) {
        const int d = digit[static_cast<unsigned char>(c)];
        // Characters outside the alphabet are passed over without counting, so spaces and line
        // breaks in the XML don't shift the groups of five.
        if (d < 0) continue;
        group[count++] = std::uint32_t(d);
        if (count == 5) {
            // The first character is the lowest digit: digits 0, 1, 0, 0, 0 make 85, written as
            // the bytes 55 00 00 00 in hex. A group too large for 32 bits wraps round instead of
            // failing.
            const std::uint32_t v = group[0] + 85u * group[1] + 7225u * group[2] + 614125u * group[3] + 52200625u * group[4];
            for (int b = 0; b < 4; ++b) out.push_back(char((v >> (8 * b)) & 0xFF));
            count = 0;
        }
    }
    // A short last group of two, three or four digits gives one byte fewer than it has digits. A
    // single digit left over holds no whole byte and is dropped.
    if (count > 1) {
        std::uint32_t v = 0, scale = 1;
        for (int i = 0; i < count; ++i, scale *= 85u) v += group[i] * scale;
        for (int b = 0; b < count - 1; ++b) out.push_back(char((v >> (8 * b)) & 0xFF));
    }
    return out;
}

std::optional<std::string> decodeTable(std::string_view text) {
    const std::string blob = base85Decode(text);
    // The first four bytes are the unpacked length, the next two the zlib header and the last four
    // the checksum, so a blob of ten bytes or fewer has no data in it.
    if (blob.size() <= 10) return std::nullopt;
    const std::uint32_t length = u32At(blob, 0);
    // Checked before inflating, because the length comes from the file and sets how much output is
    // asked for.
    if (length < shortestPackedTable || length > longestPackedTable) return std::nullopt;
    // The zlib header's two bytes are not looked at; the Adler-32 trailer is not needed.
    return inflateRaw(std::string_view(blob).substr(6), length);
}

std::optional<Table> readTable(std::string_view text, std::string* fault) {
    // The reason is written only on failure and only if the caller gave a place for it; on success
    // the caller's text stays as it was.
    auto refuse = [&](const char* why) -> std::optional<Table> {
        if (fault) *fault = why;
        return std::nullopt;
    };
    const std::string blob = base85Decode(text);
    if (blob.size() <= 10) return refuse("its colour table is damaged");
    const std::uint32_t length = u32At(blob, 0);
    if (length < shortestPackedTable || length > longestPackedTable)
        return refuse("its colour table declares a size no table has");
    std::string kept;
    kept.reserve(std::min<std::size_t>(length, largestTableBytes));
    // Only the first largestTableBytes are kept, so memory stays bounded even when the declared
    // length is far larger. The lambda returns true after that point as well, so inflating goes on
    // and damage further along still refuses the table.
    const bool inflated = inflateRawInPieces(std::string_view(blob).substr(6), length, [&](std::string_view piece) {
        if (kept.size() < largestTableBytes) kept.append(piece.substr(0, largestTableBytes - kept.size()));
        return true;
    });
    if (!inflated) return refuse("its colour table is cut short or damaged");
    // The name is not checked against the table's MD5: Camera Raw reads a table under any
    // name, and profiles made by other tools name theirs otherwise.
    auto table = unpack(kept);
    if (!table) return refuse("its colour table is damaged");
    return table;
}

std::optional<Table> unpack(std::string_view packed) {
    // The size is tested first so that the header reads stay inside the data. The four bytes at
    // offset 4 are not looked at.
    if (packed.size() < 16 || u32At(packed, 0) != 1 || u32At(packed, 8) != 3) return std::nullopt;
    const std::uint32_t divisions = u32At(packed, 12);
    // Two divisions are the least that sample can interpolate between. The upper bound also keeps
    // the size sums below small: 64 gives 262144 entries.
    if (divisions < 2 || divisions > 64) return std::nullopt;
    const int n = int(divisions);
    const std::size_t side = std::size_t(n), entries = side * side * side;
    // Sixteen bytes of header, six for each entry and twelve at the end: 196636 bytes for n = 32.
    // Longer data is accepted.
    if (packed.size() < 16 + 6 * entries + 12) return std::nullopt;
    Table table;
    table.n = n;
    table.values.resize(entries);
    const std::vector<std::uint32_t> r = Lightroom::ramp(n);
    std::size_t index = 0;
    for (std::size_t i = 0; i < side; ++i)
        for (std::size_t j = 0; j < side; ++j)
            for (std::size_t k = 0; k < side; ++k, ++index) {
                const std::size_t at = 16 + 6 * index;
                // Entries hold the difference from the ramp, modulo 65536, so the mask is what
                // makes negative differences work. A stored 0xFFFF on a ramp value of 0x0100 gives
                // 0x00FF, one below the ramp.
                const std::uint32_t red = (u16At(packed, at) + r[i]) & 0xFFFF;
                const std::uint32_t green = (u16At(packed, at + 2) + r[j]) & 0xFFFF;
                const std::uint32_t blue = (u16At(packed, at + 4) + r[k]) & 0xFFFF;
                table.values[index] = {red / 65535.0, green / 65535.0, blue / 65535.0};
            }
    // Neither number is checked here, so a table in an unfamiliar space still unpacks; cube is
    // where its primaries are refused.
    table.primaries = u32At(packed, 16 + 6 * entries);
    table.gamma = u32At(packed, 20 + 6 * entries);
    table.raw = std::string(packed);
    return table;
}

std::vector<float> cube(const Table& table, int maxConcurrency) {
    Mat3 into, back;
    // "into" takes linear sRGB to the table's primaries and "back" is the way home, so the two
    // must be set as a pair. Other numbers throw before any baking starts.
    switch (table.primaries) {
    case 0: into = back = Mat3::identity(); break;
    case 1: into = CS::srgbToAdobe, back = CS::adobeToSRGB; break;
    case 3: into = CS::srgbToP3, back = CS::p3ToSRGB; break;
    default: throw QuillfernError(unreadableSpaceMessage);
    }
    const std::size_t side = std::size_t(table.n);
    // A Table can also be filled in by a caller, and sample does no checks of its own, so its size
    // is confirmed before the first look-up.
    if (table.n < 2 || table.values.size() != side * side * side) throw std::invalid_argument("incomplete profile table");
    const std::uint32_t gamma = table.gamma;
    // Each lattice point is made linear, moved to the table's primaries and given the table's
    // curve, since the table is indexed by such values. After the look-up the same steps run
    // backwards. The lambda may run on several threads; it only reads what it captures.
    return LUTBuilder::bake(cubeSize, [&](const Vec3& lattice) {
        const Vec3 inTable = into * CS::toLinearFast(lattice);
        const Vec3 encoded = {encodeFor(gamma, inTable[0]), encodeFor(gamma, inTable[1]), encodeFor(gamma, inTable[2])};
        Vec3 looked = sample(table, encoded);
        // The amount scales the table's change in the table's own encoding: 0.40 looked up as 0.45
        // becomes 0.50 at an amount of 2. This may leave 0…1; decodeFrom turns negatives into 0,
        // and the last clamp holds the top.
        if (table.amount != 1)
            for (std::size_t c = 0; c < 3; ++c) looked[c] = encoded[c] + (looked[c] - encoded[c]) * table.amount;
        const Vec3 linear = back * Vec3{decodeFrom(gamma, looked[0]), decodeFrom(gamma, looked[1]), decodeFrom(gamma, looked[2])};
        Vec3 out;
        for (int c = 0; c < 3; ++c)
            out[std::size_t(c)] = std::clamp(CS::toEncodedFast(std::max(linear[std::size_t(c)], 0.0)), 0.0, 1.0);
        return out;
    }, maxConcurrency);
}

// ---- presets and profiles ----

std::optional<std::string> attribute(std::string_view name, std::string_view text) {
    // A plain search of the text, without parsing: the first match wins, and XML entities stay as
    // written. The equals sign and quote in the pattern stop a name from matching a longer one
    // that begins with it.
    const std::string open = "crs:" + std::string(name) + "=\"";
    const std::size_t a = text.find(open);
    if (a == std::string_view::npos) return std::nullopt;
    const std::size_t start = a + open.size();
    const std::size_t end = text.find('"', start);
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(text.substr(start, end - start));
}

Parsed parse(std::string_view text, std::string_view fileName) {
    Parsed p;
    const std::size_t dot = fileName.rfind('.');
    // The file name is the fallback: "Warm.v2.xmp" gives "Warm.v2". A dot in first place is not
    // taken as the start of an extension, so ".xmp" stays whole.
    p.name = utf8Text(dot == std::string_view::npos || dot == 0 ? fileName : fileName.substr(0, dot));
    const std::optional<XmpMetadata> xmp = XmpMetadata::parse(text);
    if (!xmp) {
        p.isXmp = false;
        p.fault = "it isn't well-formed XMP";
        return p;
    }
    if (auto name = xmp->altText("crs:Name"); name && !trimmed(*name, kSpace).empty()) p.name = trimmed(*name, kSpace);
    if (auto group = xmp->altText("crs:Group")) p.group = trimmed(*group, kSpace);

    // Table texts are kept out of the settings because they can be very large; they are fetched by
    // name below. If a name comes twice, the later value wins.
    for (auto& [name, value] : xmp->simpleTexts("crs"))
        if (std::all_of(name.begin(), name.end(), nameCharacter) && !name.starts_with("Table_"))
            p.settings.insert_or_assign(name, std::move(value));

    // A table named at the top level settles the matter: if it is absent or damaged, the one
    // inside crs:Look is not tried in its place.
    if (const auto tableName = p.settings.find("RGBTable"); tableName != p.settings.end()) {
        if (auto tableText = xmp->text("crs:Table_" + tableName->second))
            p.table = readTable(*tableText, &p.fault);
        else
            p.fault = "the colour table it names isn't in it";
    } else if (auto lookTable = xmp->text("crs:Look/crs:Parameters/crs:RGBTable")) {
        // A preset applying a look profile carries the profile in crs:Look; Camera Raw finds
        // the table's text by its name wherever it sits, here or at the top level.
        auto tableText = xmp->text("crs:Look/crs:Parameters/crs:Table_" + *lookTable);
        if (!tableText) tableText = xmp->text("crs:Table_" + *lookTable);
        if (tableText)
            p.table = readTable(*tableText, &p.fault);
        else
            p.fault = "the colour table its profile names isn't in it";
        // Only a profile applied by a preset has an amount, so a top-level table keeps its
        // default. Text that is not a number leaves the default too, and numbers are held to 0…2.
        if (p.table)
            if (auto amount = xmp->text("crs:Look/crs:Amount"))
                if (auto v = number(trimmed(*amount, kSpace))) p.table->amount = std::clamp(*v, 0.0, 2.0);
    }
    // Read even when no table was found, so a preset that merely names its profile still says
    // which one it means.
    if (auto name = xmp->text("crs:Look/crs:Name")) p.lookName = trimmed(*name, kSpace);
    if (auto uuid = xmp->text("crs:Look/crs:UUID")) p.lookUUID = upperCase(trimmed(*uuid, kSpace));
    if (const auto own = p.settings.find("UUID"); own != p.settings.end()) p.uuid = upperCase(trimmed(own->second, kSpace));
    for (std::string_view name : curveNames)
        if (auto items = xmp->textItems("crs:" + std::string(name)))
            if (auto points = curve(*items)) p.curves.emplace(std::string(name), std::move(*points));

    const auto type = p.settings.find("PresetType");
    const std::string presetType = type == p.settings.end() ? "" : type->second;
    // Camera Raw's own profiles carry their colour as a hue and saturation table instead.
    if (!p.table && p.fault.empty() && presetType == "Look" && p.settings.count("LookTable"))
        p.fault = "its colour is a hue and saturation table, which K-58 doesn't read";
    const bool presetKeys = std::any_of(std::begin(kPresetKeys), std::end(kPresetKeys),
                                        [&](std::string_view k) { return p.settings.count(std::string(k)) > 0; });
    // A table is required. With PresetType "Look" that is enough; with another type or none, a
    // single preset key or tone curve makes the file a preset that happens to carry a table.
    p.isProfile = p.table.has_value() && (presetType == "Look" || (!presetKeys && p.curves.empty()));
    return p;
}

// Fields whose keys are absent keep the edit's defaults. A group is listed when one of its keys
// was read, even if the value equals the default, so a caller can tell "set to 0" from "not
// mentioned".
std::pair<EditSettings, std::set<EditGroup>> settings(const Parsed& parsed) {
    EditSettings edit;
    std::set<EditGroup> groups;
    auto value = [&](std::string_view key) -> std::optional<double> {
        const auto it = parsed.settings.find(std::string(key));
        if (it == parsed.settings.end()) return std::nullopt;
        std::string text = it->second;
        // Lightroom writes signs on positive values, as in "+0.50", and number() refuses a leading
        // plus.
        text.erase(std::remove(text.begin(), text.end(), '+'), text.end());
        return number(text);
    };
    // A value that can't be read changes neither the field nor the groups.
    auto read = [&](std::string_view key, double& field, EditGroup group, auto convert) {
        if (auto v = value(key)) {
            field = convert(*v);
            groups.insert(group);
        }
    };
    const auto same = [](double v) { return v; };
    const auto within = [](double low, double high) { return [=](double v) { return std::clamp(v, low, high); }; };

    // Limits apply only where a converter sets them: an exposure of +5.00 becomes 4, while values
    // read with "same" go in as they stand.
    read("Exposure2012", edit.exposure, EditGroup::light, within(-4, 4));
    read("Contrast2012", edit.contrast, EditGroup::light, same);
    read("Highlights2012", edit.highlights, EditGroup::light, same);
    read("Shadows2012", edit.shadows, EditGroup::light, same);
    read("Whites2012", edit.whites, EditGroup::light, same);
    read("Blacks2012", edit.blacks, EditGroup::light, same);
    read("IncrementalTemperature", edit.temp, EditGroup::whiteBalance, within(-100, 100));
    read("IncrementalTint", edit.tint, EditGroup::whiteBalance, within(-100, 100));
    read("Vibrance", edit.vibrance, EditGroup::presence, same);
    read("Saturation", edit.saturation, EditGroup::presence, same);
    read("Texture", edit.texture, EditGroup::presence, same);
    read("Clarity2012", edit.clarity, EditGroup::presence, same);
    read("Dehaze", edit.dehaze, EditGroup::presence, same);
    // Camera Raw's sharpness runs to 150 and the edit's to 100: 60 becomes 40 and 150 becomes 100.
    read("Sharpness", edit.sharpening, EditGroup::detail, [](double v) { return std::min(v / 1.5, 100.0); });
    read("LuminanceSmoothing", edit.noiseReduction, EditGroup::detail, same);
    // Camera Raw's scales to ours, the inverse of what a preset of ours writes (at 35 mm, the
    // format the preset's edit has), within our sliders.
    const auto slider = [](const char* field, double v) {
        const FieldSlider* s = fieldSlider(field);
        // A field without a slider has no known range and passes unclamped.
        return s ? std::clamp(v, s->lower, s->upper) : v;
    };
    read("GrainAmount", edit.grain, EditGroup::texture,
         [&](double v) { return slider("grain", v / Lightroom::grainAmountScale); });
    // The offset comes off before the division, the reverse order of scaling and then adding it.
    read("GrainSize", edit.grainSize, EditGroup::texture,
         [&](double v) { return slider("grainSize", (v - Lightroom::grainSizeOffset) / Lightroom::grainSizeScale); });
    // Negative amounts darken the corners and become a positive vignette. Positive ones, which
    // lighten, have no counterpart and give 0, yet the texture group still counts as set.
    read("PostCropVignetteAmount", edit.vignette, EditGroup::texture,
         [&](double v) { return v <= 0 ? slider("vignette", -v / Lightroom::vignetteScale) : 0.0; });
    // The band names complete Camera Raw's keys, as in "HueAdjustmentRed", and the same index
    // picks the mixer's band, so both lists must keep one order.
    for (std::size_t band = 0; band < MixerBand::bandNames.size() && band < edit.mixer.size(); ++band) {
        const std::string colour = MixerBand::bandNames[band];
        read("HueAdjustment" + colour, edit.mixer[band].hue, EditGroup::toneColour, same);
        read("SaturationAdjustment" + colour, edit.mixer[band].sat, EditGroup::toneColour, same);
        read("LuminanceAdjustment" + colour, edit.mixer[band].lum, EditGroup::toneColour, same);
    }
    read("ColorGradeShadowHue", edit.gradeShadows.hue, EditGroup::toneColour, same);
    read("ColorGradeShadowSat", edit.gradeShadows.sat, EditGroup::toneColour, same);
    read("ColorGradeMidtoneHue", edit.gradeMidtones.hue, EditGroup::toneColour, same);
    read("ColorGradeMidtoneSat", edit.gradeMidtones.sat, EditGroup::toneColour, same);
    read("ColorGradeHighlightHue", edit.gradeHighlights.hue, EditGroup::toneColour, same);
    read("ColorGradeHighlightSat", edit.gradeHighlights.sat, EditGroup::toneColour, same);
    read("ColorGradeBlending", edit.gradeBlending, EditGroup::toneColour, same);
    // The older split toning keys fill the same fields as the colour grade, so they are read only
    // when the grade's shadow hue is absent; otherwise they would overwrite it. The key's presence
    // decides, whether or not its value can be read.
    if (parsed.settings.count("ColorGradeShadowHue")) {
        read("ColorGradeBalance", edit.gradeBalance, EditGroup::toneColour, same);
    } else {
        read("SplitToningShadowHue", edit.gradeShadows.hue, EditGroup::toneColour, same);
        read("SplitToningShadowSaturation", edit.gradeShadows.sat, EditGroup::toneColour, same);
        read("SplitToningHighlightHue", edit.gradeHighlights.hue, EditGroup::toneColour, same);
        read("SplitToningHighlightSaturation", edit.gradeHighlights.sat, EditGroup::toneColour, same);
        read("SplitToningBalance", edit.gradeBalance, EditGroup::toneColour, same);
    }
    const std::vector<Point> line = CurveSet::line();
    auto readCurve = [&](std::string_view name, std::vector<Point>& field) {
        const auto it = parsed.curves.find(std::string(name));
        if (it == parsed.curves.end()) return;
        std::vector<Point> points;
        points.reserve(it->second.size());
        for (const auto& [x, y] : it->second) points.push_back(Point{x, y});
        // A straight curve changes nothing, so it is left out and doesn't mark the tone group as
        // set. Dividing by 255 turns the end values 0 and 255 into exactly 0 and 1, which lets the
        // comparison do without a tolerance.
        if (points == line) return;
        field = std::move(points);
        groups.insert(EditGroup::toneColour);
    };
    readCurve("ToneCurvePV2012", edit.curve.master);
    readCurve("ToneCurvePV2012Red", edit.curve.red);
    readCurve("ToneCurvePV2012Green", edit.curve.green);
    readCurve("ToneCurvePV2012Blue", edit.curve.blue);
    return {std::move(edit), std::move(groups)};
}

}  // namespace k58::LightroomImport
