/*
 * Encodes both recipes as JSON, interpolates the two trees recursively and decodes the result,
 * then sets the crop and the look separately. A non-finite number, a mixed result that is no
 * object, or an exception falls back to the nearer recipe.
 */
#include "colour/edit_blend.h"

#include "edit/edit_settings.h"

#include <cmath>

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace k58 {
namespace {

bool allFinite(const json& j) {
    // Only floating-point values can be non-finite, so integers, texts and switches pass.
    if (j.is_number_float()) return std::isfinite(j.get<double>());
    if (j.is_array() || j.is_object())
        for (const auto& item : j)
            if (!allFinite(item)) return false;
    return true;
}

}  // namespace

json mix(const json& x, const json& y, double t) {
    if (x.is_number() && y.is_number()) {
        double a = x.get<double>(), b = y.get<double>();
        return a + (b - a) * t;
    }
    if (x.is_array() && y.is_array() && x.size() == y.size()) {
        json out = json::array();
        for (size_t i = 0; i < x.size(); ++i) out.push_back(mix(x[i], y[i], t));
        return out;
    }
    if (x.is_object() && y.is_object()) {
        json out = x;
        // Starting from a copy of x, keys that y lacks keep x's value.
        for (auto& [key, value] : out.items())
            if (auto it = y.find(key); it != y.end()) value = mix(value, *it, t);
        return out;
    }
    return t < 0.5 ? x : y;
}

EditSettings blend(const EditSettings& a, const EditSettings& b, double t) {
    if (std::isnan(t) || t <= 0) return a;  // a t that is no number is taken as 0
    if (t >= 1) return b;
    const EditSettings& nearer = t < 0.5 ? a : b;

    EditSettings r;
    try {
        // The plain encoding, not the repairing writer: a recipe holding a non-finite number
        // cannot be encoded and so is not blended.
        json A = toJson(a), B = toJson(b);
        if (!allFinite(A) || !allFinite(B)) return nearer;
        json mixed = mix(A, B, t);
        if (!mixed.is_object()) return nearer;
        mixed["crop"] = toJson(nearer)["crop"];
        r = fromJson(json::parse(mixed.dump()), static_cast<EditSettings*>(nullptr));
    } catch (...) {
        return nearer;
    }
    // Copied directly, so the crop does not depend on the trip through JSON.
    r.crop = nearer.crop;

    // A look ID is text, which the mix would switch at 0.5; the cases below fade strengths
    // instead. When both sides name the same look, the mixed values stand.
    bool aLook = a.lookID.has_value(), bLook = b.lookID.has_value();
    if (aLook && !bLook) {
        r.lookID = a.lookID;
        r.strength = (1 - t) * a.strength;
    } else if (!aLook && bLook) {
        r.lookID = b.lookID;
        r.strength = t * b.strength;
    } else if (aLook && bLook && *a.lookID != *b.lookID) {
        r.lookID = a.lookID;
        r.strength = (1 - t) * a.strength;
        // At t = 0.25 with strengths 0.8 and 0.4, a's look stays at 0.6 and b's layer gets 0.1.
        LUTLayer layer;
        layer.lookID = *b.lookID;
        layer.amount = t * b.strength;
        r.colour.layers.push_back(layer);
    }
    return r;
}

}  // namespace k58
