#pragma once
// The section rules the inspector needs beside EditSettings' own (isChanged, bypassing):
// putting one Film section back at its defaults, and a section's bypass switch.
#include <string_view>

#include "edit/edit_settings.h"

namespace k58 {

class ModelState;

// A copy of the edit with one Film section at its defaults (its amounts and the halation
// shape included, the toning hues kept); any other id changes nothing.
EditSettings resettingFilm(const EditSettings& settings, std::string_view id);

// A section's bypass switch: whether it is off for a moment, and turning it off or on. An
// equal set is not written again, so it asks for no render.
bool isBypassed(const ModelState& model, const std::string& id);
void setBypassed(ModelState& model, const std::string& id, bool bypassed);

// A Film section's Reset: one undo step.
void resetFilmSection(ModelState& model, std::string_view id);

}  // namespace k58
