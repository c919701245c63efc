// The Lab's pictures: loading the photo and the proof pictures without their looks, evening
// them out, and rendering the stack on them. Renders restart rather than queue: a request
// cancels the running one and waits 25 ms, so a slider drag ends in one render; loads publish
// only while they are the latest. Work happens on copies off the main thread, and results
// come back through a guard, so a late result never reaches a model that has gone.
#include <algorithm>
#include <filesystem>

#include <QPointer>

#include "colour/lut_builder.h"
#include "looks/input_normaliser.h"
#include "looks/look_builder.h"
#include "looks/look_stack_evaluator.h"
#include "looks/proof_chart.h"
#include "platform/pixel_maths.h"

namespace k58 {

namespace {

constexpr int mainBaseEdge = 1400;
constexpr int proofEdge = 480;
constexpr int smallEdge = 420;
constexpr int mediumEdge = 900;
// With no proof set chosen, these five join the open photo and the test chart, so at most seven
// tiles appear.
constexpr int otherProofPhotos = 5;

// Only the four strengths count; a grain or halation size with zero strength changes nothing here.
bool hasExtras(const LookExtras& e) { return e.grain != 0 || e.halation != 0 || e.bloom != 0 || e.vignette != 0; }

struct LoadResult {
    QImage main;
    std::vector<LookBuilder::ProofBase> proof;
};

std::string leafName(const std::filesystem::path& p) { return p.filename().string(); }

}  // namespace

// ---- bases ----

void LookBuilder::loadBase(bool force) {
    if (!host_) return;
    const std::optional<std::filesystem::path> photo = host_->currentPhoto();
    // `baseLoaded_` is needed beside `baseFor_`: with no photo open both sides of the comparison
    // are empty, which would otherwise pass for a finished load.
    if (!force && baseLoaded_ && baseFor_ == photo && !base_.isNull()) {
        render();
        return;
    }
    baseFor_ = photo;
    baseLoaded_ = true;
    ++baseLoads_;
    // The full-size picture and the zoomed view belong to the photo being left, so they go now
    // rather than when the new pictures arrive.
    fullImage_.reset();
    fullImageFor_.reset();
    if (zoomed_) {
        zoomImage_ = QImage();
        setZoomed(false);
    }

    const std::optional<ProofSet> set = proofSet();
    std::vector<std::filesystem::path> list;
    if (set) {
        for (const std::string& p : set->paths) list.emplace_back(p);
    } else {
        for (const auto& p : host_->otherPhotos()) {
            // The open photo gets its own tile in the load below, so it is skipped here and takes
            // none of the five places.
            if (photo && p == *photo) continue;
            if (list.size() == std::size_t(otherProofPhotos)) break;
            list.push_back(p);
        }
    }
    const bool chart = set ? set->chart : true;
    int missing = 0;
    for (const auto& p : list) {
        // The `error_code` form of `exists` does not throw; a path that cannot be examined counts
        // as missing.
        std::error_code ec;
        if (!std::filesystem::exists(p, ec)) ++missing;
    }
    setMissingProofPhotos(missing);
    // Two counters do two jobs: `loadGeneration_` is compared on the model when the result
    // returns, while `loadsAsked_` travels into the task so the worker can ask whether it is
    // outdated without touching the model.
    const std::uint64_t generation = ++loadGeneration_;
    const std::uint64_t asked = loadsAsked_.raise();
    if (!scheduler_) return;

    loadStop_.request_stop();
    // A stop source stays stopped once asked, so the new load needs a fresh one or its renderer
    // would be told to stop from the start.
    loadStop_ = std::stop_source();
    const LabPhotoRenderer renderer = host_->photoRenderer(loadStop_.get_token());
    const bool setChosen = bool(set);
    QPointer<LookBuilder> self(this);
    scheduler_->run<LoadResult>(
        TaskPriority::userInitiated,
        [renderer, photo, list, chart, setChosen, loads = loadsAsked_, asked] {
            // A newer load drops this one's result, so it stops rendering pictures for it: a
            // burst of loads (proof sets chosen one after another) must not hold the pool.
            const auto outdated = [&] { return !loads.isCurrent(asked); };
            LoadResult r;
            if (outdated()) return r;
            if (photo && renderer) r.main = renderer(*photo, mainBaseEdge, true);
            // A chosen proof set shows exactly its own paths, so the open photo is added as a tile
            // only when there is no set. It is still rendered as the main picture either way.
            if (!setChosen && photo && renderer && !outdated()) {
                QImage own = renderer(*photo, proofEdge, true);
                if (!own.isNull()) r.proof.push_back({photo->string(), leafName(*photo), own});
            }
            for (const auto& p : list) {
                std::error_code ec;
                // What has been gathered so far is returned half full; the generation check on
                // arrival throws it away.
                if (outdated()) return r;
                if (!renderer || !std::filesystem::exists(p, ec)) continue;
                QImage picture = renderer(p, proofEdge, false);
                if (!picture.isNull()) r.proof.push_back({p.string(), leafName(p), picture});
            }
            // The chart is made even when no tile wants it, because it also serves as the main
            // picture if no photo is open or the photo fails to render.
            const QImage chartImage = ProofChart::image(720, 480);
            if (!chartImage.isNull()) {
                if (chart) r.proof.push_back({"chart", "Test chart", chartImage});
                if (r.main.isNull()) r.main = chartImage;
            }
            return r;
        },
        [self, generation](TaskResult<LoadResult> result) {
            // A failed load has no value and leaves the pictures on show as they were.
            if (!self || self->loadGeneration_ != generation || !result.value) return;
            self->setRawBases(std::move(result.value->main), std::move(result.value->proof));
            self->loadGeneration_ = generation;
        });
}

void LookBuilder::setRawBases(QImage base, std::vector<ProofBase> proof) {
    ++loadGeneration_;  // a load still running would replace these
    // Everything is brought to sRGB once, here, before the normaliser analyses a picture or a cube
    // is applied to it. The raw set is kept so `rebuildBases` can run again without loading.
    rawBase_ = LabPictures::inSRGB(base);
    rawProofBases_ = std::move(proof);
    for (ProofBase& p : rawProofBases_) p.image = LabPictures::inSRGB(p.image);
    rebuildBases();
}

QImage LookBuilder::prepared(const QImage& picture, bool chart, bool main) {
    // The chart is never evened out, and with normalising off each picture passes through
    // unchanged. Only the main picture may touch `baseNormaliser_`, so proof tiles cannot
    // overwrite or clear its cube.
    if (!normalise_ || chart || picture.isNull()) {
        if (main) baseNormaliser_.reset();
        return picture;
    }
    const InputNormaliser n = InputNormaliser::analyse(picture);
    // The correction is baked to a cube and the picture goes through that cube, so the one kept in
    // `baseNormaliser_` is exactly what the main picture received.
    auto cube = std::make_shared<const std::vector<float>>(
        LUTBuilder::bake(normaliserCubePoints, [&n](const Vec3& c) { return n.apply(c); }));
    if (main) baseNormaliser_ = cube;
    return LabPictures::applyCube(picture, *cube, normaliserCubePoints);
}

void LookBuilder::rebuildBases() {
    base_ = rawBase_.isNull() ? QImage() : prepared(rawBase_, false, true);
    // With no raw picture `prepared` is not called for the main one, so the previous photo's cube
    // has to be dropped here.
    if (rawBase_.isNull()) baseNormaliser_.reset();
    proofBases_.clear();
    for (const ProofBase& p : rawProofBases_) proofBases_.push_back({p.id, p.name, prepared(p.image, p.id == "chart", false)});
    smallBase_ = LabPictures::scaledDown(base_, smallEdge);
    mediumBase_ = LabPictures::scaledDown(base_, mediumEdge);
    // Cache entries are matched by their stack alone, not by the picture they were made from, so
    // they must go whenever the base changes.
    variantCache_.clear();
    // The before picture is the evened-out base, so before and after differ only by the look.
    before_ = base_;
    std::vector<ProofTile> tiles;
    // The empty after image is a signal too: `startRender` sees it and renders the tiles even
    // outside proof mode.
    for (const ProofBase& p : proofBases_) tiles.push_back({p.id, p.name, p.image, {}, std::nullopt});
    proof_ = std::move(tiles);
    notify(Change::pictures);
    render();
    if (mode_ == Mode::variations) makeVariations(false);
}

// ---- the render ----

struct LookBuilder::RenderJob {
    // The job holds its own copies of all the worker needs, so edits made while it runs cannot
    // reach it. `QImage` shares its pixels between copies, which keeps this cheap.
    LookStack stack;
    QImage base;
    QImage before;
    std::vector<ProofBase> proofBases;
    Mode mode = Mode::photo;
    bool clipping = false;
    // Set only when a range is to be shown; `rangeIndex` means nothing without it.
    std::optional<LookLayer> rangeLayer;
    std::size_t rangeIndex = 0;
    bool variants = false;
    std::vector<LookStack> variantStacks;
    // The finished variant pictures that still match their stacks, keyed by variant index.
    VariantCache cached;
    QImage mediumBase;
    bool proofTiles = false;
    // Left empty when the stack has no extras or there is no host; the worker tests it before
    // calling.
    LabExtrasRenderer extras;
};

// The job comes back with its pictures, so publishing follows what was rendered rather than what
// the model holds by then. `variantImages` runs parallel to the job's `variantStacks`, and
// `proofAfter` to its `proofBases` when tiles were asked for.
struct LookBuilder::RenderResult {
    RenderJob job;
    std::shared_ptr<const std::vector<float>> cube;
    QImage preview;
    std::optional<LookChecks::Clip> clip;
    QImage range;
    std::shared_ptr<const std::vector<float>> rangeCube;
    std::vector<QImage> variantImages;
    VariantCache newCache;
    std::vector<QImage> proofAfter;
};

void LookBuilder::render() {
    ++renderRequests_;
    if (!scheduler_) return;
    renderTask_.cancel();
    // Each request gets its own handle. The delayed start and the finished result both check
    // theirs, so cancelling the old one drops that render at whichever stage it has reached.
    const TaskHandle task = TaskHandle::make();
    renderTask_ = task;
    rendering_ = true;
    notify(Change::pictures);
    QPointer<LookBuilder> self(this);
    scheduler_->delay(task, Millis(25), [self, task] {
        if (self && !task.isCancelled()) self->startRender(task);
    });
}

void LookBuilder::startRender(const TaskHandle& task) {
    RenderJob job;
    job.stack = stack_;
    job.base = base_;
    job.before = before_;
    job.proofBases = proofBases_;
    job.mode = mode_;
    // Clipping is measured on the main photo only in photo mode; proof mode measures each tile in
    // `analyseProof`.
    job.clipping = showClipping_ && mode_ == Mode::photo;
    if (showRange_) {
        // A range that covers everything would leave the photo unchanged, so no range picture is
        // made for it.
        if (auto layer = selectedLayer(); layer && !layer->range.coversEverything() && !base_.isNull()) {
            // The search always succeeds, since `selectedLayer` has just copied the layer out of
            // this same stack.
            const auto it = std::find_if(stack_.layers.begin(), stack_.layers.end(),
                                         [&](const LookLayer& l) { return l.id == layer->id; });
            job.rangeLayer = layer;
            job.rangeIndex = std::size_t(it - stack_.layers.begin());
        }
    }
    job.variants = sideBySide_ && variants_.size() > 1 && !mediumBase_.isNull();
    if (job.variants) {
        for (std::size_t e = 0; e < variants_.size(); ++e) {
            // The variant being edited lives in `stack_`, and its entry in `variants_` may lag
            // behind. With variant 1 of three open, the row is `variants_[0]`, `stack_`,
            // `variants_[2]`.
            LookStack s = int(e) == variant_ ? stack_ : variants_[e];
            // Solo is cleared before the cache is compared, so soloing a layer neither alters the
            // side-by-side pictures nor forces them to be rendered again.
            s.solo.reset();
            if (auto c = variantCache_.find(int(e)); c != variantCache_.end() && c->second.first == s)
                job.cached.insert(*c);
            job.variantStacks.push_back(std::move(s));
        }
        job.mediumBase = mediumBase_;
    }
    // Outside proof mode the tiles are rendered only while one still lacks its after picture;
    // later edits leave them until proof mode is on.
    job.proofTiles = mode_ == Mode::proof ||
                     std::any_of(proof_.begin(), proof_.end(), [](const ProofTile& t) { return t.after.isNull(); });
    if (host_ && hasExtras(stack_.extras)) job.extras = host_->extrasRenderer();

    QPointer<LookBuilder> self(this);
    scheduler_->run<RenderResult>(
        TaskPriority::userInitiated,
        [job = std::move(job)] {
            RenderResult r;
            // One cube is baked and shared by the preview and all the proof tiles.
            r.cube = std::make_shared<const std::vector<float>>(job.stack.bake(stageCubePoints));
            const std::vector<float>& cube = *r.cube;
            if (!job.base.isNull()) {
                r.preview = LabPictures::applyCube(job.base, cube, stageCubePoints);
                // Extras go on after the cube, and on the preview only; proof tiles and variants
                // show the colours alone.
                if (job.extras)
                    r.preview = job.extras(r.preview, job.stack.extras, std::max(r.preview.width(), r.preview.height()));
                if (job.clipping && !job.before.isNull() && !r.preview.isNull())
                    r.clip = LookChecks::clipping(job.before, r.preview);
            }
            if (job.rangeLayer) {
                LookStack below = job.stack;
                // Solo and dials are cleared as they are for a pick, so the range shown is tested
                // on the same colours it was picked from.
                below.layers.resize(job.rangeIndex);
                below.solo.reset();
                below.dials = LookDials{};
                below.tidy();
                const LookStack::Evaluator reach(below);
                const LayerRange range = job.rangeLayer->range;
                r.rangeCube = std::make_shared<const std::vector<float>>(LUTBuilder::bake(stageCubePoints, [&](const Vec3& c) {
                    // The weight comes from the colour as it reaches the layer, but the colour
                    // drawn is the photo's own. At weight 1 it stays as it is; at weight 0 with a
                    // luma of 0.5 it becomes grey at 0.15, and weights between blend the two.
                    const double w = range.weight(reach.apply(c));
                    const double g = luma(c[0], c[1], c[2]) * 0.3 * (1 - w);
                    return Vec3{c[0] * w + g, c[1] * w + g, c[2] * w + g};
                }));
                r.range = LabPictures::applyCube(job.base, *r.rangeCube, stageCubePoints);
            }
            for (std::size_t e = 0; e < job.variantStacks.size(); ++e) {
                if (auto c = job.cached.find(int(e)); c != job.cached.end()) {
                    r.variantImages.push_back(c->second.second);
                    continue;
                }
                QImage picture = LabPictures::applyCube(job.mediumBase, job.variantStacks[e].bake(stageCubePoints), stageCubePoints);
                // A null picture is not cached, so the next render tries again. It is still pushed
                // below to keep the images in step with the variants, and the copy here must come
                // before that move.
                if (!picture.isNull()) r.newCache[int(e)] = {job.variantStacks[e], picture};
                r.variantImages.push_back(std::move(picture));
            }
            if (job.proofTiles)
                for (const ProofBase& p : job.proofBases) r.proofAfter.push_back(LabPictures::applyCube(p.image, cube, stageCubePoints));
            r.job = job;
            return r;
        },
        [self, task](TaskResult<RenderResult> result) {
            // A cancelled handle means a newer request has taken over, and the whole result is
            // dropped, so the pictures published together come from one render.
            if (!self || task.isCancelled() || !result.value) return;
            self->publishRender(task, std::move(*result.value));
        });
}

void LookBuilder::publishRender(const TaskHandle& task, RenderResult r) {
    const RenderJob& job = r.job;
    // The cube is published even with no base picture, when only the preview, histogram and
    // clipping are left alone.
    cube_ = r.cube;
    if (!job.base.isNull()) {
        preview_ = r.preview;
        // This must follow the preview, because the histogram reads `preview_` from the model.
        updateHistogram();
        photoClip_ = r.clip;
    }
    rangeImage_ = r.range;
    rangeCube_ = r.rangeCube;
    if (zoomed_) requestZoomRender();
    if (sideBySide_) {
        variantImages_ = r.variantImages;
        // Only newly rendered variants are added; entries reused by this job are already in the
        // cache.
        for (auto& [e, entry] : r.newCache) variantCache_[e] = std::move(entry);
    }
    if (job.proofTiles) {
        std::vector<ProofTile> tiles;
        for (std::size_t i = 0; i < job.proofBases.size(); ++i) {
            const ProofBase& p = job.proofBases[i];
            // Before pictures are carried over from the tiles on show, matched by id rather than
            // position.
            QImage before;
            for (const ProofTile& t : proof_)
                if (t.id == p.id) {
                    before = t.before;
                    break;
                }
            // The clipping figure starts empty, since the old one described the previous look;
            // `analyseProof` fills it in.
            tiles.push_back({p.id, p.name, before, r.proofAfter[i], std::nullopt});
        }
        proof_ = std::move(tiles);
    }
    // The pictures go on show before the proof checks start, so the slower checks do not hold them
    // back. In proof mode `rendering_` stays true until those checks end.
    notify(Change::pictures);
    if (job.mode == Mode::proof) {
        analyseProof(task, job.stack);
        return;
    }
    rendering_ = false;
    notify(Change::pictures);
}

void LookBuilder::analyseProof(const TaskHandle& task, const LookStack& stack) {
    struct Analysis {
        std::vector<std::optional<LookChecks::Clip>> clips;
        std::vector<ProofCheck> checks;
    };
    // The ids are remembered in order so the figures, which come back by position, can be matched
    // to the tiles they were measured on.
    std::vector<std::string> ids;
    std::vector<std::pair<QImage, QImage>> pictures;
    for (const ProofTile& t : proof_) {
        ids.push_back(t.id);
        pictures.emplace_back(t.before, t.after);
    }
    QPointer<LookBuilder> self(this);
    scheduler_->run<Analysis>(
        TaskPriority::utility,
        [pictures, stack] {
            Analysis a;
            // A tile missing either picture gets an empty entry instead of being skipped, which
            // keeps positions aligned with `ids`.
            for (const auto& [before, after] : pictures)
                a.clips.push_back(before.isNull() || after.isNull() ? std::nullopt
                                                                     : std::optional(LookChecks::clipping(before, after)));
            a.checks = LookChecks::lookChecks(stack);
            return a;
        },
        [self, task, ids](TaskResult<Analysis> result) {
            if (!self || !result.value) return;
            std::vector<std::string> now;
            for (const ProofTile& t : self->proof_) now.push_back(t.id);
            // If tiles were added, removed or reordered meanwhile, position i may be another
            // picture, so the figures are not stored.
            if (now == ids) {
                std::vector<std::pair<std::string, LookChecks::Clip>> named;
                for (std::size_t i = 0; i < ids.size(); ++i) {
                    self->proof_[i].clip = result.value->clips[i];
                    if (result.value->clips[i]) named.emplace_back(self->proof_[i].name, *result.value->clips[i]);
                }
                // The clipping check leads the list and the checks of the stack itself follow it.
                std::vector<ProofCheck> checks{LookChecks::clippingCheck(named)};
                checks.insert(checks.end(), result.value->checks.begin(), result.value->checks.end());
                self->notify(Change::pictures);
                self->setChecks(std::move(checks));
            }
            // After a cancel, `rendering_` belongs to the newer render; clearing it here would
            // announce the end of work still running.
            if (task.isCancelled()) return;
            self->rendering_ = false;
            self->notify(Change::pictures);
        },
        "Checking the look failed.");
}

void LookBuilder::updateHistogram() {
    ++histogramRequests_;
    // The histogram follows the picture being looked at, before or after. With no picture it is
    // emptied at once; otherwise the old one stays until its replacement is ready.
    const QImage picture = showBefore_ ? before_ : preview_;
    if (picture.isNull() || !host_) {
        histogram_.reset();
        notify(Change::pictures);
        return;
    }
    if (!scheduler_) return;
    // Cancelled so that a slow count of an earlier picture cannot land on top of this one.
    histogramTask_.cancel();
    const TaskHandle task = TaskHandle::make();
    histogramTask_ = task;
    QPointer<LookBuilder> self(this);
    scheduler_->run<LabHistogram>(
        TaskPriority::utility, [picture] { return LabPictures::histogram(picture); },
        [self, task](TaskResult<LabHistogram> result) {
            if (!self || task.isCancelled() || !result.value) return;
            self->histogram_ = *result.value;
            self->notify(Change::pictures);
        });
}

void LookBuilder::renderVariations() {
    if (smallBase_.isNull() || !scheduler_) return;
    // The list is passed as a snapshot, copied into each step's callback, so the chain can tell
    // when `variations_` no longer holds the same stacks.
    renderVariationAt(variations_, smallBase_, 0);
}

// One thumbnail at a time, each started when the one before is stored; a set that has been
// replaced meanwhile stops the chain.
void LookBuilder::renderVariationAt(const std::vector<LookStack>& snapshot, const QImage& small, std::size_t i) {
    if (i >= snapshot.size()) return;
    QPointer<LookBuilder> self(this);
    scheduler_->run<QImage>(
        TaskPriority::userInitiated,
        [stack = snapshot[i], small] {
            // The cube is a flat list of floats, so the size it is baked at and the size it is
            // applied at have to agree.
            return LabPictures::applyCube(small, stack.bake(normaliserCubePoints), normaliserCubePoints);
        },
        [self, snapshot, small, i](TaskResult<QImage> result) {
            // The comparison is on the stacks themselves. A failed thumbnail ends the chain too,
            // leaving the rest unrendered.
            if (!self || self->variations_ != snapshot || !result.value) return;
            self->setVariationImage(int(i), *result.value);
            self->renderVariationAt(snapshot, small, i + 1);
        });
}

}  // namespace k58
