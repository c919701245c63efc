#include "engine/engine.h"

#include "engine/brush_mask.h"
#include "engine/cubes.h"
#include "engine/film_dust.h"
#include "engine/film_light.h"
#include "engine/look_thumbnails.h"
#include "engine/particle_field.h"
#include "engine/stage_context.h"
#include "engine/tone.h"

#include "colour/camera_match.h"
#include "colour/colour_sources.h"
#include "colour/look_registry.h"
#include "looks/look_library.h"
#include "platform/files.h"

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
    BrightnessMapCache brightness;
    HalationGlowCache halationGlows;
    MaskCubeCache maskCubes;
    LayerMaskCache layerMasks;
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

const ColourSources& Engine::sources() const { return state_->sources; }

void Engine::endInteractive() const {
    state_->particles.clear();
    state_->halationGlows.clear();
}

LookTileCubeCache& Engine::lookTileCubes() const { return state_->lookTiles; }

LookPassCache& Engine::lookPasses() const { return state_->lookPasses; }

void Engine::filmCaches(StageContext& context) const {
    context.dust = &state_->dust;
    context.particles = &state_->particles;
    context.brush = &state_->brush;
    context.brightness = &state_->brightness;
    context.halationGlows = &state_->halationGlows;
    context.maskCubes = &state_->maskCubes;
    context.layerMasks = &state_->layerMasks;
}

}  // namespace k58
