/*
 * Answers a preview request in a fixed order: display base, colour cubes, colour range, processing
 * of the edit, finishing for the screen. A base, cubes or lasso range already held by the request
 * is moved into the result instead of being made again. Pin ranges and proof cubes go through a
 * cache of one entry each behind a lock. A stop is looked for after the base and after the
 * processing, and a stopped render returns what it has so far without a frame. The unedited
 * picture takes the same path, with empty cubes and no masks.
 */
#include "engine/preview_render.h"

#include "colour/color_pipeline.h"
#include "edit/edit_settings.h"
#include "engine/decode.h"
#include "engine/guided_refine.h"
#include "engine/render_ops.h"
#include "engine/spot_retouch.h"
#include "platform/filters.h"

#include <utility>

namespace k58 {

namespace {

// A found mask refined against the base image and rendered once; none when it cannot be.
PreviewImage refinedForPreview(const PreviewImage& mask, const Image& guide, double radius) {
    if (!mask) return nullptr;
    try {
        return std::make_shared<const Image>(Offscreen::bake(guidedRefine(*mask, guide, radius, 0.0012)));
    } catch (const std::exception&) {
        // A failed refinement then looks like a mask that was never found, and into() passes over
        // it.
        return nullptr;
    }
}

}  // namespace

// A null mask leaves the option as it was rather than clearing it, and instances are added after
// those already there.
void PreviewBase::into(ProcessOptions& o) const {
    if (mask) o.mask = *mask;
    if (sky) o.sky = *sky;
    if (people) o.aux.people = *people;
    for (const PreviewImage& m : instances)
        if (m) o.aux.instances.push_back(*m);
    if (depth) o.aux.depth = *depth;
}

// Both parts of the key must match. The caller shares ownership of the cube, so it stays valid if
// another thread replaces the entry.
std::shared_ptr<const ColourCube> PreviewStageCache::range(const ColorPin& pin, const ColorKey& colour) const {
    const std::lock_guard hold(lock_);
    return rangeKey_ && rangeKey_->first == pin && rangeKey_->second == colour ? range_ : nullptr;
}

void PreviewStageCache::keepRange(const ColorPin& pin, const ColorKey& colour, std::shared_ptr<const ColourCube> cube) {
    // Key and cube change under one lock, so a reader cannot pair the new key with the old cube.
    const std::lock_guard hold(lock_);
    rangeKey_.emplace(pin, colour);
    range_ = std::move(cube);
}

std::shared_ptr<const ColourCube> PreviewStageCache::proof(const ProofTransform& transform, int n) const {
    const std::lock_guard hold(lock_);
    return proofKey_ && proofKey_->first == transform && proofKey_->second == n ? proof_ : nullptr;
}

void PreviewStageCache::keepProof(const ProofTransform& transform, int n, std::shared_ptr<const ColourCube> cube) {
    const std::lock_guard hold(lock_);
    proofKey_.emplace(transform, n);
    proof_ = std::move(cube);
}

// The proxy must not be null. Scaling comes first because the masks are refined against the scaled
// picture.
PreviewBase Engine::previewBase(const PreviewImage& proxy, double scale, const PreviewMasks& masks) {
    PreviewBase base;
    base.scale = scale;
    base.image = proxy;
    if (scale < 0.999) {
        // A 3000 by 2000 proxy at scale 0.5 gives a long edge of 1500.
        double edge = std::max(proxy->width(), proxy->height()) * scale;
        try {
            base.image = std::make_shared<const Image>(Offscreen::bake(Decoding::scaledOpaque(*proxy, edge)));
        } catch (const std::exception&) {
            // The full proxy stands in when scaling fails, while base.scale keeps the scale asked
            // for.
            base.image = proxy;
        }
    }
    base.mask = refinedForPreview(masks.subject, *base.image, 0.005);
    base.sky = refinedForPreview(masks.sky, *base.image, 0.005);
    base.people = refinedForPreview(masks.people, *base.image, 0.005);
    // A mask that cannot be refined keeps its place as null, so the list stays in step with the
    // request's.
    for (const PreviewImage& m : masks.instances) base.instances.push_back(refinedForPreview(m, *base.image, 0.005));
    base.depth = refinedForPreview(masks.depth, *base.image, 0.005);
    return base;
}

std::shared_ptr<const ColourCube> Engine::pinRange(const EditSettings& settings, const Look* look,
                                                   const Palette* palette, const ColorPin& pin) const {
    const ColorKey colour = settings.colorKey();
    // The lock is not held while a cube is made: two renders that both miss each make one, and the
    // last stored is kept.
    if (auto kept = previewStages().range(pin, colour)) return kept;
    ColorPipeline pipeline(settings, look, LUTDomain::displayP3, false, true, palette);
    auto made = std::make_shared<const ColourCube>(33, LUTBuilder::rangeCube(pipeline, pin, 33));
    previewStages().keepRange(pin, colour, made);
    return made;
}

std::shared_ptr<const ColourCube> Engine::proofCube(const ProofTransform& transform) const {
    constexpr int n = previewProofCubeSize;
    if (auto kept = previewStages().proof(transform, n)) return kept;
    auto made = makeProofCube(transform, n);
    // A failure is not cached, so the next call tries again.
    if (!made) return nullptr;
    auto cube = std::make_shared<const ColourCube>(std::move(*made));
    previewStages().keepProof(transform, n, cube);
    return cube;
}

PreviewFrame Engine::finishPreview(Image picture, const std::optional<double>& dustLevel,
                                   const std::optional<ProofTransform>& proof, std::stop_token stop) const {
    if (dustLevel) picture = dustView(picture, *dustLevel);
    try {
        // The picture is not moved into the call, so a throw leaves it intact for the frame.
        picture = Offscreen::bake(picture);
    } catch (const std::exception&) {
        // An empty picture stays as it is.
    }
    PreviewFrame frame;
    frame.picture = std::make_shared<const Image>(std::move(picture));
    // Both members share one image until a proof succeeds, and picture stays unproofed for
    // measuring.
    frame.shown = frame.picture;
    // Soft proofing is one lookup in the proof's cube over the finished picture (the cube is
    // made once per profile, intent and paper): switching it costs no render of the edit.
    if (proof && !stop.stop_requested())
        if (const auto cube = proofCube(*proof)) {
            try {
                frame.shown = std::make_shared<const Image>(
                    Offscreen::bake(applyColourCube(*frame.picture, *cube, CubeSpace::displayP3)));
            } catch (const std::exception&) {
                // The unproofed picture stays.
            }
        }
    return frame;
}

PreviewRender Engine::renderPreview(PreviewRequest request, std::stop_token stop) const {
    PreviewRender out;
    // Set before the first stop check, so even a stopped render hands back a base that a later
    // request can carry.
    out.base = request.base ? std::move(*request.base) : previewBase(request.proxy, request.scale, request.masks);
    out.stopped = stop.stop_requested();
    if (out.stopped) return out;
    const bool baked = !request.cubes;
    out.cubes = baked ? cubes(*request.settings, request.look, request.palette) : std::move(*request.cubes);
    if (baked && request.cubesBaked) request.cubesBaked(out.cubes);
    if (request.lasso) {
        // A lasso wins over a pin, and rangeIsPin then stays false.
        out.range = std::move(request.lasso);
    } else if (request.pin) {
        out.rangeIsPin = true;
        out.range = pinRange(*request.settings, request.look, request.palette, *request.pin);
    }

    ProcessOptions options = std::move(request.options);
    out.base.into(options);
    options.rangeCube = out.range;
    if (request.quickFrame)
        options.quickFrame = [this, &request, &out, stop](Image quick) {
            // Copies, not moves: the processing still reads these members of out after the quick
            // frame is handed over.
            PreviewRender first;
            first.base = out.base;
            first.cubes = out.cubes;
            first.range = out.range;
            first.rangeIsPin = out.rangeIsPin;
            first.frame = finishPreview(std::move(quick), request.dustLevel, request.proof, stop);
            request.quickFrame(first);
        };
    // When given, this token governs the processing and the check after it, while finishPreview
    // still gets the render's own.
    const std::stop_token processStop = request.processStop.value_or(stop);
    auto processed = process(*out.base.image, *request.settings, out.cubes, request.info, request.decoded, options,
                             processStop);
    out.stopped = processStop.stop_requested();
    if (out.stopped) return out;
    // Processing that gives no picture without being stopped falls back to the unedited base.
    Image picture = processed ? std::move(*processed) : *out.base.image;
    if (request.finish) {
        out.frame = finishPreview(std::move(picture), request.dustLevel, request.proof, stop);
    } else {
        const auto shown = std::make_shared<const Image>(std::move(picture));
        out.frame = PreviewFrame{shown, shown};
    }
    return out;
}

PreviewRender Engine::renderOriginal(const PreviewBase& base, const EditSettings& settings, RenderStage stage,
                                     const SourceInfo& info, const std::optional<DecodeKey>& decoded,
                                     std::stop_token stop) const {
    // Default settings with only the crop carried over. The request points to this local, which
    // outlives the call below.
    EditSettings plain;
    plain.crop = settings.crop;
    PreviewRequest request;
    // The base's picture alone: nothing of the unedited picture reads its masks.
    PreviewBase unmasked;
    unmasked.scale = base.scale;
    unmasked.image = base.image;
    request.base = std::move(unmasked);
    request.settings = &plain;
    // Present but empty, so renderPreview bakes no cubes and does not call cubesBaked.
    request.cubes = Cubes{};
    request.info = info;
    request.decoded = decoded;
    // Keeps the crop bit alone: crop with detail becomes crop, and detail by itself becomes no
    // stage.
    request.options.stage.raw = stage.raw & RenderStage::crop;
    request.finish = false;
    return renderPreview(std::move(request), stop);
}

}  // namespace k58
