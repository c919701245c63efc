/*
 * Converts the film effects to and from JSON through one table, so both directions use the same
 * keys.
 */
#include "looks/look_extras.h"

#include "edit/record_json.h"

namespace k58 {

using nlohmann::json;

namespace {

// Pairs each key with its field; a field without a row here would be neither written nor read.
constexpr recordjson::NumberRow<LookExtras> kExtrasNumbers[] = {
    {"grain", &LookExtras::grain}, {"grainSize", &LookExtras::grainSize},
    {"grainSoftness", &LookExtras::grainSoftness}, {"halation", &LookExtras::halation},
    {"halationSize", &LookExtras::halationSize}, {"bloom", &LookExtras::bloom},
    {"vignette", &LookExtras::vignette}};

}  // namespace

json toJson(const LookExtras& e) { return recordjson::numbersJson(e, kExtrasNumbers); }

LookExtras fromJson(const json& j, LookExtras*) { return recordjson::numbersFromJson(j, kExtrasNumbers); }

}  // namespace k58
