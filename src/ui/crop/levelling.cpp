#include "ui/crop/levelling.h"

#include "engine/engine.h"
#include "engine/geometry.h"
#include "engine/horizon.h"
#include "model/model_state.h"
#include "model/edit_model.h"
#include "ui/crop/crop_maths.h"

#include <QPointer>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace k58 {

namespace {
constexpr const char* kBusy = "k58-autoLevelling";
}

bool autoLevelling(const ModelState& model) { return model.property(kBusy).toBool(); }

void autoLevel(ModelState& model, HorizonFinder finder) {
    const ImageRef proxy = model.proxy();
    if (!proxy || autoLevelling(model)) return;
    if (!finder) finder = [](const Image& image) { return horizonTilt(image); };
    CropSettings crop = model.settings().crop;
    crop.angle = 0;
    Image picture = Geometry::perspective(Geometry::orient(*proxy, crop.quarterTurns, crop.flipped), crop);
    model.setProperty(kBusy, true);
    QPointer<ModelState> m(&model);
    const LoadToken token = model.loadToken();
    model.scheduler().run<std::optional<double>>(
        TaskPriority::userInitiated, [picture, finder] { return finder(picture); },
        [m, token](TaskResult<std::optional<double>> done) {
            if (!m) return;
            m->setProperty(kBusy, false);
            // The photo changed meanwhile: its angle is not this photo's to set.
            if (m->loadToken() != token) return;
            std::optional<double> tilt = done.value ? *done.value : std::nullopt;
            if (!tilt || !std::isfinite(*tilt) || std::fabs(*tilt) <= 0.05) {
                m->showToast("No clear horizon to level.");
                return;
            }
            double angle = std::clamp(*tilt, -45.0, 45.0);
            m->editModel().apply([angle](EditSettings& s) { s.crop.angle = angle; });
            char text[64];
            std::snprintf(text, sizeof text, "Levelled: %+.1f\u00B0", *tilt);
            m->showToast(text);
        });
}

void levelLine(ModelState& model, Point from, Point to) {
    double a = CropMaths::levelLineAngle(from, to);
    model.editModel().apply([a](EditSettings& s) { s.crop.angle = std::clamp(s.crop.angle + a, -45.0, 45.0); });
}

}  // namespace k58
