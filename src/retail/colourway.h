#pragma once
// Colourways: the colours a garment is sold in, each a name and a swatch value, kept in one
// list for the whole application ("Colourways.json"); and recolouring a photo of the garment
// into another colourway in OKLab, its shading and (scaled) its colour variation kept.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/image.h"
#include "platform/uuid.h"

namespace k58 {

using OkLab = std::array<double, 3>;

struct Colourway {
    Uuid id = Uuid::random();
    std::string name;
    std::string hex;  // as typed, "#1F2A44"

    // The swatch as gamma-encoded sRGB 0…1: spaces and tabs trimmed, one optional "#", then
    // exactly six hexadecimal digits; none otherwise.
    std::optional<std::array<double, 3>> srgb() const;
    std::optional<OkLab> oklab() const;

    // "Navy", "Forest", "Rust", each with a new id.
    static std::vector<Colourway> builtIns();

    friend bool operator==(const Colourway&, const Colourway&) = default;
};

nlohmann::json toJson(const Colourway& c);
// Strict: "id" (a UUID), "name" and "hex" as text; other keys ignored.
Colourway colourwayFromJson(const nlohmann::json& value);

namespace ColourwayStore {
std::filesystem::path file();
// The stored list; the built-ins when the file is missing, and when it does not read (the
// file is then kept, set aside before a save replaces it, and the user told). An empty list
// stays empty.
std::vector<Colourway> load();
// The whole list, atomically; a file there that does not read is set aside first. Failures
// are logged, never thrown.
void save(const std::vector<Colourway>& list);
}  // namespace ColourwayStore

namespace Recolour {

// The garment's own colour: the OKLab mean of the middle three fifths (by lightness) of the
// pixels where the mask is above 0.7, both read at 300 pixels; (0.6, 0, 0) when nothing
// qualifies, a read fails or the two sizes differ.
OkLab sourceColour(const Image& image, const Image& mask);

// The picture with every masked pixel near `source` moved onto `target`: its lightness scaled
// by target / source lightness (the source at least 0.03), its a and b the target's plus its
// offset from the source times `variation`, mixed in by the selection weight.
Image apply(const Image& image, const Image& mask, const OkLab& source, const OkLab& target, double tolerance,
            double variation);
// The selection weight as a grey picture.
Image selection(const Image& image, const Image& mask, const OkLab& source, double tolerance);

// The weight of a pixel of linear RGB `rgb` under mask value `m`: a Gaussian of its OKLab a, b
// distance from the source (with 0.6 × the lightness difference for a near-neutral source)
// of width `tolerance` (at least √0.00001).
float weight(const float* rgb, float m, const OkLab& source, double tolerance);
// One pixel recoloured (RGB in and out, linear).
void recolourPixel(float* rgb, float m, const OkLab& source, const OkLab& target, double tolerance, double variation);

}  // namespace Recolour

// The colourway sheet's names and texts.
// "shirt_Navy---Blue--2_recolour.jpg": the photo's name, "_", the colourway's name with "/",
// ":" and spaces made "-" (and kept one file name), "_recolour.jpg".
std::string variantFileName(const std::filesystem::path& photo, const Colourway& colourway);
// "Recoloured to NAME (HEX) from ORIGINAL by K-58. Not a photograph of this colourway."
// (ORIGINAL "the original colourway" when empty).
std::string variantCaption(const Colourway& colourway, const std::string& original);
std::vector<std::string> variantKeywords(const Colourway& colourway);
// "Make N Variants" (N the colourways with a valid swatch); "Made 1 recoloured variant".
std::string makeVariantsTitle(const std::vector<Colourway>& list);
std::string madeVariantsMessage(int count);

}  // namespace k58
