/*
 * Sets the straighten angle from the picture's horizon or from a drawn line. autoLevel() hands a
 * finder to the scheduler and stores its answer in a callback, with a property on the model's
 * object marking the time between; levelLine() makes its edit directly. The first replaces the
 * stored angle, the second adds to it, and both keep the result within -45..45.
 */
#include "ui/crop/levelling.h"

#include "engine/engine.h"
#include "engine/geometry.h"
#include "engine/horizon.h"
#include "model/core_calls.h"
#include "model/core_calls_edit_fields.h"
#include "model/core_calls_toast.h"
#include "model/core_calls_photo_source.h"
#include "model/core_services.h"
#include "model/edit_model.h"
#include "model/model_handle.h"
#include "platform/tasks.h"
#include "ui/crop/crop_maths.h"

#include <QVariant>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace k58 {

namespace {
constexpr const char* kBusy = "k58-autoLevelling";
}

bool autoLevelling(const ModelState& model) { return core_calls::object(model)->property(kBusy).toBool(); }

void autoLevel(ModelState& model, HorizonFinder finder) {
    const ImageRef proxy = core_calls::proxy(model);
    if (!proxy || autoLevelling(model)) return;
    if (!finder) finder = [](const Image& image) { return horizonTilt(image); };
    CropSettings crop = core_calls::setting::crop(model);
    // The finder gets the picture turned, flipped and corrected for perspective but with angle 0,
    // so the tilt it returns is the full angle and replaces the old one.
    crop.angle = 0;
    Image picture = Geometry::perspective(Geometry::orient(*proxy, crop.quarterTurns, crop.flipped), crop);
    core_calls::object(model)->setProperty(kBusy, true);
    ModelHandle m(model);
    const LoadToken token = core_calls::loadToken(model);
    core_calls::scheduler(model).run<std::optional<double>>(
        TaskPriority::userInitiated, [picture, finder] { return finder(picture); },
        [m, token](TaskResult<std::optional<double>> done) {
            if (!m) return;
            // Cleared before the token test: returning first would leave the mark set, and
            // autoLevel() would refuse to start from then on.
            core_calls::object(*m)->setProperty(kBusy, false);
            // The photo changed meanwhile: its angle is not this photo's to set.
            if (core_calls::loadToken(*m) != token) return;
            std::optional<double> tilt = done.value ? *done.value : std::nullopt;
            if (!tilt || !std::isfinite(*tilt) || std::fabs(*tilt) <= 0.05) {
                core_calls::showToast(*m, "No clear horizon to level.");
                return;
            }
            double angle = std::clamp(*tilt, -45.0, 45.0);
            core_calls::editModel(*m).apply([angle](EditSettings& s) { s.crop.angle = angle; });
            char text[64];
            std::snprintf(text, sizeof text, "Levelled: %+.1f\u00B0", *tilt);
            core_calls::showToast(*m, text);
        });
}

void levelLine(ModelState& model, Point from, Point to) {
    double a = CropMaths::levelLineAngle(from, to);
    // Adds to the angle stored at the time of the edit: 40 plus 10 stops at 45.
    core_calls::editModel(model).apply([a](EditSettings& s) { s.crop.angle = std::clamp(s.crop.angle + a, -45.0, 45.0); });
}

}  // namespace k58
