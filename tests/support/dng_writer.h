#pragma once
#include <array>
#include <filesystem>
#include <functional>
#include <string>

namespace k58::test {

// A small synthetic DNG for raw-decoding tests: an RGGB Bayer mosaic of four flat
// quadrants whose developed colours are known, a camera whose colour space is linear
// sRGB, a 12-bit range with a black level, and an as-shot white balance.
struct DngSpec {
    int width = 64;
    int height = 48;
    int orientation = 1;  // EXIF orientation of the stored mosaic
    // What a neutral surface records in camera red, green and blue (relative).
    std::array<double, 3> asShotNeutral{0.5, 1.0, 0.8};
    // Developed linear colours of the quadrants: top left, top right, bottom left,
    // bottom right, as they read with the as-shot white balance.
    std::array<std::array<double, 3>, 4> quadrants{{{0.6, 0.1, 0.1}, {0.1, 0.6, 0.1}, {0.1, 0.1, 0.6}, {0.4, 0.4, 0.4}}};
    // When given, the developed colour at (u, v), fractions of the width and height from
    // the top left, in place of the quadrants.
    std::function<std::array<double, 3>(double u, double v)> scene;
    std::string make = "K58";
    std::string model = "Synthetic";
    int blackLevel = 256;
    int whiteLevel = 4095;
    bool bigEndian = false;  // samples stored most significant byte first
};

// Writes the DNG; throws std::runtime_error when libtiff cannot.
void writeDng(const std::filesystem::path& path, const DngSpec& spec = {});

}  // namespace k58::test
