// Camera matching: a second camera simulated by a known colour distortion of the open photo,
// a match learnt from that pair and stored by camera, applied in the grade but never in a
// look, put in front of a look, and removed again.
#include "colour/camera_match.h"
#include "colour/color_pipeline.h"
#include "colour/color_space.h"
#include "colour/lut_builder.h"
#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "engine/film_calibration.h"
#include "model/core_calls_current_url.h"
#include "model/core_services.h"
#include "model/snapshots_calls.h"
#include "platform/colour_cube.h"
#include "platform/filters.h"
#include "selftest/self_test.h"
#include "tools/camera_match_learning.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace k58 {

namespace {

// Distorts a neutral render of the open photo in a known way, fits the way back and tests the
// result with one colour. The stored match is shared state, looked up by the camera name in the
// settings, so it has to be put before the probes and removed after them. The early returns come
// before the put and leave no match behind.
constexpr const char* otherCamera = "TEST Other";

// The other camera: saturation up a quarter, red warmer, blue weaker, a little brighter,
// clamped to 0…1.
Vec3 distort(const Vec3& c) {
    // Saturation grows by stretching each channel's distance from the luma by 1.25. With weights
    // that sum to 1, a grey of 0.5 has no distance to stretch and comes out as 0.526, 0.5, 0.448.
    const double y = c[0] * CS::lumaSRGB[0] + c[1] * CS::lumaSRGB[1] + c[2] * CS::lumaSRGB[2];
    Vec3 out;
    const double gain[3] = {1.05, 1.0, 0.9};
    for (std::size_t k = 0; k < 3; ++k)
        out[k] = std::clamp((y + (c[k] - y) * 1.25) * gain[k] * 1.04 - 0.02, 0.0, 1.0);
    return out;
}

double distance(const Vec3& a, const Vec3& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

}  // namespace

Task SelfTest::cameraMatchTests(ModelState& m) {
    const auto url = core_calls::currentURL(m);
    if (!url) co_return;
    const Engine& engine = *core_calls::engine(m);
    std::optional<Image> main;
    try {
        main = CameraMatchLearning::neutralRender(*url, engine);
    } catch (const std::exception&) {
    }
    if (!main) {
        check(false, "camera match: the photo");
        co_return;
    }
    const ColourCube distortion(17, LUTBuilder::bake(17, distort));
    const Image other = applyColourCube(*main, distortion, CubeSpace::sRGB);

    FilmCalibration::Result fit;
    try {
        // The pair runs from the other camera to the main one, so the fit learns the correction,
        // not the distortion.
        fit = FilmCalibration::calibrateCamera({{other, *main}});
    } catch (const std::exception&) {
        check(false, "a camera match is learned");
        co_return;
    }
    // An error of 10 before the fit allows less than 3.5 after it.
    check(fit.errorAfter < 0.35 * fit.errorBefore,
          format("camera match: the other camera's colour is corrected (%.1f \u2192 %.1f)", fit.errorBefore,
                 fit.errorAfter));

    const CameraMatch learnt = CameraMatchLearning::fromFit(fit, otherCamera, "TEST Main", 1);
    CameraMatchStore::put(learnt);
    {
        const auto all = CameraMatchStore::all();
        check(std::any_of(all.begin(), all.end(), [](const CameraMatch& c) { return c.camera == otherCamera; }),
              "matches are kept by camera");
    }

    const Vec3 probe = {0.6, 0.4, 0.3};
    EditSettings matched;
    matched.cameraMatch = otherCamera;
    // The three pipelines differ only in the match and the fourth argument. With that argument
    // true the result has to equal the plain one to 1e-9, while the first must move by more than
    // 0.01.
    const Vec3 p1 = ColorPipeline(matched, nullptr, LUTDomain::sRGB, false, true, nullptr).apply(probe);
    const Vec3 p2 = ColorPipeline(EditSettings(), nullptr, LUTDomain::sRGB, false, true, nullptr).apply(probe);
    const Vec3 p3 = ColorPipeline(matched, nullptr, LUTDomain::sRGB, true, true, nullptr).apply(probe);
    check(distance(p1, p2) > 0.01 && distance(p3, p2) < 1e-9,
          "the match is applied to the photo but never saved into a look");

    // In front of an identity look the composite must equal the match itself; 0.01 allows for the
    // resampling to 17 steps.
    const ColourCube composite(17, learnt.prepend(LUTBuilder::bake(17, [](const Vec3& c) { return c; }), 17));
    const ColourCube own(int(learnt.n), learnt.cube);
    check(distance(composite.sample(probe), own.sample(probe)) < 0.01,
          "camera-matched pack versions put the match before the look");

    CameraMatchStore::remove(otherCamera);
    // Comes after the removal, so the list handed to the model no longer holds the test camera.
    snapshots_calls::setCameraMatchList(m, CameraMatchStore::all());
}

}  // namespace k58
