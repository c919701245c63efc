/*
 * Decodes the open photo's proxy again through the scheduler and puts the result in the model.
 * schedule() records the request in wanted_, the throttle later fires start(), and the completion
 * there swaps the picture in. The load token tells whether the same load is still open, the stop
 * token whether a newer request came.
 */
#include "model/redecoder.h"
#include "model/model_state.h"
#include "model/photos_model.h"
#include "model/render_model.h"

#include "edit/photo_url.h"
#include "engine/decode.h"
#include "model/model_parts.h"
#include "model/video_model.h"

namespace k58 {

namespace {

// A decode that throws comes back as nullopt, so no exception leaves the task.
std::optional<Image> decodeProxy(const QUrl& url, int longEdge, const DecodeKey& key, double time) {
    try {
        return Decoding::makeProxy(url, longEdge, key, time);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

Redecoder::Redecoder(ModelState& model)
    : model_(model),
      throttle_(model.scheduler(), RenderModel::redecodeDelay, Throttle::Mode::whenReleased, [this] { start(); },
                model.dragHold().get(), RenderModel::redecodeRest) {}

void RenderModel::scheduleRedecode() {
    ++m_.requestLog().redecode;
    m_.parts().redecoder.schedule();
}

void Redecoder::schedule() {
    // Cleared before the early return, so with no photo open, or an offline copy, no earlier
    // request stays pending.
    throttle_.stop();
    run_.stop();
    wanted_.reset();
    auto url = model_.currentURL();
    if (!url || model_.isOfflineCopy()) return;
    const bool raw = model_.info() && model_.info()->isRAW;
    wanted_ = Wanted{fileOnly(*url), model_.settings().decodeKey(raw), model_.loadToken(), model_.videoModel().videoTime()};
    throttle_.start();
}

void Redecoder::start() {
    if (!wanted_) return;
    // The exchange empties wanted_, so one request starts at most one decode.
    const Wanted wanted = *std::exchange(wanted_, std::nullopt);
    // Another photo opened since: its own load decodes it, and its flag must not be taken.
    if (model_.loadToken() != wanted.token) return;
    const std::stop_token stop = run_.begin();
    model_.setIsLoading(true);
    ++running_;
    const int longEdge = model_.photosModel().proxyLongEdge();
    QPointer<ModelState> self(&model_);
    model_.scheduler().run<std::optional<Image>>(
        TaskPriority::userInitiated,
        [wanted, longEdge] { return decodeProxy(wanted.url, longEdge, wanted.key, wanted.time); },
        [self, stop, key = wanted.key, token = wanted.token](TaskResult<std::optional<Image>> done) {
            if (!self) return;
            ModelState& m = *self;
            Redecoder& r = m.parts().redecoder;
            // Counted down before the returns below, so running_ stays right for dropped results
            // too.
            --r.running_;
            if (m.loadToken() != token) return;
            if (stop.stop_requested()) {
                // Superseded: the newer decode clears the flag, unless none is running or owed.
                if (r.running_ == 0 && !r.throttle_.isPending()) m.setIsLoading(false);
                return;
            }
            m.setIsLoading(false);
            // On failure the old proxy and its key stay together.
            if (!done.value || !*done.value) return;
            m.setProxy(std::make_shared<const Image>(std::move(**done.value)));
            // What was made from the old proxy goes before the render is requested, or the new
            // frame could draw on it.
            m.renderModel().dropDisplayBase();
            m.setProxyKey(key);
            m.setFullBase(nullptr);
            m.setOriginalKey(std::nullopt);
            m.renderModel().requestRender();
            // At actual size the view needs the full base just dropped.
            if (m.zoom() == ZoomMode::actual) {
                QPointer<ModelState> again(&m);
                m.renderModel().ensureFullBase([again] {
                    if (again) again->renderModel().requestZoomRender();
                });
            }
        });
}

}  // namespace k58
