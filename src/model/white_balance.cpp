// The white-balance menu's presets: lights named by their colour temperature, set relative to
// the camera's as-shot temperature of a raw photo.
#include "model/app_model.h"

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

double oneDecimal(double v) { return std::round(v * 10) / 10; }  // halves away from zero

}  // namespace

std::vector<WhiteBalancePreset> AppModel::whiteBalancePresets() const {
    if (info() && info()->isRAW) {
        auto all = allCases<WhiteBalancePreset>();
        return {all.begin(), all.end()};
    }
    return {WhiteBalancePreset::asShot, WhiteBalancePreset::automatic};
}

std::optional<double> AppModel::presetTemp(WhiteBalancePreset preset) const {
    const double kelvin = kelvinOf(preset);
    if (kelvin <= 0 || !info() || !info()->isRAW || !(info()->asShotKelvin > 0)) return std::nullopt;
    double v = std::clamp(std::log2(kelvin / info()->asShotKelvin) * 100, -100.0, 100.0);
    return std::round(v * 10) / 10;  // one decimal, halves away from zero
}

double AppModel::presetTint(WhiteBalancePreset preset) { return preset == WhiteBalancePreset::fluorescent ? 12 : 0; }

void AppModel::setWhiteBalance(WhiteBalancePreset preset) {
    if (preset == WhiteBalancePreset::automatic) {
        autoWhiteBalance();
        return;
    }
    double temp = 0, tint = 0;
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

std::string AppModel::whiteBalanceName() const {
    const EditSettings& s = settings();
    if (s.temp == 0 && s.tint == 0) return "As shot";
    for (WhiteBalancePreset p : whiteBalancePresets()) {
        auto t = presetTemp(p);
        if (t && std::abs(s.temp - *t) < 0.6 && std::abs(s.tint - presetTint(p)) < 0.6) return std::string(label(p));
    }
    return "Custom";
}

void AppModel::togglePickWhite() {
    if (!hasPhoto()) return;
    setPickingWhite(!pickingWhite());
    if (!pickingWhite()) return;
    if (cropMode()) toggleCrop();
    setBrushMode(false);
    setPickingFilmBase(false);
    if (retouchMode()) toggleRetouch();
    setCompare(false);
    showToast("Click something that should be white or grey");
}

void AppModel::setPickedWhiteBalance(double temp, double tint) {
    commit();
    EditSettings s = settings();
    s.temp = oneDecimal(std::clamp(temp, -100.0, 100.0));
    s.tint = oneDecimal(std::clamp(tint, -100.0, 100.0));
    setSettings(std::move(s));
    commit();
    showToast(std::abs(temp) > 100 || std::abs(tint) > 100 ? "As neutral as the sliders go"
                                                              : "White balance set from that spot");
    setPickingWhite(false);
}

void AppModel::pickWhiteBalance(Point at) {
    if (!info() || !proxy() || !currentIndex() || !currentURL()) return;
    const bool raw = info()->isRAW;
    const double k0 = raw ? info()->asShotKelvin : 5500;
    const bool negativeOn = settings().negative.enabled;
    const Image measured = negativeOn ? negative(*proxy(), settings().negative) : *proxy();
    const auto c = averageSpot(measured, at, 2);
    if (!c) {
        setPickingWhite(false);
        return;
    }
    if (!raw && std::max({(*c)[0], (*c)[1], (*c)[2]}) >= 0.995) {
        showToast("That spot is blown out. Pick something a little darker");
        setPickingWhite(false);
        return;
    }
    if (dot(CS::lumaSRGB, *c) < 0.003) {
        showToast("That spot is too dark to judge. Pick something lighter");
        setPickingWhite(false);
        return;
    }
    if (!raw || negativeOn) {
        auto e = neutralisingWhiteBalance(*c, k0);
        if (!e) {
            setPickingWhite(false);
            return;
        }
        setPickedWhiteBalance(e->first, e->second);
        return;
    }
    // A raw proxy carries a white balance of its own: the estimate adds to it.
    const double t0 = proxyDecoded() ? proxyDecoded()->temp : settings().temp;
    const double n0 = proxyDecoded() ? proxyDecoded()->tint : settings().tint;
    auto e = neutralisingWhiteBalance(*c, k0 * std::exp2(t0 / 100));
    if (!e) {
        setPickingWhite(false);
        return;
    }
    const double m = t0 + e->first, n = n0 + e->second;
    const double mc = std::clamp(m, -100.0, 100.0), nc = std::clamp(n, -100.0, 100.0);
    // The refinement decodes the photo again at that balance: on a worker, so the click
    // never holds the window; the result applies only to the photo it was measured on.
    DecodeKey key;
    key.noiseReduction = settings().noiseReduction;
    key.lensCorrection = settings().lensCorrection;
    key.temp = mc;
    key.tint = nc;
    key.exposure = 0;
    key.flat = false;
    const QUrl url = fileOnly(*currentURL());
    const LoadToken token = loadToken_;
    QPointer<AppModel> self(this);
    scheduler_->run<std::optional<Vec3>>(
        TaskPriority::userInitiated,
        [url, key, at]() -> std::optional<Vec3> {
            try {
                return averageSpot(Decoding::decode(url, 1200, key, 0), at, 1);
            } catch (const std::exception&) {
                return std::nullopt;
            }
        },
        [self, token, m, n, mc, nc, k0](TaskResult<std::optional<Vec3>> done) {
            if (!self || self->loadToken_ != token) return;
            double finalT = m, finalN = n;
            if (done.value && *done.value)
                if (auto e2 = neutralisingWhiteBalance(**done.value, k0 * std::exp2(mc / 100)))
                    finalT = mc + e2->first, finalN = nc + e2->second;
            self->setPickedWhiteBalance(finalT, finalN);
        });
}

}  // namespace k58
