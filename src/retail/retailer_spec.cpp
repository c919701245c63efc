/*
 * Holds the built-in presets, the JSON form of a preset, the range check, and the small rules
 * behind the preset list and its editor. One member table drives both toJson and
 * retailerSpecFromJson, and specProblem is the single range check, shared by decoding and
 * canSaveSpec. The list functions take a list and return a new one, matching presets by id;
 * storing the result is left to the caller.
 */
#include "retail/retailer_spec.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdio>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/json_read.h"
#include "platform/json_record.h"
#include "platform/name_text.h"

namespace k58 {

namespace {

// Builds one built-in with a fixed id, so it is the same preset in every run. The id text has room
// for exactly one more digit, so `number` must stay within 0 to 9 and be unique.
RetailerSpec makeBuiltIn(int number, const char* name, int width, int height, double fill, RetailAnchor anchor,
                     bool keepShadow, ExportFormat format, const char* naming, std::optional<bool> transparent) {
    RetailerSpec s;
    s.id = *Uuid::parse("6B1F0D2E-0000-4000-8000-00000000000" + std::to_string(number));
    s.name = name;
    s.width = width;
    s.height = height;
    s.fill = fill;
    s.anchor = anchor;
    s.white = true;
    s.keepShadow = keepShadow;
    s.brighten = true;
    s.format = format;
    s.quality = 0.9;
    s.colorSpace = ExportColorSpace::sRGB;
    s.naming = naming;
    s.builtIn = true;
    s.transparent = transparent;
    return s;
}

}  // namespace

const std::vector<RetailerSpec>& RetailerSpec::builtIns() {
    using enum RetailAnchor;
    // The order here is the order offered. An empty last argument leaves `transparent` absent, so
    // toJson writes no such key. Changing a preset's number changes its id, and anything that
    // remembers the old id no longer matches it.
    static const std::vector<RetailerSpec> specs{
        makeBuiltIn(1, "Amazon main image", 2000, 2000, 0.85, center, true, ExportFormat::jpeg, "{sku}_{angle}", {}),
        makeBuiltIn(2, "Square 2000", 2000, 2000, 0.80, center, true, ExportFormat::jpeg, "{sku}_{angle}", {}),
        makeBuiltIn(3, "Portrait 2:3 (1600 \u00d7 2400)", 1600, 2400, 0.82, center, true, ExportFormat::jpeg, "{sku}_{angle}", {}),
        makeBuiltIn(4, "Portrait 4:5 (2000 \u00d7 2500)", 2000, 2500, 0.82, center, true, ExportFormat::jpeg, "{sku}_{angle}", {}),
        makeBuiltIn(5, "Social 4:5 (1080 \u00d7 1350)", 1080, 1350, 0.78, center, true, ExportFormat::jpeg, "{sku}_{angle}", {}),
        makeBuiltIn(6, "Shoes standing (2000 \u00d7 1500)", 2000, 1500, 0.80, bottom, true, ExportFormat::jpeg, "{sku}_{angle}", {}),
        makeBuiltIn(7, "Cutout (transparent PNG)", 2000, 2000, 0.90, center, false, ExportFormat::png, "{name}_cutout", true),
    };
    return specs;
}

// The record's members, with the record helpers' names in reach of this table alone.
namespace retailer_spec_fields {
using namespace jsonrecord;
using S = RetailerSpec;
// A member of RetailerSpec that is not listed here is neither written nor read back. One added
// with field() is required, so files written without it stop decoding; optionalField() avoids
// that.
constexpr auto kSpecMembers = members(
    field("id", &S::id), field("name", &S::name), field("width", &S::width), field("height", &S::height),
    field("fill", &S::fill), field("anchor", &S::anchor, named<RetailAnchor>(retailAnchorNames)),
    field("white", &S::white), field("keepShadow", &S::keepShadow), field("brighten", &S::brighten),
    field("format", &S::format, named<ExportFormat>(exportFormatNames)), field("quality", &S::quality),
    field("colorSpace", &S::colorSpace, named<ExportColorSpace>(exportColorSpaceNames)),
    field("naming", &S::naming), field("builtIn", &S::builtIn),
    // Present means true or false; null is not a Boolean and fails like any other wrong type.
    optionalField("transparent", &S::transparent, ByType<bool>{}, Absent::missing));
}  // namespace retailer_spec_fields

nlohmann::json toJson(const RetailerSpec& s) { return jsonrecord::writeRecord(s, retailer_spec_fields::kSpecMembers); }

// Checks the sides, then the fill, then the quality, and reports only the first problem found.
std::optional<std::string> specProblem(const RetailerSpec& s) {
    const std::string name = "\u201c" + shownName(s.name) + "\u201d";
    // %g drops trailing zeros: 1.5 reads "1.5", where std::to_string would give "1.500000".
    auto number = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", v);
        return std::string(text);
    };
    // Both limits are allowed: 64 and 20000 pass, 63 and 20001 do not. The upper limit in the
    // sentence is written out by hand and must follow kLargestSpecSide.
    for (auto [field, side] : {std::pair{"width", s.width}, std::pair{"height", s.height}})
        if (side < kSmallestSpecSide || side > kLargestSpecSide)
            return std::string("The ") + field + " of the preset " + name + " is " + std::to_string(side) +
                   " pixels; it must be " + std::to_string(kSmallestSpecSide) + " to 20,000.";
    // Written as a negated range so that NaN, which fails every comparison, is refused too; `fill
    // <= 0 || fill > 1` would let it through. The quality test below works the same way.
    if (!(s.fill > 0 && s.fill <= 1))
        return "The product's fill of the preset " + name + " is " + number(s.fill) +
               "; it must be more than 0 and at most 1.";
    if (!(s.quality >= 0 && s.quality <= 1))
        return "The quality of the preset " + name + " is " + number(s.quality) + "; it must be 0 to 1.";
    return std::nullopt;
}

