// The preview render: the edit the user is looking at, rendered from the display base on a
// worker by the model's PreviewRenderer, and published only for the photo it was started
// for and only while no newer request superseded it. Also the settings that render
// derives, whether the shown picture is current, and the display scale.
#include "model/model_state.h"
#include "model/model_state.h"
#include "model/photos_model.h"
#include "model/render_model.h"
#include "model/masks_model.h"
#include "model/colour_model.h"
#include "colour/grade_snapshot.h"
#include "model/snapshots_calls.h"
#include "model/model_parts.h"

#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/histogram.h"
#include "engine/overlays.h"
#include "engine/render_ops.h"
#include "engine/stage_runner.h"
#include "engine/scopes.h"
#include "engine/portrait.h"
#include "engine/presence.h"
#include "engine/preview_render.h"
#include "engine/screen_picture.h"
#include "engine/subject_mask.h"
#include "library/photo_library.h"
#include "library/thumb_cache.h"
#include "model/engine_calls.h"
#include "model/studio_model.h"
#include "platform/filters.h"
#include "platform/parallel.h"
#include "print/soft_proof.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include <tbb/task_arena.h>

namespace k58 {

// The running render of a click that shows its quick frame first: a request that comes in a
// stream drops its film effects (the quick frame is still shown), as it lets a quick frame
// finish that a whole one would follow.
struct QuickThenWhole {
    std::stop_source film;  // stops the render; also set when the render itself is stopped
    // The quick frame's measurements, made on the rendering thread.
    Histogram histogram;
    std::optional<QImage> scope;
    bool measured = false;

