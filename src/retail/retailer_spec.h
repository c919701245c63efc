#pragma once
// A retailer's image specification: the frame's pixel size, how much of it the product
// fills and where it stands, the paper turned white or cut away, the file's format, quality,
// colour space and name template. Seven come built in; the user's own live in
// "Retailer presets.json" (retail_store.h). Also the rules of the preset list and its editor
// that the sheets show: summaries, titles, what may be saved.
#include <array>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/export_options.h"
#include "platform/uuid.h"

namespace k58 {

enum class RetailAnchor { center, bottom };
inline constexpr std::array<const char*, 2> retailAnchorNames{"center", "bottom"};

struct RetailerSpec {
    Uuid id = Uuid::random();
    std::string name;
    int width = 0;
    int height = 0;
    double fill = 0.85;  // share of the frame's width or height the product's box fills, whichever binds first
    RetailAnchor anchor = RetailAnchor::center;
    bool white = true;       // the paper turned white
    bool keepShadow = true;  // the product's shadow kept (grey on white, see-through on a cutout)
    bool brighten = true;    // the photo lifted so its paper reaches white (gain at most 1.62)
    ExportFormat format = ExportFormat::jpeg;
    double quality = 0.9;  // JPEG and HEIC only
    ExportColorSpace colorSpace = ExportColorSpace::sRGB;
    std::string naming = "{sku}_{angle}";  // empty means "{name}"
    bool builtIn = false;                  // never written to the file
    std::optional<bool> transparent;       // absent and false both mean not transparent

    bool isTransparent() const { return transparent.value_or(false); }
    // The seven built-in presets, made once for the life of the process.
    static const std::vector<RetailerSpec>& builtIns();

    friend bool operator==(const RetailerSpec&, const RetailerSpec&) = default;
};

// The sides a preset may have, in pixels: from the editor's smallest to what a photo of the
// program's pixel limit has on each side of a square.
inline constexpr int kSmallestSpecSide = 64;
inline constexpr int kLargestSpecSide = 20'000;

// Why a preset cannot be made, one sentence naming the field and its range: a side outside
// 64…20,000 pixels, a fill that is not more than 0 and at most 1, a quality outside 0…1.
// None for a preset that can.
std::optional<std::string> specProblem(const RetailerSpec& spec);

// A preset that decodes but has a value out of range; what() is specProblem's sentence.
struct RetailerSpecRangeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Every key is written; "transparent" only when it is set.
nlohmann::json toJson(const RetailerSpec& spec);
// Strict: every key but "transparent" is required with a value of the right kind and enum
// raw values spelled exactly; unknown keys are ignored. Throws jsonread::JsonDecodeError,
// or RetailerSpecRangeError for a value out of range (specProblem).
RetailerSpec retailerSpecFromJson(const nlohmann::json& value);

// ---- the preset list and its editor ----

// "Centred", "Standing (bottom)".
const char* placementTitle(RetailAnchor anchor);
// "JPEG", "HEIC", "TIFF (16-bit)", "PNG".
const char* formatTitle(ExportFormat format);
// "sRGB (web)", "Display P3 (wide colour)", "Adobe RGB (print)".
const char* colourSpaceTitle(ExportColorSpace space);
// The tokens a name template knows, as the editor's tooltip lists them.
inline constexpr const char* namingTokensHelp = "{sku} {colourway} {angle} {n} {name} {spec}";

// The fill as a whole percentage, truncated toward zero (0.85 gives 85, 0.57 gives 56); a
// fill whose hundredfold is not a finite number within an int's range gives "?".
std::string fillPercent(double fill);

// One line: size, product share, placement, background, shadow, format and template, as
// "2000 × 2000 · product 85% · centred · white with shadow · JPEG · {sku}_{angle}".
std::string specSummary(const RetailerSpec& spec);

// "1 photo", "0 photos", "12 photos".
std::string photoCount(int count);

// A new preset of the user's: "My retailer", 2000 × 2000 and the defaults.
RetailerSpec newRetailerSpec();
// A copy of a preset to edit as the user's own: a new id, not built in, " copy" after the name.
RetailerSpec copyOfSpec(const RetailerSpec& spec);

// The editor's rules: a preset may be saved at 64 × 64 pixels and more (and what
// specProblem allows, so that it reads back at the next start); ticking the transparent
// box stores true (and turns the format to PNG), unticking stores false; the white box is
// offered while the preset is not transparent, the shadow box while it is white or transparent.
bool canSaveSpec(const RetailerSpec& spec);
RetailerSpec withTransparent(RetailerSpec spec, bool on);
bool whiteChoiceEnabled(const RetailerSpec& spec);
bool shadowChoiceEnabled(const RetailerSpec& spec);

// The list after the editor saves `spec`: the preset with its id replaced in place, or it
// appended. And after it deletes: every preset with that id removed.
std::vector<RetailerSpec> savedInto(std::vector<RetailerSpec> list, const RetailerSpec& spec);
std::vector<RetailerSpec> deletedFrom(std::vector<RetailerSpec> list, const Uuid& id);

// The presets of `list` whose id is in `chosen`, in list order.
std::vector<RetailerSpec> chosenSpecs(const std::vector<RetailerSpec>& list, const std::set<Uuid>& chosen);

// The first transparent preset of the list (the built-in cutout, since built-ins come first).
std::optional<RetailerSpec> firstCutoutSpec(const std::vector<RetailerSpec>& list);

}  // namespace k58
