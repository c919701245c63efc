/*
 * Describes the shooting overlay as a small record and computes where its parts are drawn. The
 * record goes out through json and save and comes back through load and fromJson, which accept a
 * whole valid record or fall back to the default. The layout functions start from fitFrame and
 * place everything inside the rectangle it returns, so they depend on the view size alone and keep
 * no state. Strength stays an unclamped fraction throughout, and each function that draws with it
 * applies its own scaling.
 */
#include "camera/shoot_overlay.h"

#include "platform/defaults_store.h"
#include "platform/json_text.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

namespace k58 {

namespace {

// Both tables are indexed by the enum's value, so their order must follow OverlayKind. The strings
// in raws are also written into the stored record: renaming one makes older records fail to read
// and load as the default.
constexpr std::array<const char*, 5> raws{"none", "retailer", "cover", "ghost", "custom"};
constexpr std::array<const char*, 5> titles{"Off", "Retailer crop", "Magazine cover", "Previous frame (ghost)",
                                            "My overlay (PNG)"};

// Turns fractions of the cover into view points, offset by the cover's origin. On a cover 170 wide
// starting at 10, an x of 0.05 gives 18.5.
Rect within(const Rect& cover, double x, double y, double w, double h) {
    return {{cover.origin.x + x * cover.size.width, cover.origin.y + y * cover.size.height},
            {w * cover.size.width, h * cover.size.height}};
}

}  // namespace

std::string_view rawValue(OverlayKind kind) { return raws[std::size_t(kind)]; }

// The match is exact, including case, so "Ghost" gives none. The index found is cast straight back
// to the enum, the reverse of rawValue.
std::optional<OverlayKind> overlayKind(std::string_view raw) {
    for (std::size_t i = 0; i < raws.size(); ++i)
        if (raw == raws[i]) return OverlayKind(i);
    return std::nullopt;
}

std::string_view title(OverlayKind kind) { return titles[std::size_t(kind)]; }

std::optional<std::string> ShootOverlay::json() const {
    // The JSON library writes a non-finite number as null, which fromJson would refuse as an
    // opacity, so no text is produced at all.
    if (!std::isfinite(opacity)) return std::nullopt;
    nlohmann::json out{{"kind", rawValue(kind)}, {"opacity", opacity}, {"difference", difference}};
    if (retailer) out["retailer"] = retailer->text();
    if (customPath) out["customPath"] = *customPath;
    return out.dump();
}

// Anything missing or of the wrong type among the three required fields rejects the record.
// Unknown keys are ignored, and an opacity written as an integer, such as 1, is accepted.
std::optional<ShootOverlay> ShootOverlay::fromJson(std::string_view text) {
    const nlohmann::json value = parseJsonTextOrDiscarded(text);
    if (!value.is_object()) return std::nullopt;
    const auto kind = value.find("kind");
    const auto opacity = value.find("opacity");
    const auto difference = value.find("difference");
    if (kind == value.end() || !kind->is_string() || opacity == value.end() || !opacity->is_number() ||
        difference == value.end() || !difference->is_boolean())
        return std::nullopt;
    ShootOverlay out;
    const auto k = overlayKind(kind->get<std::string>());
    if (!k) return std::nullopt;
    out.kind = *k;
    out.opacity = opacity->get<double>();
    out.difference = difference->get<bool>();
    // The optional fields may be absent or null, but a value that is present must be valid: an id
    // that does not parse rejects the whole record instead of being dropped.
    if (const auto r = value.find("retailer"); r != value.end() && !r->is_null()) {
        if (!r->is_string()) return std::nullopt;
        out.retailer = Uuid::parse(r->get<std::string>());
        if (!out.retailer) return std::nullopt;
    }
    if (const auto c = value.find("customPath"); c != value.end() && !c->is_null()) {
        if (!c->is_string()) return std::nullopt;
        out.customPath = c->get<std::string>();
    }
    return out;
}

ShootOverlay ShootOverlay::load(const DefaultsStore& defaults) {
    const auto data = defaults.data(overlayDefaultsKey);
    if (!data) return {};
    // The stored value is raw bytes, viewed as text without a copy; data stays alive until
    // fromJson has returned.
    return fromJson(std::string_view(reinterpret_cast<const char*>(data->data()), data->size())).value_or(ShootOverlay{});
}

void ShootOverlay::save(DefaultsStore& defaults) const {
    const auto text = json();
    if (!text) {
        defaults.remove(overlayDefaultsKey);
        return;
    }
    defaults.set(overlayDefaultsKey, DefaultsData(text->begin(), text->end()));
}

// Tries the full width first and switches to the full height only if that would overflow. Aspect
// 1.5 in a 900 × 500 view would need a height of 600, so the frame becomes 750 × 500 at (75, 0).
// The aspect must not be zero when the view is wide enough to matter, since it divides the width.
Rect fitFrame(double aspect, Size view) {
    double w = view.width, h = view.width / aspect;
    if (view.height < h) {
        w = aspect * view.height;
        h = view.height;
    }
    return {{(view.width - w) * 0.5, (view.height - h) * 0.5}, {w, h}};
}

RetailCropLayout retailCropLayout(Size view, const std::string& specName, double width, double height, double fill,
                                  bool anchorBottom) {
    RetailCropLayout out;
    out.frame = fitFrame(width / std::max(height, 1.0), view);
    const Rect& f = out.frame;
    const double bw = fill * f.size.width, bh = fill * f.size.height;
    const double x = f.origin.x + (f.size.width - bw) * 0.5;
    // With a fill of 0.8 in a frame 1000 high, the box is 800 high and 200 is free: anchored, y is
    // 150 with 50 left below; centred, y is 100.
    const double y = anchorBottom ? f.origin.y + f.size.height - bh - 0.25 * (1 - fill) * f.size.height
                                  : f.origin.y + (f.size.height - bh) * 0.5;
    out.productBox = {{x, y}, {bw, bh}};
    out.label = {f.origin.x + 8, f.origin.y + 8};
    const double percent = fill * 100;
    // The percentage is cut, not rounded, so a fill of 0.857 reads 85%. A non-finite fill shows 0,
    // because converting it to an integer would be undefined.
    out.labelText = specName + " \u00B7 product fills " +
                    (std::isfinite(percent) ? std::to_string(static_cast<long long>(std::trunc(percent))) : std::string("0")) + "%";
    return out;
}

// A stored id that no longer matches a preset falls back to the first one, so a deleted preset
// never leaves the crop without a layout while others remain.
std::optional<std::size_t> overlaySpecIndex(const std::vector<Uuid>& specs, const std::optional<Uuid>& chosen) {
    if (specs.empty()) return std::nullopt;
    if (chosen)
        for (std::size_t i = 0; i < specs.size(); ++i)
            if (specs[i] == *chosen) return i;
    return 0;
}

CoverLayout coverLayout(Size view, double s) {
    CoverLayout out;
    out.cover = fitFrame(coverAspect, view);
    out.shade = s;
    // Each block's opacity is a share of the strength: at 0.45 the masthead gets about 0.25 and
    // the corner about 0.32. The left and right columns mirror each other, spanning 0.05 to 0.29
    // and 0.71 to 0.95 of the width.
    out.masthead = {within(out.cover, 0.05, 0.035, 0.9, 0.16), s * 0.55};
    out.mastheadFontSize = out.cover.size.height * 0.09;
    out.leftLines = {within(out.cover, 0.05, 0.27, 0.24, 0.5), s * 0.3};
    out.rightLines = {within(out.cover, 0.71, 0.27, 0.24, 0.5), s * 0.3};
    out.corner = {within(out.cover, 0.79, 0.9, 0.16, 0.07), s * 0.7};
    out.safeArea = within(out.cover, 0.05, 0.04, 0.9, 0.92);
    return out;
}

// The floor keeps the PNG visible at low strengths: 0.25 gives 0.48, 0.45 gives 0.72, and 0.625 or
// more is fully opaque.
double customOverlayOpacity(double strength) { return std::min(1.0, 1.6 * std::max(strength, 0.3)); }

GhostDrawing ghostDrawing(const ShootOverlay& overlay) {
    return overlay.difference ? GhostDrawing{1, true} : GhostDrawing{overlay.opacity, false};
}

std::optional<std::size_t> ghostSourceIndex(const ShootOverlay& overlay, std::optional<std::size_t> currentIndex,
                                            std::size_t photoCount) {
    // The zero test must come before the subtraction, which would wrap around. Together the tests
    // keep the result below photoCount: index 3 of 3 photos still gives 2.
    if (overlay.kind != OverlayKind::ghost || !currentIndex || *currentIndex == 0 || photoCount < *currentIndex)
        return std::nullopt;
    return *currentIndex - 1;
}

std::string strengthTitle(double strength) {
    // Rounding matters because a fraction times 100 can land just under the whole number; 0.29
    // would show as 28% if cut.
    return std::to_string(static_cast<long long>(std::llround(strength * 100))) + "%";
}

std::string differenceTitle(bool difference) {
    return difference ? "Ghost: Show Normally" : "Ghost: Show Differences";
}

std::string menuTitle(OverlayKind kind) {
    return kind == OverlayKind::custom ? "My Overlay (PNG)\u2026" : std::string(title(kind));
}

}  // namespace k58
