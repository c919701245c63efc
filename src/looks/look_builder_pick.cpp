// Picking a colour on the photo: a new Colour Shift layer that reaches it, or an existing
// layer's range set around it, each measured as the colour reaches that layer.
#include <cmath>
#include <limits>

#include "looks/look_builder.h"
#include "looks/look_stack_evaluator.h"

namespace k58 {

namespace {

// The stack that colours pass through before reaching layer `index`: no solo, plain dials.
LookStack below(const LookStack& stack, std::size_t index) {
    // The whole-stack copy is cut down to the layers under `index`; the clamp keeps `resize` from
    // growing the list with empty layers when `index` lies past the end.
    LookStack s = stack;
    s.layers.resize(std::min(index, s.layers.size()));
    s.solo.reset();
    s.dials = LookDials{};
    s.tidy();
    return s;
}

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

std::optional<Vec3> LookBuilder::averageColour(const QImage& picture, QPointF at, int radius) {
    // `at` is a fraction of the picture's width and height, so (0.5, 0.5) is the middle. Casting a
    // NaN or infinity to int below would be undefined.
    if (picture.isNull() || !std::isfinite(at.x()) || !std::isfinite(at.y())) return std::nullopt;
    const double W = picture.width(), H = picture.height();
    const double cx = std::round(W * at.x()), cy = std::round(H * at.y());
    // Beyond this the square cannot touch the picture, and the cast below stays defined.
    constexpr double far = 1e9;
    if (std::fabs(cx) > far || std::fabs(cy) > far) return std::nullopt;
    // Radius 3 gives a 7 by 7 square. At the top left corner it spans -3 to 3 and the cut keeps 4
    // by 4 pixels, so the mean covers only real ones.
    const QRect square(int(cx) - radius, int(cy) - radius, 2 * radius + 1, 2 * radius + 1);
    const QRect cut = square.intersected(picture.rect());
    if (cut.isEmpty()) return std::nullopt;
    const auto bytes = LookChecks::rgba(picture.copy(cut), cut.width(), cut.height());
    if (bytes.empty()) return std::nullopt;
    Vec3 sum{0, 0, 0};
    const std::size_t count = bytes.size() / 4;
    for (std::size_t i = 0; i < count; ++i)
        for (int k = 0; k < 3; ++k) sum[k] += bytes[4 * i + std::size_t(k)];
    // Dividing by 255 as well as the count brings the mean to 0..1; alpha is left out of the sum.
    for (double& v : sum) v /= double(count) * 255;
    return sum;
}

void LookBuilder::beginPick(const PickTarget& target) {
    setPicking(target);
    setSideBySide(false);
    if (mode_ != Mode::photo) {
        setMode(Mode::photo);
        render();
    }
}

std::optional<LookLayer> LookBuilder::pick(QPointF at, const QImage& picture) {
    const PickTarget target = picking_.value_or(PickTarget(NewLayerPick{}));
    const QImage& source = picture.isNull() ? before_ : picture;
    const std::optional<Vec3> sampled = source.isNull() ? std::nullopt : averageColour(source, at, 3);
    // Picking ends before the sample is checked, so a click that misses the picture also leaves
    // the mode.
    setPicking(std::nullopt);
    if (!sampled) return std::nullopt;

    auto find = [this](const Uuid& id) -> std::optional<LookLayer> {
        for (const LookLayer& l : stack_.layers)
            if (l.id == id) return l;
        return std::nullopt;
    };
    if (std::holds_alternative<NewLayerPick>(target)) {
        // With the layer at 1 selected, the new one lands at 2, so the colour is measured through
        // layers 0 and 1. With nothing selected it passes through the whole stack.
        std::size_t index = stack_.layers.size();
        for (std::size_t i = 0; i < stack_.layers.size(); ++i)
            if (selection_ && stack_.layers[i].id == *selection_) index = i + 1;
        const Vec3 seen = LookStack::Evaluator(below(stack_, index)).apply(*sampled);
        const std::string name = ColourName::describe(seen);
        LookLayer layer(name, LayerKind::shift);
        layer.range = ColourName::range(seen);
        layer.note = "Picked on the photo: " + lower(name) +
                     ". Turn its hue, saturation and brightness here; the range below says which colours it reaches.";
        add(layer);
        setShowRange(true);
        // Looked up again because `add` stores its own copy, which may have taken on the selected
        // layer's group.
        return find(layer.id);
    }
    const Uuid id = std::get<Uuid>(target);
    std::optional<std::size_t> index;
    for (std::size_t i = 0; i < stack_.layers.size() && !index; ++i)
        if (stack_.layers[i].id == id) index = i;
    if (!index) return std::nullopt;
    // The layer itself is left out, since its range is tested on the colour coming in, not on its
    // own output.
    const Vec3 seen = LookStack::Evaluator(below(stack_, *index)).apply(*sampled);
    updateLayer(id, "Pick a colour", [&](LookLayer& l) { l.range = ColourName::range(seen); });
    setSelection(id);
    setShowRange(true);
    return find(id);
}

}  // namespace k58
