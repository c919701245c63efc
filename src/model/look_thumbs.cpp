// Work that follows the edit at a distance: the look tiles rendered on the open photo, the
// hover preview of a look, and the photo's palette for colour unity. Each is debounced on
// the main thread, waits while a slider is held and publishes only while it is the newest.
#include "model/app_model.h"

#include "colour/look.h"
#include "engine/engine.h"
#include "engine/render_ops.h"
#include "model/slider_hover.h"

#include <QImage>

#include <cmath>

namespace k58 {

namespace {

Millis millisOf(double seconds) { return Millis(seconds > 0 ? std::llround(seconds * 1000) : 0); }

}  // namespace

// Runs `work` after `delay`, then every `poll` until no slider is held, unless cancelled.
void AppModel::afterRelease(const TaskHandle& task, Millis delay, Millis poll, std::function<void()> work) {
    QPointer<AppModel> self(this);
    scheduler_->delay(task, delay, [self, task, poll, work] {
        if (!self) return;
        if (SliderHover::shared().dragging()) {
            self->afterRelease(task, poll, poll, work);
            return;
        }
        work();
    });
}

void AppModel::refreshLookThumbs(double delaySeconds) {
    ++requests_.lookThumbs;
    requests_.lookThumbsDelay = delaySeconds;
    lookThumbTask().cancel();
    if (!proxy()) return;
    TaskHandle task = TaskHandle::make();
    setLookThumbTask(task);
    QPointer<AppModel> self(this);
    afterRelease(task, millisOf(delaySeconds), backgroundPoll, [self, task] {
        if (!self || !self->proxy() || !self->info()) return;
        AppModel& m = *self;
        m.scheduler_->run<LookImageMap>(
            TaskPriority::utility,
            [engine = m.engine_, proxy = m.proxy(), settings = m.settings(), looks = m.looks(), info = *m.info(),
             decoded = m.proxyDecoded()] {
                return engine->lookThumbnails(*proxy, settings, looks, info, decoded, lookThumbEdge);
            },
            [self, task](TaskResult<LookImageMap> done) {
                if (!self || task.isCancelled() || !done.value) return;
                self->setLookThumbs(std::move(*done.value));
            });
    });
}

void AppModel::hoverLook(const std::optional<std::string>& id, const std::string& from) {
    // A late report that the pointer left a tile does not end the hover of the next one.
    if (!id && hoverTarget() != from) return;
    setHoverTarget(id);
    hoverTask().cancel();
    QPointer<AppModel> self(this);
    setHoverTask(scheduler_->delay(id ? hoverShowDelay : hoverClearDelay, [self, id] {
        if (!self || self->previewLookID() == id) return;
        self->setPreviewLookID(id);
        self->requestRender();
        if (self->zoom() == ZoomMode::actual) self->requestZoomRender();
    }));
}

void AppModel::refreshPalette(double delaySeconds) {
    ++requests_.palette;
    requests_.paletteDelay = delaySeconds;
    paletteTask().cancel();
    if (!proxy()) return;
    TaskHandle task = TaskHandle::make();
    setPaletteTask(task);
    QPointer<AppModel> self(this);
    afterRelease(task, millisOf(delaySeconds), backgroundPoll, [self, task] {
        if (!self || !self->proxy() || !self->info()) return;
        AppModel& m = *self;
        EditSettings plain = m.settings();
        plain.lookID.reset();
        m.scheduler_->run<Palette>(
            TaskPriority::utility,
            [engine = m.engine_, proxy = m.proxy(), plain, info = *m.info(), decoded = m.proxyDecoded()] {
                ProcessOptions options;
                options.stage.raw = RenderStage::crop;
                Image shown = engine->process(*proxy, plain, Cubes{}, info, decoded, options).value_or(*proxy);
                std::vector<Vec3> samples;
                for (const auto& lab : Offscreen::labSamples(shown)) samples.push_back({lab[0], lab[1], lab[2]});
                return Palette::analyse(samples);
            },
            [self, task](TaskResult<Palette> done) {
                if (!self || task.isCancelled() || !done.value) return;
                self->setPalette(*done.value);
                if (self->settings().colorUnity > 0) self->requestRender();
            });
    });
}

}  // namespace k58