RetailerSpec retailerSpecFromJson(const nlohmann::json& j) {
    if (!j.is_object()) throw jsonread::JsonDecodeError("a retailer spec is not an object");
    // Shape comes before range: a missing key or wrong type throws from the record reader, so
    // specProblem sees only a fully read preset. Its separate exception type lets the store show
    // the user the exact sentence.
    RetailerSpec spec = jsonrecord::readRecord<RetailerSpec>(j, retailer_spec_fields::kSpecMembers);
    if (auto problem = specProblem(spec)) throw RetailerSpecRangeError(*problem);
    return spec;
}

const char* placementTitle(RetailAnchor anchor) {
    return anchor == RetailAnchor::bottom ? "Standing (bottom)" : "Centred";
}

const char* formatTitle(ExportFormat format) {
    switch (format) {
    case ExportFormat::jpeg: return "JPEG";
    case ExportFormat::heic: return "HEIC";
    case ExportFormat::tiff: return "TIFF (16-bit)";
    case ExportFormat::png: return "PNG";
    }
    // Reached only by a value that is none of the enumerators. Without a default case, compilers
    // can warn when a new format is left out of the switch.
    return "JPEG";
}

const char* colourSpaceTitle(ExportColorSpace space) {
    switch (space) {
    case ExportColorSpace::sRGB: return "sRGB (web)";
    case ExportColorSpace::displayP3: return "Display P3 (wide colour)";
    case ExportColorSpace::adobeRGB: return "Adobe RGB (print)";
    }
    return "sRGB (web)";
}

std::string fillPercent(double fill) {
    // The product can land just under a whole number: 0.57 * 100 is slightly less than 57, hence
    // 56. The bounds below reach almost one past int's own because the cast drops the fraction:
    // 2147483647.5 still fits, 2147483648 does not.
    const double hundred = fill * 100;
    // Only a finite value inside an int's range may be converted (anything else is undefined).
    if (!std::isfinite(hundred) || hundred <= double(INT_MIN) - 1 || hundred >= double(INT_MAX) + 1.0) return "?";
    return std::to_string(int(hundred));
}

