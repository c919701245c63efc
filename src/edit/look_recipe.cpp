#include "edit/look_recipe.h"

#include <nlohmann/json.hpp>

#include "edit/edit_settings.h"
#include "edit/record_json.h"
#include "platform/json_read.h"

namespace k58 {

namespace jr = jsonread;
using nlohmann::json;

// The thirteen plain look fields, shared by reading from and writing into an edit.
#define K58_LOOK_FIELDS(X) \
    X(strength) X(warmth) X(fade) X(skin) X(vibrance) X(saturation) X(curve) X(gradeShadows) \
    X(gradeMidtones) X(gradeHighlights) X(gradeBalance) X(gradeBlending) X(mixer)

LookRecipe::LookRecipe(const EditSettings& edit) {
#define K58_TAKE(f) f = edit.f;
    K58_LOOK_FIELDS(K58_TAKE)
#undef K58_TAKE
    if (!edit.colour.isNeutral()) colour = edit.colour;
}

void LookRecipe::apply(EditSettings& edit) const {
#define K58_GIVE(f) edit.f = f;
    K58_LOOK_FIELDS(K58_GIVE)
#undef K58_GIVE
    edit.colour = colour ? *colour : ColorEdit{};
}
#undef K58_LOOK_FIELDS

json toJson(const LookRecipe& r) {
    json j = {{"strength", r.strength},
              {"warmth", r.warmth},
              {"fade", r.fade},
              {"skin", r.skin},
              {"vibrance", r.vibrance},
              {"saturation", r.saturation},
              {"curve", toJson(r.curve)},
              {"gradeShadows", toJson(r.gradeShadows)},
              {"gradeMidtones", toJson(r.gradeMidtones)},
              {"gradeHighlights", toJson(r.gradeHighlights)},
              {"gradeBalance", r.gradeBalance},
              {"gradeBlending", r.gradeBlending},
              {"mixer", toJson(r.mixer)}};
    if (r.colour) j["colour"] = toJson(*r.colour);
    return j;
}

LookRecipe fromJson(const json& j, LookRecipe*) {
    recordjson::CutReport cuts;
    LookRecipe r;
    r.strength = jr::number(j, "strength");
    r.warmth = jr::number(j, "warmth");
    r.fade = jr::number(j, "fade");
    r.skin = jr::number(j, "skin");
    r.vibrance = jr::number(j, "vibrance");
    r.saturation = jr::number(j, "saturation");
    r.curve = decodeJson<CurveSet>(jr::member(j, "curve"));
    r.gradeShadows = decodeJson<GradeWheel>(jr::member(j, "gradeShadows"));
    r.gradeMidtones = decodeJson<GradeWheel>(jr::member(j, "gradeMidtones"));
    r.gradeHighlights = decodeJson<GradeWheel>(jr::member(j, "gradeHighlights"));
    r.gradeBalance = jr::number(j, "gradeBalance");
    r.gradeBlending = jr::number(j, "gradeBlending");
    r.mixer = decodeJson<std::vector<MixerBand>>(jr::member(j, "mixer"));
    if (const json* c = jr::optionalMember(j, "colour")) r.colour = decodeJson<ColorEdit>(*c);
    cuts.log();
    return r;
}

}  // namespace k58
