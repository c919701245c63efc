#include "edit/field_info.h"

#include "edit/edit_group.h"
#include "edit/edit_settings.h"

namespace k58 {

namespace {

using detail::sectionId;

#define K58_RULE(name, type, init, group, section, role, feeds, slider, ...) \
    FieldRule{#name, EditGroup::group, sectionId(#section), SectionRole::role, K58_FEEDS feeds},
constexpr FieldRule kRules[] = {K58_EDIT_SETTINGS_FIELDS(K58_RULE)};
#undef K58_RULE

// A slider row's tuple spread into the entry; nothing for a row without one.
#define K58_SLIDER(name, type, init, group, section, role, feeds, slider, ...) K58_SLIDER_IF(name, type, init, K58_UNPACK slider)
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

// Every row's (label, words); a row without both does not build.
#define K58_LABEL(name, type, init, group, section, role, feeds, slider, label) K58_LABEL_ENTRY(#name, K58_UNPACK label)
#define K58_LABEL_ENTRY(...) K58_LABEL_ENTRY_(__VA_ARGS__)
#define K58_LABEL_ENTRY_(name, label, words) FieldLabel{name, label, words},
constexpr FieldLabel kLabels[] = {K58_EDIT_SETTINGS_FIELDS(K58_LABEL)};
#undef K58_LABEL
#undef K58_LABEL_ENTRY
#undef K58_LABEL_ENTRY_

constexpr bool everyFieldLabelled() {
    for (const FieldLabel& l : kLabels)
        if (l.label.empty()) return false;
    return true;
}
static_assert(everyFieldLabelled(), "a row of edit/field_table.h has no history name");

#define K58_SECTION(id, tab, title, column, kind, ...) \
    InspectorSection{#id, SectionTab::tab, title, SectionColumn::column, std::string_view(#kind) == "fields"},
constexpr InspectorSection kSections[] = {K58_INSPECTOR_SECTIONS(K58_SECTION)};
#undef K58_SECTION

constexpr const InspectorSection* findSection(std::string_view id) {
    for (const InspectorSection& s : kSections)
        if (s.id == id) return &s;
    return nullptr;
}

// Every section the field table names is a section of the field kind.
constexpr bool fieldSectionsKnown() {
    for (const FieldRule& r : kRules)
        if (!r.section.empty() && !(findSection(r.section) && findSection(r.section)->fields)) return false;
    return true;
}
static_assert(fieldSectionsKnown(), "a field's section is not a section of the field kind in edit/section_table.h");

// The film preset's expansion picks its sections in the preprocessor (K58_FILM_SECTION_*):
// it must pick exactly the Film tab's field sections.
#define K58_FILM_CHECK(id, tab, title, column, kind, ...) K58_FILM_CHECK_##kind(id, tab)
#define K58_FILM_CHECK_own(id, tab)
#define K58_FILM_CHECK_fields(id, tab)                                                 \
    static_assert((K58_FILM_SECTION_##id(true ||) false) == (SectionTab::tab == SectionTab::film), \
                  "K58_FILM_SECTION_" #id " disagrees with the section table");
K58_INSPECTOR_SECTIONS(K58_FILM_CHECK)
#undef K58_FILM_CHECK
#undef K58_FILM_CHECK_own
#undef K58_FILM_CHECK_fields

}  // namespace

std::span<const InspectorSection> inspectorSections() { return kSections; }

const InspectorSection* inspectorSection(std::string_view id) { return findSection(id); }

std::string_view sectionTitle(std::string_view id) {
    const InspectorSection* s = findSection(id);
    return s ? s->title : std::string_view();
}

std::span<const FieldRule> fieldRules() { return kRules; }

std::span<const FieldSlider> fieldSliders() { return kSliders; }

const FieldSlider* fieldSlider(std::string_view name) {
    for (const FieldSlider& s : kSliders)
        if (s.name == name) return &s;
    return nullptr;
}

std::span<const FieldLabel> fieldLabels() { return kLabels; }

const FieldLabel* fieldLabel(std::string_view name) {
    for (const FieldLabel& l : kLabels)
        if (l.name == name) return &l;
    return nullptr;
}

}  // namespace k58
