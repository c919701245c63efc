#include "edit/retouch.h"

#include <nlohmann/json.hpp>

#include "platform/json_read.h"

namespace k58 {

namespace jr = jsonread;
using nlohmann::json;

namespace {

// The id stored under "id", or a fresh one when it is missing or unreadable.
Uuid idOrNew(const json& j) {
    auto it = j.find("id");
    if (it != j.end() && it->is_string())
        if (auto parsed = Uuid::parse(it->get_ref<const std::string&>())) return *parsed;
    return Uuid::random();
}

}  // namespace

json toJson(const RetouchSpot& s) {
    return {{"id", s.id.text()}, {"heal", s.heal},     {"x", s.x},
            {"y", s.y},          {"sx", s.sx},         {"sy", s.sy},
            {"radius", s.radius}, {"feather", s.feather}, {"opacity", s.opacity},
            {"soften", s.soften}};
}

RetouchSpot fromJson(const json& j, RetouchSpot*) {
    if (!j.is_object()) throw jr::JsonDecodeError("expected an object");
    RetouchSpot s;
    s.id = idOrNew(j);
    auto number = [&j](const char* key, double& field) {
        auto it = j.find(key);
        if (it != j.end() && it->is_number()) field = it->get<double>();
    };
    auto flag = [&j](const char* key, bool& field) {
        auto it = j.find(key);
        if (it != j.end() && it->is_boolean()) field = it->get<bool>();
    };
    flag("heal", s.heal);
    number("x", s.x);
    number("y", s.y);
    number("sx", s.sx);
    number("sy", s.sy);
    number("radius", s.radius);
    number("feather", s.feather);
    number("opacity", s.opacity);
    flag("soften", s.soften);
    return s;
}

json toJson(const RemoveRegion& r) { return {{"id", r.id.text()}, {"strokes", toJson(r.strokes)}}; }

RemoveRegion fromJson(const json& j, RemoveRegion*) {
    if (!j.is_object()) throw jr::JsonDecodeError("expected an object");
    RemoveRegion r;
    r.id = idOrNew(j);
    if (auto it = j.find("strokes"); it != j.end()) {
        try {
            r.strokes = decodeJson<std::vector<BrushLayer::Stroke>>(*it);
        } catch (const jr::JsonDecodeError&) {
            r.strokes.clear();  // unreadable strokes read as none
        }
    }
    return r;
}

}  // namespace k58
