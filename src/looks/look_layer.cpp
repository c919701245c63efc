/*
 * Weighs how strongly a layer acts on a colour, and turns layers, ranges and mixes into JSON and
 * back. Ranges and mixes go through member tables that serve both directions, while a layer is
 * read key by key. A failure inside a nested record therefore costs the layer that one record and
 * not its other keys.
 */
#include "looks/look_layer.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "edit/record_json.h"
#include "looks/colour_steps.h"
#include "looks/look_json.h"

namespace k58 {

using nlohmann::json;
namespace jr = jsonread;

// These names are the stored form of a kind, so changing one makes layers already saved under it
// read back as adjust.
const char* rawValue(LayerKind k) {
    switch (k) {
        case LayerKind::look: return "look";
        case LayerKind::adjust: return "adjust";
        case LayerKind::colour: return "colour";
        case LayerKind::gradient: return "gradient";
        case LayerKind::snapshot: return "snapshot";
        case LayerKind::mix: return "mix";
        case LayerKind::shift: return "shift";
        case LayerKind::curves: return "curves";
        case LayerKind::mono: return "mono";
    }
    return "";
}

// Searches allLayerKinds with an exact match, so a new kind must be added to that array as well as
// to the switch above, or its name will not be recognised.
std::optional<LayerKind> layerKindFromRaw(std::string_view raw) {
    for (LayerKind k : allLayerKinds)
        if (raw == rawValue(k)) return k;
    return std::nullopt;
}

// Multiplies independent gates, so a colour must pass all the active ones to get full weight. A
// gate at its open setting is skipped and leaves the weight alone.
double LayerRange::weight(const Vec3& c) const {
    double w = 1;
    if (tonesLow > 0 || tonesHigh < 1) {
        const double Y = looks::clamp01(looks::encodedLuma(c));
        // The floor keeps the divisors below above zero when softness is 0, which gives an almost
        // hard edge.
        const double s = softness > 0.001 ? softness : 0.001;
        // The edge is centred on the limit: tonesLow 0.3 with softness 0.1 gives 0 at luma 0.2, a
        // half at 0.3 and 1 at 0.4. The test for an open end matters, since an edge centred on 0
        // would halve the weight of black.
        if (tonesLow > 0) w *= looks::smoothstep((Y - (tonesLow - s)) / ((tonesLow + s) - (tonesLow - s)));
        if (tonesHigh < 1) w *= 1 - looks::smoothstep((Y - (tonesHigh - s)) / ((tonesHigh + s) - (tonesHigh - s)));
    }
    // Leaves before the OKLab conversion when only tones count.
    if (!(hueWidth > 0) && !(minChroma > 0)) return w;
    const Vec3 lab = looks::clampedToOKLab(c);
    const double C = std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]);
    if (hueWidth > 0) {
        const double h = looks::hueOf(lab[1], lab[2]);
        // Takes the shorter way round the hue circle: hue 350 against a centre of 10 gives 340,
        // which becomes -20.
        double d = std::fmod(h - hue, 360.0);
        if (d > 180) d -= 360;
        if (d < -180) d += 360;
        // The hue of a near-grey is unstable, so the hue window fades in between chroma 0.01 and
        // 0.035 and leaves out neutrals.
        const double chromaGate = looks::smoothstep((C - 0.01) / 0.025);
        // Full weight holds over the inner 60 percent of the width: hueWidth 30 passes fully up to
        // 18 degrees away and reaches nothing at 30.
        const double hueGate = looks::smoothstep((std::fabs(d) / hueWidth - 0.6) / 0.4);
        w *= (1 - hueGate) * chromaGate;
    }
    // Rises from 60 percent of the minimum up to the minimum itself, so minChroma 0.1 starts at
    // 0.06 and is full at 0.1.
    if (minChroma > 0) w *= looks::smoothstep((C - 0.6 * minChroma) / (minChroma - 0.6 * minChroma));
    return w;
}

// Defined here because comparing the corners needs the complete LookStack, which is only forward
// declared where LookMix is.
bool operator==(const LookMix& a, const LookMix& b) {
    return a.corners == b.corners && a.x == b.x && a.y == b.y;
}

LookLayer::LookLayer(std::string name_, LayerKind kind_) : name(std::move(name_)), kind(kind_) {
    if (kind == LayerKind::shift) shift = ColourShift{};
    if (kind == LayerKind::curves) curves = ColourCurves{};
    if (kind == LayerKind::mono) mono = MonoMix{};
}

// Entries of another length are skipped here but stay in the gradient, so toJson still writes
// them.
std::vector<Vec3> LookLayer::gradientStops() const {
    std::vector<Vec3> stops;
    for (const auto& entry : gradient)
        if (entry.size() == 3) stops.push_back({entry[0], entry[1], entry[2]});
    return stops;
}

