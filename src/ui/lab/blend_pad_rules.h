#pragma once
// The blend pad's rules apart from its widget: the pad's side, where a press puts the puck,
// the weights line, the corner titles and what setting a corner does to the mix.
#include <array>
#include <optional>
#include <string>

#include "looks/look_layer.h"

namespace k58::lab {

struct BlendPadRules {
    static constexpr double maxSide = 300;
    // The square's side in a space: the smaller of its width and height, at most 300.
    static double side(double width, double height);
    // The puck at a pointer position on a pad of that side, each axis held to 0…1.
    static std::pair<double, double> puck(double px, double py, double side);
    // "↖ 44%   ↗ 6%   ↙ 44%   ↘ 6%".
    static std::string weightsText(const LookMix& mix);
    static const char* cornerTitle(int corner);  // "Top left" …
    // The empty stack a corner falls back to.
    static LookStack emptyCorner() { return LookStack("Empty"); }
    // Pads the corners to four with empty stacks, then puts `stack` (none: an empty one) at
    // corner i; other indices only pad.
    static void setCorner(LookMix& mix, int corner, const std::optional<LookStack>& stack);
    // A variant as a corner: its alternatives emptied and its solo cleared.
    static LookStack variantCorner(const LookStack& variant);
    // A look as a corner: a stack named after it holding one look layer.
    static LookStack lookCorner(const std::string& lookID, const std::string& name);
};

}  // namespace k58::lab
