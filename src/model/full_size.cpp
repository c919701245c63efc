// Decodes of the open photo beyond its first proxy: the full-size base of the zoomed view,
// and the zoom render that shows only the viewport of the full-size output.
#include "model/model_state.h"
#include "model/model_state.h"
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
    // Brings the full-size base up to date with the current decode key and runs `then` when it can
    // be used. With a matching base it runs at once. With a stale one it runs twice, now and again
    // after the new decode, so `then` has to bear being called more than once.
    ++m_.requestLog().fullBase;
    const bool raw = m_.info() && m_.info()->isRAW;
    const DecodeKey key = m_.settings().decodeKey(raw);
    const bool hadBase = m_.fullBase() != nullptr;
    if (hadBase) {
        if (m_.fullBaseKey() == key) {
            then();
            return;
        }
        then();  // works with the stale base meanwhile
    }
    auto url = m_.currentURL();
    if (!url) return;
    // One decode per photo and key at a time: a second caller waits for the one under way.
    if (fullBaseDecode_ && fullBaseDecode_->token == m_.loadToken() && fullBaseDecode_->key == key) {
        fullBaseDecode_->waiters.push_back(std::move(then));
        return;
    }
    // Shown as preparing only when there is no older base to work with meanwhile; the finished
    // decode clears it.
    m_.setIsPreparingZoom(!hadBase);
    auto decode = std::make_shared<FullBaseDecode>();
    decode->token = m_.loadToken();
    decode->key = key;
    decode->waiters.push_back(std::move(then));
    fullBaseDecode_ = decode;
    const double time = video_calls::videoTime(m_);
    // The model may be gone before the decode ends, so the completion holds a guarded pointer, and
    // the worker gets copies of the file, key and time instead of reading the model.
    QPointer<ModelState> self(&m_);
    m_.scheduler().run<ImageRef>(
        TaskPriority::userInitiated,
        [file = fileOnly(*url), key, time]() -> ImageRef {
            try {
                return std::make_shared<const Image>(Offscreen::bake(Decoding::decode(file, std::nullopt, key, time)));
            } catch (const std::exception&) {
                // A failed decode becomes a null image instead of an exception, so the completion
                // still runs and the waiters hear of it.
                return nullptr;
            }
        },
        [self, decode](TaskResult<ImageRef> done) {
            if (!self) return;
            ModelState& m = *self;
            // Compared by pointer: a change of key may have put a newer decode in this field, and
            // its record with its waiters must stay.
            if (m.renderModel().fullBaseDecode_ == decode) m.renderModel().fullBaseDecode_.reset();
            if (m.loadToken() != decode->token) return;
            m.setIsPreparingZoom(false);
            // Base and key are stored before the waiters run, since they read both from the model.
            // After a failed decode the base is null here, so a waiter has to test fullBase()
            // first, as labFullImage does.
            m.setFullBase(done.value.value_or(nullptr));
            m.setFullBaseKey(decode->key);
            for (auto& fn : decode->waiters)
                if (fn) fn();
        });
}

// Renders the whole photo at full size with its edit less the look. `completion` gets none for an
// offline copy, a video, missing frame facts or a base that failed to decode.
void RenderModel::labFullImage(std::function<void(std::optional<Image>)> completion) {
    if (m_.isOfflineCopy()) {
        m_.showToast("100% needs the original (its drive isn't connected)");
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
        if (!m.fullBase()) {
            completion(std::nullopt);
            return;
        }
        EditSettings free = m.settings().lookFree();
        auto engine = m.engine();
        ImageRef base = m.fullBase();
        // For a raw photo the engine is told the key the base was really decoded with, taken from
        // the base and not from the settings, which may have moved on.
        std::optional<DecodeKey> decoded = m.info() && m.info()->isRAW ? m.fullBaseKey() : std::nullopt;
        ImageRef subject = m.masksModel().subjectMask(), sky = m.masksModel().skyMask();
        AuxMasks aux = m.masksModel().auxMasks();
        m.scheduler().run<Image>(
            TaskPriority::userInitiated,
            [engine, free, base, decoded, subject, sky, aux, facts] {
                ProcessOptions o;
                if (subject) o.mask = *subject;
                if (sky) o.sky = *sky;
                o.aux = aux;
                // No look and no palette are passed, as `free` is the look-free edit. If the
                // engine then returns nothing, the unprocessed base is the result.
                Cubes cubes = engine->cubes(free, nullptr, nullptr);
                return engine->process(*base, free, cubes, *facts, decoded, o).value_or(*base);
            },
            [completion](TaskResult<Image> done) { completion(std::move(done.value)); });
    });
}

