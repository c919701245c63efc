/*
 * Builds nudged copies of one edit and arranges them around the edit itself. Each copy starts from
 * the base, not from the take before it, runs its own change and is then clamped in eight fields,
 * touched or not, so a base that was out of range there comes back into range too. The grid
 * function only orders the takes it is given and recomputes nothing.
 */
#include "looks/variations.h"

#include <algorithm>
#include <functional>

namespace k58::Variations {

namespace {

double clampTo(double v, double lo, double hi) {
    // A NaN field becomes the lower end rather than travelling on into the take.
    if (!(v > lo)) return lo;
    return v > hi ? hi : v;
}

LookVariation take(const EditSettings& base, const char* name, const std::function<void(EditSettings&)>& change) {
    EditSettings s = base;
    change(s);
    // Clamping comes after the change, so a nudge near the end of a range is cut short: warmth 90
    // under "Warmer" at step 1.8 reaches 129.6 and is stored as 100.
    s.warmth = clampTo(s.warmth, -100, 100);
    s.fade = clampTo(s.fade, 0, 100);
    s.contrast = clampTo(s.contrast, -100, 100);
    s.vibrance = clampTo(s.vibrance, -100, 100);
    s.saturation = clampTo(s.saturation, -100, 100);
    s.grain = clampTo(s.grain, 0, 100);
    s.halation = clampTo(s.halation, 0, 100);
    s.density = clampTo(s.density, 0, 100);
    return {name, std::move(s)};
}

}  // namespace

std::vector<LookVariation> around(const EditSettings& base, double step) {
    const double k = step;
    return {
        take(base, "Warmer", [k](EditSettings& s) { s.warmth += 22 * k; }),
        take(base, "Punchier", [k](EditSettings& s) { s.contrast += 18 * k; s.vibrance += 12 * k; }),
        take(base, "Cooler", [k](EditSettings& s) { s.warmth -= 22 * k; }),
        take(base, "Softer", [k](EditSettings& s) { s.fade += 14 * k; s.contrast -= 14 * k; }),
        take(base, "More film",
             [k](EditSettings& s) {
                 // The switch is not scaled by the step, so even a step of 0 turns film on here.
                 s.filmOn = true;
                 s.grain += 18 * k;
                 s.halation += 14 * k;
                 s.density += 14 * k;
             }),
        take(base, "Cleaner", [k](EditSettings& s) { s.grain -= 25 * k; s.halation -= 20 * k; s.fade -= 12 * k; }),
        take(base, "Richer", [k](EditSettings& s) { s.saturation += 10 * k; s.density += 16 * k; }),
        take(base, "Faded", [k](EditSettings& s) { s.fade += 26 * k; s.saturation -= 14 * k; }),
    };
}

std::vector<LookVariation> gridItems(const std::vector<LookVariation>& takes, const EditSettings& centre) {
    std::vector<LookVariation> items;
    // Eight takes split at 4, which puts the centre at index 4 of nine; with two takes the centre
    // follows both.
    const std::size_t split = std::min<std::size_t>(4, takes.size());
    items.insert(items.end(), takes.begin(), takes.begin() + static_cast<std::ptrdiff_t>(split));
    items.push_back({centreName, centre});
    items.insert(items.end(), takes.begin() + static_cast<std::ptrdiff_t>(split), takes.end());
    return items;
}

}  // namespace k58::Variations
