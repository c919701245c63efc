// Work that follows the edit at a distance: the look tiles rendered on the open photo, the
// hover preview of a look, and the photo's palette for colour unity. Each is throttled on
// the main thread, waits while a slider is held and publishes only while it is the newest.
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_internal.h"
#include "model/core_calls_open_photo.h"
#include "model/core_calls_photo_source.h"
#include "model/core_calls_photo_view.h"
#include "model/core_calls_rendering.h"
#include "model/core_services.h"
#include "model/render_model.h"
#include "model/colour_model.h"
#include "model/looks_model.h"

#include "colour/look.h"
#include "engine/engine.h"
#include "engine/render_ops.h"
#include "model/model_parts.h"

#include <QImage>

#include <cmath>

namespace k58 {

namespace {

Millis millisOf(double seconds) { return Millis(seconds > 0 ? std::llround(seconds * 1000) : 0); }

}  // namespace

void LooksModel::refreshLookThumbs(double delaySeconds) {
    ++m_.requestLog().lookThumbs;
    m_.requestLog().lookThumbsDelay = delaySeconds;
    m_.parts().lookThumbs.stop();
    m_.parts().lookThumbRun.stop();
    if (!core_calls::proxy(m_)) return;
    m_.parts().lookThumbs.start(millisOf(delaySeconds));
}

void LooksModel::renderLookThumbs() {
    if (!core_calls::proxy(m_) || !core_calls::info(m_)) return;
    const std::stop_token stop = m_.parts().lookThumbRun.begin();
    QPointer<ModelState> self(&m_);
    core_calls::scheduler(m_).run<LookImageMap>(
        TaskPriority::utility,
        [engine = core_calls::engine(m_), proxy = core_calls::proxy(m_), settings = core_calls::settings(m_), looks = looks(), info = *core_calls::info(m_),
         decoded = core_calls::proxyDecoded(m_), stop] {
            return engine->lookThumbnails(*proxy, settings, looks, info, decoded, lookThumbEdge, stop);
        },
        [self, stop](TaskResult<LookImageMap> done) {
            if (!self || stop.stop_requested() || !done.value) return;
            self->setLookThumbs(std::move(*done.value));
        });
}

void LooksModel::hoverLook(const std::optional<std::string>& id, const std::string& from) {
    // A late report that the pointer left a tile does not end the hover of the next one.
    if (!id && core_calls::hoverTarget(m_) != from) return;
    core_calls::setHoverTarget(m_, id);
    m_.parts().hover.start(id ? hoverShowDelay : hoverClearDelay);
}

void LooksModel::showHoveredLook() {
    const std::optional<std::string> id = core_calls::hoverTarget(m_);
    if (core_calls::previewLookID(m_) == id) return;
    core_calls::setPreviewLookID(m_, id);
    m_.parts().preview.quickNext();
    core_calls::renderModel(m_).requestRender();
    if (core_calls::zoom(m_) == ZoomMode::actual) core_calls::renderModel(m_).requestZoomRender();
}

void ColourModel::refreshPalette(double delaySeconds) {
    ++m_.requestLog().palette;
    m_.requestLog().paletteDelay = delaySeconds;
    m_.parts().palette.stop();
    m_.parts().paletteRun.stop();
    if (!core_calls::proxy(m_)) return;
    m_.parts().palette.start(millisOf(delaySeconds));
}

void ColourModel::measurePalette() {
    if (!core_calls::proxy(m_) || !core_calls::info(m_)) return;
    const std::stop_token stop = m_.parts().paletteRun.begin();
    EditSettings plain = core_calls::settings(m_);
    plain.lookID.reset();
    QPointer<ModelState> self(&m_);
    core_calls::scheduler(m_).run<Palette>(
        TaskPriority::utility,
        [engine = core_calls::engine(m_), proxy = core_calls::proxy(m_), plain, info = *core_calls::info(m_), decoded = core_calls::proxyDecoded(m_), stop] {
            ProcessOptions options;
            options.stage.raw = RenderStage::crop;
            Image shown = engine->process(*proxy, plain, Cubes{}, info, decoded, options, stop).value_or(*proxy);
            std::vector<Vec3> samples;
            for (const auto& lab : Offscreen::labSamples(shown)) samples.push_back({lab[0], lab[1], lab[2]});
            return Palette::analyse(samples);
        },
        [self, stop](TaskResult<Palette> done) {
            if (!self || stop.stop_requested() || !done.value) return;
            self->setPalette(*done.value);
            if (self->settings().colorUnity > 0) self->renderModel().requestRender();
        });
}

}  // namespace k58
