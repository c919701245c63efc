#pragma once
// Judging what a look does to one test photo: the before and after renders compared for more
// pure white, more pure black, more clipped mid-tone colours, skin that changes hue or
// colourfulness, and smooth gradients made steeper (a sign of banding). Pure functions of the
// two pictures; faces come from a finder the caller passes in.
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace k58 {

enum class StressIssue { highlights, shadows, colours, skin, banding };
inline constexpr std::array<StressIssue, 5> allStressIssues{StressIssue::highlights, StressIssue::shadows,
                                                            StressIssue::colours, StressIssue::skin,
                                                            StressIssue::banding};

const char* rawValue(StressIssue issue);
// "Blows highlights", "Crushes shadows", ...
const char* title(StressIssue issue);
// The symbol name of ui/icons.h.
const char* symbol(StressIssue issue);

using StressFinding = std::pair<StressIssue, std::string>;

namespace StressTest {

// One render read back: sRGB-encoded RGBA floats, rows from the top.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<float> values;
    const float* at(int x, int y) const { return values.data() + 4 * (std::size_t(y) * std::size_t(width) + std::size_t(x)); }
};

// A face's box normalised to the picture, origin at the bottom-left corner.
struct FaceBox {
    double x = 0, y = 0, width = 0, height = 0;
};
// The faces of a picture in the detector's order; none when detection failed.
using FaceSource = std::function<std::optional<std::vector<FaceBox>>(const Pixels&)>;

// What the look made worse, at most one finding per issue, in issue order. Pictures of
// different sizes, or a before picture under 9 pixels either way, give none. Without a face
// finder there is no skin test.
std::vector<StressFinding> check(const Pixels& before, const Pixels& after, const FaceSource& faces = {});

// At most `max` items spread evenly over the list: item ⌊i · count / max⌋ for i below max.
template <class T>
std::vector<T> spread(const std::vector<T>& items, std::size_t max) {
    if (items.size() <= max) return items;
    std::vector<T> out;
    out.reserve(max);
    for (std::size_t i = 0; i < max; ++i) out.push_back(items[i * items.size() / max]);
    return out;
}

inline constexpr std::size_t maxPhotos = 60;
inline constexpr int sampleEdge = 900;
inline constexpr int thumbEdge = 360;

}  // namespace StressTest
}  // namespace k58
