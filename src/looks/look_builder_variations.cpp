// Exploring around the look: eight seeded variations, and the Blend Pad that mixes the
// look's variants on a pad.
#include <algorithm>
#include <cmath>

#include "looks/look_builder.h"

namespace k58 {

namespace {

double wrapHue(double h) {
    double r = std::fmod(h, 360.0);
    if (r < 0) r += 360;
    return r;
}

constexpr const char* blendPadNote = "Drag the puck between the corners. Each corner is a variant or a look.";

}  // namespace

LookStack LookBuilder::vary(const LookStack& stack, double f, SeededRandom& rng) {
    LookStack s = stack;
    s.solo.reset();
    const double r1 = rng.signedUnit(), r2 = rng.signedUnit(), r3 = rng.signedUnit(), r4 = rng.signedUnit();
    s.dials.tone = std::clamp(s.dials.tone + r1 * 30 * f, 0.0, 150.0);
    s.dials.colour = std::clamp(s.dials.colour + r2 * 40 * f, 0.0, 150.0);
    s.dials.saturation = std::clamp(s.dials.saturation + r3 * 30 * f, -100.0, 100.0);
    s.dials.warmth = std::clamp(s.dials.warmth + r4 * 30 * f, -100.0, 100.0);
    for (LookLayer& l : s.layers) {
        if (!l.enabled) continue;
        l.amount = std::clamp(l.amount * (1 + rng.signedUnit() * 0.4 * f), -100.0, 200.0);
        switch (l.kind) {
            case LayerKind::adjust:
            case LayerKind::snapshot: {
                const double d = rng.signedUnit() * 30 * f;
                for (GradeWheel* w : {&l.recipe.gradeShadows, &l.recipe.gradeMidtones, &l.recipe.gradeHighlights})
                    w->hue = wrapHue(w->hue + d);
                break;
            }
            case LayerKind::colour: l.fill = turn(l.fill, rng.signedUnit() * 30 * f); break;
            case LayerKind::gradient: {
                const double d = rng.signedUnit() * 25 * f;
                for (auto& stop : l.gradient) stop = turn(stop, d);
                break;
            }
            default: break;
        }
    }
    return s;
}

void LookBuilder::makeVariations(bool shuffle) {
    if (shuffle) variationSeed_ += 0x9E3779B9ULL;
    SeededRandom rng{variationSeed_ + 0x9E3779B97F4A7C15ULL};
    const double f = variationSpread_ / 100;
    variations_.clear();
    for (int i = 0; i < 8; ++i) variations_.push_back(vary(stack_, f, rng));
    variationImages_.assign(8, QImage());
    notify(Change::variations);
    renderVariations();
}

void LookBuilder::useVariation(int index) {
    if (index < 0 || index >= int(variations_.size())) return;
    const LookStack taken = variations_[std::size_t(index)];
    change("Variation", [&](LookStack& next) {
        next.layers = taken.layers;
        next.dials = taken.dials;
    });
    makeVariations(true);
}

void LookBuilder::makeMix() {
    storeCurrentVariant();
    LookMix mix;
    for (std::size_t i = 0; i < variants_.size() && i < 4; ++i) {
        LookStack corner = variants_[i];
        corner.alternatives.reset();
        corner.solo.reset();
        mix.corners.push_back(std::move(corner));
    }
    mix.x = mix.y = 0.5;
    LookLayer pad("Blend Pad", LayerKind::mix);
    pad.note = blendPadNote;
    pad.mix = std::move(mix);
    if (variants_.size() < 2) {
        add(pad);
    } else {
        variants_.push_back(LookStack(stack_.name, {pad}));
        dirty_ = true;
        switchVariant(int(variants_.size()) - 1);
    }
    for (const LookLayer& l : stack_.layers)
        if (l.kind == LayerKind::mix) {
            setSelection(l.id);
            break;
        }
}

std::string LookBuilder::cornerName(const LookStack& corner) const {
    if (corner.layers.empty()) return "Empty";
    if (corner.layers.size() == 1 && corner.layers[0].kind == LayerKind::look && corner.layers[0].lookID) {
        if (host_)
            if (auto look = host_->look(*corner.layers[0].lookID)) return look->name;
        return "Look";
    }
    const auto names = variantNames();
    for (std::size_t v = 0; v < variants_.size(); ++v) {
        const auto& layers = variants_[v].layers;
        if (layers.size() == corner.layers.size() &&
            std::equal(layers.begin(), layers.end(), corner.layers.begin(),
                       [](const LookLayer& a, const LookLayer& b) { return a.id == b.id; }))
            return "Variant " + names[v];
    }
    if (corner.layers.size() == 1) return corner.layers[0].name;
    return corner.layers[0].name + " + " + corner.layers[1].name;
}

}  // namespace k58
