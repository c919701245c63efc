#include "edit/negative_settings.h"

#include <nlohmann/json.hpp>

#include "platform/json_read.h"

namespace k58 {

namespace jr = jsonread;
using nlohmann::json;

namespace {

std::array<double, 3> triple(const json& value) {
    auto v = jr::numbers(value);
    if (v.size() != 3) throw jr::JsonDecodeError("expected three numbers");
    return {v[0], v[1], v[2]};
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
    n.base = triple(jr::member(j, "base"));
    n.dmax = triple(jr::member(j, "dmax"));
    n.contrast = jr::number(j, "contrast");
    return n;
}

}  // namespace k58
