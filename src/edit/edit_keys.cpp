/*
 * Derives reuse keys from a recipe, tells which masks it needs, and resets, bypasses or checks it
 * by inspector section. The keys and the section operations expand from the field table, where a
 * row's feeds choose the keys it enters and its section and role decide how the section operations
 * treat it. The mask questions read the recipe's fields and mask layers directly. The recipe
 * itself is never changed: methods that alter fields work on a copy and return it.
 */
#include "edit/edit_keys.h"

#include <algorithm>

#include "edit/field_info.h"
#include "edit/look_recipe.h"

namespace k58 {

ColorKey EditSettings::colorKey() const {
    ColorKey key;
    // The row macro works on locals called key and from, so both names have to stay as they are.
    const EditSettings& from = *this;
    K58_EDIT_SETTINGS_ROWS(K58_KEY_COPY, cubes)
    return key;
}

DecodeKey EditSettings::decodeKey(bool raw) const {
    DecodeKey key;
    const EditSettings& from = *this;
    K58_EDIT_SETTINGS_ROWS(K58_KEY_COPY, decode)
    if (raw) {
        // For other sources these members stay at their defaults, so changing a raw-only field
        // there leaves the key equal and the decoded proxy in use.
        K58_EDIT_SETTINGS_ROWS(K58_KEY_COPY, raw)
    }
    // The negative's one row that feeds the decode is its switch.
    key.flat = negative.enabled;
    return key;
}

LookThumbKey lookThumbKey(const EditSettings& from) {
    LookThumbKey key;
    K58_EDIT_SETTINGS_ROWS(K58_KEY_COPY, lookThumbs)
    return key;
}

bool EditSettings::needsMask() const {
    // A target alone asks for no mask; there must also be a look to confine to it.
    if (lookTarget != LookTarget::all && lookID) return true;
    // Written as "not equal" so that a NaN also counts as set.
    if (subjectLight != 0 || backgroundLight != 0) return true;
    // Protection matters only while there is halation to hold back, so the switch alone does not
    // cause a mask to be computed.
    if (halationProtect && halation > 0) return true;
    return std::any_of(masks.begin(), masks.end(), [](const MaskLayer& m) {
        return m.uses(MaskPart::Kind::subject) || m.uses(MaskPart::Kind::background);
    });
}

bool EditSettings::needsSky() const {
    if (skyLight != 0 || skySaturation != 0) return true;
    return std::any_of(masks.begin(), masks.end(), [](const MaskLayer& m) { return m.uses(MaskPart::Kind::sky); });
}

bool EditSettings::needsInstances() const {
    return std::any_of(masks.begin(), masks.end(), [](const MaskLayer& m) { return m.needsInstances(); });
}

bool EditSettings::needsPeople() const {
    return std::any_of(masks.begin(), masks.end(), [](const MaskLayer& m) { return m.uses(MaskPart::Kind::people); });
}

bool EditSettings::needsDepth() const {
    return std::any_of(masks.begin(), masks.end(), [](const MaskLayer& m) { return m.uses(MaskPart::Kind::depth); });
}

EditSettings EditSettings::lookFree() const {
    EditSettings s = *this;
    s.lookID.reset();
    s.lookTarget = LookTarget::all;
    LookRecipe{}.apply(s);
    // Cleared after the empty look recipe is applied, so these values stand whatever that step
    // wrote.
    s.colorUnity = s.density = s.colorSeparation = s.rolloff = s.paperTone = 0;
    s.printerRed = s.printerGreen = s.printerBlue = s.push = s.expired = 0;
    s.dye = DyeResponse::none;
    s.stock = FilmStock::none;
    s.paper = Paper::none;
    s.crossProcess = CrossProcess::none;
    s.scanner = Scanner::none;
    return s;
}

namespace {

using detail::sectionId;

// For a field whose default is 18, the zero role gives 0 and the base role gives 18. With any
// other role the field keeps its value, even when its section is bypassed.
template <class T>
void switchOff(T& field, const T& base, SectionRole role) {
    if (role == SectionRole::zero) field = T{};
    if (role == SectionRole::base) field = base;
}

void addFilmKey(std::vector<double EditSettings::*>& keys, double EditSettings::*field, SectionRole role) {
    if (role != SectionRole::apart) keys.push_back(field);
}
// Takes the rows that are not numbers and drops them, since the table macro calls addFilmKey for
// fields of any type. For a double both overloads fit, and the plain function wins over the
// template.
template <class T>
void addFilmKey(std::vector<double EditSettings::*>&, T EditSettings::*, SectionRole) {}

}  // namespace

EditSettings EditSettings::bypassing(const std::set<std::string>& sections) const {
    EditSettings s = *this;
    const EditSettings& d = defaults();
    // Sections switched off take neutral values, not merely the defaults: the film defaults
    // (grain 18, halation 12, vignette 20) would otherwise still show.
#define K58_BYPASS(name, type, init, group, section, role, ...)                                          \
    if constexpr (SectionRole::role == SectionRole::zero || SectionRole::role == SectionRole::base)     \
        if (sections.count(#section)) switchOff(s.name, d.name, SectionRole::role);
    K58_EDIT_SETTINGS_FIELDS(K58_BYPASS)
#undef K58_BYPASS
    return s;
}

// Wider than bypassing: every role except apart goes back to its default, quiet fields included,
// and a zero-role field gets its default rather than 0.
EditSettings EditSettings::resetting(std::string_view id) const {
    EditSettings s = *this;
    if (id.empty()) return s;
    const EditSettings& d = defaults();
#define K58_RESET(name, type, init, group, section, role, ...) \
    if (SectionRole::role != SectionRole::apart && id == sectionId(#section)) s.name = d.name;
    K58_EDIT_SETTINGS_FIELDS(K58_RESET)
#undef K58_RESET
    return s;
}

// Quiet fields are reset with their section but never mark it as changed, so a section can report
// false here and still have something for resetting to put back.
bool EditSettings::isChanged(std::string_view id) const {
    if (id.empty()) return false;
    const EditSettings& d = defaults();
    // Plain == on doubles: a NaN differs from everything, the default included.
#define K58_MARKS(name, type, init, group, section, role, ...)                                         \
    if (SectionRole::role != SectionRole::quiet && SectionRole::role != SectionRole::apart &&         \
        id == sectionId(#section) && !(name == d.name))                                                \
        return true;
    K58_EDIT_SETTINGS_FIELDS(K58_MARKS)
#undef K58_MARKS
    return false;
}

// Each section name in the table needs its own K58_FILM_SECTION_ macro, which receives the
// addFilmKey call as its argument. The list follows the table's row order.
const std::vector<double EditSettings::*>& EditSettings::filmKeys() {
    static const std::vector<double EditSettings::*> keys = [] {
        std::vector<double EditSettings::*> out;
#define K58_FILM_KEY(name, type, init, group, section, role, ...) \
    K58_FILM_SECTION_##section(addFilmKey(out, &EditSettings::name, SectionRole::role);)
        K58_EDIT_SETTINGS_FIELDS(K58_FILM_KEY)
#undef K58_FILM_KEY
        return out;
    }();
    return keys;
}

bool EditSettings::isFilmKey(double EditSettings::*field) {
    const auto& keys = filmKeys();
    // Compares which member is meant, not the value it holds, so two sliders that both stand at 0
    // are still told apart.
    return std::find(keys.begin(), keys.end(), field) != keys.end();
}

const std::set<std::string>& EditSettings::filmSections() {
    static const std::set<std::string> ids = [] {
        std::set<std::string> out;
        // A Film-tab section whose fields entry is empty or zero is left out of the set.
        for (const InspectorSection& s : inspectorSections())
            if (s.tab == SectionTab::film && s.fields) out.insert(std::string(s.id));
        return out;
    }();
    return ids;
}

}  // namespace k58
