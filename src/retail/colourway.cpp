/*
 * Reads swatches into OKLab, keeps the list of colourways as JSON, and moves a garment's pixels in
 * a photo from one colour to another. For a recolour, sourceColour measures the garment under its
 * mask, Colourway::oklab gives the target, and apply takes both through withMask to recolourPixel.
 * selection goes the same way but stops at the weight; both rest on weightOf, so its grey picture
 * shows how strongly apply would mix. Both divide premultiplied pixels by alpha before the colour
 * maths.
 */
#include "retail/colourway.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "colour/color_space.h"
#include "platform/damage_notice.h"
#include "platform/files.h"
#include "platform/filters.h"
#include "platform/json_read.h"
#include "platform/list_store.h"
#include "retail/retail_files.h"

namespace k58 {

namespace {

double decodeSRGB(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

OkLab okOf(double r, double g, double b) {
    // Written as `> 0` so that a NaN channel becomes 0 just as a negative one does.
    return CS::toOKLab({r > 0 ? r : 0.0, g > 0 ? g : 0.0, b > 0 ? b : 0.0});
}

constexpr const char* kWhat = "colourways";

}  // namespace

std::optional<std::array<double, 3>> Colourway::srgb() const {
    std::size_t a = 0, b = hex.size();
    while (a < b && (hex[a] == ' ' || hex[a] == '\t')) ++a;
    while (b > a && (hex[b - 1] == ' ' || hex[b - 1] == '\t')) --b;
    std::string s = hex.substr(a, b - a);
    // Only one "#" goes, so "##1F2A44" still has seven characters and is refused below, as is a
    // blank field, which trims to nothing.
    if (!s.empty() && s.front() == '#') s.erase(0, 1);
    if (s.size() != 6) return std::nullopt;
    unsigned v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return std::nullopt;
        // Six digits fill 24 bits, so `v` can't overflow. "#1F2A44" ends as bytes 31, 42 and 68,
        // returned as about 0.122, 0.165 and 0.267.
        v = v * 16 + unsigned(d);
    }
    return std::array<double, 3>{((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0};
}

std::optional<OkLab> Colourway::oklab() const {
    const auto c = srgb();
    if (!c) return std::nullopt;
    // The swatch is gamma-encoded while the photo's pixels are linear, so it is decoded first to
    // make the two comparable: 31/255 becomes about 0.0137.
    return CS::toOKLab({decodeSRGB((*c)[0]), decodeSRGB((*c)[1]), decodeSRGB((*c)[2])});
}

std::vector<Colourway> Colourway::builtIns() {
    // The ids are new on each call, so two loads that fall back to the built-ins give entries that
    // don't compare equal.
    return {{Uuid::random(), "Navy", "#1F2A44"}, {Uuid::random(), "Forest", "#2F4F3A"}, {Uuid::random(), "Rust", "#A4492A"}};
}

nlohmann::json toJson(const Colourway& c) { return {{"id", c.id.text()}, {"name", c.name}, {"hex", c.hex}}; }

// Must ask for the same keys toJson writes. The swatch isn't checked here: a "hex" that is no
// colour loads as typed, and srgb() gives nothing for it later.
Colourway colourwayFromJson(const nlohmann::json& j) {
    using namespace jsonread;
    if (!j.is_object()) throw JsonDecodeError("a colourway is not an object");
    return {uuid(member(j, "id")), text(j, "name"), text(j, "hex")};
}

namespace ColourwayStore {

std::filesystem::path file() { return supportDirectory() / "Colourways.json"; }

std::vector<Colourway> load() {
    std::vector<Colourway> list;
    const bool there = std::filesystem::exists(file());
    const StoreListRead read =
        readStoreList(file(), [&list](const nlohmann::json& e) { list.push_back(colourwayFromJson(e)); }, kWhat);
    if (read.damaged) {
        noticeDamage("Your colourways couldn't be read, so the built-in ones are shown; the file is kept as it was.");
        // Entries that reached `list` before the damage was found are dropped with it, so the user
        // never sees a partial list.
        return Colourway::builtIns();
    }
    // The file's presence decides, not an empty `list`; otherwise a user who had deleted every
    // colourway would get the built-ins back.
    if (!there) return Colourway::builtIns();
    return list;
}

void save(const std::vector<Colourway>& list) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& c : list) out.push_back(toJson(c));
    saveStoreList(file(), out, [](const nlohmann::json& e) { (void)colourwayFromJson(e); }, kWhat);
}

}  // namespace ColourwayStore

namespace Recolour {

OkLab sourceColour(const Image& image, const Image& mask) {
    const OkLab fallback{0.6, 0, 0};
    if (image.empty() || mask.empty()) return fallback;
    auto read = [](const Image& i) {
        const Extent e = fitLongEdge(i.extent(), 300);
        return e == i.extent() ? i.flattened() : resampleLanczos(i, e);
    };
    const Image p = read(image), m = read(mask);
    // Sizes are compared after the reduction, so a mask stored at another size than the photo can
    // still match if its shape is the same.
    if (p.empty() || p.extent() != m.extent()) return fallback;
    const float* px = p.data();
    const float* mx = m.data();
    std::vector<OkLab> kept;
    for (std::size_t i = 0; i < p.extent().pixelCount(); ++i)
        if (mx[4 * i] > 0.7f) kept.push_back(okOf(px[4 * i], px[4 * i + 1], px[4 * i + 2]));
    if (kept.empty()) return fallback;
    std::stable_sort(kept.begin(), kept.end(), [](const OkLab& a, const OkLab& b) { return a[0] < b[0]; });
    const std::size_t n = kept.size(), lo = n / 5;
    // Ten pixels give lo 2 and hi 8, the mean of the third to the eighth. A single pixel gives 0
    // and 0, and lo + 1 keeps it from dividing by zero below.
    const std::size_t hi = std::max((4 * n) / 5, lo + 1);
    OkLab sum{0, 0, 0};
    for (std::size_t k = lo; k < hi; ++k)
        for (int c = 0; c < 3; ++c) sum[std::size_t(c)] += kept[k][std::size_t(c)];
    for (double& v : sum) v /= double(hi - lo);
    return sum;
}

namespace {

float weightOf(const OkLab& o, float m, const OkLab& source, double tolerance) {
    double d = std::hypot(o[1] - source[1], o[2] - source[2]);
    // Greys differ hardly at all in a and b, so lightness has to tell them apart. With a source of
    // (0.6, 0, 0), a white pixel of lightness 1 gets d = 0.24, and at tolerance 0.1 a weight near
    // 0.003 instead of 1.
    if (std::hypot(source[1], source[2]) <= 0.04) d += 0.6 * std::abs(o[0] - source[0]);
    // The floor matters at tolerance 0, where a pixel exactly on the source would otherwise
    // compute 0 / 0.
    const double t2 = std::max(tolerance * tolerance, 0.00001);
    return float(std::clamp(double(m), 0.0, 1.0) * std::exp(-d * d / t2));
}

}  // namespace

float weight(const float* rgb, float m, const OkLab& source, double tolerance) {
    return weightOf(okOf(rgb[0], rgb[1], rgb[2]), m, source, tolerance);
}

void recolourPixel(float* rgb, float m, const OkLab& source, const OkLab& target, double tolerance, double variation) {
    if (!(m > 0)) return;
    const OkLab o = okOf(rgb[0], rgb[1], rgb[2]);
    const float w = weightOf(o, m, source, tolerance);
    // Far from the source the exponential can underflow to 0; such a pixel is left exactly as it
    // was. The negated test also stops a NaN weight.
    if (!(w > 0)) return;
    // Scaling lightness keeps the shading's ratios: with source 0.5 and target 0.3, a pixel at 0.6
    // goes to 0.36. A variation of 0 gives every pixel the target's a and b, and 1 keeps its whole
    // offset.
    const OkLab n{o[0] * target[0] / std::max(source[0], 0.03), target[1] + (o[1] - source[1]) * variation,
                  target[2] + (o[2] - source[2]) * variation};
    const Vec3 out = CS::fromOKLab(n);
    for (int c = 0; c < 3; ++c) rgb[c] = rgb[c] + (float(out[std::size_t(c)]) - rgb[c]) * w;
}

namespace {

Image withMask(const Image& image, const Image& mask, std::function<void(float* px, const float* m, std::size_t n)> fn) {
    // The callbacks index both buffers with the same `i`, so the mask must have the image's exact
    // size.
    const Image m = mask.extent() == image.extent() ? mask : resampleLanczos(mask, image.extent());
    return image.combined(m, [fn](float* px, const float* other, std::size_t n) { fn(px, other, n); });
}

}  // namespace

Image apply(const Image& image, const Image& mask, const OkLab& source, const OkLab& target, double tolerance,
            double variation) {
    if (image.empty() || mask.empty()) return image;
    return withMask(image, mask, [=](float* px, const float* m, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            float* p = px + 4 * i;
            const float a = p[3];
            // Avoids dividing by a zero alpha, and leaves transparent pixels untouched.
            if (!(a > 0)) continue;
            // The maths is on the colour itself, not premultiplied.
            float rgb[3] = {p[0] / a, p[1] / a, p[2] / a};
            recolourPixel(rgb, m[4 * i], source, target, tolerance, variation);
            for (int c = 0; c < 3; ++c) p[c] = rgb[c] * a;
        }
    });
}

Image selection(const Image& image, const Image& mask, const OkLab& source, double tolerance) {
    if (image.empty() || mask.empty()) return image;
    return withMask(image, mask, [=](float* px, const float* m, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            float* p = px + 4 * i;
            // Every pixel must get a grey value here, so a transparent one is read with a divisor
            // of 1 rather than skipped as in apply.
            const float a = p[3] > 0 ? p[3] : 1;
            const float rgb[3] = {p[0] / a, p[1] / a, p[2] / a};
            const float w = weight(rgb, m[4 * i], source, tolerance);
            p[0] = p[1] = p[2] = w;
            p[3] = 1;
        }
    });
}

}  // namespace Recolour