// The built-in cutout gives "2000 × 2000 · product 90% · centred · transparent · PNG ·
// {name}_cutout".
std::string specSummary(const RetailerSpec& s) {
    std::string placement = placementTitle(s.anchor);
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char can hold.
    std::transform(placement.begin(), placement.end(), placement.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    std::string out = std::to_string(s.width) + " \u00d7 " + std::to_string(s.height);
    out += " \u00b7 product " + fillPercent(s.fill) + "% \u00b7 " + placement;
    // Transparency is tested first because a cutout can have `white` set as well, as the built-in
    // one does.
    if (s.isTransparent())
        out += " \u00b7 transparent";
    else if (s.white)
        out += " \u00b7 white";
    if (s.keepShadow) out += " with shadow";
    out += std::string(" \u00b7 ") + formatTitle(s.format);
    out += " \u00b7 " + s.naming;
    return out;
}

std::string photoCount(int count) { return std::to_string(count) + " photo" + (count == 1 ? "" : "s"); }

// The id comes from the member's default, so each call makes a distinct preset. The sides must be
// set here: their default of 0 would fail specProblem.
RetailerSpec newRetailerSpec() {
    RetailerSpec s;
    s.name = "My retailer";
    s.width = 2000;
    s.height = 2000;
    return s;
}

RetailerSpec copyOfSpec(const RetailerSpec& spec) {
    RetailerSpec s = spec;
    // With the old id, savedInto would overwrite the original instead of appending the copy.
    s.id = Uuid::random();
    // A copy still marked built in would be left out when the store saves.
    s.builtIn = false;
    s.name += " copy";
    return s;
}

bool canSaveSpec(const RetailerSpec& s) { return !specProblem(s); }

// PNG is chosen because it can carry alpha, which JPEG cannot. Unticking leaves the format at PNG;
// the earlier one is not remembered.
RetailerSpec withTransparent(RetailerSpec spec, bool on) {
    spec.transparent = on;
    if (on) spec.format = ExportFormat::png;
    return spec;
}

bool whiteChoiceEnabled(const RetailerSpec& s) { return !s.isTransparent(); }

bool shadowChoiceEnabled(const RetailerSpec& s) { return s.white || s.isTransparent(); }

// The list is taken by value, so the caller's own stays as it was until it assigns the result. A
// replaced preset keeps its position.
std::vector<RetailerSpec> savedInto(std::vector<RetailerSpec> list, const RetailerSpec& spec) {
    auto it = std::find_if(list.begin(), list.end(), [&](const RetailerSpec& s) { return s.id == spec.id; });
    if (it != list.end())
        *it = spec;
    else
        list.push_back(spec);
    return list;
}

// An id that is not in the list leaves it unchanged.
std::vector<RetailerSpec> deletedFrom(std::vector<RetailerSpec> list, const Uuid& id) {
    std::erase_if(list, [&](const RetailerSpec& s) { return s.id == id; });
    return list;
}

// Walking the list rather than the set gives list order; a chosen id whose preset has since been
// deleted is simply passed over.
std::vector<RetailerSpec> chosenSpecs(const std::vector<RetailerSpec>& list, const std::set<Uuid>& chosen) {
    std::vector<RetailerSpec> out;
    for (const auto& s : list)
        if (chosen.contains(s.id)) out.push_back(s);
    return out;
}

// Returns a copy, so the result stays valid after the list changes.
std::optional<RetailerSpec> firstCutoutSpec(const std::vector<RetailerSpec>& list) {
    for (const auto& s : list)
        if (s.isTransparent()) return s;
    return std::nullopt;
}

}  // namespace k58
