#pragma once
// A layered look prepared once for evaluation: every layer compiled into a colour function
// with its blend, strength and range, grouped layers gathered into group nodes, solo and
// dials decided. apply() then only does arithmetic, from any number of threads at once.
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "colour/color_space.h"
#include "colour/look.h"
#include "looks/layer_blend.h"
#include "looks/look_stack.h"

namespace k58 {

class LookStack::Evaluator {
public:
    using ColourFunction = std::function<Vec3(const Vec3&)>;

    struct Prepared {
        ColourFunction f;                 // holds what it needs by value
        LayerBlend blend = LayerBlend::normal;
        double amount = 1;                // a fraction; may be negative or above 1
        std::optional<LayerRange> range;  // none: everywhere at weight 1
    };
    struct Group {
        std::vector<Prepared> members;
        LayerBlend blend = LayerBlend::normal;
        double amount = 1;  // a fraction
    };
    using Node = std::variant<Prepared, Group>;

    // The resolver is called only here, never by apply().
    explicit Evaluator(const LookStack& stack, const LookResolver& looks = registryLooks());

    // A layer's prepared form, or none when it has no effect or cannot be built.
    static std::optional<Prepared> prepare(const LookLayer& layer, const LookResolver& looks);
    // The blend of top over base (encoded colours).
    static Vec3 blend(const Vec3& base, const Vec3& top, LayerBlend mode) { return blendColours(base, top, mode); }

    Vec3 apply(const Vec3& colour) const;

    const std::vector<Node>& nodes() const { return nodes_; }
    const std::optional<LookDials>& dials() const { return dials_; }

private:
    std::vector<Node> nodes_;
    std::optional<LookDials> dials_;
};

}  // namespace k58
