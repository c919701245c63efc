/*
 * Resets a Film section and switches a section's bypass by reading from the model, changing a copy
 * and writing it back. An id outside the Film sections passes through resettingFilm with the
 * settings unchanged.
 */
#include "ui/controls/section_rules.h"

#include "model/core_calls_edit.h"
#include "model/core_calls_edit_settings.h"
#include "model/edit_model.h"

namespace k58 {

EditSettings resettingFilm(const EditSettings& settings, std::string_view id) {
    if (!EditSettings::filmSections().count(std::string(id))) return settings;
    return settings.resetting(id);
}

bool isBypassed(const ModelState& model, const std::string& id) { return core_calls::bypassed(model).count(id) > 0; }

void setBypassed(ModelState& model, const std::string& id, bool bypassed) {
    SectionSet set = core_calls::bypassed(model);
    // True only when the set really changed: inserting an id already there, or erasing an absent
    // one, writes nothing.
    bool changed = bypassed ? set.insert(id).second : set.erase(id) > 0;
    if (changed) core_calls::setBypassed(model, std::move(set));
}

void resetFilmSection(ModelState& model, std::string_view id) {
    // Commits first so that an edit still open does not become part of the reset's undo step.
    core_calls::editModel(model).commit();
    core_calls::setSettings(model, resettingFilm(core_calls::settings(model), id));
    core_calls::editModel(model).commit();
}

}  // namespace k58
