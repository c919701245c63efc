// Auto light and auto white balance: measure a quick render of the proxy and write the
// result into the edit as one undo step, after an automatic snapshot of the edit as it was.
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_internal.h"
#include "model/core_calls_toast.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_photo_source.h"
#include "model/core_services.h"
#include "model/edit_model.h"
#include "model/snapshots_calls.h"

#include "model/engine_calls.h"

namespace k58 {

void EditModel::autoLight() {
    if (!core_calls::proxy(m_) || !core_calls::info(m_)) return;
    // The current light values are left out, so the result replaces them rather than adding.
    EditSettings measuring = core_calls::settings(m_);
    measuring.exposure = measuring.highlights = measuring.shadows = measuring.whites = measuring.blacks = 0;
    Image image = engine_calls::measuringRender(*core_calls::engine(m_), *core_calls::proxy(m_), measuring, *core_calls::info(m_), core_calls::proxyDecoded(m_));
    AutoLight light = engine_calls::autoLight(*core_calls::engine(m_), image, core_calls::info(m_)->isRAW);
    snapshots_calls::autoSnapshot(m_, "Auto Light");
    apply([&light](EditSettings& s) {
        s.exposure = light.exposure;
        s.highlights = light.highlights;
        s.shadows = light.shadows;
        s.whites = light.whites;
        s.blacks = light.blacks;
    });
    core_calls::setAfterAutoAction(m_, AutoAction{core_calls::settings(m_), "Auto Light"});
}

void EditModel::autoWhiteBalance() {
    if (!core_calls::info(m_) || !core_calls::proxy(m_)) return;
    EditSettings measuring = core_calls::settings(m_);
    measuring.temp = measuring.tint = 0;
    Image image = engine_calls::measuringRender(*core_calls::engine(m_), *core_calls::proxy(m_), measuring, *core_calls::info(m_), core_calls::proxyDecoded(m_));
    double asShot = core_calls::info(m_)->isRAW ? core_calls::info(m_)->asShotKelvin : 5500;
    auto [temp, tint] = engine_calls::autoWhiteBalance(*core_calls::engine(m_), image, asShot);
    snapshots_calls::autoSnapshot(m_, "Auto White Balance");
    apply([temp = temp, tint = tint](EditSettings& s) {
        s.temp = temp;
        s.tint = tint;
    });
    core_calls::setAfterAutoAction(m_, AutoAction{core_calls::settings(m_), "Auto White Balance"});
}

void EditModel::setRemoveCA(bool on) {
    if (!on) {
        apply([](EditSettings& s) { s.removeCA = false; });  // the measured errors stay for next time
        return;
    }
    if (!core_calls::proxy(m_)) return;
    // The fringes are measured on the picture the lens profile straightens, whichever way
    // the raw decoder's own correction was set when it was measured.
    std::optional<LensProfile> profile;
    if (core_calls::settings(m_).useLensProfile && core_calls::info(m_) && !core_calls::info(m_)->isVideo)
        profile = LensProfileStore::shared().match(core_calls::info(m_)->model, core_calls::info(m_)->lens, core_calls::info(m_)->focal);
    auto measured = engine_calls::measureCA(*core_calls::proxy(m_), profile);
    apply([&measured](EditSettings& s) {
        s.removeCA = true;
        s.caRed = measured ? measured->first : 0;
        s.caBlue = measured ? measured->second : 0;
    });
    if (!measured) core_calls::showToast(m_, "Not enough edges near the corners to measure colour fringing");
    else if (measured->first == 0 && measured->second == 0) core_calls::showToast(m_, "No colour edges to remove in this photo");
}

}  // namespace k58
