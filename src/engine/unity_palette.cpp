/*
 * Renders the photo through the engine with its look removed, stopping at the crop stage, and
 * analyses Lab samples of the result into a palette.
 */
#include "engine/unity_palette.h"

#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "engine/render_ops.h"

namespace k58 {

UnityPalette unityPalette(const Engine& engine, const Image& decoded, const EditSettings& recipe, const SourceInfo& info,
                          const std::optional<DecodeKey>& decodedKey, std::stop_token stop) {
    // Returns finished with no palette, which callers can tell from a stopped render.
    if (recipe.colorUnity <= 0) return {};
    EditSettings lookFree = recipe;
    lookFree.lookID.reset();
    ProcessOptions sampling;
    sampling.stage = RenderStage{RenderStage::crop};
    auto sampled = engine.process(decoded, lookFree, Cubes{}, info, decodedKey, sampling, stop);
    if (!sampled) return {.finished = false};
    return {.palette = Palette::analyse(Offscreen::labSamples(*sampled))};
}

}  // namespace k58
