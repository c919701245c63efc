// The colour cubes of an edit, and applying one to a picture.
#include "colour/color_pipeline.h"
#include "colour/lut_builder.h"
#include "edit/edit_settings.h"
#include "edit/look_recipe.h"
#include "engine/engine.h"
#include "platform/filters.h"

namespace k58 {

namespace {

constexpr int renderCubeSize = 33;

std::shared_ptr<const ColourCube> baked(const ColorPipeline& pipeline) {
    if (pipeline.isIdentity()) return nullptr;
    return std::make_shared<const ColourCube>(renderCubeSize, LUTBuilder::bake(pipeline, renderCubeSize));
}

}  // namespace

Cubes Engine::cubes(const EditSettings& settings, const Look* look, const Palette* palette) const {
    const ColourSources& sources = this->sources();
    Cubes out;
    out.full = baked(ColorPipeline(settings, look, LUTDomain::displayP3, false, true, palette, sources));
    if (settings.lookTarget != LookTarget::all && look) {
        EditSettings base = settings;
        base.lookID.reset();
        LookRecipe{}.apply(base);
        out.base = baked(ColorPipeline(base, nullptr, LUTDomain::displayP3, false, true, palette, sources));
    }
    return out;
}

Image Engine::applyCube(const Image& image, const std::shared_ptr<const ColourCube>& cube) {
    if (!cube) return image;
    return applyColourCube(image, *cube, CubeSpace::displayP3);
}

}  // namespace k58
