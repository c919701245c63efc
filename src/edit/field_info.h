#pragma once
// What the recipe's field table (edit/field_table.h) says of each field, as values: the
// rules of its inspector section and, for a number with a slider, the slider's label, range,
// default and value text. Panels, quick controls and dials make their sliders from these.
#include <cstdint>
#include <span>
#include <string_view>

#include "edit/field_feeds.h"
#include "edit/field_table.h"
#include "edit/section_table.h"

namespace k58 {

struct EditSettings;
enum class EditGroup : std::uint8_t;

// How a field's inspector section treats it (see the table's header).
enum class SectionRole : std::uint8_t { zero, base, keep, quiet, apart };

// How a slider writes its value. The panels' texts; a pinned control or a dial writes the
// plainer form of its style (QuickControl).
enum class FieldFormat : std::uint8_t {
    plain,           // the rounded whole number
    signed_,         // the whole number, "+" from 1 up
    ev,              // "+0.50 EV"
    percent,         // "100%"
    boxSpeed,        // "Box speed" near 0, else "+1.0"
    temperature,     // the photo's readout in kelvin
    noise,           // the whole number, or "Auto" / "Off" at 0
    points,          // printer points: "+3", "−3"
    grade,           // a paper grade to the half: "00", "2.5"
    paperTone,       // "Warm 25", "Cool 10"
    halationColour,  // "Amber", the number, "Red"
    falloff,         // "Quick", the number, "Long"
    shift,           // "+0.5": the chromatic-aberration shifts
    degrees,         // "230°"
};

// The rules of one field: its edit group, its inspector section ("" for none) and role, and
// what it feeds.
struct FieldRule {
    std::string_view name;
    EditGroup group;
    std::string_view section;
    SectionRole role;
    Feeds feeds;
};
std::span<const FieldRule> fieldRules();  // declaration order

// A number of the recipe that has a slider.
struct FieldSlider {
    std::string_view name;
    double EditSettings::*field;
    std::string_view label;       // the panel's title
    double lower, upper;
    double defaultValue;          // the recipe's default
    FieldFormat format;
    std::string_view quickTitle;  // when pinned or on a dial; empty: it cannot be pinned
};
std::span<const FieldSlider> fieldSliders();  // declaration order
const FieldSlider* fieldSlider(std::string_view name);

// A field's name in the edit history ("Exposure +0.50") and the other words Find a Control
// finds it by.
struct FieldLabel {
    std::string_view name;   // the member
    std::string_view label;  // never empty
    std::string_view words;  // never shown; empty for none
};
std::span<const FieldLabel> fieldLabels();  // declaration order
const FieldLabel* fieldLabel(std::string_view name);

// The inspector tab a section is on.
enum class SectionTab : std::uint8_t { adjust, film, colour, masks };

// Where a section stands in its tab: the halves of a spread tab, or under both.
enum class SectionColumn : std::uint8_t { first, second, below };

// One section of the inspector (edit/section_table.h).
struct InspectorSection {
    std::string_view id;
    SectionTab tab;
    std::string_view title;
    SectionColumn column;
    bool fields;  // its rules are the field table's rows of the section
};
std::span<const InspectorSection> inspectorSections();  // panel order
// The section of an id; none for an unknown id.
const InspectorSection* inspectorSection(std::string_view id);
// A section's heading; empty for an unknown id.
std::string_view sectionTitle(std::string_view id);

namespace detail {
// A section token of the table as an id: "none" is no section.
constexpr std::string_view sectionId(std::string_view token) { return token == "none" ? std::string_view() : token; }

#define K58_SLIDER_NAME(name, type, init, group, section, role, feeds, slider, ...) K58_SLIDER_NAME_IF(#name, K58_UNPACK slider)
#define K58_UNPACK(...) __VA_ARGS__
#define K58_SLIDER_NAME_IF(...) K58_SLIDER_NAME_IF_(__VA_ARGS__)
#define K58_SLIDER_NAME_IF_(name, ...) __VA_OPT__(std::string_view(name),)
inline constexpr std::string_view sliderNames[] = {K58_EDIT_SETTINGS_FIELDS(K58_SLIDER_NAME)};
#undef K58_SLIDER_NAME
#undef K58_SLIDER_NAME_IF
#undef K58_SLIDER_NAME_IF_

consteval bool hasSlider(std::string_view name) {
    for (std::string_view n : sliderNames)
        if (n == name) return true;
    return false;
}
}  // namespace detail

// The name of a field with a slider, checked as the program is compiled: a misspelt or
// slider-less name does not build.
struct SliderName {
    consteval SliderName(const char* text) : name(text) {
        if (!detail::hasSlider(name)) throw "not a recipe field with a slider";
    }
    std::string_view name;
};

}  // namespace k58
