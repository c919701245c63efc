#pragma once
// What a look does that a photographer should know before saving it: what it newly clips
// on a picture, how far it stretches smooth gradients, and how it moves skin colours. And
// plain names for colours picked on a photo. Pure functions, safe on any thread.
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QImage>

#include "colour/color_space.h"
#include "looks/look_layer.h"
#include "looks/look_stack.h"

namespace k58 {

struct ProofCheck {
    enum class Kind { clipping, banding, skin };
    Kind kind = Kind::clipping;
    bool ok = true;
    std::string title;
    std::string detail;
    friend bool operator==(const ProofCheck&, const ProofCheck&) = default;
};
const char* rawValue(ProofCheck::Kind);

namespace LookChecks {

struct Clip {
    double high = 0;  // share of pixels the look newly pushes to pure white
    double low = 0;   // share newly pushed to black
    QImage overlay;   // red where white, blue where black; null when nothing is marked
    friend bool operator==(const Clip& a, const Clip& b) { return a.high == b.high && a.low == b.low; }
};

struct Ramp {
    const char* name;
    Vec3 from;
    Vec3 to;
    std::optional<double> hue;
};
const std::array<Ramp, 9>& ramps();
const std::array<Vec3, 8>& skinSwatches();

struct Banding {
    double worst = 0;
    std::string name;  // the ramp of the worst stretch; empty when nothing stretches
    bool reverses = false;
};
struct Skin {
    double dh = 0;
    double lowHue = 360;
    double highHue = 0;
    double chroma = 0;
    bool mono = false;
};

// The picture drawn into width × height premultiplied RGBA bytes, nearest pixel; empty
// for a null picture or a size below 1.
std::vector<std::uint8_t> rgba(const QImage& image, int width, int height);
Clip clipping(const QImage& before, const QImage& after);
ProofCheck clippingCheck(const std::vector<std::pair<std::string, Clip>>& tiles);
Banding banding(const LookStack::Evaluator& look);
Skin skin(const LookStack::Evaluator& look);
// Banding, then skin.
std::vector<ProofCheck> lookChecks(const LookStack& stack, const LookResolver& looks = registryLooks());
std::vector<ProofCheck> lookChecks(const Banding& banding, const Skin& skin);

}  // namespace LookChecks

namespace ColourName {
// "Dark reds", "Skin tones", "Middle greys", …
std::string describe(const Vec3& encoded);
// A range that selects colours like this one.
LayerRange range(const Vec3& encoded);
}  // namespace ColourName

}  // namespace k58
