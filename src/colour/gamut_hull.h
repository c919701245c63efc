#pragma once
// The edge of an output colour space in OKLab, as the largest chroma it holds at each
// lightness and hue, and the test of one colour against it.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "colour/color_space.h"
#include "edit/enums.h"

namespace k58 {

enum class GamutWall : std::uint8_t { none, sRGB, displayP3, adobeRGB, print };
template <> struct EnumNames<GamutWall> {
    static constexpr std::array<const char*, 5> raw{"none", "sRGB", "displayP3", "adobeRGB", "print"};
    static constexpr std::array<const char*, 5> label{"Off", "sRGB", "Display P3", "Adobe RGB", "Print profile"};
};

struct GamutHull {
    static constexpr int levelCount = 25;
    static constexpr int hueCount = 72;
    static const std::array<double, levelCount>& levels();  // 0.02, 0.06 … 0.98
    static const std::array<double, hueCount>& hues();      // 0, 5 … 355

    std::vector<std::array<double, hueCount>> cmax;  // levelCount rows
    std::optional<Mat3> toSpace;                     // linear sRGB → the wall's linear RGB

    // The hull of a wall; the print wall needs the printer profile's path.
    static std::optional<GamutHull> make(GamutWall wall, const std::optional<std::filesystem::path>& printProfile);
    static GamutHull rgb(const Mat3& toSpace);
    // None when the profile cannot be used.
    static std::optional<GamutHull> print(const std::filesystem::path& profile);

    // The largest in-gamut chroma, interpolated; closing to 0 at black and white.
    double chroma(double l, double h) const;
    bool isOutside(const Vec3& lab) const;

    friend bool operator==(const GamutHull&, const GamutHull&) = default;
};

}  // namespace k58
