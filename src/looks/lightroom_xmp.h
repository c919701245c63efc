#pragma once
// A look as Camera Raw and Lightroom take it: a look profile carrying the look's colour as
// an RGB table, and a preset that applies the profile at full amount with the grain and
// post-crop vignette of the look's film settings. Both texts are fixed to the character.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "colour/color_space.h"
#include "colour/look.h"

namespace k58::Lightroom {

// The cluster every profile and preset of ours is filed under: the product's name, as every
// folder and field a user sees.
inline constexpr const char* cluster = "K-58";
// The size of the table a profile carries.
inline constexpr int tableSize = 32;

// One look ready for Lightroom.
struct Package {
    std::string profile;       // the profile XMP
    std::string preset;        // the preset XMP
    std::string profileGroup;  // the group both are filed under (the installer's folders)
    friend bool operator==(const Package&, const Package&) = default;
};

// "&", "<", ">" and the double quote as entities, in that order; apostrophes stay.
std::string escaped(std::string_view text);

// The profile text of an n³ table (see lightroom_table.h).
std::string profileXMP(std::string_view name, std::string_view group, const std::vector<Vec3>& table, int n,
                       bool monochrome, std::string_view clusterName = cluster);

// Camera Raw's grain and post-crop vignette against the film settings: a preset carries
// GrainAmount = grain × grainAmountScale, GrainSize = grainSize × grainSizeScale / the
// format's grain scale + grainSizeOffset and PostCropVignetteAmount = −vignette ×
// vignetteScale (each rounded, within 100); the import reads them back through the inverse.
inline constexpr double grainAmountScale = 1.3, grainSizeScale = 0.6, grainSizeOffset = 10, vignetteScale = 0.6;

// The film settings a preset carries, in order: the three grain keys when grain > 0, the six
// post-crop vignette keys when vignette > 0, each value a whole number.
std::vector<std::pair<std::string, std::string>> filmSettings(const FilmPreset& film);

// The preset text, applying the profile of that name and group.
std::string presetXMP(std::string_view name, std::string_view group, std::string_view profileName,
                      std::string_view profileGroup, bool monochrome, const std::optional<FilmPreset>& film,
                      std::string_view clusterName = cluster);

// The pair for one look cube (n³ RGBA floats, red fastest): its 32-point Adobe RGB table
// baked in parallel slabs (maxConcurrency as for LUTBuilder::bake), then both texts under
// the look's name and group.
Package package(std::string_view name, std::string_view group, const std::vector<float>& cube, int n, bool mono,
                const std::optional<FilmPreset>& film, int maxConcurrency = 0);

}  // namespace k58::Lightroom
