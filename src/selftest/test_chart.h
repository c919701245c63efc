#pragma once
// The program's synthetic test picture: on a dark grey ground a grid of 24 reference colours
// (the last row greys from white to black), a column of eight skin tones, and three smooth
// ramps below (grey, saturated hues, muted hues) where banding shows first.
#include <array>
#include <filesystem>
#include <optional>

#include <QImage>

namespace k58::TestChart {

// sRGB colours on a 0…255 scale.
extern const std::array<std::array<double, 3>, 24> patches;
extern const std::array<std::array<double, 3>, 8> skin;

// The chart at a size; none when no picture of that size can be made.
std::optional<QImage> draw(int width, int height);
// "chart.png" in the folder: the file already there, or the chart drawn at 3000 × 2000 and
// written; none when it cannot be written.
std::optional<std::filesystem::path> url(const std::filesystem::path& folder);

}  // namespace k58::TestChart