// ---- zoom geometry ----

Size RenderModel::croppedFrameSize() const {
    // Size of the crop in whole frame pixels: a 6000 × 4000 frame with a crop of 0.5 × 0.75 gives
    // 3000 × 3000. The zoom centre is a fraction of this size, not of the uncropped frame.
    Size frame = m_.frameSize();
    return {std::round(frame.width * m_.settings().crop.rect.size.width),
            std::round(frame.height * m_.settings().crop.rect.size.height)};
}

void RenderModel::clampZoomCenter() {
    Size f = croppedFrameSize();
    if (!(f.width > 0) || !(f.height > 0)) return;
    // A viewport larger than the frame centres it at 0.5.
    double hx = std::min(m_.zoomViewport().width * 0.5 / m_.zoomScale() / f.width, 0.5);
    double hy = std::min(m_.zoomViewport().height * 0.5 / m_.zoomScale() / f.height, 0.5);
    Point c = m_.zoomCenter();
    c.x = std::min(std::max(c.x, hx), 1 - hx);
    m_.setZoomCenter(c);
    c.y = std::min(std::max(c.y, hy), 1 - hy);
    m_.setZoomCenter(c);
}

// Zooms while the photo point under `keeping` stays where it is in the view. With a 6000 pixel
// crop centred at 0.5, scale 1, backing scale 2 and `keeping` 250 right of the middle, dx is 500
// and px 3500; at scale 2 the new centre is (3500 - 250) / 6000, about 0.542.
void RenderModel::zoomTo(double scale, Point keeping, Size viewSize) {
    Size f = croppedFrameSize();
    if (!(f.width > 0) || !(f.height > 0)) return;
    double b = backingScale_;
    double s0 = m_.zoomScale();
    double s = std::min(std::max(scale, fitZoomScale()), 8.0);
    double dx = (keeping.x - viewSize.width / 2) * b;
    double dy = (keeping.y - viewSize.height / 2) * b;
    double px = f.width * m_.zoomCenter().x + dx / s0;
    double py = f.height * m_.zoomCenter().y + dy / s0;
    // The scale is set before the clamp, which reads it back from the model to work out how far
    // the centre may go.
    m_.setZoomScale(s);
    m_.setZoomCenter({(px - dx / s) / f.width, (py - dy / s) / f.height});
    clampZoomCenter();
    requestZoomRender();
}

void RenderModel::pan(Size by) {
    Size f = croppedFrameSize();
    if (!(f.width > 0) || !(f.height > 0)) return;
    Point c = m_.zoomCenter();
    // Subtracted so that the picture follows the drag: moving 300 to the right at scale 2 on a
    // 6000 pixel crop takes the centre 0.025 to the left.
    c.x -= by.width / m_.zoomScale() / f.width;
    m_.setZoomCenter(c);
    c.y -= by.height / m_.zoomScale() / f.height;
    m_.setZoomCenter(c);
    clampZoomCenter();
    requestZoomRender();
}

