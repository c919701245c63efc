/*
 * Mixes the colour before a look with the colour its layers made, and turns the dial records into
 * JSON and back. The mix runs in OKLab for lightness, colour and saturation, then in linear light
 * for warmth, and ends encoded.
 */
#include "looks/look_dials.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "looks/colour_steps.h"
#include "platform/json_read.h"
#include "platform/pixel_maths.h"

namespace k58 {

using nlohmann::json;
namespace jr = jsonread;

Vec3 LookDials::apply(const Vec3& before, const Vec3& after) const {
    const Vec3 base = looks::clampedToOKLab(before);
    const Vec3 look = looks::clampedToOKLab(after);
    const double share = amount / 100;
    // Amount 50 with tone 50 keeps a quarter of the lightness change. Amount 0 returns to the base
    // colour, yet saturation and warmth still act, since share does not scale them.
    double L = base[0] + share * (tone * (look[0] - base[0]) / 100);
    double a = base[1] + share * (colour * (look[1] - base[1]) / 100);
    double b = base[2] + share * (colour * (look[2] - base[2]) / 100);
    if (saturation != 0) {
        const double k = std::sqrt(a * a + b * b);
        const double s = k > 0 ? std::clamp(k / 0.04, 0.0, 1.0) : 0.0;
        // Spares near-greys: chroma 0.02 gives a weight of 0.5, so saturation 50 multiplies by
        // 1.25 there and by 1.5 from 0.04 up.
        const double w = s * s * (3 - 2 * s);
        // The floor stops values below -100 from flipping colours to the opposite hue.
        const double factor = std::max(0.0, 1 + saturation / 100 * w);
        a *= factor;
        b *= factor;
    }
    Vec3 linear = CS::fromOKLab({L, a, b});
    if (warmth != 0) {
        const double x = warmth / 800;
        // Dividing by the luma of the gains keeps a grey's luma while its tint changes.
        const double n = luma(1 + x, 1.0, 1 - x);
        linear[0] *= (1 + x) / n;
        linear[1] *= 1 / n;
        linear[2] *= (1 - x) / n;
    }
    return CS::toEncoded(linear);
}

json toJson(const LookDials& d) {
    return json{{"amount", d.amount}, {"tone", d.tone}, {"colour", d.colour},
                {"saturation", d.saturation}, {"warmth", d.warmth}};
}

// The unnamed pointer only selects the overload by type, so callers pass a typed null.
LookDials fromJson(const json& j, LookDials*) {
    return LookDials{jr::number(j, "amount"), jr::number(j, "tone"), jr::number(j, "colour"),
                     jr::number(j, "saturation"), jr::number(j, "warmth")};
}

json toJson(const DialLink& l) { return json{{"layer", l.layer.text()}, {"from", l.from}, {"to", l.to}}; }

DialLink fromJson(const json& j, DialLink*) {
    return DialLink{jr::uuid(jr::member(j, "layer")), jr::number(j, "from"), jr::number(j, "to")};
}

json toJson(const CustomDial& d) {
    json links = json::array();
    for (const auto& l : d.links) links.push_back(toJson(l));
    return json{{"id", d.id.text()}, {"name", d.name}, {"value", d.value}, {"links", links}};
}

CustomDial fromJson(const json& j, CustomDial*) {
    CustomDial d;
    d.id = jr::uuid(jr::member(j, "id"));
    d.name = jr::text(j, "name");
    d.value = jr::number(j, "value");
    d.links = jr::list(jr::member(j, "links"), [](const json& e) { return fromJson(e, static_cast<DialLink*>(nullptr)); });
    return d;
}

}  // namespace k58
