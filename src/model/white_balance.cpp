// The white-balance menu's presets: lights named by their colour temperature, set relative to
// the camera's as-shot temperature of a raw photo.
#include "model/app_model.h"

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

}  // namespace k58
