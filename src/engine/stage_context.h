#pragma once
// What every render stage is told besides its image and the recipe: the working frame, the
// size unit its radii scale by, the source's facts, whether the render is a live one, the
// stop token, and the engine's caches (any may be null: the stage then works uncached).
#include <stop_token>

#include "platform/image.h"

namespace k58 {

struct SourceInfo;
class BrightnessMapCache;
class BrushCache;
class ClipGrainCache;
class DustCache;
class HalationGlowCache;
class LayerMaskCache;
class MaskCubeCache;
class ParticleFieldCache;

struct StageContext {
    Extent source;                // the input image's frame, in which masks are drawn
    bool cropped = false;         // whether the render applies the crop rectangle
    Extent working;               // the frame after geometry and crop
    Extent uncropped;             // the frame after geometry, before the crop
    double unit = 1;              // working long edge / the reference long edge (1600)
    const SourceInfo* info = nullptr;
    bool interactive = false;     // a live render while a control is held: cheaper paths allowed
    std::stop_token stop;         // checked between stages by the engine's runner
    BrushCache* brush = nullptr;
    DustCache* dust = nullptr;
    MaskCubeCache* maskCubes = nullptr;
    LayerMaskCache* layerMasks = nullptr;
    ParticleFieldCache* particles = nullptr;
    BrightnessMapCache* brightness = nullptr;
    HalationGlowCache* halationGlows = nullptr;
    ClipGrainCache* clipGrain = nullptr;
};

}  // namespace k58
