#include "edit/retouch.h"

#include <nlohmann/json.hpp>

#include "edit/record_json.h"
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

namespace {

using Spot = RetouchSpot;
constexpr recordjson::NumberRow<Spot> spotNumbers[] = {{"x", &Spot::x},           {"y", &Spot::y},
                                                       {"sx", &Spot::sx},         {"sy", &Spot::sy},
                                                       {"radius", &Spot::radius}, {"feather", &Spot::feather},
                                                       {"opacity", &Spot::opacity}};

}  // namespace

json toJson(const RetouchSpot& s) {
    json j = recordjson::numbersJson(s, spotNumbers);
    j["id"] = s.id.text();
    j["heal"] = s.heal;
    j["soften"] = s.soften;
    return j;
}

// Forgiving: a missing or unreadable value keeps the new spot's.
RetouchSpot fromJson(const json& j, RetouchSpot*) {
    RetouchSpot s = recordjson::numbersFromJson(j, spotNumbers);
    s.id = idOrNew(j);
    auto flag = [&j](const char* key, bool& field) {
        auto it = j.find(key);
        if (it != j.end() && it->is_boolean()) field = it->get<bool>();
    };
    flag("heal", s.heal);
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
