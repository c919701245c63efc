#include "engine/engine.h"

#include "engine/brush_mask.h"
#include "engine/cubes.h"
#include "engine/film_dust.h"
#include "engine/film_grain.h"
#include "engine/film_grain_clip.h"
#include "engine/film_light.h"
#include "engine/look_thumbnails.h"
#include "engine/mask_layers.h"
#include "engine/particle_field.h"
#include "engine/preview_render.h"
#include "engine/stage_context.h"
#include "engine/tone.h"

#include "colour/camera_match.h"
#include "colour/colour_sources.h"
#include "colour/look_registry.h"
#include "looks/look_library.h"
#include "edit/edit_settings.h"
#include "platform/files.h"
#include "platform/parallel.h"

#include <mutex>
#include <stop_token>

namespace k58 {

struct Engine::State {
    LookRegistry looks{LookRegistry::Library{LookLibrary::builtIn, LookLibrary::mine}};
    CameraMatchStore::Cache cameraMatches{supportDirectory() / CameraMatchStore::fileName};
    ColourSources sources;
    DustCache dust;
    ParticleFieldCache particles;
    BrushCache brush;
    LookTileCubeCache lookTiles;
    LookPassCache lookPasses;
    CubeInputCache cubeInputs;
    BrightnessMapCache brightness;
    HalationGlowCache halationGlows;
    ClipGrainCache clipGrain;
    MaskCubeCache maskCubes;
    LayerMaskCache layerMasks;
    PreviewStageCache previewStages;
    // Stops the live field being made ahead: endInteractive stops it and sets a new one.
    std::mutex aheadLock;
    std::stop_source aheadStop;
};

Engine::Engine() : Engine(ColourSources{}) {}

Engine::Engine(ColourSources sources) : state_(std::make_unique<State>()) {
    // The state outlives every copy of these functions: the engine neither moves nor copies.
    State* state = state_.get();
    if (!sources.look) sources.look = [state](const std::string& id) { return state->looks.look(id); };
    if (!sources.cameraMatches) sources.cameraMatches = [state] { return state->cameraMatches.all(); };
    state_->sources = std::move(sources);
}

Engine::~Engine() = default;

LookRegistry& Engine::lookRegistry() const { return state_->looks; }

PreviewStageCache& Engine::previewStages() const { return state_->previewStages; }

const ColourSources& Engine::sources() const { return state_->sources; }

std::size_t Engine::keptLayerMaskBytes() const { return state_->layerMasks.bytes(); }

void Engine::endInteractive() const {
    {
        const std::lock_guard hold(state_->aheadLock);
        state_->aheadStop.request_stop();
        state_->aheadStop = std::stop_source();
    }
    state_->particles.clear();
    state_->halationGlows.clear();
    state_->cubeInputs.clear();
    state_->brightness.dropAnchors();
}

// ---- the live particle field made ahead of a drag: while the window is idle after a settled
// frame, the field the drag's first live frame would make is made from the edit as it is and
// kept, so that frame finds it. A drag's live frames already reuse the field of its first frame
// while the colours move; this is the same field made one step earlier.

bool Engine::keepsLiveField(const EditSettings& settings, RenderStage stage) {
    return stage.contains(RenderStage::effects) && settings.filmOn &&
           liveParticleField({1, 1}, settings, 1, 0).has_value();
}

std::shared_ptr<const LiveFieldAhead> Engine::makeLiveFieldAhead(const Image& input, const EditSettings& settings,
                                                                 const Cubes& cubes, const SourceInfo& info,
                                                                 const std::optional<DecodeKey>& decoded,
                                                                 ProcessOptions options, std::stop_token stop) const {
    if (!keepsLiveField(settings, options.stage) || stop.stop_requested()) return nullptr;
    // Stopped by the caller or by a new photo (endInteractive).
    std::stop_source own;
    std::stop_token engineStop;
    {
        const std::lock_guard hold(state_->aheadLock);
        engineStop = state_->aheadStop.get_token();
    }
    const std::stop_callback byCaller(stop, [&own] { own.request_stop(); });
    const std::stop_callback byEngine(engineStop, [&own] { own.request_stop(); });
    const std::stop_token stopped = own.get_token();

    // The picture as a live frame's grain takes it: the live paths, and nothing drawn over it.
    options.interactive = true;
    options.untilGrain = true;
    options.clipping = false;
    options.beforeClipping = nullptr;
    options.brushOverlay = false;
    options.rangeCube = nullptr;
    options.maskOverlay.reset();
    options.log = nullptr;
    options.frame.reset();
    options.frameTop = 0;
    options.film = nullptr;
    // The stages before grain run on one background thread (what they run in parallel stays on
    // it); the field's bands then share all of them.
    std::optional<Image> picture;
    parallelForInBackground(1, [&](std::size_t) {
        picture = process(input, settings, cubes, info, decoded, options, stopped);
    });
    if (!picture || stopped.stop_requested()) return nullptr;
    const double unit = picture->extent().longEdge() / referenceLongEdge;
    const std::optional<LiveParticleField> live = liveParticleField(picture->extent(), settings, unit, info.seed);
    if (!live) return nullptr;
    Image field = liveParticleFieldOf(
        *picture, settings, unit, info.seed,
        [](std::size_t count, const std::function<void(std::size_t)>& fn) { parallelForInBackground(count, fn); },
        stopped);
    picture.reset();
    if (field.empty() || stopped.stop_requested()) return nullptr;
    return std::make_shared<const LiveFieldAhead>(LiveFieldAhead{live->key, std::move(field)});
}

void Engine::keepLiveFieldAhead(const LiveFieldAhead& made) const { state_->particles.storeAhead(made.key, made.field); }

void Engine::dropLiveFieldAhead() const { state_->particles.dropAhead(); }

LookTileCubeCache& Engine::lookTileCubes() const { return state_->lookTiles; }

LookPassCache& Engine::lookPasses() const { return state_->lookPasses; }

CubeInputCache& Engine::cubeInputs() const { return state_->cubeInputs; }

void Engine::filmCaches(StageContext& context) const {
    context.dust = &state_->dust;
    context.particles = &state_->particles;
    context.brush = &state_->brush;
    context.brightness = &state_->brightness;
    context.halationGlows = &state_->halationGlows;
    context.clipGrain = &state_->clipGrain;
    context.maskCubes = &state_->maskCubes;
    context.layerMasks = &state_->layerMasks;
}

}  // namespace k58
