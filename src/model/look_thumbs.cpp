// Work that follows the edit at a distance: the look tiles rendered on the open photo, the
// hover preview of a look, and the photo's palette for colour unity. Each is throttled on
// the main thread, waits while a slider is held and publishes only while it is the newest.
#include "model/app_model.h"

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

void AppModel::refreshLookThumbs(double delaySeconds) {
    ++requests_.lookThumbs;
    requests_.lookThumbsDelay = delaySeconds;
    parts_->lookThumbs.stop();
    parts_->lookThumbRun.stop();
    if (!proxy()) return;
    parts_->lookThumbs.start(millisOf(delaySeconds));
}

void AppModel::renderLookThumbs() {
    if (!proxy() || !info()) return;
    const std::stop_token stop = parts_->lookThumbRun.begin();
    QPointer<AppModel> self(this);
    scheduler_->run<LookImageMap>(
        TaskPriority::utility,
        [engine = engine_, proxy = proxy(), settings = settings(), looks = looks(), info = *info(),
         decoded = proxyDecoded(), stop] {
            return engine->lookThumbnails(*proxy, settings, looks, info, decoded, lookThumbEdge, stop);
        },
        [self, stop](TaskResult<LookImageMap> done) {
            if (!self || stop.stop_requested() || !done.value) return;
            self->setLookThumbs(std::move(*done.value));
        });
}

void AppModel::hoverLook(const std::optional<std::string>& id, const std::string& from) {
    // A late report that the pointer left a tile does not end the hover of the next one.
    if (!id && hoverTarget() != from) return;
    setHoverTarget(id);
    parts_->hover.start(id ? hoverShowDelay : hoverClearDelay);
}

void AppModel::showHoveredLook() {
    const std::optional<std::string> id = hoverTarget();
    if (previewLookID() == id) return;
    setPreviewLookID(id);
    parts_->preview.quickNext();
    requestRender();
    if (zoom() == ZoomMode::actual) requestZoomRender();
}

void AppModel::refreshPalette(double delaySeconds) {
    ++requests_.palette;
    requests_.paletteDelay = delaySeconds;
    parts_->palette.stop();
    parts_->paletteRun.stop();
    if (!proxy()) return;
    parts_->palette.start(millisOf(delaySeconds));
}

void AppModel::measurePalette() {
    if (!proxy() || !info()) return;
    const std::stop_token stop = parts_->paletteRun.begin();
    EditSettings plain = settings();
    plain.lookID.reset();
    QPointer<AppModel> self(this);
    scheduler_->run<Palette>(
        TaskPriority::utility,
        [engine = engine_, proxy = proxy(), plain, info = *info(), decoded = proxyDecoded(), stop] {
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
            if (self->settings().colorUnity > 0) self->requestRender();
        });
}

}  // namespace k58
