#include "ui/controls/section_rules.h"

#include "model/model_state.h"
#include "model/edit_model.h"

namespace k58 {

EditSettings resettingFilm(const EditSettings& settings, std::string_view id) {
    if (!EditSettings::filmSections().count(std::string(id))) return settings;
    return settings.resetting(id);
}

bool isBypassed(const ModelState& model, const std::string& id) { return model.bypassed().count(id) > 0; }

void setBypassed(ModelState& model, const std::string& id, bool bypassed) {
    SectionSet set = model.bypassed();
    bool changed = bypassed ? set.insert(id).second : set.erase(id) > 0;
    if (changed) model.setBypassed(std::move(set));
}

void resetFilmSection(ModelState& model, std::string_view id) {
    model.editModel().commit();
    model.setSettings(resettingFilm(model.settings(), id));
    model.editModel().commit();
}

}  // namespace k58
