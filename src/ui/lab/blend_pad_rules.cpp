/*
 * Turns sizes, pointer positions and mixes into what a four-corner pad shows, and builds the
 * stacks its corners hold. The functions keep no state; setCorner is the one that changes its
 * argument. Corners run top left, top right, bottom left, bottom right throughout.
 */
#include "ui/lab/blend_pad_rules.h"

#include <algorithm>
#include <cmath>

#include "ui/lab/lab_editor_rules.h"

namespace k58::lab {

// 500 × 220 gives 220, 800 × 600 gives 300, and a negative size gives 0.
double BlendPadRules::side(double width, double height) {
    return std::max(0.0, std::min({width, height, maxSide}));
}

std::pair<double, double> BlendPadRules::puck(double px, double py, double side) {
    auto axis = [&](double p) {
        // A pad with no side, or a position that is not finite, puts the axis in the middle
        // instead of dividing by zero. On a side of 200, 50 gives 0.25 and 260 is held to 1.
        if (!(side > 0) || !std::isfinite(p)) return 0.5;
        return std::clamp(p / side, 0.0, 1.0);
    };
    return {axis(px), axis(py)};
}

std::string BlendPadRules::weightsText(const LookMix& mix) {
    static constexpr std::array<const char*, 4> arrows{"↖", "↗", "↙", "↘"};
    const auto w = mix.weights();
    std::string text;
    for (std::size_t i = 0; i < 4; ++i) {
        if (i) text += "   ";
        text += std::string(arrows[i]) + " " + percentText(w[i] * 100);
    }
    return text;
}

const char* BlendPadRules::cornerTitle(int corner) {
    static constexpr std::array<const char*, 4> titles{"Top left", "Top right", "Bottom left", "Bottom right"};
    return corner >= 0 && corner < 4 ? titles[std::size_t(corner)] : "";
}

void BlendPadRules::setCorner(LookMix& mix, int corner, const std::optional<LookStack>& stack) {
    while (mix.corners.size() < 4) mix.corners.push_back(emptyCorner());
    if (corner < 0 || corner >= 4) return;
    mix.corners[std::size_t(corner)] = stack ? *stack : emptyCorner();
}

LookStack BlendPadRules::variantCorner(const LookStack& variant) {
    LookStack s = variant;
    s.alternatives = std::vector<LookStack>{};
    s.solo.reset();
    return s;
}

LookStack BlendPadRules::lookCorner(const std::string& lookID, const std::string& name) {
    LookLayer layer(name, LayerKind::look);
    layer.lookID = lookID;
    return LookStack(name, {layer});
}

}  // namespace k58::lab
