#pragma once
// A recipe with one of its fields given another value, for tests that go through every row
// of the field table. A field of a new type needs its line here.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "edit/edit_settings.h"

namespace k58::test {

inline void move(double& v) { v += 7; }
inline void move(bool& v) { v = !v; }
inline void move(std::optional<std::string>& v) { v = v ? std::nullopt : std::optional<std::string>("moved"); }
template <class E>
    requires std::is_enum_v<E>
void move(E& e) {
    const auto cases = allCases<E>();
    for (std::size_t i = 0; i < cases.size(); ++i)
        if (cases[i] == e) {
            e = cases[(i + 1) % cases.size()];
            return;
        }
}
inline void move(CurveSet& c) { c.blue = {{0, 0.1}, {1, 1}}; }
inline void move(GradeWheel& w) { w.sat += 10; }
inline void move(std::vector<MixerBand>& m) { m.back().lum += 3; }
inline void move(BrushLayer& b) { b.strokes.push_back({{{0.5, 0.5}}, 0.05, false}); }
inline void move(std::vector<RetouchSpot>& v) { v.emplace_back(); }
inline void move(std::vector<RemoveRegion>& v) { v.emplace_back(); }
inline void move(PortraitSettings& p) { p.teeth += 20; }
inline void move(CropSettings& c) { c.quarterTurns = (c.quarterTurns + 1) % 4; }
inline void move(NegativeSettings& n) { n.enabled = !n.enabled; }
inline void move(ColorEdit& c) {
    ColorPin pin = ColorPin::at({0.6, 0.1, 40});
    pin.dH = 10;
    c.pins.push_back(pin);
}
inline void move(std::vector<MaskLayer>& m) {
    MaskLayer layer;
    layer.parts.push_back(MaskPart(MaskPart::Kind::people));
    m.push_back(layer);
}

// `base` with its field number `index` (declaration order) moved.
inline EditSettings withMoved(EditSettings base, std::size_t index) {
    std::size_t at = 0;
    EditSettings::visitFields(base, [&](std::string_view, auto& field) {
        if (at++ == index) move(field);
    });
    return base;
}

}  // namespace k58::test