    void handedOver() {
        const std::lock_guard hold(lock_);
        handed_ = true;
        if (dropFilm_) film.request_stop();
    }
    void dropFilm() {
        const std::lock_guard hold(lock_);
        if (handed_) film.request_stop();
        else dropFilm_ = true;
    }

private:
    std::mutex lock_;
    bool handed_ = false;
    bool dropFilm_ = false;  // asked for before the quick frame was handed over
};

namespace {

struct RenderOutput {
    DisplayBase base;
    Cubes cubes;
    CubeRef range;
    bool rangeIsPin = false;
    Histogram histogram;
    std::optional<QImage> scope;
    // A live frame's picture its histogram is still to be measured from: the frame is shown
    // without waiting for it, and the histogram follows.
    ImageRef histogramLater;
    ImageRef picture;
    QImage screen;
    std::optional<QImage> thumbnail;
    ImageRef original;
    bool originalMade = false;  // `original` rendered by this render
    bool stopped = false;  // superseded: nothing of it is shown
};

// Everything one render reads, copied on the main thread.
struct RenderJob {
    std::shared_ptr<Engine> engine;
    ImageRef proxy;
    std::optional<DisplayBase> base;
    double scale = 1;
    int generation = 0;
    ImageRef subject, sky;
    ImageRef people, depth;
    std::vector<ImageRef> instances;
    std::vector<FaceShape> faces;
    bool reuseCubes = false;
    Cubes cubes;
    EditSettings settings;
    std::optional<Look> look;
    std::optional<Palette> palette;
    CubeRef lasso;
    std::optional<ColorPin> pin;
    SourceInfo info;
    std::optional<DecodeKey> decoded;
    RenderStage stage;
    bool brushOverlay = false;
    std::optional<Uuid> maskOverlay;
    bool clipping = false;
    std::optional<double> dustLevel;  // the dust view instead of the picture
    std::optional<ProofTransform> proof;  // soft proofing: the proof's cube applied last
    bool needOriginal = false;
    CompareMode compareMode = CompareMode::original;
    std::optional<GradeSnapshot> snapshot;
    std::optional<ScopePicture> scope;  // the scope picture to draw besides the histogram
    bool interactive = false;           // a slider is held: the engine's quicker path
    bool firstFrame = false;            // a click's quick frame, the whole one to follow
    bool thumbnail = false;             // the strip's thumbnail waits for this render's picture
    std::stop_token stop;               // set when a newer request supersedes this render
    // A click's quick frame shown first from the same render (its film effects to follow), and
    // how it is shown: posted to the window's thread.
    std::shared_ptr<QuickThenWhole> quickFirst;
    std::function<void(std::shared_ptr<RenderOutput>)> showQuick;
    // A drag's live frame handed to the window's thread once its screen picture is made, its
    // histogram measured after (the job's own result then carries only that); set when so shown.
    std::function<void(std::shared_ptr<RenderOutput>)> showLive;
    std::shared_ptr<std::atomic<bool>> shownLive;
    std::shared_ptr<StageLog> log;      // when the stages are watched
    // How the window shows the result: its screen picture made here, into the model's pools.
    std::shared_ptr<const ScreenConversion> screen;
    std::shared_ptr<PicturePool> pool, drawnPool;
    // A live frame's screen picture drawn from its finished rows, when the render shows them all.
    std::shared_ptr<ScreenRows> screenRows;
    std::function<void(const Cubes&)> cubesBaked;  // handed the new cubes before the picture is made
};

DisplayBase displayOf(const PreviewBase& base, int generation) {
    DisplayBase made;
    static_cast<PreviewBase&>(made) = base;
    made.generation = generation;
    return made;
}

// Whether anything of the Film tab shows in the edit (a click's quick frame leaves it out).
bool hasFilm(const EditSettings& s) {
    return s.filmOn && !(s.bypassing(EditSettings::filmSections()) == s);
}

// Whether a live render takes cheaper paths in the edit (tone's local shift, the presence
// bands), a fraction of an 8-bit step from the settled picture: a click's quick frame is then
// followed by the settled one, as it is by the film.
bool cheaperWhileLive(const EditSettings& s) { return s.highlights != 0 || s.shadows != 0 || presenceActive(s); }

const ColorEdit& targetColourOf(const EditSettings& s, const std::optional<Uuid>& target) {
    if (target)
        for (const auto& layer : s.masks)
            if (layer.id == *target) return layer.adjust.colour;
    return s.colour;
}

ProcessOptions optionsFor(const RenderJob& job, const DisplayBase& base) {
    ProcessOptions o;
    base.into(o);
    o.aux.faces = job.faces;
    o.stage = job.stage;
    o.brushOverlay = job.brushOverlay;
    o.maskOverlay = job.maskOverlay;
    o.interactive = job.interactive;
    // A click's first frame may stay as the settled one (nothing follows it without film or
    // tone), so its colours are the exact ones.
    o.liveCubes = !job.firstFrame;
    return o;
}

// The picture the compare view shows beside the preview, one render of its own: the unedited
// picture, or the edit without what the compare mode leaves out.
ImageRef renderOriginal(const RenderJob& job, const DisplayBase& base) {
    const Engine& engine = *job.engine;
    if (job.compareMode == CompareMode::original) {
        const PreviewRender made = engine.renderOriginal(base, job.settings, job.stage, job.info, job.decoded, job.stop);
        return made.frame ? made.frame->picture : nullptr;
    }
    EditSettings before = job.settings;
    switch (job.compareMode) {
        case CompareMode::withoutColour: before.colour = ColorEdit(); break;
        case CompareMode::withoutMasks: before.masks.clear(); break;
        case CompareMode::snapshot:
            if (job.snapshot) before = job.snapshot->settings();
            break;
        case CompareMode::original: break;
    }
    PreviewRequest request;
    request.base = static_cast<const PreviewBase&>(base);
    request.settings = &before;
    request.look = job.look ? &*job.look : nullptr;
    request.palette = job.palette ? &*job.palette : nullptr;
    request.info = job.info;
    request.decoded = job.decoded;
    request.options = optionsFor(job, DisplayBase{});  // the base's masks are the engine's to set
    request.options.brushOverlay = false;
    request.options.maskOverlay.reset();
    request.finish = false;
    const PreviewRender made = engine.renderPreview(std::move(request), job.stop);
    return made.frame ? made.frame->picture : nullptr;
}

// A finished frame of a render (the engine's dust view and soft proof applied) measured and
// drawn for the screen (and the strip's thumbnail) side by side. The histogram and the scope
// measure the picture itself, not its proof.
void readyToShow(const RenderJob& job, RenderOutput& out, const PreviewFrame& frame, bool measured, bool thumbnail,
                 Histogram (*histogramOf)(const Image&), ScreenRows* drawn = nullptr) {
    out.picture = frame.shown;
    const ImageRef measuredPicture = frame.picture;
    // The measurements and the screen's picture read the same pixels: side by side, while the
    // cores are still this render's (the next render starts once this one is published).
    // The strip's thumbnail too: made on the window's thread it held the finished frame back.
    const bool screen = job.screen && !job.stop.stop_requested();
    thumbnail = thumbnail && !job.stop.stop_requested();
    // A drag's live frame needs only its screen picture to be shown.
    if (!measured && histogramOf == Measure::liveHistogram && !job.scope && job.showLive) {
        out.histogramLater = measuredPicture;
        measured = true;
    }
    parallelFor(3, [&](std::size_t part) {
        if (part == 0 && !measured) {
            out.histogram = histogramOf(*measuredPicture);
            if (job.scope) out.scope = Scopes::picture(*measuredPicture, *job.scope);
        }
        if (part == 1 && screen) out.screen = drawn ? drawn->picture() : screenPicture(*out.picture, *job.screen, job.pool.get());
        if (part == 2 && thumbnail) out.thumbnail = PhotoLibrary::thumbnailOf(*out.picture, ThumbCache::maxPixel);
    });
}

RenderOutput runRender(const RenderJob& job) {
    PreviewRequest request;
    request.proxy = job.proxy;
    request.scale = job.scale;
    request.masks = PreviewMasks{job.subject, job.sky, job.people, job.depth, job.instances};
    if (job.base) request.base = *job.base;
    request.settings = &job.settings;
    request.look = job.look ? &*job.look : nullptr;
    request.palette = job.palette ? &*job.palette : nullptr;
    if (job.reuseCubes) request.cubes = job.cubes;
    request.cubesBaked = job.cubesBaked;
    request.lasso = job.lasso;
    request.pin = job.pin;
    request.info = job.info;
    request.decoded = job.decoded;
    request.dustLevel = job.dustLevel;
    request.proof = job.proof;

    RenderOutput out;
    const auto generation = job.generation;
    ProcessOptions& options = request.options;
    options = optionsFor(job, DisplayBase{});
    options.log = job.log.get();
    // The histogram and the scope see the picture before the engine paints the clipping marks.
    bool measured = false;
    options.clipping = job.clipping;
    // A drag's frames take the cheaper read-back; the settled frame after the drag measures
    // again.
    const auto histogramOf = job.interactive && !job.firstFrame ? Measure::liveHistogram : Measure::histogram;
    options.beforeClipping = [&](const Image& unmarked) {
        out.histogram = histogramOf(unmarked);
        if (job.scope) out.scope = Scopes::picture(unmarked, *job.scope);
        measured = true;
    };
    // A click's quick frame shown on the way: the render goes on into the film effects once it
    // is handed over.
    std::optional<std::stop_callback<std::function<void()>>> whole;
    if (job.quickFirst) {
        const std::shared_ptr<QuickThenWhole> part = job.quickFirst;
        request.processStop = part->film.get_token();
        whole.emplace(job.stop, std::function<void()>([part] { part->film.request_stop(); }));
        request.quickFrame = [&job, generation, part](const PreviewRender& quick) {
            auto first = std::make_shared<RenderOutput>();
            first->base = displayOf(quick.base, generation);
            first->cubes = quick.cubes;
            first->range = quick.range;
            first->rangeIsPin = quick.rangeIsPin;
            first->histogram = part->histogram;
            first->scope = part->scope;
            readyToShow(job, *first, *quick.frame, part->measured, false, Measure::histogram);
            if (job.needOriginal) {
                first->original = renderOriginal(job, first->base);
                first->originalMade = true;
            }
            if (job.stop.stop_requested()) return;
            job.showQuick(std::move(first));
            part->handedOver();
        };
        options.quickBeforeClipping = [&job, part](const Image& unmarked) {
            part->histogram = Measure::histogram(unmarked);
            if (job.scope) part->scope = Scopes::picture(unmarked, *job.scope);
            part->measured = true;
        };
    }
    // The screen picture drawn from the finished rows as the render makes them: no pass of its own.
    // A live frame's histogram, measured once the frame is shown, counted from those rows too.
    FinishedRows finishedRows;
    LiveHistogramRows histogramRows;
    const bool countRows = histogramOf == Measure::liveHistogram && !job.scope && job.showLive;
    if (job.screenRows) {
        finishedRows.begin = [&job, &histogramRows, countRows](Extent e) {
            if (!job.screenRows->begin(e)) return false;
            if (countRows) histogramRows.begin(e.width, e.height);
            return true;
        };
        finishedRows.rows = [&job, &histogramRows, countRows](int y0, int y1, const float* rgba) {
            job.screenRows->rows(y0, y1, rgba);
            if (countRows) histogramRows.rows(y0, y1, rgba);
        };
        // Its live histogram counted from the rows, nothing else of a live frame reads its pixels
        // but seldom (the dust view and soft proofing read them all): they are made only if read.
        finishedRows.pixelsLater = countRows && !job.dustLevel && !job.proof;
        options.finishedRows = &finishedRows;
    }
    PreviewRender made = job.engine->renderPreview(std::move(request), job.stop);
    out.base = displayOf(made.base, generation);
    out.cubes = std::move(made.cubes);
    out.range = std::move(made.range);
    out.rangeIsPin = made.rangeIsPin;
    out.stopped = made.stopped;
    if (out.stopped) return out;
    ScreenRows* const drawn = finishedRows.whole ? job.screenRows.get() : nullptr;
    readyToShow(job, out, *made.frame, measured, job.thumbnail, histogramOf, drawn);
    if (job.needOriginal && !job.quickFirst) {
        out.original = renderOriginal(job, out.base);
        out.originalMade = true;
    }
    if (out.histogramLater && !job.stop.stop_requested()) {
        const ImageRef measure = out.histogramLater;  // kept there too: the frame is shown without one
        job.shownLive->store(true);
        job.showLive(std::make_shared<RenderOutput>(std::move(out)));
        RenderOutput rest;
        // On two threads: the next render, begun as the frame is shown, has the rest of the pool.
        tbb::task_arena two(std::min(2, tbb::this_task_arena::max_concurrency()));  // one on one core
        two.execute([&] {
            rest.histogram = drawn && countRows ? histogramRows.finished(*measure) : Measure::liveHistogram(*measure);
        });
        return rest;
    }
    out.stopped = job.stop.stop_requested();
    return out;
}

}  // namespace

EditSettings RenderModel::renderSettings() const {
    EditSettings s = m_.previewSettings().value_or(m_.settings());
    if (!s.filmOn) s = s.bypassing(EditSettings::filmSections());
    if (m_.colourModel().soloPinID()) {
        std::vector<ColorPin>* pins = &s.colour.pins;
        if (m_.colourModel().colourTarget())
            for (auto& layer : s.masks)
                if (layer.id == *m_.colourModel().colourTarget()) pins = &layer.adjust.colour.pins;
        for (auto& pin : *pins) pin.enabled = pin.enabled && pin.id == *m_.colourModel().soloPinID();
    }
    if (!m_.bypassed().empty()) s = s.bypassing(m_.bypassed());
    if (m_.previewLookID()) {
        if (m_.previewLookID()->empty()) s.lookID.reset();
        else s.lookID = *m_.previewLookID();
    }
    return s;
}

bool RenderModel::rendering() const { return m_.parts().preview.busy(); }

bool RenderModel::makingAhead() const { return m_.parts().preview.makingAhead(); }

bool RenderModel::displayIsCurrent() const {
    if (m_.instantPreview() || m_.parts().preview.busy() || !m_.displayRendered()) return false;
    if (m_.displayRendered()->generation != m_.baseGeneration()) return false;
    if (m_.masksModel().maskLoading() || m_.masksModel().skyLoading() || m_.masksModel().peopleLoading()) return false;
    return m_.displayRendered()->settings == renderSettings();
}

double RenderModel::displayScale(const EditSettings& s, Size proxySize) const {
    Size size = proxySize;
    if (s.crop.quarterTurns % 2 != 0) std::swap(size.width, size.height);
    Rect frame = engine_calls::perspectiveFrame(size, s.crop.vertical, s.crop.horizontal);
    Size shown = engine_calls::straightenedFrame(frame.size, s.crop.angle).size;
    if (!m_.cropMode()) {
        shown.width *= s.crop.rect.size.width;
        shown.height *= s.crop.rect.size.height;
    }
    if (!(shown.width > 0) || !(shown.height > 0)) return 1;
    double scale = std::min(m_.zoomViewport().height / shown.height, std::min(m_.zoomViewport().width / shown.width, 1.0));
    if (!(scale > 0)) return 0;
    double stepped = std::ceil(scale * 64) / 64;
    return stepped < 1 ? stepped : 1;
}

Cubes RenderModel::cubes() const { return m_.parts().preview.cubes(); }

const QImage& RenderModel::screenPictureOf(const ImageRef& image) const {
    static const QImage none;
    return image && image == screenOf_ ? screen_ : none;
}

Cubes PreviewRenderer::cubes() const { return cubes_; }

void PreviewRenderer::followUp() {
    followUp_ = true;
    model_.renderModel().requestRender();
    followUp_ = false;
}

// A slider's next value that came while the render ran, still waiting behind its result, is then
// the value rendered: begun at once, the next render would draw the value before it, and the
// newer one a whole frame later.
void PreviewRenderer::followUpLater() {
    QPointer<ModelState> self(&model_);
    model_.scheduler().post([self] {
        // A request since began a render of the newest edit already.
        if (self && !self->parts().preview.line_.busy()) self->parts().preview.followUp();
    });
}

bool PreviewRenderer::awaitNext() {
    if (!lastRequest_ || !model_.sliderHeld()) return false;
    const auto now = model_.scheduler().now();
    const auto wait = requestGap_ - (now - *lastRequest_);
    if (wait <= MonotonicClock::duration::zero() || wait + (now - started_) > frameBudget) return false;
    QPointer<ModelState> self(&model_);
    owedWait_ = model_.scheduler().delay(std::chrono::ceil<Millis>(wait) + Millis(1), [self] {
        if (self && !self->parts().preview.line_.busy()) self->parts().preview.followUp();
    });
    return true;
}

void RenderModel::watchPreviewStages(std::function<void(std::string_view)> watcher) {
    m_.parts().preview.stageWatcher = std::move(watcher);
}

void RenderModel::dropDisplayBase() { m_.setDisplayBase(std::nullopt); }

void RenderModel::refreshDisplay() {
    ++m_.requestLog().refreshDisplay;
    dropDisplayBase();
    m_.setOriginalKey(std::nullopt);
    m_.setCubeKey(std::nullopt);
    requestRender();
    if (m_.zoom() == ZoomMode::actual) requestZoomRender();
}

CubeKey RenderModel::cubeKeyFor(const EditSettings& s) const {
    return {s.colorKey(), s.lookTarget, s.colorUnity > 0 ? m_.palette() : std::nullopt};
}

std::optional<Uuid> MasksModel::maskOverlayID() const {
    if (showMaskOverlay() && m_.tab() == PanelTab::masks && !m_.sliderHeld()) return selectedMaskID();
    return std::nullopt;
}

void RenderModel::requestRender(bool stopRunning) {
    ++m_.requestLog().render;
    // The portrait sliders need the faces; the search runs once per photo.
    if (!m_.masksModel().faceShapes() && Portrait::active(m_.settings().portrait)) m_.masksModel().ensureFaces();
    m_.parts().preview.request(stopRunning);
}

void PreviewRenderer::request(bool stopRunning) {
    ModelState& m = model_;
    stopAhead();  // the render asked for has the cores
    if (!m.proxy()) return;
    auto facts = m.frameInfo();
    if (!facts) return;
    const bool dragging = m.sliderHeld();
    const auto now = m.scheduler().now();
    const bool stream = lastRequest_ && now - *lastRequest_ < streamGap;
    // A request that lets the running render finish is the model's own, not the user's: it
    // starts no stream that would let the render of the user's next change wait.
    if (!followUp_ && stopRunning) {
        requestGap_ = stream ? now - *lastRequest_ : MonotonicClock::duration{};
        lastRequest_ = now;
    }
    // A stream lets a click's quick frame finish, not the film effects that would follow it.
    if (line_.busy() && quickThenWhole_ && stream && stopRunning && !(dragging && runningInteractive_))
        quickThenWhole_->dropFilm();
    if (!line_.admit((dragging && runningInteractive_) || stream || !stopRunning)) return;
    // A click's first frame leaves the film effects out (grain, halation, bloom...): its colour
    // shows at once, the whole picture follows. Where the edit has film, one render shows the
    // quick frame on its way and goes on from it to the whole picture: tone and presence then
    // take their settled paths for both (a second render of them would cost the finished frame
    // more than they cost the first).
    const bool click = !dragging && std::exchange(quickNext_, false);
    RenderJob job;
    job.settings = m.renderModel().renderSettings();
    const bool quickThenWhole = click && hasFilm(job.settings);
    const bool quick = dragging || (click && !quickThenWhole);

    job.stage.raw = m.cropMode() ? RenderStage::effects | RenderStage::detail : RenderStage::all;
    if (click && !quickThenWhole) job.stage.raw &= std::uint8_t(~RenderStage::effects);
    job.firstFrame = click && !quickThenWhole;
    if (m.scopeKind() != ScopeKind::histogram)
        job.scope = m.scopeKind() == ScopeKind::waveform ? ScopePicture::waveform
                    : m.scopeKind() == ScopeKind::parade ? ScopePicture::parade
                                                       : ScopePicture::vectorscope;
    job.look = m.look(job.settings.lookID);
    CubeKey key = m.renderModel().cubeKeyFor(job.settings);
    job.reuseCubes = m.cubeKey() && *m.cubeKey() == key;
    if (job.reuseCubes) job.cubes = cubes();
    for (const auto& snap : snapshots_calls::snapshots(m))
        if (m.compareSnapshotID() && snap.id == *m.compareSnapshotID()) {
            job.snapshot = snap;
            break;
        }
    job.scale = m.renderModel().displayScale(job.settings, {double(m.proxy()->width()), double(m.proxy()->height())});
    if (m.displayBase() && m.displayBase()->scale == job.scale && m.displayBase()->generation == m.baseGeneration())
        job.base = m.displayBase();
    job.generation = m.baseGeneration();
    OriginalKey originalKey{job.settings.crop, m.cropMode(), m.compareMode()};
    bool keyHolds = m.originalKey() && *m.originalKey() == originalKey && job.base;
    job.needOriginal = !keyHolds || (m.compare() && m.compareMode() != CompareMode::original);
    job.compareMode = m.compareMode();
    const LoadToken token = m.loadToken();
    job.engine = m.engine();
    job.decoded = m.proxyDecoded();
    job.subject = m.masksModel().subjectMask();
    job.sky = m.masksModel().skyMask();
    job.people = m.masksModel().peopleMask();
    job.depth = m.masksModel().depthMask();
    job.instances = m.masksModel().subjectInstances();
    job.faces = m.masksModel().faceShapes().value_or(std::vector<FaceShape>{});
    job.clipping = m.showClipping();
    if (m.showDust() && m.masksModel().retouchMode()) job.dustLevel = m.dustLevel();
    if (m.studioModel().proofing()) job.proof = SoftProof::transform(m.studioModel().proof());
    job.interactive = quick;
    job.thumbnail = !quick && thumbnailFor_ && m.currentURL() == thumbnailFor_;
    job.stop = line_.begin();
    started_ = now;
    owedWait_.cancel();
    owedWait_ = TaskHandle();
    runningInteractive_ = dragging;
    quickThenWhole_ = quickThenWhole ? std::make_shared<QuickThenWhole>() : nullptr;
    job.quickFirst = quickThenWhole_;
    if (stageWatcher) {
        job.log = std::make_shared<StageLog>();
        job.log->afterStage = stageWatcher;
    }
    if (m.renderModel().conversion_) {
        job.screen = m.renderModel().conversion_;
        job.pool = m.renderModel().pool_;
        job.drawnPool = m.renderModel().drawnPool_;
    }
    // A drag's live frame, shown as the engine leaves it, draws its screen picture from its rows.
    if (job.screen && job.interactive && !job.firstFrame && !job.quickFirst && !job.dustLevel && !job.proof)
        job.screenRows = screenRows(*job.screen, job.pool, job.drawnPool);
    job.brushOverlay = m.masksModel().brushMode();
    job.maskOverlay = m.masksModel().maskOverlayID();
    job.palette = key.palette;
    job.proxy = m.proxy();
    job.info = *facts;
    if (m.colourModel().showRange() && m.tab() == PanelTab::colour && m.colourModel().selectedPinID()) {
        for (const auto& pin : targetColourOf(job.settings, m.colourModel().colourTarget()).pins)
            if (pin.id == *m.colourModel().selectedPinID()) {
                job.pin = pin;
                break;
            }
    }
    if (m.tab() == PanelTab::colour && m.colourModel().lassoRange() && m.colourModel().lassoRange()->size() == 4u * 33 * 33 * 33) {
        job.lasso = std::make_shared<const ColourCube>(33, *m.colourModel().lassoRange());
    }

    QPointer<ModelState> self(&m);
    // The Colour tab's cloud follows new cubes at once, beside the rest of the render.
    const std::uint64_t order = ++order_;
    if (m.tab() == PanelTab::colour && !job.reuseCubes)
        job.cubesBaked = [self, token, key, order, scheduler = &m.scheduler(), stop = job.stop](const Cubes& cubes) {
            scheduler->post([self, token, key, order, cubes, stop] {
                if (self && self->loadToken() == token && !stop.stop_requested())
                    self->colourModel().cubesBaked(cubes, key, order);
            });
        };
    // What a published picture sets in the model; `settled` when no whole frame of it follows.
    const auto show = [key, originalKey, order](ModelState& m, const RenderJob& job, RenderOutput& out,
                                                          bool settled) {
        PreviewRenderer& r = m.parts().preview;
        if (m.baseGeneration() == out.base.generation) m.setDisplayBase(out.base);
        m.renderModel().displaySettled_ = settled;
        m.setDisplayRendered(RenderedEdit{job.settings, out.base.generation});
        m.setCubeKey(key);
        r.cubes_ = out.cubes;
        if (!out.histogramLater) {
            r.histogramOrder_ = order;
            m.setHistogram(out.histogram);
        }
        m.setScopeImage(out.scope.value_or(QImage()));
        if (out.rangeIsPin) m.setRangeCacheData(out.range);
        // A picture made for the screen the window has since left is not shown.
        const bool sameColours = job.screen && m.renderModel().sameColours(*job.screen);
        m.renderModel().screenOf_ = out.screen.isNull() || !sameColours ? nullptr : out.picture;
        m.renderModel().screen_ = sameColours ? std::move(out.screen) : QImage();
        m.setDisplay(out.picture);
        m.setInstantPreview(false);
        m.setRenderCount(m.renderCount() + 1);
        // The Colour tab's cloud and snapshot tiles follow the picture they describe (the
        // cloud may have started from this render's cubes already).
        const bool cloudFollows = m.colourModel().renderShown(order);
        if (m.tab() == PanelTab::colour) {
            if (!cloudFollows) m.colourModel().refreshCloud();
            snapshots_calls::refreshSnapshotThumbs(m);
        }
        if (out.originalMade) {
            m.setOriginal(out.original);
            m.setOriginalKey(originalKey);
        }
    };
    auto made = std::make_shared<RenderJob>(std::move(job));
    if (made->quickFirst)
        made->showQuick = [self, token, show, scheduler = &m.scheduler(),
                           weak = std::weak_ptr<const RenderJob>(made)](std::shared_ptr<RenderOutput> out) {
            const std::shared_ptr<const RenderJob> job = weak.lock();
            if (!job) return;
            scheduler->post([self, token, show, job, out] {
                // Shown unless superseded; the whole picture's end decides what is owed.
                if (!self || self->loadToken() != token || job->stop.stop_requested()) return;
                show(*self, *job, *out, false);
            });
        };
    // A finished render (or a live frame shown before its histogram) published.
    const auto land = [self, token, show](const std::shared_ptr<const RenderJob>& shared, TaskResult<RenderOutput> done) {
            if (!self) return;
            ModelState& m = *self;
            PreviewRenderer& r = m.parts().preview;
            bool owed = r.line_.end();
            // Asked for while it ran: the newest value may still wait behind this result.
            const bool askedSince = owed;
            r.quickThenWhole_.reset();
            if (m.loadToken() != token) {
                m.renderModel().requestRender();
                return;
            }
            if (!done.value || done.value->stopped || shared->stop.stop_requested()) {
                // A render that threw or was superseded publishes nothing; an owed render still runs.
                if (owed) r.followUp();
                return;
            }
            RenderOutput& out = *done.value;
            if (m.baseGeneration() != out.base.generation) owed = true;
            const bool followed = shared->firstFrame && (hasFilm(shared->settings) || cheaperWhileLive(shared->settings));
            show(m, *shared, out, !shared->interactive || (shared->firstFrame && !followed));
            if (followed) owed = true;
            if (!shared->interactive && !shared->firstFrame && r.thumbnailFor_ && m.currentURL() == r.thumbnailFor_ && m.renderModel().displayShowsEdit()) {
                m.photosModel().storeStripThumbFromDisplay(*r.thumbnailFor_, std::move(out.thumbnail));
                r.thumbnailFor_.reset();
            }
            if (owed) {
                // A look's finished frame after its first, or a new base, begins at once.
                if (!askedSince) r.followUp();
                else if (!(shared->interactive && !shared->firstFrame && r.awaitNext())) r.followUpLater();
                return;
            }
            if (m.renderModel().displaySettled_ && !shared->interactive)
                r.makeFieldAhead(out.base.image, shared->settings, out.cubes, shared->info, shared->decoded,
                                 optionsFor(*shared, out.base));
            if (m.renderModel().onRendered_) {
                auto callback = std::exchange(m.renderModel().onRendered_, nullptr);
                callback();
            }
        };
    if (made->interactive && !made->firstFrame && !made->quickFirst) {
        made->shownLive = std::make_shared<std::atomic<bool>>(false);
        made->showLive = [land, scheduler = &m.scheduler(),
                          weak = std::weak_ptr<const RenderJob>(made)](std::shared_ptr<RenderOutput> out) {
            const std::shared_ptr<const RenderJob> job = weak.lock();
            if (!job) return;
            scheduler->post([land, job, out] {
                TaskResult<RenderOutput> shown;
                shown.value = std::move(*out);
                land(job, std::move(shown));
            });
        };
    }
    const std::shared_ptr<const RenderJob> shared = std::move(made);
    m.scheduler().run<RenderOutput>(
        TaskPriority::userInitiated,
        [shared] {
            // Background work waits while the window draws what the user looks at.
            const InteractiveScope drawing;
            return runRender(*shared);
        },
        [self, shared, token, land, order](TaskResult<RenderOutput> done) {
            if (!shared->shownLive || !shared->shownLive->load()) return land(shared, std::move(done));
            // The frame was shown already, the next render perhaps begun: only its histogram is
            // left, set unless a later render's is up.
            if (!self || self->loadToken() != token || !done.value) return;
            PreviewRenderer& r = self->parts().preview;
            if (order < r.histogramOrder_) return;
            r.histogramOrder_ = order;
            self->setHistogram(done.value->histogram);
        },
        "Couldn't prepare a preview of this photo.");
}

void PreviewRenderer::stopAhead() {
    ahead_.request_stop();
    aheadWait_.cancel();
    aheadWait_ = TaskHandle();
}

void PreviewRenderer::makeFieldAhead(const ImageRef& base, const EditSettings& settings, const Cubes& cubes,
                                     const SourceInfo& info, const std::optional<DecodeKey>& decoded,
                                     const ProcessOptions& options) {
    ModelState& m = model_;
    const std::shared_ptr<Engine> engine = m.engine();
    if (!engine || !base) return;
    stopAhead();
    if (!Engine::keepsLiveField(settings, options.stage)) {
        engine->dropLiveFieldAhead();
        return;
    }
    const LoadToken token = m.loadToken();
    QPointer<ModelState> self(&m);
    // Begun only once the window has stayed idle a moment: a look clicked after another, or the
    // next photo, would throw the work away.
    aheadWait_ = m.scheduler().delay(aheadDelay, [self, engine, base, settings, cubes, info, decoded, options, token] {
        if (!self || self->loadToken() != token) return;
        PreviewRenderer& r = self->parts().preview;
        r.aheadWait_ = TaskHandle();
        r.ahead_ = std::stop_source();
        const std::stop_token stop = r.ahead_.get_token();
        const std::uint64_t order = ++r.aheadOrder_;
        r.aheadRunning_ = true;
        using Made = std::shared_ptr<const LiveFieldAhead>;
        self->scheduler().run<Made>(
            TaskPriority::utility,
            [engine, base, settings, cubes, info, decoded, options, stop] {
                return engine->makeLiveFieldAhead(*base, settings, cubes, info, decoded, options, stop);
            },
            [self, engine, token, stop, order](TaskResult<Made> done) {
                if (!self) return;
                PreviewRenderer& r = self->parts().preview;
                if (r.aheadOrder_ == order) r.aheadRunning_ = false;
                // Kept only for the photo and the edit it was made for: a request since stopped it.
                if (self->loadToken() != token || stop.stop_requested() || !done.value || !*done.value) return;
                engine->keepLiveFieldAhead(**done.value);
            },
            "Couldn't make the grain ahead of a drag.");
    });
}

// After a slider drag, what shows a live frame (whose cheaper paths and measurements are not
// the settled picture's) and the few renders that draw differently while dragging run once more.
void RenderModel::onDragEnded() {
    bool render = !displaySettled_ || m_.parts().preview.renderingLive() ||
                  (m_.tab() == PanelTab::masks && m_.masksModel().showMaskOverlay()) ||
                  (m_.settings().grain > 0 && m_.settings().grainType == GrainType::particle);
    if (!render) return;
    requestRender();
    if (m_.zoom() == ZoomMode::actual) requestZoomRender();
}

RenderModel::RenderModel(ModelState& model)
    : m_(model), pool_(std::make_shared<PicturePool>()), drawnPool_(std::make_shared<PicturePool>(1)) {}

bool RenderModel::sameColours(const ScreenConversion& screen) const {
    if (!conversion_) return false;
    const auto& a = conversion_->profile;
    const auto& b = screen.profile;
    return a == b || (a && b && *a == *b);
}

void RenderModel::setScreen(const ScreenConversion& screen) {
    // A picture made in another screen's colours is not handed out again.
    if (conversion_ && !sameColours(screen)) {
        screenOf_ = nullptr;
        screen_ = QImage();
    }
    conversion_ = std::make_shared<const ScreenConversion>(screen);
}

RenderModel::~RenderModel() = default;

}  // namespace k58
