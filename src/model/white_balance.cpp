// The white-balance menu's presets: lights named by their colour temperature, set relative to
// the camera's as-shot temperature of a raw photo.
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_toast.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_photo_source.h"
#include "model/core_calls_current_url.h"
#include "model/core_calls_view_mode.h"
#include "model/core_calls_current_index.h"
#include "model/core_services.h"
#include "model/model_handle.h"
#include "model/edit_model.h"
#include "model/render_model.h"
#include "model/masks_calls.h"

#include "edit/photo_url.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/negative.h"
#include "engine/white_pick.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace k58 {

namespace {
// 0 stands for "no fixed temperature" (as shot, automatic); presetTemp turns it into no value.
double kelvinOf(WhiteBalancePreset p) {
    switch (p) {
        case WhiteBalancePreset::daylight: return 5500;
        case WhiteBalancePreset::cloudy: return 6500;
        case WhiteBalancePreset::shade: return 7500;
        case WhiteBalancePreset::tungsten: return 2850;
        case WhiteBalancePreset::fluorescent: return 3800;
        case WhiteBalancePreset::flash: return 5500;
        default: return 0;
    }
}

double oneDecimalWhiteBalance(double v) { return std::round(v * 10) / 10; }  // halves away from zero

}  // namespace

// Without a raw file's as-shot temperature the named lights have nothing to be relative to, so
// other photos get only the two presets that need none.
std::vector<WhiteBalancePreset> EditModel::whiteBalancePresets() const {
    if (core_calls::info(m_) && core_calls::info(m_)->isRAW) {
        auto all = allCases<WhiteBalancePreset>();
        return {all.begin(), all.end()};
    }
    return {WhiteBalancePreset::asShot, WhiteBalancePreset::automatic};
}

// The slider counts 100 per doubling of the temperature. With an as-shot 5000 K, cloudy gives
// log2(6500 / 5000) * 100 = 37.85, stored as 37.9; tungsten against 6000 K would be about -107 and
// stops at -100. The checks come first because the division and the logarithm need positive
// temperatures.
std::optional<double> EditModel::presetTemp(WhiteBalancePreset preset) const {
    const double kelvin = kelvinOf(preset);
    if (kelvin <= 0 || !core_calls::info(m_) || !core_calls::info(m_)->isRAW || !(core_calls::info(m_)->asShotKelvin > 0)) return std::nullopt;
    double v = std::clamp(std::log2(kelvin / core_calls::info(m_)->asShotKelvin) * 100, -100.0, 100.0);
    return std::round(v * 10) / 10;  // one decimal, halves away from zero
}

// Answers even where presetTemp has no value, so callers ask presetTemp first.
double EditModel::presetTint(WhiteBalancePreset preset) { return preset == WhiteBalancePreset::fluorescent ? 12 : 0; }

void EditModel::setWhiteBalance(WhiteBalancePreset preset) {
    if (preset == WhiteBalancePreset::automatic) {
        autoWhiteBalance();
        return;
    }
    double temp = 0, tint = 0;
    // As shot has to skip presetTemp, which has no value for it and would end the call before the
    // sliders went back to 0. For a named light, no value means the edit stays untouched.
    if (preset != WhiteBalancePreset::asShot) {
        auto t = presetTemp(preset);
        if (!t) return;
        temp = *t;
        tint = presetTint(preset);
    }
    apply([temp, tint](EditSettings& s) {
        s.temp = temp;
        s.tint = tint;
    });
}

// Works backwards from the sliders, so a balance set by hand near a preset takes its name too:
// with cloudy at 37.9 and tint 0, a temp of 38.3 is still cloudy and 38.6 is Custom. The first
// match wins; daylight and flash share 5500 K and no tint, so whichever is listed earlier names
// both.
std::string EditModel::whiteBalanceName() const {
    const EditSettings& s = core_calls::settings(m_);
    if (s.temp == 0 && s.tint == 0) return "As shot";
    for (WhiteBalancePreset p : whiteBalancePresets()) {
        auto t = presetTemp(p);
        if (t && std::abs(s.temp - *t) < 0.6 && std::abs(s.tint - presetTint(p)) < 0.6) return std::string(label(p));
    }
    return "Custom";
}

// Switching on ends the other modes and the comparison; switching off returns before touching
// them. Crop and retouch are tested first because their calls are toggles and would otherwise turn
// the mode on.
void EditModel::togglePickWhite() {
    if (!core_calls::hasPhoto(m_)) return;
    masks_calls::setPickingWhite(m_, !masks_calls::pickingWhite(m_));
    if (!masks_calls::pickingWhite(m_)) return;
    if (core_calls::cropMode(m_)) core_calls::renderModel(m_).toggleCrop();
    masks_calls::setBrushMode(m_, false);
    masks_calls::setPickingFilmBase(m_, false);
    if (masks_calls::retouchMode(m_)) masks_calls::toggleRetouch(m_);
    core_calls::setCompare(m_, false);
    core_calls::showToast(m_, "Click something that should be white or grey");
}

