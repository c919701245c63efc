#include "looks/lightroom_xmp.h"

#include <algorithm>
#include <cmath>

#include "colour/lut_builder.h"
#include "edit/enums.h"
#include "looks/lightroom_table.h"
#include "platform/name_text.h"

namespace k58::Lightroom {

namespace {

constexpr std::string_view kHead = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Adobe XMP Core 7.0-c000 1.000000\">\n"
                                   " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                                   "  <rdf:Description rdf:about=\"\"\n"
                                   "    xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\"\n";

constexpr std::string_view kSupports = "   crs:SupportsAmount=\"True\"\n"
                                       "   crs:SupportsColor=\"True\"\n";

constexpr std::string_view kRanges = "   crs:SupportsHighDynamicRange=\"True\"\n"
                                     "   crs:SupportsNormalDynamicRange=\"True\"\n"
                                     "   crs:SupportsSceneReferred=\"True\"\n"
                                     "   crs:SupportsOutputReferred=\"True\"\n"
                                     "   crs:CameraModelRestriction=\"\"\n"
                                     "   crs:Copyright=\"\"\n"
                                     "   crs:ContactInfo=\"\"\n"
                                     "   crs:Version=\"14.0\"\n"
                                     "   crs:ProcessVersion=\"11.0\"\n";

constexpr std::string_view kTail = "  </rdf:Description>\n"
                                   " </rdf:RDF>\n"
                                   "</x:xmpmeta>\n";

// One language alternative: five lines at the indent.
void alt(std::string& out, std::string_view property, std::string_view value, std::string_view indent) {
    out.append(indent).append("<crs:").append(property).append(">\n");
    out.append(indent).append(" <rdf:Alt>\n");
    out.append(indent).append("  ");
    if (value.empty()) out.append("<rdf:li xml:lang=\"x-default\"/>\n");
    else out.append("<rdf:li xml:lang=\"x-default\">").append(escaped(value)).append("</rdf:li>\n");
    out.append(indent).append(" </rdf:Alt>\n");
    out.append(indent).append("</crs:").append(property).append(">\n");
}

// The five property elements of a profile or preset.
void names(std::string& out, std::string_view name, std::string_view group) {
    alt(out, "Name", name, "   ");
    alt(out, "ShortName", "", "   ");
    alt(out, "SortName", "", "   ");
    alt(out, "Group", group, "   ");
    alt(out, "Description", "", "   ");
}

void attribute(std::string& out, std::string_view key, std::string_view value) {
    out.append("   crs:").append(key).append("=\"").append(value).append("\"\n");
}

// Halves away from zero, within Camera Raw's ±100 (which every slider value of ours gives);
// a value that is not a number writes 0.
std::string whole(double v) {
    if (std::isnan(v)) return "0";
    return std::to_string(std::llround(std::clamp(v, -100.0, 100.0)));
}

}  // namespace

std::string escaped(std::string_view text) { return markupEscaped(text); }

std::string profileXMP(std::string_view name, std::string_view group, const std::vector<Vec3>& table, int n,
                       bool monochrome, std::string_view clusterName) {
    const EncodedTable encoded = encodeTable(packTable(table, n));
    const std::string uuid = stableUUID({group, name});
    std::string out;
    out.reserve(encoded.text.size() + 2 * encoded.name.size() + 2600 + 2 * (name.size() + group.size()));
    out.append(kHead);
    attribute(out, "PresetType", "Look");
    attribute(out, "Cluster", escaped(clusterName));
    attribute(out, "UUID", uuid);
    out.append(kSupports);
    attribute(out, "SupportsMonochrome", monochrome ? "True" : "False");
    out.append(kRanges);
    attribute(out, "ConvertToGrayscale", "False");
    attribute(out, "RGBTable", encoded.name);
    attribute(out, "Table_" + encoded.name, encoded.text);
    out.append("   crs:HasSettings=\"True\">\n");
    names(out, name, group);
    out.append(kTail);
    return out;
}

std::vector<std::pair<std::string, std::string>> filmSettings(const FilmPreset& film) {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (film.grain > 0) {
        pairs.emplace_back("GrainAmount", whole(std::min(film.grain * grainAmountScale, 100.0)));
        pairs.emplace_back("GrainSize",
                           whole(std::min(film.grainSize * grainSizeScale / grainScale(film.format) + grainSizeOffset, 100.0)));
        pairs.emplace_back("GrainFrequency", "50");
    }
    if (film.vignette > 0) {
        // −round(v·0.6): a vignette too small to round to a step still writes its other keys.
        const std::string amount = whole(film.vignette * vignetteScale);
        pairs.emplace_back("PostCropVignetteAmount", amount == "0" ? "0" : "-" + amount);
        pairs.emplace_back("PostCropVignetteMidpoint", "50");
        pairs.emplace_back("PostCropVignetteFeather", "60");
        pairs.emplace_back("PostCropVignetteRoundness", "0");
        pairs.emplace_back("PostCropVignetteStyle", "1");
        pairs.emplace_back("PostCropVignetteHighlightContrast", "0");
    }
    return pairs;
}

std::string presetXMP(std::string_view name, std::string_view group, std::string_view profileName,
                      std::string_view profileGroup, bool monochrome, const std::optional<FilmPreset>& film,
                      std::string_view clusterName) {
    const std::string presetUUID = stableUUID({"preset", group, name});
    const std::string profileUUID = stableUUID({profileGroup, profileName});
    const std::string clusterText = escaped(clusterName);
    std::string out;
    out.reserve(3200 + 2 * (name.size() + group.size() + profileName.size() + profileGroup.size()));
    out.append(kHead);
    attribute(out, "PresetType", "Normal");
    attribute(out, "Cluster", clusterText);
    attribute(out, "UUID", presetUUID);
    out.append(kSupports);
    attribute(out, "SupportsMonochrome", "True");
    out.append(kRanges);
    if (film)
        for (const auto& [key, value] : filmSettings(*film)) attribute(out, key, escaped(value));
    out.append("   crs:HasSettings=\"True\">\n");
    names(out, name, group);
    out.append("   <crs:Look>\n");
    out.append("    <rdf:Description\n");
    out.append("     crs:Name=\"").append(escaped(profileName)).append("\"\n");
    out.append("     crs:Amount=\"1\"\n");
    out.append("     crs:Cluster=\"").append(clusterText).append("\"\n");
    out.append("     crs:UUID=\"").append(profileUUID).append("\"\n");
    out.append("     crs:SupportsMonochrome=\"").append(monochrome ? "true" : "false").append("\"\n");
    out.append("     crs:Stubbed=\"true\">\n");
    alt(out, "Group", profileGroup, "    ");
    out.append("    </rdf:Description>\n");
    out.append("   </crs:Look>\n");
    out.append(kTail);
    return out;
}

Package package(std::string_view name, std::string_view group, const std::vector<float>& cube, int n, bool mono,
                const std::optional<FilmPreset>& film, int maxConcurrency) {
    // adobeTable runs its 32 slabs of the red index in parallel and returns when all are done.
    const std::vector<Vec3> table = LUTBuilder::adobeTable(cube, n, mono, tableSize, maxConcurrency);
    return {profileXMP(name, group, table, tableSize, mono), presetXMP(name, group, name, group, mono, film),
            std::string(group)};
}

}  // namespace k58::Lightroom
