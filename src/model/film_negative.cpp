// Converting a scanned film negative: turning the conversion on with a fresh measurement of
// the film, or off, and measuring the film base from a spot of clear film the user clicks.
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_toast.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_current_url.h"
#include "model/edit_model.h"
#include "model/masks_calls.h"

#include "edit/edit_keys.h"
#include "edit/photo_url.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/geometry.h"
#include "engine/negative.h"
#include "engine/render_ops.h"

#include <algorithm>

namespace k58 {

namespace {

// The open photo decoded small and flat, as the negative's analysis reads it: with the
// edit's own decode options, as the conversion will see it (a raw photo's exposure comes
// after the conversion, in the engine); none when it cannot be decoded.
std::optional<Image> negativeSource(const QUrl& url, const EditSettings& s, bool raw) {
    DecodeKey key = s.decodeKey(raw);
    key.flat = true;
    try {
        return Decoding::decode(fileOnly(url), 900, key, 0);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

void EditModel::setNegative(bool on, std::optional<bool> mono) {
    if (!on) {
        apply([](EditSettings& s) { s.negative.enabled = false; });
        return;
    }
    auto url = core_calls::currentURL(m_);
    if (!url) return;
    auto decoded = negativeSource(*url, core_calls::settings(m_), core_calls::info(m_) && core_calls::info(m_)->isRAW);
    if (!decoded) return;
    const NegativeSettings& now = core_calls::settings(m_).negative;
    std::optional<std::array<double, 3>> base;
    // A picked base survives a new analysis.
    if (now.enabled && now.base != std::array<double, 3>{1, 1, 1}) base = now.base;
    NegativeSettings result = analyseNegative(*decoded, base, mono.value_or(now.mono));
    apply([&](EditSettings& s) { s.negative = result; });
}

void EditModel::pickFilmBase(Point at) {
    auto url = core_calls::currentURL(m_);
    if (!url) return;
    auto decoded = negativeSource(*url, core_calls::settings(m_), core_calls::info(m_) && core_calls::info(m_)->isRAW);
    if (!decoded) return;
    Point spot = masks_calls::sourcePoint(m_, at).value_or(at);
    const double w = decoded->extent().width, h = decoded->extent().height;
    // 9 × 9 pixels centred on the spot, cut to the picture.
    const double x0 = std::clamp(spot.x * w - 4, 0.0, w), y0 = std::clamp(spot.y * h - 4, 0.0, h);
    const double x1 = std::clamp(spot.x * w + 5, 0.0, w), y1 = std::clamp(spot.y * h + 5, 0.0, h);
    if (x1 <= x0 || y1 <= y0 || w <= 0 || h <= 0) return;
    Image square = Geometry::crop(*decoded, Rect{{x0 / w, y0 / h}, {(x1 - x0) / w, (y1 - y0) / h}});
    auto px = Offscreen::pixels(square, 9);
    if (!px || px->width * px->height == 0) return;
    std::array<double, 3> base{0, 0, 0};
    const std::size_t n = std::size_t(px->width * px->height);
    for (std::size_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) base[std::size_t(c)] += px->rgba[i * 4 + std::size_t(c)];
    for (double& b : base) b = std::max(b / double(n), 0.0005);
    NegativeSettings result = analyseNegative(*decoded, base, core_calls::settings(m_).negative.mono);
    apply([&](EditSettings& s) { s.negative = result; });
    masks_calls::setPickingFilmBase(m_, false);
    core_calls::showToast(m_, "Film base set");
}

}  // namespace k58