// Takes unclamped values, since the toast depends on them: a temp of 130 is stored as 100 and
// reported as the sliders' limit. The first commit() runs before the settings are read and the
// second after they are written, so the pick is committed apart from earlier changes.
void EditModel::setPickedWhiteBalance(double temp, double tint) {
    commit();
    EditSettings s = core_calls::settings(m_);
    s.temp = oneDecimalWhiteBalance(std::clamp(temp, -100.0, 100.0));
    s.tint = oneDecimalWhiteBalance(std::clamp(tint, -100.0, 100.0));
    core_calls::setSettings(m_, std::move(s));
    commit();
    core_calls::showToast(m_, std::abs(temp) > 100 || std::abs(tint) > 100 ? "As neutral as the sliders go"
                                                              : "White balance set from that spot");
    masks_calls::setPickingWhite(m_, false);
}

// Estimates from the proxy in memory, then either applies that at once or, for a raw photo that is
// not a negative, refines it with a second decode. A spot that can't be used ends picking without
// changing the edit.
void EditModel::pickWhiteBalance(Point at) {
    if (!core_calls::info(m_) || !core_calls::proxy(m_) || !core_calls::currentIndex(m_) || !core_calls::currentURL(m_)) return;
    const bool raw = core_calls::info(m_)->isRAW;
    // Photos that are not raw are treated as if shot at 5500 K.
    const double k0 = raw ? core_calls::info(m_)->asShotKelvin : 5500;
    const bool negativeOn = core_calls::settings(m_).negative.enabled;
    const Image measured = negativeOn ? negative(*core_calls::proxy(m_), core_calls::settings(m_).negative) : *core_calls::proxy(m_);
    const auto c = averageSpot(measured, at, 2);
    if (!c) {
        masks_calls::setPickingWhite(m_, false);
        return;
    }
    // Tests the brightest channel, not the luma: once one channel has clipped, the ratios between
    // the three no longer tell the spot's colour. A spot of (0.996, 0.8, 0.7) is refused.
    if (!raw && std::max({(*c)[0], (*c)[1], (*c)[2]}) >= 0.995) {
        core_calls::showToast(m_, "That spot is blown out. Pick something a little darker");
        masks_calls::setPickingWhite(m_, false);
        return;
    }
    if (dot(CS::lumaSRGB, *c) < 0.003) {
        core_calls::showToast(m_, "That spot is too dark to judge. Pick something lighter");
        masks_calls::setPickingWhite(m_, false);
        return;
    }
    // Here the estimate itself becomes the slider values, replacing the current ones. Raw
    // negatives take this route too.
    if (!raw || negativeOn) {
        auto e = neutralisingWhiteBalance(*c, k0);
        if (!e) {
            masks_calls::setPickingWhite(m_, false);
            return;
        }
        setPickedWhiteBalance(e->first, e->second);
        return;
    }
    // A raw proxy carries a white balance of its own: the estimate adds to it.
    const double t0 = core_calls::proxyDecoded(m_) ? core_calls::proxyDecoded(m_)->temp : core_calls::settings(m_).temp;
    // The balance the proxy was decoded with comes before the settings', because the measured
    // pixels carry that one even when the two differ.
    const double n0 = core_calls::proxyDecoded(m_) ? core_calls::proxyDecoded(m_)->tint : core_calls::settings(m_).tint;
    // The inverse of presetTemp's scale: 5000 K with t0 at 50 is 5000 * 2^0.5, about 7071 K.
    auto e = neutralisingWhiteBalance(*c, k0 * std::exp2(t0 / 100));
    if (!e) {
        masks_calls::setPickingWhite(m_, false);
        return;
    }
    // m and n stay unclamped as the result to fall back on; mc and nc are what the second decode
    // can use, and its correction is added to them.
    const double m = t0 + e->first, n = n0 + e->second;
    const double mc = std::clamp(m, -100.0, 100.0), nc = std::clamp(n, -100.0, 100.0);
    // The refinement decodes the photo again at that balance: on a worker, so the click
    // never holds the window; the result applies only to the photo it was measured on.
    DecodeKey key;
    key.noiseReduction = core_calls::settings(m_).noiseReduction;
    key.lensCorrection = core_calls::settings(m_).lensCorrection;
    key.temp = mc;
    key.tint = nc;
    key.exposure = 0;
    key.flat = false;
    const QUrl url = fileOnly(*core_calls::currentURL(m_));
    const LoadToken token = core_calls::loadToken(m_);
    ModelHandle self(m_);
    // The worker gets copies of the address, key and point and does not touch the model; the
    // second function applies the result.
    core_calls::scheduler(m_).run<std::optional<Vec3>>(
        TaskPriority::userInitiated,
        [url, key, at]() -> std::optional<Vec3> {
            try {
                return averageSpot(Decoding::decode(url, 1200, key, 0), at, 1);
            } catch (const std::exception&) {
                // A failed decode becomes an empty result, so the first estimate is still applied.
                return std::nullopt;
            }
        },
        [self, token, m, n, mc, nc, k0](TaskResult<std::optional<Vec3>> done) {
            // The model may be gone or another photo loading by now; self is tested before it is
            // dereferenced.
            if (!self || core_calls::loadToken(*self) != token) return;
            double finalT = m, finalN = n;
            // Either level of the optional may be empty, and then m and n stand. Otherwise the
            // remainder is added: 20 from the first pass and -1.5 from the second give 18.5.
            if (done.value && *done.value)
                if (auto e2 = neutralisingWhiteBalance(**done.value, k0 * std::exp2(mc / 100)))
                    finalT = mc + e2->first, finalN = nc + e2->second;
            core_calls::editModel(*self).setPickedWhiteBalance(finalT, finalN);
        });
}

}  // namespace k58
