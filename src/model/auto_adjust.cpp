// Auto light and auto white balance: measure a quick render of the proxy and write the
// result into the edit as one undo step, after an automatic snapshot of the edit as it was.
#include "model/model_state.h"
#include "model/edit_model.h"
#include "model/snapshots_calls.h"

#include "model/engine_calls.h"

namespace k58 {

void EditModel::autoLight() {
    if (!m_.proxy() || !m_.info()) return;
    // The current light values are left out, so the result replaces them rather than adding.
    EditSettings measuring = m_.settings();
    measuring.exposure = measuring.highlights = measuring.shadows = measuring.whites = measuring.blacks = 0;
    Image image = engine_calls::measuringRender(*m_.engine(), *m_.proxy(), measuring, *m_.info(), m_.proxyDecoded());
    AutoLight light = engine_calls::autoLight(*m_.engine(), image, m_.info()->isRAW);
    snapshots_calls::autoSnapshot(m_, "Auto Light");
    apply([&light](EditSettings& s) {
        s.exposure = light.exposure;
        s.highlights = light.highlights;
        s.shadows = light.shadows;
        s.whites = light.whites;
        s.blacks = light.blacks;
    });
    m_.setAfterAutoAction(AutoAction{m_.settings(), "Auto Light"});
}

void EditModel::autoWhiteBalance() {
    if (!m_.info() || !m_.proxy()) return;
    EditSettings measuring = m_.settings();
    measuring.temp = measuring.tint = 0;
    Image image = engine_calls::measuringRender(*m_.engine(), *m_.proxy(), measuring, *m_.info(), m_.proxyDecoded());
    double asShot = m_.info()->isRAW ? m_.info()->asShotKelvin : 5500;
    auto [temp, tint] = engine_calls::autoWhiteBalance(*m_.engine(), image, asShot);
    snapshots_calls::autoSnapshot(m_, "Auto White Balance");
    apply([temp = temp, tint = tint](EditSettings& s) {
        s.temp = temp;
        s.tint = tint;
    });
    m_.setAfterAutoAction(AutoAction{m_.settings(), "Auto White Balance"});
}

void EditModel::setRemoveCA(bool on) {
    if (!on) {
        apply([](EditSettings& s) { s.removeCA = false; });  // the measured errors stay for next time
        return;
    }
    if (!m_.proxy()) return;
    // The fringes are measured on the picture the lens profile straightens, whichever way
    // the raw decoder's own correction was set when it was measured.
    std::optional<LensProfile> profile;
    if (m_.settings().useLensProfile && m_.info() && !m_.info()->isVideo)
        profile = LensProfileStore::shared().match(m_.info()->model, m_.info()->lens, m_.info()->focal);
    auto measured = engine_calls::measureCA(*m_.proxy(), profile);
    apply([&measured](EditSettings& s) {
        s.removeCA = true;
        s.caRed = measured ? measured->first : 0;
        s.caBlue = measured ? measured->second : 0;
    });
    if (!measured) m_.showToast("Not enough edges near the corners to measure colour fringing");
    else if (measured->first == 0 && measured->second == 0) m_.showToast("No colour edges to remove in this photo");
}

}  // namespace k58
