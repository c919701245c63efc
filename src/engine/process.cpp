// The single render path: a decoded image and an edit recipe in, the finished image out.
// Each line below is one stage, in the fixed order; a stage whose settings are neutral is
// skipped and costs nothing. The stage runner stops between stages once the render is
// cancelled. Stages of features still to come are named where they will run.
#include "edit/edit_keys.h"
#include "edit/edit_settings.h"
#include "engine/banded_film.h"
#include "engine/brush_mask.h"
#include "engine/engine.h"
#include "engine/chromatic_aberration.h"
#include "engine/defringe.h"
#include "engine/film_dust.h"
#include "engine/film_grain.h"
#include "engine/film_light.h"
#include "engine/geometry.h"
#include "engine/guided_refine.h"
#include "engine/lens_correction.h"
#include "engine/local_light.h"
#include "engine/log_footage.h"
#include "engine/mask_layers.h"
#include "engine/masked_look.h"
#include "engine/negative.h"
#include "engine/noise_reduction.h"
#include "engine/particle_field.h"
#include "engine/overlays.h"
#include "engine/portrait.h"
#include "engine/post_crop_vignette.h"
#include "engine/presence.h"
#include "engine/remove_objects.h"
#include "engine/sharpening.h"
#include "engine/spot_retouch.h"
#include "engine/stage_context.h"
#include "engine/stage_runner.h"
#include "engine/tone.h"
#include "engine/white_balance.h"
#include "platform/filters.h"

#include <algorithm>