// The viewport's rectangle in output pixels, shifted to stay inside the output and rounded
// outwards to whole pixels. A 1001 wide viewport centred on a 6000 wide output spans 2499.5 to
// 3500.5, so the result starts at 2499 and is 1002 wide. A viewport larger than the output gives
// the whole output.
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
    // These checks come before the line is asked, so a request that cannot render never opens a
    // run that nothing would end.
    if (m_.zoom() != ZoomMode::actual || !m_.fullBase() || !facts) return;
    if (!m_.parts().zoomLine.admit()) return;
    const std::stop_token stop = m_.parts().zoomLine.begin();
    const bool raw = m_.info() && m_.info()->isRAW;
    // A raw base decoded under other settings is renewed in the background; this render goes on
    // with the one at hand.
    if (raw && m_.fullBaseKey() != m_.settings().decodeKey(true)) ensureFullBase([] {});
    EditSettings rs = renderSettings();
    auto lookOf = m_.look(rs.lookID);
    CubeKey key = cubeKeyFor(rs);
    // The model's cubes serve again only if they were built for exactly this key; otherwise the
    // worker builds new ones from the look and palette captured here.
    bool reuse = m_.cubeKey() && *m_.cubeKey() == key;
    Cubes given = reuse ? cubes() : Cubes{};
    // From viewport pixels to output pixels: a 1600 wide viewport at scale 2 shows 800 pixels of
    // the output.
    Size viewport{m_.zoomViewport().width / m_.zoomScale(), m_.zoomViewport().height / m_.zoomScale()};
    Point centre = m_.zoomCenter();
    std::optional<DecodeKey> decoded = raw ? m_.fullBaseKey() : std::nullopt;
    ProcessOptions options;
    if (m_.masksModel().subjectMask()) options.mask = *m_.masksModel().subjectMask();
    if (m_.masksModel().skyMask()) options.sky = *m_.masksModel().skyMask();
    options.aux = m_.masksModel().auxMasks();
    options.clipping = m_.showClipping();
    options.brushOverlay = m_.masksModel().brushMode();
    options.maskOverlay = m_.masksModel().maskOverlayID();
    auto engine = m_.engine();
    ImageRef base = m_.fullBase();
    std::optional<Palette> palette = key.palette;
    const LoadToken token = m_.loadToken();
    QPointer<ModelState> self(&m_);
    m_.scheduler().run<ZoomOutput>(
        TaskPriority::userInitiated,
        [engine, base, rs, lookOf, palette, reuse, given, facts, decoded, options, viewport, centre, stop] {
            // A zoomed view is what the user looks at: background work waits for it too.
            const InteractiveScope drawing;
            Cubes cubes = reuse ? given : engine->cubes(rs, lookOf ? &*lookOf : nullptr, palette ? &*palette : nullptr);
            ZoomOutput out;
            auto full = engine->process(*base, rs, cubes, *facts, decoded, options, stop);
            // A render that yields nothing leaves `image` null, which the completion takes as
            // nothing to show.
            if (!full) return out;
            Size output{double(full->width()), double(full->height())};
            out.rect = zoomRect(output, viewport, centre);
            // The crop takes fractions of the picture, so the pixel rectangle is divided by the
            // output's size.
            Image cut = Geometry::crop(*full, {{out.rect.origin.x / output.width, out.rect.origin.y / output.height},
                                              {out.rect.size.width / output.width, out.rect.size.height / output.height}});
            if (!cut.empty()) out.image = std::make_shared<const Image>(cut.flattened());
            return out;
        },
        [self, token](TaskResult<ZoomOutput> done) {
            if (!self) return;
            ModelState& m = *self;
            // The run is ended before the result is judged, so one dropped because the photo or
            // zoom mode changed does not keep the line occupied.
            const bool owed = m.parts().zoomLine.end();
            if (m.loadToken() != token || m.zoom() != ZoomMode::actual) return;
            if (done.value && done.value->image) {
                if (auto shown = Offscreen::render(*done.value->image)) m.setZoomImage(*shown);
                m.setZoomImageRect(done.value->rect);
            }
            // Asked afresh instead of repeating this job, so the next render picks up the
            // settings, centre and scale as they are now.
            if (owed) m.renderModel().requestZoomRender();
        },
        "Couldn't prepare a preview of this photo.");
}

}  // namespace k58
