#include "edit/portrait_settings.h"

#include <nlohmann/json.hpp>

#include "platform/json_read.h"

namespace k58 {

using nlohmann::json;

json toJson(const PortraitSettings& p) {
    return {{"smoothing", p.smoothing},
            {"texture", p.texture},
            {"eyes", p.eyes},
            {"underEyes", p.underEyes},
            {"teeth", p.teeth}};
}

PortraitSettings fromJson(const json& j, PortraitSettings*) {
    if (!j.is_object()) throw jsonread::JsonDecodeError("expected an object");
    PortraitSettings p;
    auto read = [&j](const char* key, double& field) {
        auto it = j.find(key);
        if (it != j.end() && it->is_number()) field = it->get<double>();
    };
    read("smoothing", p.smoothing);
    read("texture", p.texture);
    read("eyes", p.eyes);
    read("underEyes", p.underEyes);
    read("teeth", p.teeth);
    return p;
}

}  // namespace k58
