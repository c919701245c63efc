/*
 * Exercises the engine's preview path: range and proof cubes, the render of a whole request, the
 * unedited comparison picture and early stops. The main method is to take the base a render
 * returns, run engine.process on it directly with matching options, and demand equal pixels. That
 * base is also fed onward, into a second request to show reuse and into renderOriginal. Pictures
 * are compared float by float, while range cubes are compared by pointer, so equality there means
 * the same object came back.
 */
#include "engine/preview_render.h"

#include <gtest/gtest.h>

#include <vector>

#include "colour/color_pipeline.h"
#include "edit/edit_settings.h"
#include "engine/render_ops.h"
#include "synthetic_image.h"

using namespace k58;

namespace preview_render_test {
namespace {

// Red climbs from 0.1 at the left to just under 0.9 and blue climbs down the rows, so a shift,
// flip or wrong crop changes pixel values. The tests use it both as the photo and as a subject
// mask.
std::shared_ptr<const Image> picture(int w, int h) {
    return std::make_shared<const Image>(test::imageOf(w, h, [w, h](int x, int y) {
        return std::array<float, 3>{0.1f + 0.8f * float(x) / float(w), 0.3f, 0.2f + 0.6f * float(y) / float(h)};
    }));
}

// Baking comes first because an image may still carry pending colour work, and data() is to be
// read with that work applied. The floats are copied out before the local image goes away, four to
// a pixel.
std::vector<float> pixels(const Image& image) {
    const Image baked = Offscreen::bake(image);
    return {baked.data(), baked.data() + std::size_t(baked.width()) * std::size_t(baked.height()) * 4};
}

ColorPin redPin() {
    ColorPin pin;
    pin.l = 0.6, pin.c = 0.12, pin.h = 20, pin.dH = 30;
    return pin;
}

TEST(PreviewRender, PinRangeIsKeptForItsPinAndColours) {
    Engine engine;
    EditSettings edit;
    const ColorPin pin = redPin();
    edit.colour.pins.push_back(pin);
    const auto first = engine.pinRange(edit, nullptr, nullptr, pin);
    ASSERT_TRUE(first && first->valid());
    // Built from the same edit, with no look and no palette, so its colours match those pinRange
    // was given. The 33 below must agree with the grid size pinRange bakes at, or the value tables
    // differ in length.
    ColorPipeline pipeline(edit, nullptr, LUTDomain::displayP3, false, true, nullptr);
    EXPECT_EQ(*first->values, LUTBuilder::rangeCube(pipeline, pin, 33)) << "the pipeline's own range cube";
    EXPECT_EQ(engine.pinRange(edit, nullptr, nullptr, pin), first) << "asked again: the kept cube";
    ColorPin wider = pin;
    wider.hueWidth = 60;
    EXPECT_NE(engine.pinRange(edit, nullptr, nullptr, wider), first) << "another pin bakes its own";
    edit.exposure = 1;
    EXPECT_NE(engine.pinRange(edit, nullptr, nullptr, wider), first) << "as does another edit's colours";
}

TEST(PreviewRender, ProofCubeNeedsAUsableProfile) {
    Engine engine;
    EXPECT_FALSE(engine.proofCube(ProofTransform{}));
    // Two ways to have no usable profile: a default transform, and one whose path leads to no
    // file. Both must come back empty rather than throw.
    EXPECT_FALSE(engine.proofCube(ProofTransform{"/nonexistent/printer.icc", true, false, false}));
}

// One render of a request is the base's render by the engine's process, finished.
TEST(PreviewRender, RendersTheRequestFromItsBase) {
    Engine engine;
    const auto proxy = picture(120, 80);
    const auto subject = picture(120, 80);
    EditSettings edit;
    edit.exposure = 0.5;
    edit.saturation = 20;
    PreviewRequest request;
    request.proxy = proxy;
    request.scale = 0.5;
    request.masks.subject = subject;
    // The request holds a pointer to the edit, so the edit has to stay alive and unchanged until
    // the last render that reads it.
    request.settings = &edit;
    int baked = 0;
    request.cubesBaked = [&baked](const Cubes&) { ++baked; };
    const PreviewRender made = engine.renderPreview(request);
    ASSERT_FALSE(made.stopped);
    ASSERT_TRUE(made.frame && made.frame->picture && made.base.image && made.base.mask);
    // The proxy is 120 wide and the scale 0.5, so 120 x 0.5 = 60. The subject mask also came in at
    // 120 and must follow the base to the same width.
    EXPECT_EQ(made.base.image->width(), 60) << "the base at the display's scale";
    EXPECT_EQ(made.base.mask->width(), 60) << "its mask refined against it";
    EXPECT_EQ(baked, 1);
    EXPECT_EQ(made.frame->shown, made.frame->picture) << "nothing proofed";
    EXPECT_FALSE(made.range);

    ProcessOptions options;
    // Carries what the base holds besides its picture, such as the refined mask, into the options,
    // so the direct render starts from the same inputs as the request did.
    made.base.into(options);
    const auto direct = engine.process(*made.base.image, edit, engine.cubes(edit, nullptr, nullptr), SourceInfo{},
                                       std::nullopt, options);
    ASSERT_TRUE(direct);
    EXPECT_EQ(pixels(*made.frame->picture), pixels(*direct));

    // The base and cubes held from before are used as they are; a lasso's range comes before a pin's.
    request.base = made.base;
    request.cubes = made.cubes;
    request.pin = redPin();
    // A cube with 2 points a side has 2 x 2 x 2 = 8 entries of four floats, hence the 32 values.
    request.lasso = std::make_shared<const ColourCube>(2, std::vector<float>(32, 1.0f));
    const PreviewRender again = engine.renderPreview(request);
    EXPECT_EQ(again.base.image, made.base.image);
    EXPECT_EQ(baked, 1) << "no new cubes";
    EXPECT_EQ(again.range, request.lasso);
    EXPECT_FALSE(again.rangeIsPin);
    request.lasso = nullptr;
    const PreviewRender pinned = engine.renderPreview(request);
    EXPECT_TRUE(pinned.rangeIsPin);
    // Pointer equality holds because the same engine is asked with the same edit and pin, so its
    // kept cube answers both calls.
    EXPECT_EQ(pinned.range, engine.pinRange(edit, nullptr, nullptr, *request.pin));
}

// The compare view's unedited picture is one render of its own: the base processed with the
// edit's crop alone, whatever else the edit does and whatever masks the base holds.
TEST(PreviewRender, TheOriginalIsTheUneditedPictureAtTheEditsCrop) {
    Engine engine;
    EditSettings edit;
    edit.exposure = 1;
    edit.saturation = -60;
    // Origin, then size, as fractions of the picture: 120 x 0.6 = 72 wide and 80 x 0.5 = 40 high,
    // the size expected when the crop stage runs.
    edit.crop.rect = {{0.1, 0.2}, {0.6, 0.5}};
    PreviewRequest request;
    request.proxy = picture(120, 80);
    request.masks.subject = picture(120, 80);
    request.settings = &edit;
    const PreviewRender shown = engine.renderPreview(request);
    ASSERT_TRUE(shown.frame && shown.base.mask);

    EditSettings plain;
    plain.crop = edit.crop;
    struct Case {
        const char* stage;
        std::uint8_t raw;
        Size size;  // of the original
    };
    // The second case's stage has no crop bit, so the crop rectangle is ignored and the full 120 x
    // 80 comes back.
    for (const Case& c : {Case{"all", RenderStage::all, {72, 40}}, Case{"no crop", RenderStage::effects, {120, 80}}}) {
        SCOPED_TRACE(c.stage);
        RenderStage stage;
        stage.raw = c.raw;
        const PreviewRender original = engine.renderOriginal(shown.base, edit, stage, SourceInfo{}, std::nullopt);
        ASSERT_TRUE(original.frame && original.frame->picture);
        EXPECT_EQ(original.frame->shown, original.frame->picture);
        ProcessOptions options;
        // Masking with the crop bit leaves either crop alone or no stage at all. That also keeps
        // the default sharpening of the plain settings out of the direct render.
        options.stage.raw = c.raw & RenderStage::crop;
        const auto direct = engine.process(*shown.base.image, plain, Cubes{}, SourceInfo{}, std::nullopt, options);
        ASSERT_TRUE(direct);
        EXPECT_EQ(original.frame->picture->width(), int(c.size.width));
        EXPECT_EQ(original.frame->picture->height(), int(c.size.height));
        EXPECT_EQ(pixels(*original.frame->picture), pixels(*direct));
    }
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(engine.renderOriginal(shown.base, edit, RenderStage{}, SourceInfo{}, std::nullopt, stop.get_token()).frame);
}

TEST(PreviewRender, AStoppedRenderHasNoFrame) {
    Engine engine;
    EditSettings edit;
    PreviewRequest request;
    request.proxy = picture(40, 30);
    request.settings = &edit;
    std::stop_source stop;
    // Requested before the call, so the outcome doesn't depend on timing between threads.
    stop.request_stop();
    const PreviewRender made = engine.renderPreview(request, stop.get_token());
    EXPECT_TRUE(made.stopped);
    EXPECT_FALSE(made.frame);
}

}  // namespace
}  // namespace preview_render_test
