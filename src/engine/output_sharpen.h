#pragma once
// Sharpening of a finished export for the medium it is meant for.
#include <array>
#include <string_view>

#include "engine/export_options.h"
#include "platform/image.h"

namespace k58 {

inline constexpr std::array<std::string_view, 4> outputSharpenTitles{"None", "Screen", "Matte paper", "Glossy paper"};
inline constexpr std::array<std::string_view, 3> sharpenAmountTitles{"Low", "Standard", "High"};

constexpr std::string_view title(OutputSharpen s) { return outputSharpenTitles[std::size_t(s)]; }
constexpr std::string_view title(SharpenAmount a) { return sharpenAmountTitles[std::size_t(a)]; }

// 0.6, 1.0, 1.5.
double strengthFactor(SharpenAmount amount);

// The luminance sharpening used for a picture: its strength and radius in pixels.
struct OutputSharpening {
    double sharpness = 0;
    double radius = 0;
    bool operator==(const OutputSharpening&) const = default;
};

// The medium's base sharpness times the amount's factor, and a radius that grows with
// the picture's long edge within the medium's bounds. All zero for `off`.
OutputSharpening outputSharpening(Extent extent, OutputSharpen medium, SharpenAmount amount);

// The picture with its luminance sharpened for the medium, same extent; for `off` the
// very image passed in.
Image outputSharpened(const Image& image, OutputSharpen medium, SharpenAmount amount);

}  // namespace k58
