#pragma once
// Reading Lightroom and Camera Raw presets and profiles: the colour table of a look profile
// back into a table and a cube, an XMP text into its name, group, settings and tone curves,
// and Camera Raw settings into an edit.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "colour/color_space.h"
#include "edit/edit_group.h"

namespace k58 {
struct EditSettings;
}

namespace k58::LightroomImport {

// A decoded profile table.
struct Table {
    int n = 0;                   // points per axis, 2…64
    std::vector<Vec3> values;    // n³ colours in 0…1, entry (i, j, k) at i·n² + j·n + k (red slowest)
    std::uint32_t primaries = 0; // 0 sRGB, 1 Adobe RGB, 3 Display P3; others are not read
    std::uint32_t gamma = 0;     // 0 linear, 1 sRGB, 2 power 1.8, others power 2.2
    std::string raw;             // the packed table as decompressed (by readTable: its first largestTableBytes)
    double amount = 1;           // how strongly it applies, 0…2: a preset's profile amount (crs:Look's crs:Amount)
    friend bool operator==(const Table&, const Table&) = default;
};

// The message of a table in a colour space the cube baker does not read.
inline constexpr const char* unreadableSpaceMessage =
    "This profile's table uses a colour space K-58 doesn't read yet (ProPhoto or Rec.2020).";

// The declared length a table text may give: enough for the largest table of 64 points.
inline constexpr std::uint32_t shortestPackedTable = 17;
inline constexpr std::uint32_t longestPackedTable = 63'999'999;

// Base85 over Camera Raw's alphabet back into bytes; characters outside the alphabet are
// skipped; a last group of k digits gives k − 1 bytes.
std::string base85Decode(std::string_view text);

// A table attribute's text into the packed table: none when it is too short, declares a
// length outside 17…63,999,999 or does not inflate to that length.
std::optional<std::string> decodeTable(std::string_view text);

// The most bytes a packed table holds: the header, 64³ deltas and the whole trailer.
inline constexpr std::size_t largestTableBytes = 16 + 6 * 64 * 64 * 64 + 28;

// A table text read as its table, with the memory of one table whatever the text declares:
// the stream is inflated in pieces and only the table proper kept (`raw` holds at most
// largestTableBytes). None, with the reason in `fault` (a clause: "its colour table is
// damaged"), when the text does not decode, declares a length outside 17…63,999,999, does
// not inflate to that length, or does not unpack. The name it is filed under is not
// checked against its MD5 (--lr-decode-test counts those that differ).
std::optional<Table> readTable(std::string_view text, std::string* fault = nullptr);

// The packed table read: none when its header words are wrong, n is outside 2…64 or the
// bytes end before the trailer's gamut word.
std::optional<Table> unpack(std::string_view packed);

// The table as the 33-point sRGB cube a look stores (33³ RGBA floats, red fastest, alpha 1),
// at its amount: each colour moved that far of the way from itself to the table's, in the
// table's own encoding, as Camera Raw applies a profile amount.
// Throws QuillfernError(unreadableSpaceMessage) for primaries other than 0, 1 and 3.
// maxConcurrency as for LUTBuilder::bake (1: on the calling thread alone; 0: all cores).
std::vector<float> cube(const Table& table, int maxConcurrency = 0);
inline constexpr int cubeSize = 33;

// One parsed XMP file.
struct Parsed {
    std::string name;
    std::string group;  // "" when none
    bool isProfile = false;
    std::optional<Table> table;
    bool isXmp = true;   // false: the text is not XMP, and nothing else was read
    std::string fault;   // why the file, or the colour table it names, was not read ("" when all was)
    std::map<std::string, std::string> settings;  // crs attribute name (without "crs:") → raw value text
    std::map<std::string, std::vector<std::pair<double, double>>> curves;  // by element name, points in 0…1
    // The look profile a preset applies by reference (crs:Look's crs:Name and crs:UUID, the
    // UUID in upper case), "" when none.
    std::string lookName, lookUUID;
    std::string uuid;  // the file's own crs:UUID in upper case, "" when none
    friend bool operator==(const Parsed&, const Parsed&) = default;
};

// The four tone curves read, in order.
inline constexpr std::string_view curveNames[] = {"ToneCurvePV2012", "ToneCurvePV2012Red", "ToneCurvePV2012Green",
                                                  "ToneCurvePV2012Blue"};

// Parses the text of an XMP file through the XMP reader, so a setting reads the same written
// as an attribute or as an element, in one description or several. The settings are the
// simple crs properties at the top level (not the fields of crs:Look); the table is the one
// crs:RGBTable names (readTable), else, for a preset that
// applies a look profile, the one its crs:Look's parameters name, at the look's crs:Amount.
// Never fails: a missing name falls back to the file name without its last extension, a
// missing group to "", an unreadable table to none with its reason in `fault`, a text that
// is not XMP to nothing but that name (`isXmp` false). Setting values are kept as their text.
Parsed parse(std::string_view text, std::string_view fileName);

// The value of the attribute `crs:NAME="…"` found by a literal scan of the text, or none:
// the table decode test's reading of Camera Raw's own profiles.
std::optional<std::string> attribute(std::string_view name, std::string_view text);

// The settings of a preset as an edit (the default edit with the fields its keys name) and
// the edit groups they touch. A value that does not read as a finite number counts as
// absent.
std::pair<EditSettings, std::set<EditGroup>> settings(const Parsed& parsed);

}  // namespace k58::LightroomImport
