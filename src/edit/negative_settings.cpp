#include "edit/negative_settings.h"

#include <nlohmann/json.hpp>

#include "platform/json_read.h"

namespace k58 {

namespace jr = jsonread;
using nlohmann::json;

namespace {

// The conversion reads all three channels, but stored lists of another length exist (hand
// edits, older writers): missing channels take the default's, extra ones are dropped, so
// the whole edit still opens.
std::array<double, 3> triple(const json& value, const std::array<double, 3>& fallback) {
    auto v = jr::numbers(value);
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
    NegativeSettings n;
    n.enabled = jr::boolean(j, "enabled");
    n.mono = jr::boolean(j, "mono");
    n.base = triple(jr::member(j, "base"), NegativeSettings{}.base);
    n.dmax = triple(jr::member(j, "dmax"), NegativeSettings{}.dmax);
    n.contrast = jr::number(j, "contrast");
    return n;
}

}  // namespace k58
