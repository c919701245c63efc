// Work that follows the edit at a distance: the look tiles rendered on the open photo, the
// hover preview of a look, and the photo's palette for colour unity. Each is throttled on
// the main thread, waits while a slider is held and publishes only while it is the newest.
#include "model/model_state.h"
#include "model/model_state.h"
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
    if (!m_.proxy()) return;
    m_.parts().lookThumbs.start(millisOf(delaySeconds));
}

void LooksModel::renderLookThumbs() {
    if (!m_.proxy() || !m_.info()) return;
    const std::stop_token stop = m_.parts().lookThumbRun.begin();
    QPointer<ModelState> self(&m_);
    m_.scheduler().run<LookImageMap>(
        TaskPriority::utility,
        [engine = m_.engine(), proxy = m_.proxy(), settings = m_.settings(), looks = looks(), info = *m_.info(),
         decoded = m_.proxyDecoded(), stop] {
            return engine->lookThumbnails(*proxy, settings, looks, info, decoded, lookThumbEdge, stop);
        },
        [self, stop](TaskResult<LookImageMap> done) {
            if (!self || stop.stop_requested() || !done.value) return;
            self->setLookThumbs(std::move(*done.value));
        });
}

void LooksModel::hoverLook(const std::optional<std::string>& id, const std::string& from) {
    // A late report that the pointer left a tile does not end the hover of the next one.
    if (!id && m_.hoverTarget() != from) return;
    m_.setHoverTarget(id);
    m_.parts().hover.start(id ? hoverShowDelay : hoverClearDelay);
}

void LooksModel::showHoveredLook() {
    const std::optional<std::string> id = m_.hoverTarget();
    if (m_.previewLookID() == id) return;
    m_.setPreviewLookID(id);
    m_.parts().preview.quickNext();
    m_.renderModel().requestRender();
    if (m_.zoom() == ZoomMode::actual) m_.renderModel().requestZoomRender();
}

void ColourModel::refreshPalette(double delaySeconds) {
    ++m_.requestLog().palette;
    m_.requestLog().paletteDelay = delaySeconds;
    m_.parts().palette.stop();
    m_.parts().paletteRun.stop();
    if (!m_.proxy()) return;
    m_.parts().palette.start(millisOf(delaySeconds));
}

void ColourModel::measurePalette() {
    if (!m_.proxy() || !m_.info()) return;
    const std::stop_token stop = m_.parts().paletteRun.begin();
    EditSettings plain = m_.settings();
    plain.lookID.reset();
    QPointer<ModelState> self(&m_);
    m_.scheduler().run<Palette>(
        TaskPriority::utility,
        [engine = m_.engine(), proxy = m_.proxy(), plain, info = *m_.info(), decoded = m_.proxyDecoded(), stop] {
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
