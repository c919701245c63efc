#pragma once
// Fixtures of the print tests: printer profiles, photos and the tools that read what the
// print code writes.
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/icc_fixtures.h"

class QUrl;

namespace k58::test {

// A CMYK press profile of Ghostscript's (libgs-common, AGPL): a SWOP-like coated press.
// Empty when the package is not installed.
std::filesystem::path pressProfile();


// A GUI application for text drawing (fonts), made once.
void ensureGuiApplication();

// A PNG photo of w × h whose pixel (x, y) is colour(x, y) in encoded sRGB.
std::filesystem::path writePhoto(const std::filesystem::path& file, int w, int h,
                                 const std::function<std::array<float, 3>(int x, int y)>& colour);
// One flat colour.
std::filesystem::path writeFlatPhoto(const std::filesystem::path& file, int w, int h, std::array<float, 3> srgb);

// The program's path when it is installed (PATH searched); empty when it is not.
std::string toolPath(const std::string& name);

// An RGB picture read from a PPM (P6) file.
struct Rgb8 {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    std::array<int, 3> at(int x, int y) const {
        const auto* p = &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
        return {p[0], p[1], p[2]};
    }
};
std::optional<Rgb8> readPPM(const std::filesystem::path& file);
// A PNG (8-bit RGB or RGBA) as Rgb8.
std::optional<Rgb8> readPNG(const std::filesystem::path& file);

}  // namespace k58::test
