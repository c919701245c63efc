#pragma once
// A look as a Capture One style: one gradation curve per channel and one saturation, fitted
// to the look's colour cube, and the ".costyle" document that carries them. Capture One
// cannot load a colour table, so the style is the closest its own tools come.
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace k58 {

struct FilmPreset;

namespace CaptureOneStyle {

struct Fit {
    // Red, green and blue: 17 (input, output) points each, inputs 0, 1/16, … 1.
    std::array<std::vector<std::pair<double, double>>, 3> curves;
    double saturation = 0;  // −100…100, 0 unchanged
    double error = 0;       // mean ΔE (OKLab distance × 100) of the style from the cube
    // A black-and-white style, measured as Capture One shows it: each colour made grey first,
    // then toned by the curves. Its error parts: the mean difference of lightness (tone) and
    // of the tint that remains (toning), OKLab × 100.
    bool mono = false;
    double tone = 0, toning = 0;
    friend bool operator==(const Fit&, const Fit&) = default;
};

// Fits the curves to the cube's response along its grey axis and the saturation by least
// squares over a 9³ grid of colours; a mono look keeps saturation 0 and is measured in black
// and white. The cube is 4 · n³ floats, red fastest, sRGB-encoded; one shorter than that
// reads as the identity.
Fit fit(const std::vector<float>& cube, int n, bool mono);

// The style's identifier for a name: the stable identifier of "captureone" and the name that
// Lightroom files use too, lower-case hexadecimal in the 8-4-4-4-12 form.
std::string uuid(const std::string& name);

// The whole style document: sorted entries inside <SL Engine="1300">, values escaped.
// The fit's error is not written.
std::string xml(const std::string& name, const Fit& fit, const std::optional<FilmPreset>& film, bool mono);

}  // namespace CaptureOneStyle
}  // namespace k58