std::string variantFileName(const std::filesystem::path& photo, const Colourway& colourway) {
    std::string name = colourway.name;
    for (char& c : name)
        if (c == '/' || c == ':' || c == ' ') c = '-';
    // stem() drops only the last extension, and ".jpg" is added after safeComponent so that
    // shortening a long name can't cut it off.
    const std::string stem = photo.stem().string() + "_" + name + "_recolour";
    // The name is the user's text: kept one file name of a sound length.
    return Retail::safeComponent(stem, "recolour") + ".jpg";
}

std::string variantCaption(const Colourway& c, const std::string& original) {
    return "Recoloured to " + c.name + " (" + c.hex + ") from " + (original.empty() ? "the original colourway" : original) +
           " by K-58. Not a photograph of this colourway.";
}

std::vector<std::string> variantKeywords(const Colourway& c) { return {"recolour", c.name}; }

std::string makeVariantsTitle(const std::vector<Colourway>& list) {
    // Counts by oklab(), so an entry whose swatch doesn't parse isn't promised as a variant.
    const auto n = std::count_if(list.begin(), list.end(), [](const Colourway& c) { return c.oklab().has_value(); });
    return "Make " + std::to_string(n) + " Variants";
}

std::string madeVariantsMessage(int count) {
    return "Made " + std::to_string(count) + " recoloured variant" + (count == 1 ? "" : "s");
}

}  // namespace k58
