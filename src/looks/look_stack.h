#pragma once
// A layered look as the Lab builds it: layers in evaluation order, the groups they belong
// to, an optional solo, the look's dials, its variants and the film extras beside it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "looks/layer_blend.h"
#include "looks/look_dials.h"
#include "looks/look_extras.h"
#include "looks/look_layer.h"
#include "platform/uuid.h"

namespace k58 {

struct Look;

struct LayerGroup {
    Uuid id = Uuid::random();
    std::string name;
    LayerBlend blend = LayerBlend::normal;
    double amount = 100;
    bool enabled = true;
    bool collapsed = false;
    friend bool operator==(const LayerGroup&, const LayerGroup&) = default;
};

// Finds a look by id; called only while an evaluator is being prepared.
using LookResolver = std::function<std::optional<Look>(const std::string&)>;
// The shared look registry as a resolver: the default wherever a resolver may be left out.
LookResolver registryLooks();

struct LookStack {
    std::string name = "Look";
    std::vector<LookLayer> layers;
    std::vector<LayerGroup> groups;
    std::optional<Uuid> solo;
    LookDials dials;
    std::vector<CustomDial> customDials;
    std::optional<std::vector<LookStack>> alternatives;
    std::optional<int> position;
    LookExtras extras;

    LookStack() = default;
    explicit LookStack(std::string name, std::vector<LookLayer> layers = {})
        : name(std::move(name)), layers(std::move(layers)) {}

    // The layer's amount in percent after the custom dials: the last link naming the layer
    // (dial order, then link order) sets from + (to − from) · value / 100.
    double amount(const LookLayer& layer) const;

    // Repairs references editing can leave behind: each group's layers gathered at its
    // first member, dangling group ids cleared, unused groups dropped, dial links to
    // missing layers dropped, a solo on nothing cleared. A tidy stack stays unchanged.
    void tidy();

    class Evaluator;
    // An n³ RGBA cube of the stack (red fastest), every output clamped to 0…1.
    std::vector<float> bake(int size, const LookResolver& looks = registryLooks()) const;

    friend bool operator==(const LookStack&, const LookStack&);
};

// Strict: all six keys, blend by name.
nlohmann::json toJson(const LayerGroup&);
LayerGroup fromJson(const nlohmann::json&, LayerGroup*);
// Forgiving per key (an array with one bad element falls back whole); "solo" is written
// when set but never read. Nested stacks (variants, mix corners) are read only a few
// levels deep. Throws jsonread::JsonDecodeError only for a value that is not an object.
nlohmann::json toJson(const LookStack&);
LookStack fromJson(const nlohmann::json&, LookStack*);

// How many stacks may nest inside one another in a file (a stack's variants and the
// corners of its mix layers each count one level).
inline constexpr int maxStackNesting = 4;

}  // namespace k58
