// The film-lab group: each film-lab control changes a render of the open photo, the edit
// brush paints and its eraser takes the paint away, and the sky search finds no sky indoors.
#include <cmath>

#include "edit/edit_settings.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/render_ops.h"
#include "engine/sky_mask.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_current_url.h"
#include "model/core_services.h"
#include "model/edit_model.h"
#include "model/masks_calls.h"
#include "selftest/self_test.h"
#include "selftest/self_test_looks_out.h"

namespace k58 {

namespace {

// Mean absolute difference per float, with alpha counted like the colour channels. An empty or
// mismatched pair gives -1, which lies below the "changes the picture" thresholds, so a failed
// render can't pass as a change.
double diff(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.empty() || a.size() != b.size()) return -1;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += std::fabs(a[i] - b[i]);
    return sum / double(a.size());
}

// Paint and eraser share this path, a level line from x 0.2 to 0.8 at mid-height. The eraser
// covers the paint because the two differ in radius alone: 0.12 against 0.1.
BrushLayer::Stroke stroke(double radius, bool erase) {
    BrushLayer::Stroke s;
    s.points = {{0.2, 0.5}, {0.8, 0.5}};
    s.radius = radius;
    s.erase = erase;
    return s;
}

// A room with white walls lit from the left, a darker floor and no window.
Image whiteRoom() {
    return SelfTest::picture(480, 320, [](int x, int y) -> std::array<float, 3> {
        // Light falls from 1.0 at the left edge to about 0.7 at the right, so the wall's red goes
        // from 0.9 to about 0.63: a smooth bright gradient.
        const float light = 1.0f - 0.3f * float(x) / 480.0f;
        const std::array<float, 3> c = y > 240 ? std::array<float, 3>{0.35f, 0.27f, 0.2f} : std::array<float, 3>{0.9f, 0.89f, 0.86f};
        return {c[0] * light, c[1] * light, c[2] * light};
    });
}

// The mean of a grey mask's first channel.
double meanOf(const Image& mask) {
    const std::vector<float> v = mask.readBack();
    if (v.empty()) return 0;
    double sum = 0;
    // Pixels are four floats wide, so a step of 4 stays on the first channel and the divisor is
    // the pixel count.
    for (std::size_t i = 0; i < v.size(); i += 4) sum += v[i];
    return sum / double(v.size() / 4);
}

}  // namespace

// The control and brush checks render a small copy and leave the model's edit alone. The sky check
// does change the open photo's settings, so it comes after them and puts its slider back.
Task SelfTest::filmLab(ModelState& model) {
    auto url = core_calls::currentURL(model);
    auto info = core_calls::info(model);
    std::optional<Image> test;
    if (url && info) {
        try {
            Image decoded = Decoding::decode(*url, 400, EditSettings().decodeKey(info->isRAW), 0);
            test = Offscreen::bake(Decoding::scaled(decoded, 400));
        } catch (...) {
            test.reset();
        }
    }
    // A missing photo, missing info and a failed decode all end here as one failed check. Past
    // this point info is known to be set, which the render lambda relies on when it dereferences
    // it.
    if (!test) {
        check(false, "film lab: test image");
        co_return;
    }
    const Engine& engine = *core_calls::engine(model);
    // Cubes are rebuilt for each recipe, since the recipe decides them. A failed step returns an
    // empty vector, which diff turns into -1.
    auto render = [&](const EditSettings& recipe) -> std::vector<float> {
        Cubes cubes = engine.cubes(recipe, nullptr, nullptr);
        std::optional<DecodeKey> decoded;
        // For a photo that isn't raw the key stays empty, so decoding settings play no part in the
        // comparison.
        if (info->isRAW) decoded = recipe.decodeKey(true);
        auto image = engine.process(*test, recipe, cubes, *info, decoded, ProcessOptions{});
        if (!image) return {};
        auto pixels = Offscreen::pixels(*image, 200, PixelSpace::sRGB);
        return pixels ? pixels->rgba : std::vector<float>{};
    };
    // The variants start from the same base recipe as this render, so a difference can come only
    // from the control under test.
    const std::vector<float> baseline = render(LooksOutChecks::filmLabBase());

    struct Variant {
        const char* name;
        std::function<void(EditSettings&)> change;
    };
    const Variant variants[] = {
        {"push +2", [](EditSettings& s) { s.push = 2; }},
        {"pull −1", [](EditSettings& s) { s.push = -1; }},
        {"cross-process", [](EditSettings& s) { s.crossProcess = CrossProcess::slideAsNegative; }},
        {"expired", [](EditSettings& s) { s.expired = 80; }},
        {"lab scan", [](EditSettings& s) { s.scanner = Scanner::frontier; }},
    };
    for (const Variant& v : variants) {
        // A fresh copy each round keeps one variant's change from carrying over into the next.
        EditSettings s = LooksOutChecks::filmLabBase();
        v.change(s);
        check(diff(baseline, render(s)) > 0.01, std::string("film lab: ") + v.name + " changes the picture");
    }
    EditSettings painted = LooksOutChecks::filmLabBase();
    painted.brush.strokes = {stroke(0.1, false)};
    painted.brush.exposure = 80;
    // The limit is lower than for the film controls because a stroke covers part of the frame and
    // the mean dilutes it: a fifth of the values moving by 0.05 gives 0.01 overall.
    check(diff(baseline, render(painted)) > 0.005, "brush brightens where it's painted");
    EditSettings erased = painted;
    // The eraser is appended after the paint and the brush exposure stays at 80, so a return to
    // the baseline must come from the erasing and not from a neutral brush.
    erased.brush.strokes.push_back(stroke(0.12, true));
    check(diff(baseline, render(erased)) < 0.002, "erasing the stroke removes it");

    core_calls::editModel(model).commit();
    EditSettings sky = core_calls::settings(model);
    sky.skyLight = -60;
    core_calls::setSettings(model, sky);
    core_calls::editModel(model).commit();
    bool finished = co_await waitFor(20, [&model] { return !masks_calls::skyLoading(model); });
    check(finished, "sky search finishes");
    // Whether the open photo shows sky is not known here (another folder's second photo may be
    // outdoors), so the white walls are a room drawn here, through the finder the search uses.
    if (const auto found = masks_calls::skyMask(model))
        print(format("info  sky in this photo: %.0f%% of the frame", 100.0 * meanOf(*found)));
    else
        print("info  sky in this photo: none found");
    // An empty result means no sky. The drawn room makes this check independent of which photo is
    // open.
    check(!skyMask(whiteRoom()), "no sky found indoors (white walls aren't sky)");
    core_calls::editModel(model).commit();
    // Settings are read again because the coroutine was suspended during the search; writing back
    // the earlier copy could undo changes made meanwhile.
    sky = core_calls::settings(model);
    sky.skyLight = 0;
    core_calls::setSettings(model, sky);
    core_calls::editModel(model).commit();
    LooksOutChecks::videoLUTs(model);
}

}  // namespace k58