namespace k58 {

namespace {

// What the mask layers are told of this render: its geometry and the found masks the enabled
// layers need, fitted to the picture. Video takes none of the found masks.
LayerContext layerContext(const EditSettings& s, const ProcessOptions& options, const ProcessOptions& asked,
                          const StageContext& ctx, const std::optional<Image>& subject,
                          const std::optional<Image>& sky, bool cropOn, bool photo) {
    LayerContext lc;
    lc.size = {double(ctx.source.width), double(ctx.source.height)};
    lc.crop = s.crop;
    lc.applyCrop = cropOn;
    lc.extent = ctx.working;
    lc.unit = ctx.unit;
    lc.isVideo = !photo;
    if (!photo) return lc;
    lc.subject = subject;
    lc.sky = sky;
    // Fitting a found mask to the picture is a resampling of the whole frame: left to the layers,
    // which need it only for a mask they do not keep.
    std::vector<Image> instances;
    if (s.needsInstances()) instances = options.aux.instances;
    std::optional<Image> people, depth;
    if (s.needsPeople()) people = options.aux.people;
    if (s.needsDepth()) depth = options.aux.depth;
    lc.fitFound = [instances = std::move(instances), people = std::move(people), depth = std::move(depth), crop = s.crop,
                   source = ctx.source, working = ctx.working, cropOn](LayerContext& c) {
        auto fit = [&](const Image& m) { return fittedMask(m, source, crop, cropOn, working); };
        for (const Image& m : instances) c.instances.push_back(fit(m));
        if (people) c.people = fit(*people);
        if (depth) c.depth = fit(*depth);
    };
    // The masks as the caller gave them, by which a layer mask made of them is remembered.
    for (const auto* m : {&asked.mask, &asked.sky, &asked.aux.people, &asked.aux.depth})
        lc.foundInputs.push_back(*m ? **m : Image{});
    for (const Image& m : asked.aux.instances) lc.foundInputs.push_back(m);
    return lc;
}

// The found masks the stages read that are of another size than the picture (a finder's, at
// its working size) refined against it, as the window's are before they reach the render, so
// that their edges follow the photo's; none when every such mask is of the picture's size.
std::optional<ProcessOptions> refinedFoundMasks(const ProcessOptions& given, const EditSettings& s,
                                                const Image& picture) {
    const Extent size = picture.extent();
    const auto differs = [size](const Image& m) { return !m.empty() && m.extent() != size; };
    const auto stale = [&](bool needed, const std::optional<Image>& m) { return needed && m && differs(*m); };
    const bool subject = stale(s.needsMask(), given.mask), sky = stale(s.needsSky(), given.sky),
               people = stale(s.needsPeople(), given.aux.people), depth = stale(s.needsDepth(), given.aux.depth),
               instances = s.needsInstances() && std::ranges::any_of(given.aux.instances, differs);
    if (!subject && !sky && !people && !depth && !instances) return std::nullopt;
    ProcessOptions out = given;
    const auto refine = [&picture](Image& m) { m = guidedRefine(m, picture, 0.005, 0.0012); };
    if (subject) refine(*out.mask);
    if (sky) refine(*out.sky);
    if (people) refine(*out.aux.people);
    if (depth) refine(*out.aux.depth);
    if (instances)
        for (Image& m : out.aux.instances)
            if (differs(m)) refine(m);
    return out;
}

}  // namespace

std::optional<Image> Engine::process(Image input, const EditSettings& given, const Cubes& cubes,
                                     const SourceInfo& info, const std::optional<DecodeKey>& decoded,
                                     const ProcessOptions& asked, std::stop_token stop) const {
    if (asked.finishedRows) asked.finishedRows->whole = false;
    // A live frame of a picture others hold (a window's preview): what its layers' kept tone maps
    // are of.
    const Image livePhoto = asked.interactive && !input.ownsBuffer() && !input.hasPendingKernels() ? input : Image();
    // While film is off, the Film tab's sections leave the picture.
    EditSettings s = given.filmOn ? given : given.bypassing(EditSettings::filmSections());
    // Video frames ignore the masks and the brush, and skip the slow per-photo stages.
    const bool photo = !info.isVideo;
    if (!photo) s.brush.strokes.clear();
    // A held slider's frames keep the masks as given (a zoomed view's are the proxy's): refining
    // them against a full-size picture would cost each frame a tenth of a second a mask.
    const std::optional<ProcessOptions> refined =
        photo && !asked.interactive ? refinedFoundMasks(asked, s, input) : std::nullopt;
    const ProcessOptions& options = refined ? *refined : asked;
    const std::optional<Image> noMask;
    const std::optional<Image>& maskIn = photo ? options.mask : noMask;
    const std::optional<Image>& skyIn = photo ? options.sky : noMask;
    const bool cropOn = options.stage.contains(RenderStage::crop);
    const bool effects = options.stage.contains(RenderStage::effects);
    const bool detail = options.stage.contains(RenderStage::detail);

    const Extent source = input.extent();
    StageContext ctx;
    ctx.source = ctx.working = ctx.uncropped = source;
    ctx.cropped = cropOn;
    // A band of a larger picture takes that picture's sizes.
    const auto unitOf = [&](Extent e) { return (options.frame ? *options.frame : e).longEdge() / referenceLongEdge; };
    ctx.unit = unitOf(source);
    ctx.info = &info;
    ctx.interactive = options.interactive;
    ctx.stop = stop;
    filmCaches(ctx);

    Image img = std::move(input);
    StageRunner run(img, stop, options.log);
    // A full-size export keeps no pool of freed band buffers beside its frame.
    std::optional<BufferPoolPause> lean;
    if (!options.interactive && BufferPoolPause::worthwhileFor(source)) lean.emplace();

    run("negative conversion", photo && negativeActive(s), [&] { return negativeStage(img, s, ctx); });
    const auto lensProfile = photo ? renderLensProfile(s, info, LensProfileStore::shared()) : std::nullopt;
    run("lens profile", lensProfile.has_value(), [&] { return lensCorrected(img, *lensProfile); });
    run("lateral chromatic aberration", photo && lateralCAActive(s), [&] { return lateralCAStage(img, s, ctx); });
    run("defringe", photo && defringeActive(s), [&] { return defringeStage(img, s, ctx); });
    // A video export's frame keeps its undecoded picture: if no stage runs before the colour
    // cubes, its decode is read from tables there. Any stage that runs lets it go first, so that
    // the picture's buffer is the stage's own to work in.
    std::optional<Image> beforeLog;
    const bool overCodes = options.codesBeneath && run.ran() == 0 && img.pendingKernelCount() == 1;
    run("log footage", logFootageActive(s), [&] {
        if (options.tabledLogDecode && !photo) beforeLog = img;
        return logFootageStage(img, s, ctx);
    });
    const auto tabledDecode = [&] {
        if (!overCodes) return logToDisplayByTables(*beforeLog, s.logProfile);
        Image codes = *beforeLog;
        (void)codes.takeChain();
        return logToDisplayByCodes(codes, s.logProfile);
    };
    const int ranByLog = run.ran();
    if (beforeLog) run.beforeNextStage([&beforeLog] { beforeLog.reset(); });
    run("object removal", removeObjectsActive(s, photo), [&] { return removeObjects(std::move(img), s.removals, stop); });
    run("retouch spots", photo && !s.spots.empty(), [&] { return retouch(img, s.spots); });
    run("gate weave", !photo && gateWeaveActive(s), [&] { return gateWeaveStage(img, s, ctx); });
    run("geometry", geometryActive(s.crop), [&] { return Geometry::orientPerspectiveStraighten(img, s.crop); });
    const Extent straightened = img.extent();
    run("crop", cropOn && cropActive(s.crop), [&] { return Geometry::crop(img, s.crop.rect); });

    if (run.stopped()) return std::nullopt;
    const Extent working = img.extent();
    if (working.empty()) return img;
    ctx.working = working;
    ctx.uncropped = straightened;
    ctx.unit = unitOf(working);
    // A field made ahead of a drag: only one a live frame of this picture would keep and has not.
    if (options.untilGrain) {
        const auto live = liveParticleField(working, s, ctx.unit, info.seed);
        if (!effects || !live || (ctx.particles && ctx.particles->holds(live->key))) return std::nullopt;
        ctx.halationGlows = nullptr;  // a glow of this render's own scene is never asked for again
    }
    BandedFilm* const banded = options.film;
    const auto gathering = [banded](BandedFilm::Pass pass) { return banded && banded->pass == pass; };

    std::optional<Image> subject, sky;
    const bool fitSubject = maskIn && s.needsMask(), fitSky = skyIn && s.needsSky();
    run("subject and sky masks", fitSubject || fitSky, [&] {
        if (fitSubject) subject = fittedMask(*maskIn, source, s.crop, cropOn, working);
        if (fitSky) sky = fittedMask(*skyIn, source, s.crop, cropOn, working);
    });
    auto gains = whiteBalanceGains(s, info, decoded);
    for (double& g : gains) g *= flickerGain(s, info);  // a clip's flicker; exactly 1 otherwise
    // A picture others hold, before its gains: when tone follows them straight, it finds its
    // map by them, and a raw picture's roll-off alone is worked in their kernel.
    const bool beneath = underBaseContrast(info, decoded);
    std::optional<Image> beforeGains;
    run("white balance and exposure", gainsActive(gains), [&] {
        if (!img.ownsBuffer() && !img.hasPendingKernels()) beforeGains = img;
        return beneath ? gainedBeneathBaseContrast(img, gains) : gained(img, gains);
    });
    const int ranByGains = run.ran();
    run("subject and background light", subject && subjectLightActive(s), [&] { return subjectLight(img, *subject, s); });
    run("sky light", sky && skyLightActive(s), [&] { return skyLight(img, *sky, s); });
    std::optional<Image> brushShown;  // the fitted brush mask, when the overlay shows it
    run("brush", brushMaskNeeded(s, options.brushOverlay),
        [&] { return brushStage(img, s, ctx, options.brushOverlay ? &brushShown : nullptr); });
    const bool retouch = photo && Portrait::active(s.portrait) && !options.aux.faces.empty();
    run("portrait retouching", retouch, [&] {
        // Drawn for the source's frame (the one entry kept for the whole program), then carried
        // through the edit's geometry as the picture was.
        auto masks = Portrait::cachedMasks(options.aux.faces, source);
        if (!masks) return img;
        PortraitMasks fitted{fittedMask(masks->a, source, s.crop, cropOn, working),
                             fittedMask(masks->b, source, s.crop, cropOn, working)};
        return Portrait::retouched(std::move(img), s.portrait, fitted, Portrait::faceWidth(options.aux.faces, source.width));
    });
    // Halation spreads the light of the scene as it enters tone: its glow is worked out now,
    // small, so that the full-size scene need not be kept through the later stages.
    const bool halo = effects && halationActive(s);
    std::shared_ptr<const HalationGlow> glow;
    // A quick frame shown first does not wait for the glow: it is worked out once that frame is
    // handed over, from the scene as it is here.
    const bool quickFirst = options.quickFrame && effects && !banded && !options.untilGrain;
    std::optional<Image> glowScene;
    if (halo && quickFirst) glowScene = img;
    // The glow only reads the scene (running its pending work in place): the decode's tables
    // stand in for the curves from here as they would at the cubes, when nothing ran between.
    if (halo && !quickFirst && beforeLog && run.ran() == ranByLog && !run.stopped()) {
        img = tabledDecode();
        beforeLog.reset();
        run.beforeNextStage(nullptr);
    }
    run("halation glow", halo && !quickFirst, [&] {
        if (!banded || !banded->halation) {
            glow = halationGlowOfScene(img, s, ctx, subject ? &*subject : nullptr);
        } else if (gathering(BandedFilm::Pass::scene)) {
            banded->halation->gather(img, options.frameTop);
        } else {
            glow = banded->halation->glowOfBand(img, options.frameTop);
        }
    });
    if (gathering(BandedFilm::Pass::scene)) return run.stopped() ? std::nullopt : std::optional<Image>(std::move(img));
    // A live frame's shadows lift, which tone leaves to presence's kernel where presence follows.
    std::optional<Tone::LiveLift> lift;
    // (Not when the gains were run at their stage's end, as a timed render runs them.)
    const bool straightAfterGains = beforeGains && run.ran() == ranByGains && img.hasPendingKernels();
    const bool rolledWithGains = straightAfterGains && beneath && s.highlights == 0 && s.shadows == 0;
    const std::optional<BrightnessMapCache::Upstream> upstream =
        straightAfterGains ? std::optional(BrightnessMapCache::Upstream{*beforeGains, gains, beneath}) : std::nullopt;
    // Tone as the roll-off alone with nothing between it and the cubes (the halation glow read the
    // scene before it): the cubes' first pass rolls each pixel off as it reads it, one pass over
    // the pixels where there were two, the same bits.
    const bool lookMasked = subject && cubes.aimed && maskedLookActive(s);
    const bool rollInGrade = !straightAfterGains && toneActive(s, info) && s.highlights == 0 &&
                             s.shadows == 0 && (info.isRAW || info.isHDR) && cubes.grades() &&
                             (img.hasPendingKernels() || img.ownsBuffer()) && !presenceActive(s) &&
                             !(detail && noiseReductionActive(s, info)) && !lookMasked && !options.rangeCube &&
                             !beforeLog;
    run("tone", toneActive(s, info) && !rollInGrade, [&] {
        if (rolledWithGains) return gainedBeneathBaseContrast(*beforeGains, gains, true);
        return Tone::tone(std::move(img), s.highlights / 100, s.shadows / 100, info.isRAW || info.isHDR, ctx.unit,
                          ctx.brightness, ctx.interactive, presenceActive(s) ? &lift : nullptr,
                          upstream ? &*upstream : nullptr);
    });
    // The picture is still the gains (with the roll-off, if tone rolled it so) on a source others
    // hold: a live frame's cubes find their kept input by that.
    std::optional<CubeInput> cubeInput;
    if (straightAfterGains && (run.ran() == ranByGains || (rolledWithGains && run.ran() == ranByGains + 1)))
        cubeInput = CubeInput{*beforeGains, gains, beneath, run.ran() != ranByGains};
    const int ranByCubeInput = run.ran();
    beforeGains.reset();
    run("texture, clarity and dehaze", presenceActive(s) || lift,
        [&] { return presence(std::move(img), s, ctx, lift ? &*lift : nullptr, upstream ? &*upstream : nullptr); });
    run("noise reduction", detail && noiseReductionActive(s, info),
        [&] { return noiseReduced(img, s.noiseReduction / 100 * 0.04, 0.45); });
    std::optional<Image> preLook;  // the colours before the cubes, for what needs them alone
    if (lookMasked || options.rangeCube) preLook = img;
    const CubeLookup lookup = options.interactive && options.liveCubes ? CubeLookup::live : CubeLookup::exact;
    if (run.ran() != ranByCubeInput) cubeInput.reset();
    if (beforeLog && run.ran() == ranByLog && !preLook) img = tabledDecode();
    beforeLog.reset();
    run.beforeNextStage(nullptr);
    run("colour cubes", cubes.grades(), [&] {
        return options.interactive ? applyGrade(img, cubes, lookup, cubeInputs(), cubeInput, rollInGrade)
                                   : applyGrade(img, cubes, lookup, rollInGrade);
    });
    run("masked look", lookMasked, [&] { return maskedLook(img, applyCube(*preLook, cubes.base), *subject, s.lookTarget); });
    if (!options.rangeCube) preLook.reset();
    std::optional<Image> layerShown;  // the selected layer's mask, when the overlay shows it
    run("mask layers", Masks::layersActive(s, options.maskOverlay), [&] {
        auto [picture, shown] =
            Masks::applyLayers(std::move(img), s, layerContext(s, options, asked, ctx, subject, sky, cropOn, photo),
                               options.maskOverlay,
                               MaskCaches{ctx.maskCubes, options.oneOff ? nullptr : ctx.layerMasks, &sources(), livePhoto});
        layerShown = std::move(shown);
        return picture;
    });
    // The finished rows are shown by the sharpening where no later stage is to change them, else
    // by a last pass that runs the pending work; the stages that ran after it tell which holds.
    FinishedRows* const shownTo = options.frame ? nullptr : options.finishedRows;
    // Nothing is drawn over the picture last (drawnOver, below).
    const bool nothingDrawnOver =
        !layerShown && !brushShown && !options.rangeCube && !options.clipping && !(cropOn && letterboxActive(s));
    const bool laterStagesIdle =
        !quickFirst && !options.untilGrain && !banded && nothingDrawnOver && !halo &&
        !((cropOn || effects) && postCropVignetteActive(s)) &&
        !(effects && (bloomActive(s) || edgeEffectActive(s) || filmVignetteActive(s) || grainActive(s) ||
                      filmDustActive(s)));
    const bool sharpening = detail && sharpeningActive(s);
    const ShownRows shownBySharpening =
        shownTo && sharpening && laterStagesIdle && shownTo->begin(img.extent()) ? shownTo->rows : ShownRows();
    bool sharpeningShowed = false;
    run("sharpening", sharpening, [&] {
        // A live frame shown whole from these rows need not write its picture unless it is read.
        Image out = sharpened(std::move(img), s, options.frame ? options.frame->longEdge() : img.extent().longEdge(),
                              shownBySharpening, shownBySharpening && options.interactive && shownTo->pixelsLater);
        sharpeningShowed = shownBySharpening && !out.hasPendingKernels();
        return out;
    });
    const int ranBySharpening = run.ran();
    // What is drawn over the picture last: the overlays, the clipping marks, the letterbox.
    const auto drawnOver = [&](StageRunner& on, Image& picture, const std::function<void(const Image&)>& unmarked) {
        on("mask overlay", layerShown.has_value(), [&] { return Masks::overlaid(picture, *layerShown); });
        on("brush overlay", brushShown.has_value(), [&] { return brushOverlaid(picture, *brushShown); });
        on("range overlay", options.rangeCube != nullptr, [&] { return rangeShown(picture, *preLook, *options.rangeCube); });
        on("clipping", options.clipping, [&] {
            if (unmarked) unmarked(picture);
            return clippingShown(picture);
        });
        on("letterbox", cropOn && letterboxActive(s),
           [&] { return Geometry::letterbox(picture, double(straightened.width) / std::max(straightened.height, 1)); });
    };
    if (quickFirst && !run.stopped()) {
        // The colour work both pictures share runs once; kernels see the spans they always do,
        // so the pixels are those of one pass.
        img = std::move(img).flattened();
        Image quick = img;
        StageRunner runQuick(quick, stop, nullptr);
        runQuick("post-crop vignette", cropOn && postCropVignetteActive(s), [&] { return postCropVignetteStage(quick, s, ctx); });
        drawnOver(runQuick, quick, options.quickBeforeClipping);
        if (runQuick.stopped()) return std::nullopt;
        options.quickFrame(std::move(quick));
    }
    run("halation glow", glowScene.has_value(), [&] { glow = halationGlowStage(*glowScene, s, ctx, subject ? &*subject : nullptr); });
    glowScene.reset();
    run("post-crop vignette", (cropOn || effects) && postCropVignetteActive(s),
        [&] { return postCropVignetteStage(img, s, ctx); });
    // A live frame's glow and vignette go on in the grain's pass where it lays a kept field.
    const bool filmInGrain = effects && (halo || filmVignetteActive(s)) && !banded && !options.frame &&
                             !options.untilGrain && !bloomActive(s) && !edgeEffectActive(s) && grainTakesFilm(img, s, ctx);
    run("halation", halo && !filmInGrain, [&] { return withHalation(std::move(img), glow.get()); });
    const FilmBeforeGrain film{filmInGrain ? std::move(glow) : nullptr,
                               effects && filmVignetteActive(s) ? s.vignette / 100 : 0};
    glow.reset();
    run("bloom", effects && bloomActive(s), [&] { return bloomStage(std::move(img), s, ctx); });
    run("edge effect", effects && edgeEffectActive(s), [&] { return edgeEffectStage(std::move(img), s, ctx); });
    run("vignette", effects && filmVignetteActive(s) && !filmInGrain, [&] {
        return options.frame ? filmVignette(img, s.vignette / 100, *options.frame, options.frameTop)
                             : filmVignetteStage(img, s, ctx);
    });
    if (options.untilGrain) {
        if (run.stopped() || !(effects && grainActive(s))) return std::nullopt;
        return std::move(img).flattened();
    }
    // Grain reads its picture whole: the colour work still pending is run first in the picture's
    // own buffer, which also lets go of what it held (the halation glow) before grain's own buffers;
    // a live frame's grain from a kept field makes none and goes on as that work is run.
    bool grainShowed = false;
    run("grain", effects && grainActive(s), [&] {
        if (banded && banded->grain) {
            if (!gathering(BandedFilm::Pass::picture))
                return banded->grain->grained(std::move(img), options.frameTop, info.seed, stop);
            const int from = std::max(banded->from - options.frameTop, 0);
            const int to = std::min(banded->to - options.frameTop, img.height());
            if (to > from) banded->grain->gather(crop(img, RectI{0, from, img.width(), to - from}), from + options.frameTop);
            return img;
        }
        const bool takesPending = filmInGrain || grainTakesPendingWork(img, s, ctx);
        if (img.ownsBuffer() && !takesPending) img = std::move(img).flattened();
        // Grain last to change the picture shows its rows as it lays them on.
        const bool show = takesPending && shownTo && !(effects && filmDustActive(s)) && nothingDrawnOver &&
                          shownTo->begin(img.extent());
        Image out = grainStage(std::move(img), s, ctx, show ? shownTo->rows : GrainRows(), &grainShowed,
                               filmInGrain ? &film : nullptr);
        grainShowed = show && grainShowed;
        return out;
    });
    const int ranByGrain = run.ran();
    if (gathering(BandedFilm::Pass::picture)) return run.stopped() ? std::nullopt : std::optional<Image>(std::move(img));
    run("dust and scratches", effects && filmDustActive(s), [&] { return filmDustStage(img, s, ctx); });
    drawnOver(run, img, options.beforeClipping);

    if (run.stopped()) return std::nullopt;
    if (shownTo && !img.empty()) {
        if ((sharpeningShowed && run.ran() == ranBySharpening) || (grainShowed && run.ran() == ranByGrain)) {
            shownTo->whole = true;
        } else if (img.hasPendingKernels() && shownTo->begin(img.extent())) {
            // The pass that runs the pending work shows each band it finishes.
            constexpr int kShownBand = 4;
            img = std::move(img).flattenedInBands(kShownBand, shownTo->rows);
            shownTo->whole = true;
        }
    }
    return img;
}

}  // namespace k58
