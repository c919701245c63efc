#include "looks/look_extras.h"

#include "looks/look_json.h"

namespace k58 {

using nlohmann::json;

json toJson(const LookExtras& e) {
    return json{{"grain", e.grain},       {"grainSize", e.grainSize}, {"grainSoftness", e.grainSoftness},
                {"halation", e.halation}, {"halationSize", e.halationSize}, {"bloom", e.bloom},
                {"vignette", e.vignette}};
}

LookExtras fromJson(const json& j, LookExtras*) {
    looks::requireObject(j);
    LookExtras e;
    auto read = [&](const char* key, double& field) {
        if (auto v = looks::numberOr(j, key)) field = *v;
    };
    read("grain", e.grain);
    read("grainSize", e.grainSize);
    read("grainSoftness", e.grainSoftness);
    read("halation", e.halation);
    read("halationSize", e.halationSize);
    read("bloom", e.bloom);
    read("vignette", e.vignette);
    return e;
}

}  // namespace k58
