#include "edit/negative_settings.h"

#include <nlohmann/json.hpp>

#include "platform/json_read.h"

namespace k58 {

namespace jr = jsonread;
using nlohmann::json;

namespace {

// The conversion reads all three channels, but stored lists of another length exist (hand
// edits, older writers): missing channels take the default's, extra ones are dropped. A
// list holding anything but numbers is of the wrong type and takes the default whole.
std::array<double, 3> triple(const json& value, const std::array<double, 3>& fallback) {
    std::vector<double> v;
    try {
        v = jr::numbers(value);
    } catch (const jr::JsonDecodeError&) {
        return fallback;
    }
    return {v.size() > 0 ? v[0] : fallback[0], v.size() > 1 ? v[1] : fallback[1], v.size() > 2 ? v[2] : fallback[2]};
}

json tripleJson(const std::array<double, 3>& v) { return json::array({v[0], v[1], v[2]}); }

}  // namespace

json toJson(const NegativeSettings& n) {
    return {{"enabled", n.enabled},
            {"mono", n.mono},
            {"base", tripleJson(n.base)},
            {"dmax", tripleJson(n.dmax)},
            {"contrast", n.contrast}};
}

NegativeSettings fromJson(const json& j, NegativeSettings*) {
    if (!j.is_object()) throw jr::JsonDecodeError("expected an object");
    NegativeSettings n;
    auto it = j.find("enabled");
    if (it != j.end() && it->is_boolean()) n.enabled = it->get<bool>();
    it = j.find("mono");
    if (it != j.end() && it->is_boolean()) n.mono = it->get<bool>();
    it = j.find("base");
    if (it != j.end()) n.base = triple(*it, n.base);
    it = j.find("dmax");
    if (it != j.end()) n.dmax = triple(*it, n.dmax);
    it = j.find("contrast");
    if (it != j.end() && it->is_number()) n.contrast = it->get<double>();
    return n;
}

}  // namespace k58
