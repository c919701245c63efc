#include "edit/field_info.h"

#include "edit/edit_group.h"
#include "edit/edit_settings.h"

namespace k58 {

namespace {

using detail::sectionId;

#define K58_RULE(name, type, init, group, section, role, feeds, slider) \
    FieldRule{#name, EditGroup::group, sectionId(#section), SectionRole::role, K58_FEEDS feeds},
constexpr FieldRule kRules[] = {K58_EDIT_SETTINGS_FIELDS(K58_RULE)};
#undef K58_RULE

// A slider row's tuple spread into the entry; nothing for a row without one.
#define K58_SLIDER(name, type, init, group, section, role, feeds, slider) K58_SLIDER_IF(name, type, init, K58_UNPACK slider)
#define K58_SLIDER_IF(...) K58_SLIDER_IF_(__VA_ARGS__)
#define K58_SLIDER_IF_(name, type, init, ...) __VA_OPT__(K58_SLIDER_ENTRY(name, type, init, __VA_ARGS__))
// Only a number can have a slider: any other field's pointer does not convert.
#define K58_SLIDER_ENTRY(name, type, init, label, lower, upper, format, quick) \
    FieldSlider{#name, &EditSettings::name, label, lower, upper, init, FieldFormat::format, quick},
constexpr FieldSlider kSliders[] = {K58_EDIT_SETTINGS_FIELDS(K58_SLIDER)};
#undef K58_SLIDER
#undef K58_SLIDER_IF
#undef K58_SLIDER_IF_
#undef K58_SLIDER_ENTRY

}  // namespace

std::span<const FieldRule> fieldRules() { return kRules; }

std::span<const FieldSlider> fieldSliders() { return kSliders; }

const FieldSlider* fieldSlider(std::string_view name) {
    for (const FieldSlider& s : kSliders)
        if (s.name == name) return &s;
    return nullptr;
}

}  // namespace k58
