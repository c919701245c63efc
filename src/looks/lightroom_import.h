#pragma once
// Reading Lightroom and Camera Raw presets and profiles: the colour table of a look profile
// back into a table and a cube, an XMP text into its name, group, settings and tone curves,
// and Camera Raw settings into an edit.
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
    std::string raw;             // the packed table as decompressed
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

// The packed table read: none when its header words are wrong, n is outside 2…64 or the
// bytes end before the trailer's gamut word.
std::optional<Table> unpack(std::string_view packed);

// The table as the 33-point sRGB cube a look stores (33³ RGBA floats, red fastest, alpha 1).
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
    std::map<std::string, std::string> settings;  // crs attribute name (without "crs:") → raw value text
    std::map<std::string, std::vector<std::pair<double, double>>> curves;  // by element name, points in 0…1
    friend bool operator==(const Parsed&, const Parsed&) = default;
};

// The four tone curves read, in order.
inline constexpr std::string_view curveNames[] = {"ToneCurvePV2012", "ToneCurvePV2012Red", "ToneCurvePV2012Green",
                                                  "ToneCurvePV2012Blue"};

// Parses the text of an XMP file (a literal scan, not an XML parse; the name and group have
// XML's entities and character references read). Never fails: a missing name falls back to
// the file name without its last extension, a missing group to "", an unreadable table to
// none. Setting values are kept as their raw text.
Parsed parse(std::string_view text, std::string_view fileName);

// The value of the attribute `crs:NAME="…"`, or none.
std::optional<std::string> attribute(std::string_view name, std::string_view text);

// The settings of a preset as an edit (the default edit with the fields its keys name) and
// the edit groups they touch. A value that does not read as a finite number counts as
// absent.
std::pair<EditSettings, std::set<EditGroup>> settings(const Parsed& parsed);

}  // namespace k58::LightroomImport
