#include "edit/portrait_settings.h"

#include <nlohmann/json.hpp>

#include "edit/record_json.h"

namespace k58 {

using nlohmann::json;

namespace {

constexpr recordjson::NumberRow<PortraitSettings> kPortraitNumbers[] = {
    {"smoothing", &PortraitSettings::smoothing}, {"texture", &PortraitSettings::texture},
    {"eyes", &PortraitSettings::eyes}, {"underEyes", &PortraitSettings::underEyes},
    {"teeth", &PortraitSettings::teeth}};

}  // namespace

json toJson(const PortraitSettings& p) { return recordjson::numbersJson(p, kPortraitNumbers); }

PortraitSettings fromJson(const json& j, PortraitSettings*) {
    return recordjson::numbersFromJson(j, kPortraitNumbers);
}

}  // namespace k58
