#pragma once
// The look-related part of an edit: what a saved look or a look-builder layer carries with
// it and writes back into an edit when applied.
#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "edit/color_edit.h"
#include "edit/sub_records.h"

namespace k58 {

struct EditSettings;

struct LookRecipe {
    double strength = 100;
    double warmth = 0;
    double fade = 0;
    double skin = 0;
    double vibrance = 0;
    double saturation = 0;
    CurveSet curve;
    GradeWheel gradeShadows;
    GradeWheel gradeMidtones;
    GradeWheel gradeHighlights;
    double gradeBalance = 0;
    double gradeBlending = 50;
    std::vector<MixerBand> mixer = MixerBand::defaultMixer();
    std::optional<ColorEdit> colour;  // absent when the edit's Colour tab is neutral

    LookRecipe() = default;
    // The look fields of an edit.
    explicit LookRecipe(const EditSettings& edit);
    // Writes the recipe into an edit; without colour the edit's Colour tab is reset, so the
    // empty recipe clears every look-related adjustment. Other fields are untouched.
    void apply(EditSettings& edit) const;

    friend bool operator==(const LookRecipe&, const LookRecipe&) = default;
};

// Strict outside an edit: every key but "colour" required ("colour" absent or null: none).
// The key is left out when there is no colour.
nlohmann::json toJson(const LookRecipe&);
LookRecipe fromJson(const nlohmann::json&, LookRecipe*);

}  // namespace k58