namespace {

using jsonrecord::field;

constexpr auto kRangeMembers = jsonrecord::members(
    field("tonesLow", &LayerRange::tonesLow), field("tonesHigh", &LayerRange::tonesHigh),
    field("softness", &LayerRange::softness), field("hue", &LayerRange::hue), field("hueWidth", &LayerRange::hueWidth),
    field("minChroma", &LayerRange::minChroma));

constexpr auto kMixMembers = jsonrecord::members(field("corners", &LookMix::corners, jsonrecord::ListOf<LookStack>{}),
                                                 field("x", &LookMix::x), field("y", &LookMix::y));

}  // namespace

json toJson(const LayerRange& r) { return jsonrecord::writeRecord(r, kRangeMembers); }

LayerRange fromJson(const json& j, LayerRange*) { return jsonrecord::readRecord<LayerRange>(j, kRangeMembers); }

json toJson(const LookMix& m) { return jsonrecord::writeRecord(m, kMixMembers); }

LookMix fromJson(const json& j, LookMix*) { return jsonrecord::readRecord<LookMix>(j, kMixMembers); }

json toJson(const LookLayer& l) {
    json j{{"id", l.id.text()},
           {"name", l.name},
           {"kind", rawValue(l.kind)},
           {"recipe", toJson(l.recipe)},
           {"fill", l.fill},
           {"gradient", l.gradient},
           {"blend", rawValue(l.blend)},
           {"amount", l.amount},
           {"range", toJson(l.range)},
           {"enabled", l.enabled},
           {"note", l.note},
           {"basic", toJson(l.basic)}};
    // Optional records are written only when present; an absent key is how the reader learns there
    // is none.
    if (l.lookID) j["lookID"] = *l.lookID;
    if (l.group) j["group"] = l.group->text();
    if (l.mix) j["mix"] = toJson(*l.mix);
    if (l.shift) j["shift"] = toJson(*l.shift);
    if (l.curves) j["curves"] = toJson(*l.curves);
    if (l.mono) j["mono"] = toJson(*l.mono);
    return j;
}

LookLayer fromJson(const json& j, LookLayer*) {
    looks::requireObject(j);
    LookLayer l;
    using looks::tryRead;
    // Without a readable id the layer keeps the random one it was built with, so reading the same
    // JSON twice gives two different ids.
    if (auto v = tryRead(j, "id", [](const json& v) { return jr::uuid(v); })) l.id = *v;
    if (auto v = tryRead(j, "name", [](const json& v) { return jr::text(v); })) l.name = *v;
    // The result is nested: the outer optional is empty when the key is missing or not text, the
    // inner one when the name is unknown. Both cases end as adjust. The kind must be settled
    // before the records below, which depend on it.
    auto kind = tryRead(j, "kind", [](const json& v) { return layerKindFromRaw(jr::text(v)); });
    l.kind = kind && *kind ? **kind : LayerKind::adjust;
    l.lookID = tryRead(j, "lookID", [](const json& v) { return jr::text(v); });
    if (auto v = tryRead(j, "recipe", [](const json& v) { return fromJson(v, static_cast<LookRecipe*>(nullptr)); }))
        l.recipe = *v;
    if (auto v = tryRead(j, "fill", [](const json& v) { return jr::numbers(v); })) l.fill = *v;
    if (auto v = tryRead(j, "gradient", [](const json& v) {
            return jr::list(v, [](const json& e) { return jr::numbers(e); });
        }))
        l.gradient = *v;
    auto blend = tryRead(j, "blend", [](const json& v) { return layerBlendFromRaw(jr::text(v)); });
    if (blend && *blend) l.blend = **blend;
    if (auto v = tryRead(j, "amount", [](const json& v) { return jr::number(v); })) l.amount = *v;
    // LayerRange is strict, so a range lacking one key is dropped whole and the layer falls back
    // to acting on every colour.
    if (auto v = tryRead(j, "range", [](const json& v) { return fromJson(v, static_cast<LayerRange*>(nullptr)); }))
        l.range = *v;
    if (auto v = tryRead(j, "enabled", [](const json& v) { return jr::boolean(v); })) l.enabled = *v;
    l.group = tryRead(j, "group", [](const json& v) { return jr::uuid(v); });
    if (auto v = tryRead(j, "note", [](const json& v) { return jr::text(v); })) l.note = *v;
    l.mix = tryRead(j, "mix", [](const json& v) { return fromJson(v, static_cast<LookMix*>(nullptr)); });
    l.shift = tryRead(j, "shift", [](const json& v) { return fromJson(v, static_cast<ColourShift*>(nullptr)); });
    if (!l.shift && l.kind == LayerKind::shift) l.shift = ColourShift{};
    l.curves = tryRead(j, "curves", [](const json& v) { return fromJson(v, static_cast<ColourCurves*>(nullptr)); });
    if (!l.curves && l.kind == LayerKind::curves) l.curves = ColourCurves{};
    if (auto v = tryRead(j, "basic", [](const json& v) { return fromJson(v, static_cast<BasicAdjust*>(nullptr)); }))
        l.basic = *v;
    l.mono = tryRead(j, "mono", [](const json& v) { return fromJson(v, static_cast<MonoMix*>(nullptr)); });
    if (!l.mono && l.kind == LayerKind::mono) l.mono = MonoMix{};
    return l;
}

}  // namespace k58
