// Auto light and auto white balance: measure a quick render of the proxy and write the
// result into the edit as one undo step, after an automatic snapshot of the edit as it was.
#include "model/app_model.h"

#include "model/engine_calls.h"

namespace k58 {

void AppModel::autoLight() {
    if (!proxy() || !info()) return;
    // The current light values are left out, so the result replaces them rather than adding.
    EditSettings measuring = settings();
    measuring.exposure = measuring.highlights = measuring.shadows = measuring.whites = measuring.blacks = 0;
    Image image = engine_calls::measuringRender(*engine_, *proxy(), measuring, *info(), proxyDecoded());
    AutoLight light = engine_calls::autoLight(*engine_, image, info()->isRAW);
    autoSnapshot("Auto Light");
    apply([&light](EditSettings& s) {
        s.exposure = light.exposure;
        s.highlights = light.highlights;
        s.shadows = light.shadows;
        s.whites = light.whites;
        s.blacks = light.blacks;
    });
    setAfterAutoAction(AutoAction{settings(), "Auto Light"});
}

void AppModel::autoWhiteBalance() {
    if (!info() || !proxy()) return;
    EditSettings measuring = settings();
    measuring.temp = measuring.tint = 0;
    Image image = engine_calls::measuringRender(*engine_, *proxy(), measuring, *info(), proxyDecoded());
    double asShot = info()->isRAW ? info()->asShotKelvin : 5500;
    auto [temp, tint] = engine_calls::autoWhiteBalance(*engine_, image, asShot);
    autoSnapshot("Auto White Balance");
    apply([temp = temp, tint = tint](EditSettings& s) {
        s.temp = temp;
        s.tint = tint;
    });
    setAfterAutoAction(AutoAction{settings(), "Auto White Balance"});
}

void AppModel::setRemoveCA(bool on) {
    if (!on) {
        apply([](EditSettings& s) { s.removeCA = false; });  // the measured errors stay for next time
        return;
    }
    if (!proxy()) return;
    // The fringes are measured on the picture the lens profile straightens, whichever way
    // the raw decoder's own correction was set when it was measured.
    std::optional<LensProfile> profile;
    if (settings().useLensProfile && info() && !info()->isVideo)
        profile = LensProfileStore::shared().match(info()->model, info()->lens, info()->focal);
    auto measured = engine_calls::measureCA(*proxy(), profile);
    apply([&measured](EditSettings& s) {
        s.removeCA = true;
        s.caRed = measured ? measured->first : 0;
        s.caBlue = measured ? measured->second : 0;
    });
    if (!measured) showToast("Not enough edges near the corners to measure colour fringing");
    else if (measured->first == 0 && measured->second == 0) showToast("No colour edges to remove in this photo");
}

}  // namespace k58
