#include "looks/look_stack.h"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "looks/look_json.h"
#include "platform/json_record.h"

namespace k58 {

using nlohmann::json;
namespace jr = jsonread;

bool operator==(const LookStack& a, const LookStack& b) {
    return a.name == b.name && a.layers == b.layers && a.groups == b.groups && a.solo == b.solo &&
           a.dials == b.dials && a.customDials == b.customDials && a.alternatives == b.alternatives &&
           a.position == b.position && a.extras == b.extras;
}

double LookStack::amount(const LookLayer& layer) const {
    double value = layer.amount;
    for (const auto& dial : customDials)
        for (const auto& link : dial.links)
            if (link.layer == layer.id) value = link.from + (link.to - link.from) * dial.value / 100;
    return value;
}

void LookStack::tidy() {
    auto groupExists = [&](const Uuid& id) {
        return std::any_of(groups.begin(), groups.end(), [&](const LayerGroup& g) { return g.id == id; });
    };
    std::vector<LookLayer> out;
    out.reserve(layers.size());
    std::set<Uuid> placed;
    for (const auto& layer : layers) {
        if (!layer.group) {
            out.push_back(layer);
        } else if (!groupExists(*layer.group)) {
            out.push_back(layer);
            out.back().group.reset();
        } else if (placed.insert(*layer.group).second) {
            for (const auto& member : layers)
                if (member.group == layer.group) out.push_back(member);
        }
    }
    layers = std::move(out);

    auto named = [&](const Uuid& id) {
        return std::any_of(layers.begin(), layers.end(), [&](const LookLayer& l) { return l.group == id; });
    };
    std::erase_if(groups, [&](const LayerGroup& g) { return !named(g.id); });

    auto layerExists = [&](const Uuid& id) {
        return std::any_of(layers.begin(), layers.end(), [&](const LookLayer& l) { return l.id == id; });
    };
    for (auto& dial : customDials) std::erase_if(dial.links, [&](const DialLink& l) { return !layerExists(l.layer); });

    if (solo && !layerExists(*solo) && !groupExists(*solo)) solo.reset();
}

namespace {

// A blend stored under its id; an id of no blend throws.
struct BlendCodec {
    json write(LayerBlend blend) const { return rawValue(blend); }
    LayerBlend read(const json& value) const {
        auto blend = layerBlendFromRaw(jr::text(value));
        if (!blend) throw jr::JsonDecodeError("unknown blend");
        return *blend;
    }
};

using jsonrecord::field;

constexpr auto kGroupMembers = jsonrecord::members(
    field("id", &LayerGroup::id), field("name", &LayerGroup::name), field("blend", &LayerGroup::blend, BlendCodec{}),
    field("amount", &LayerGroup::amount), field("enabled", &LayerGroup::enabled),
    field("collapsed", &LayerGroup::collapsed));

}  // namespace

json toJson(const LayerGroup& g) { return jsonrecord::writeRecord(g, kGroupMembers); }

LayerGroup fromJson(const json& j, LayerGroup*) { return jsonrecord::readRecord<LayerGroup>(j, kGroupMembers); }

json toJson(const LookStack& s) {
    auto list = [](const auto& items) {
        json out = json::array();
        for (const auto& item : items) out.push_back(toJson(item));
        return out;
    };
    json j{{"name", s.name},
           {"layers", list(s.layers)},
           {"groups", list(s.groups)},
           {"dials", toJson(s.dials)},
           {"customDials", list(s.customDials)},
           {"extras", toJson(s.extras)}};
    if (s.solo) j["solo"] = s.solo->text();
    if (s.alternatives) j["alternatives"] = list(*s.alternatives);
    if (s.position) j["position"] = *s.position;
    return j;
}

namespace {

// How deep the stack being read sits inside other stacks of the same file. Variants and
// mix corners nest whole stacks, and each level multiplies the work of evaluating a
// colour, so a crafted file must not nest without end.
thread_local int readingDepth = 0;

struct DepthGuard {
    DepthGuard() {
        if (readingDepth >= maxStackNesting) throw jr::JsonDecodeError("looks nested too deeply");
        ++readingDepth;
    }
    ~DepthGuard() { --readingDepth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

template <class T>
std::vector<T> listOf(const json& v) {
    return jr::list(v, [](const json& e) { return fromJson(e, static_cast<T*>(nullptr)); });
}

}  // namespace

LookStack fromJson(const json& j, LookStack*) {
    looks::requireObject(j);
    DepthGuard guard;
    using looks::tryRead;
    LookStack s;
    if (auto v = tryRead(j, "name", [](const json& v) { return jr::text(v); })) s.name = *v;
    if (auto v = tryRead(j, "layers", listOf<LookLayer>)) s.layers = std::move(*v);
    if (auto v = tryRead(j, "groups", listOf<LayerGroup>)) s.groups = std::move(*v);
    if (auto v = tryRead(j, "dials", [](const json& v) { return fromJson(v, static_cast<LookDials*>(nullptr)); }))
        s.dials = *v;
    if (auto v = tryRead(j, "customDials", listOf<CustomDial>)) s.customDials = std::move(*v);
    s.alternatives = tryRead(j, "alternatives", listOf<LookStack>);
    s.position = tryRead(j, "position", [](const json& v) { return jr::integer(v); });
    if (auto v = tryRead(j, "extras", [](const json& v) { return fromJson(v, static_cast<LookExtras*>(nullptr)); }))
        s.extras = *v;
    return s;
}

}  // namespace k58
