/*
 * Turns a colour into a grey whose lightness depends on its hue, using eight weights set around
 * the hue circle. apply() measures the colour in OKLab and asks amountAtHue() for the weight to
 * add. The named filters are fixed sets of weights, and filter() recognises one by comparing
 * values, so no filter name is stored in the JSON.
 */
#include "looks/mono_mix.h"
#include "platform/enum_rows.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "looks/colour_steps.h"
#include "looks/look_json.h"

namespace k58 {

using nlohmann::json;

namespace {

struct FilterRow {
    MonoMix::Filter value;
    const char* raw;
    const char* title;
};
constexpr std::array<FilterRow, 6> filterRows{{
    {MonoMix::Filter::none, "none", "No Filter"},
    {MonoMix::Filter::yellow, "yellow", "Yellow Filter"},
    {MonoMix::Filter::orange, "orange", "Orange Filter"},
    {MonoMix::Filter::red, "red", "Red Filter"},
    {MonoMix::Filter::green, "green", "Green Filter"},
    {MonoMix::Filter::blue, "blue", "Blue Filter"},
}};
static_assert(inEnumOrder(filterRows));

}  // namespace

const char* MonoMix::rawValue(Filter f) { return textOf(filterRows, f, &FilterRow::raw); }

const char* MonoMix::title(Filter f) { return textOf(filterRows, f, &FilterRow::title); }

std::vector<double> MonoMix::preset(Filter f) {
    switch (f) {
        case Filter::none: return {0, 0, 0, 0, 0, 0, 0, 0};
        case Filter::yellow: return {10, 15, 20, 0, -10, -30, -15, 0};
        case Filter::orange: return {25, 30, 15, -5, -25, -45, -25, 5};
        case Filter::red: return {45, 35, 10, -25, -40, -60, -30, 15};
        case Filter::green: return {-25, -10, 15, 35, 10, -10, -20, -20};
        case Filter::blue: return {-35, -25, -15, -5, 20, 40, 25, 0};
    }
    return {};
}

std::optional<MonoMix::Filter> MonoMix::filter() const {
    // The comparison is exact: changing one weight slightly gives no filter.
    for (Filter f : allFilters)
        if (preset(f) == mix) return f;
    return std::nullopt;
}

double MonoMix::amountAtHue(double h) const {
    if (mix.size() != 8) return 0;
    for (size_t i = 0; i < 8; ++i) {
        const size_t j = (i + 1) % 8;
        // Wrapping lets the last segment run from hue 7 back to hue 0. Halfway between weights 45
        // and 35 the result is 40.
        const double span = looks::wrapDegrees(hues[j] - hues[i]);
        const double d = looks::wrapDegrees(h - hues[i]);
        if (d <= span) return mix[i] + looks::smoothstep(d / span) * (mix[j] - mix[i]);
    }
    return 0;
}

Vec3 MonoMix::apply(const Vec3& encoded) const {
    const Vec3 lab = CS::toOKLab(CS::toLinear(encoded));
    double L = lab[0];
    const double C = std::hypot(lab[1], lab[2]);
    // Near grey the hue is meaningless, so the lightness is left alone.
    if (C > 1e-5) {
        const double w = amountAtHue(looks::hueOf(lab[1], lab[2]));
        // Chroma 0.12 with weight 45 adds 0.45 × 0.22 = 0.099; the cap is reached at chroma 0.15.
        L += std::min(C / 0.12, 1.25) * (w / 100 * 0.22);
    }
    // Written negated so that NaN also becomes black.
    if (!(L > 0)) return {0, 0, 0};
    // A neutral's OKLab lightness is the cube root of its linear value, hence the cube.
    const double grey = CS::toEncoded(L * L * L);
    return {grey, grey, grey};
}

json toJson(const MonoMix& m) { return json{{"mix", m.mix}}; }

MonoMix fromJson(const json& j, MonoMix*) {
    looks::requireObject(j);
    MonoMix m;
    auto values = looks::tryRead(j, "mix", [](const json& v) { return jsonread::numbers(v); });
    // amountAtHue() needs eight weights, so a list of another length is replaced whole by zeros.
    m.mix = values && values->size() == 8 ? *values : std::vector<double>(8, 0.0);
    return m;
}

}  // namespace k58
