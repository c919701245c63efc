// Decodes of the open photo beyond its first proxy: the full-size base of the zoomed view,
// and the zoom render that shows only the viewport of the full-size output.
#include "model/core_calls.h"
#include "model/core_calls_edit.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_internal.h"
#include "model/core_calls_messages.h"
#include "model/core_calls_open_photo.h"
#include "model/core_calls_photo_source.h"
#include "model/core_calls_photo_view.h"
#include "model/core_services.h"
#include "model/render_model.h"
#include "model/masks_model.h"

#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/geometry.h"
#include "engine/render_ops.h"
#include "edit/photo_url.h"
#include "model/engine_calls.h"
#include "model/model_parts.h"
#include "model/video_calls.h"
#include "platform/filters.h"
#include "platform/parallel.h"

#include <cmath>

namespace k58 {

// ---- the full-size base ----

void RenderModel::ensureFullBase(std::function<void()> then) {
    ++m_.requestLog().fullBase;
    const bool raw = core_calls::info(m_) && core_calls::info(m_)->isRAW;
    const DecodeKey key = core_calls::settings(m_).decodeKey(raw);
    const bool hadBase = core_calls::fullBase(m_) != nullptr;
    if (hadBase) {
        if (core_calls::fullBaseKey(m_) == key) {
            then();
            return;
        }
        then();  // works with the stale base meanwhile
    }
    auto url = core_calls::currentURL(m_);
    if (!url) return;
    // One decode per photo and key at a time: a second caller waits for the one under way.
    if (fullBaseDecode_ && fullBaseDecode_->token == core_calls::loadToken(m_) && fullBaseDecode_->key == key) {
        fullBaseDecode_->waiters.push_back(std::move(then));
        return;
    }
    core_calls::setIsPreparingZoom(m_, !hadBase);
    auto decode = std::make_shared<FullBaseDecode>();
    decode->token = core_calls::loadToken(m_);
    decode->key = key;
    decode->waiters.push_back(std::move(then));
    fullBaseDecode_ = decode;
    const double time = video_calls::videoTime(m_);
    QPointer<ModelState> self(&m_);
    core_calls::scheduler(m_).run<ImageRef>(
        TaskPriority::userInitiated,
        [file = fileOnly(*url), key, time]() -> ImageRef {
            try {
                return std::make_shared<const Image>(Offscreen::bake(Decoding::decode(file, std::nullopt, key, time)));
            } catch (const std::exception&) {
                return nullptr;
            }
        },
        [self, decode](TaskResult<ImageRef> done) {
            if (!self) return;
            ModelState& m = *self;
            if (core_calls::renderModel(m).fullBaseDecode_ == decode) core_calls::renderModel(m).fullBaseDecode_.reset();
            if (core_calls::loadToken(m) != decode->token) return;
            core_calls::setIsPreparingZoom(m, false);
            core_calls::setFullBase(m, done.value.value_or(nullptr));
            core_calls::setFullBaseKey(m, decode->key);
            for (auto& fn : decode->waiters)
                if (fn) fn();
        });
}

void RenderModel::labFullImage(std::function<void(std::optional<Image>)> completion) {
    if (core_calls::isOfflineCopy(m_)) {
        core_calls::showToast(m_, "100% needs the original (its drive isn't connected)");
        completion(std::nullopt);
        return;
    }
    auto facts = m_.frameInfo();
    if (!facts || facts->isVideo) {
        completion(std::nullopt);
        return;
    }
    QPointer<ModelState> self(&m_);
    ensureFullBase([self, completion, facts] {
        if (!self) return;
        ModelState& m = *self;
        if (!core_calls::fullBase(m)) {
            completion(std::nullopt);
            return;
        }
        EditSettings free = core_calls::settings(m).lookFree();
        auto engine = core_calls::engine(m);
        ImageRef base = core_calls::fullBase(m);
        std::optional<DecodeKey> decoded = core_calls::info(m) && core_calls::info(m)->isRAW ? core_calls::fullBaseKey(m) : std::nullopt;
        ImageRef subject = core_calls::masksModel(m).subjectMask(), sky = core_calls::masksModel(m).skyMask();
        AuxMasks aux = core_calls::masksModel(m).auxMasks();
        core_calls::scheduler(m).run<Image>(
            TaskPriority::userInitiated,
            [engine, free, base, decoded, subject, sky, aux, facts] {
                ProcessOptions o;
                if (subject) o.mask = *subject;
                if (sky) o.sky = *sky;
                o.aux = aux;
                Cubes cubes = engine->cubes(free, nullptr, nullptr);
                return engine->process(*base, free, cubes, *facts, decoded, o).value_or(*base);
            },
            [completion](TaskResult<Image> done) { completion(std::move(done.value)); });
    });
}

// ---- zoom geometry ----

Size RenderModel::croppedFrameSize() const {
    Size frame = core_calls::frameSize(m_);
    return {std::round(frame.width * core_calls::settings(m_).crop.rect.size.width),
            std::round(frame.height * core_calls::settings(m_).crop.rect.size.height)};
}

void RenderModel::clampZoomCenter() {
    Size f = croppedFrameSize();
    if (!(f.width > 0) || !(f.height > 0)) return;
    // A viewport larger than the frame centres it at 0.5.
    double hx = std::min(core_calls::zoomViewport(m_).width * 0.5 / core_calls::zoomScale(m_) / f.width, 0.5);
    double hy = std::min(core_calls::zoomViewport(m_).height * 0.5 / core_calls::zoomScale(m_) / f.height, 0.5);
    Point c = core_calls::zoomCenter(m_);
    c.x = std::min(std::max(c.x, hx), 1 - hx);
    core_calls::setZoomCenter(m_, c);
    c.y = std::min(std::max(c.y, hy), 1 - hy);
    core_calls::setZoomCenter(m_, c);
}

void RenderModel::zoomTo(double scale, Point keeping, Size viewSize) {
    Size f = croppedFrameSize();
    if (!(f.width > 0) || !(f.height > 0)) return;
    double b = backingScale_;
    double s0 = core_calls::zoomScale(m_);
    double s = std::min(std::max(scale, fitZoomScale()), 8.0);
    double dx = (keeping.x - viewSize.width / 2) * b;
    double dy = (keeping.y - viewSize.height / 2) * b;
    double px = f.width * core_calls::zoomCenter(m_).x + dx / s0;
    double py = f.height * core_calls::zoomCenter(m_).y + dy / s0;
    core_calls::setZoomScale(m_, s);
    core_calls::setZoomCenter(m_, {(px - dx / s) / f.width, (py - dy / s) / f.height});
    clampZoomCenter();
    requestZoomRender();
}

void RenderModel::pan(Size by) {
    Size f = croppedFrameSize();
    if (!(f.width > 0) || !(f.height > 0)) return;
    Point c = core_calls::zoomCenter(m_);
    c.x -= by.width / core_calls::zoomScale(m_) / f.width;
    core_calls::setZoomCenter(m_, c);
    c.y -= by.height / core_calls::zoomScale(m_) / f.height;
    core_calls::setZoomCenter(m_, c);
    clampZoomCenter();
    requestZoomRender();
}

Rect RenderModel::zoomRect(Size output, Size viewport, Point centre) {
    double w = std::min(output.width, viewport.width), h = std::min(output.height, viewport.height);
    double cx = std::min(std::max(centre.x * output.width, w / 2), output.width - w / 2);
    double cy = std::min(std::max(centre.y * output.height, h / 2), output.height - h / 2);
    double x0 = std::floor(cx - w / 2), y0 = std::floor(cy - h / 2);
    double x1 = std::ceil(cx + w / 2), y1 = std::ceil(cy + h / 2);
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

// ---- the zoom render ----

namespace {

struct ZoomOutput {
    ImageRef image;
    Rect rect;
};

}  // namespace

void RenderModel::requestZoomRender() {
    ++m_.requestLog().zoomRender;
    auto facts = m_.frameInfo();
    if (core_calls::zoom(m_) != ZoomMode::actual || !core_calls::fullBase(m_) || !facts) return;
    if (!m_.parts().zoomLine.admit()) return;
    const std::stop_token stop = m_.parts().zoomLine.begin();
    const bool raw = core_calls::info(m_) && core_calls::info(m_)->isRAW;
    if (raw && core_calls::fullBaseKey(m_) != core_calls::settings(m_).decodeKey(true)) ensureFullBase([] {});
    EditSettings rs = renderSettings();
    auto lookOf = core_calls::look(m_, rs.lookID);
    CubeKey key = cubeKeyFor(rs);
    bool reuse = core_calls::cubeKey(m_) && *core_calls::cubeKey(m_) == key;
    Cubes given = reuse ? cubes() : Cubes{};
    Size viewport{core_calls::zoomViewport(m_).width / core_calls::zoomScale(m_), core_calls::zoomViewport(m_).height / core_calls::zoomScale(m_)};
    Point centre = core_calls::zoomCenter(m_);
    std::optional<DecodeKey> decoded = raw ? core_calls::fullBaseKey(m_) : std::nullopt;
    ProcessOptions options;
    if (core_calls::masksModel(m_).subjectMask()) options.mask = *core_calls::masksModel(m_).subjectMask();
    if (core_calls::masksModel(m_).skyMask()) options.sky = *core_calls::masksModel(m_).skyMask();
    options.aux = core_calls::masksModel(m_).auxMasks();
    options.clipping = core_calls::showClipping(m_);
    options.brushOverlay = core_calls::masksModel(m_).brushMode();
    options.maskOverlay = core_calls::masksModel(m_).maskOverlayID();
    auto engine = core_calls::engine(m_);
    ImageRef base = core_calls::fullBase(m_);
    std::optional<Palette> palette = key.palette;
    const LoadToken token = core_calls::loadToken(m_);
    QPointer<ModelState> self(&m_);
    core_calls::scheduler(m_).run<ZoomOutput>(
        TaskPriority::userInitiated,
        [engine, base, rs, lookOf, palette, reuse, given, facts, decoded, options, viewport, centre, stop] {
            // A zoomed view is what the user looks at: background work waits for it too.
            const InteractiveScope drawing;
            Cubes cubes = reuse ? given : engine->cubes(rs, lookOf ? &*lookOf : nullptr, palette ? &*palette : nullptr);
            ZoomOutput out;
            auto full = engine->process(*base, rs, cubes, *facts, decoded, options, stop);
            if (!full) return out;
            Size output{double(full->width()), double(full->height())};
            out.rect = zoomRect(output, viewport, centre);
            Image cut = Geometry::crop(*full, {{out.rect.origin.x / output.width, out.rect.origin.y / output.height},
                                              {out.rect.size.width / output.width, out.rect.size.height / output.height}});
            if (!cut.empty()) out.image = std::make_shared<const Image>(cut.flattened());
            return out;
        },
        [self, token](TaskResult<ZoomOutput> done) {
            if (!self) return;
            ModelState& m = *self;
            const bool owed = m.parts().zoomLine.end();
            if (core_calls::loadToken(m) != token || core_calls::zoom(m) != ZoomMode::actual) return;
            if (done.value && done.value->image) {
                if (auto shown = Offscreen::render(*done.value->image)) core_calls::setZoomImage(m, *shown);
                core_calls::setZoomImageRect(m, done.value->rect);
            }
            if (owed) core_calls::renderModel(m).requestZoomRender();
        },
        "Couldn't prepare a preview of this photo.");
}

}  // namespace k58
