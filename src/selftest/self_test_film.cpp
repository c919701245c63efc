// The second film set: particle grain, the focus map, the colour of halation, pinch zoom
// and its limits, the remembered surround and mat, and the grain of new recipes.
#include <cmath>
#include <cstdint>

#include <QUrl>

#include "edit/edit_settings.h"
#include "engine/film_grain.h"
#include "engine/film_light.h"
#include "engine/source_info.h"
#include "engine/particle_field.h"
#include "model/core_calls_edit_derived.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_zoom.h"
#include "model/core_calls_window.h"
#include "model/core_services.h"
#include "model/photos_model.h"
#include "model/render_model.h"
#include "platform/defaults_store.h"
#include "platform/filters.h"
#include "selftest/measure.h"

namespace k58 {

namespace {

using measure::Box;

// The value goes straight into all three channels with no sRGB decoding.
Image flatGrey(double v, int w = 400, int h = 400) {
    return Image::constant({w, h}, float(v), float(v), float(v));
}

// Seed, softness and focus are fixed, so fields differ only through the picture, the grain size
// and the mono switch, and the checks can put a change in their numbers down to one of these.
Image grainField(const Image& picture, double size, bool mono) {
    ParticleOptions o;
    o.size = size;
    o.softness = 0.15;
    o.focus = 0;
    o.seed = 17;
    o.mono = mono;
    o.slide = false;
    return particleField(picture, nullptr, o);
}

// Uniform noise in 0…1 per pixel and channel, the same on every run.
Image noise(int w, int h) {
    return SelfTest::picture(w, h, [](int x, int y) {
        std::array<float, 3> c{};
        for (int i = 0; i < 3; ++i) {
            // Each pixel and channel gets its own integer while the width is at most 7919: x 2, y
            // 1, channel 1 gives (7919 + 2) * 3 + 1 = 23764 before the constant is added. The
            // shifts and multiplications then scatter neighbouring integers, and unsigned overflow
            // simply wraps.
            std::uint64_t z = (std::uint64_t(y) * 7919 + std::uint64_t(x)) * 3 + std::uint64_t(i) + 0x9E3779B97F4A7C15ull;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            z ^= z >> 31;
            // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53 to
            // scale them to the unit range.
            c[std::size_t(i)] = float(double(z >> 11) / double(1ull << 53));
        }
        return c;
    });
}

// Requires a cropped width that rounds to at least one pixel as well as the photo's info, so a
// photo whose frame size is still zero doesn't count. It serves both as the test for opening a
// file and as the condition waited on.
bool showsPhoto(const ModelState& m) {
    return core_calls::info(m) && std::lround(core_calls::frameSize(m).width * core_calls::settings(m).crop.rect.size.width) > 0;
}

}  // namespace

Task SelfTest::film02(ModelState& model) {
    // The inset keeps the picture's border out of the statistics.
    const Box grainSquare = Box{0, 0, 400, 400}.inset(30);
    const Image dark = flatGrey(0.09930010267962124), bright = flatGrey(0.893288887972507);

    auto mD = measure::stats(grainField(dark, 2.4, true), grainSquare, 0);
    auto mB = measure::stats(grainField(bright, 2.4, true), grainSquare, 0);
    check(std::abs(mD.mean - 0.5) < 0.012 && std::abs(mB.mean - 0.5) < 0.012,
          format("particle grain leaves the brightness as it was (%.3f, %.3f about 0.5)", mD.mean, mB.mean));
    // The floor of 0.02 makes sure there is visible grain in the dark field before the two are
    // compared; with a dark spread of 0.05 the bright one has to stay under 0.03.
    check(mD.std > 0.02 && mB.std < 0.6 * mD.std,
          format("particle grain sits in the low midtones and thins out in the highlights (%.3f vs %.3f)", mD.std, mB.std));
    {
        auto r = readPixels(grainField(dark, 2.4, false));
        auto red = measure::stats(r, grainSquare, 0), blue = measure::stats(r, grainSquare, 2);
        check(red.std > 0.01 && blue.std > 0.01 && std::abs(red.mean - 0.5) < 0.015,
              "colour particle grain has a grain layer per dye");
    }
    double sS = measure::stats(grainField(dark, 0.35, true), grainSquare, 0).std;
    check(sS < 0.85 * mD.std,
          format("grain smaller than a pixel averages out instead of turning into pixel noise (%.3f vs %.3f)", sS, mD.std));
    // Repeats the call behind mD with equal inputs, so any difference would come from state
    // carried over between renders.
    double s2 = measure::stats(grainField(dark, 2.4, true), grainSquare, 0).std;
    check(std::abs(s2 - mD.std) < 0.000001, "the same photo gets the same grain on every render");
    {
        // Both halves come from the same noise, so blur is the only thing that tells them apart.
        // The two images have the same size, which lets the picture below read either one at the
        // same coordinates.
        Image base = noise(800, 400);
        Image blurred = gaussianBlur(base, 8, EdgeMode::clamp);
        // Left half sharp, right half blurred.
        auto left = readPixels(base), right = readPixels(blurred);
        Image focus = picture(800, 400, [&](int x, int y) {
            const Readout& r = x < 400 ? left : right;
            return std::array<float, 3>{r.at(x, y, 0), r.at(x, y, 1), r.at(x, y, 2)};
        });
        auto map = readPixels(sharpnessMap(focus));
        // Each window is drawn in by 40 pixels, away from the seam at x 400, where sharp and
        // blurred pixels meet, and from the outer border.
        double mS = measure::stats(map, Box{0, 0, 400, 400}.inset(40), 0).mean;
        double mBl = measure::stats(map, Box{400, 0, 400, 400}.inset(40), 0).mean;
        check(mBl + 0.4 < mS, format("the focus map finds the sharp half (%.2f) and not the blurred one (%.2f)", mS, mBl));
    }
    {
        // A light at four times white, covering x and y from 190 to 210, on a nearly black ground.
        // The halo window starts at x 216, six pixels past its right edge, so it holds spread
        // light and none of the source.
        Image scene = sourceOver(measure::flat(400, 400, {190, 190, 20, 20}, {4, 4, 4}), flatGrey(0.004));
        auto h = [&](double hue) { return readPixels(halation(scene, nullptr, 0.8, 0.5, hue, 0.5, 0.5, false, 1, 1, nullptr)); };
        const Box halo{216, 195, 14, 10};
        auto h0 = h(0), h1 = h(1);
        double r0 = measure::stats(h0, halo, 0).mean, g0 = measure::stats(h0, halo, 1).mean;
        double r1 = measure::stats(h1, halo, 0).mean, g1 = measure::stats(h1, halo, 1).mean;
        check(r1 > 0.01 && 3 * g1 < r1, format("deep red halation is red past the light (r %.3f, g %.3f)", r1, g1));
        // Compares green as a share of red, so the halo's overall strength drops out: r 0.03 with
        // g 0.006 is 0.2, and the amber setting must exceed twice that, 0.4. The lower limit on
        // red avoids a division by zero.
        check(2 * g1 / std::max(r1, 0.000001) < g0 / std::max(r0, 0.000001),
              "Halation colour moves the halo from amber to red");
    }

    if (!showsPhoto(model)) {
        // Without the option nothing is opened, and the check below reports the missing photo.
        if (auto path = value("--open")) {
            core_calls::photosModel(model).open({QUrl::fromLocalFile(QString::fromStdString(*path))});
            co_await waitFor(40, [&model] { return showsPhoto(model) && !core_calls::isLoading(model); });
        }
    }
    check(showsPhoto(model), "zoom: a photo is open");
    // The zoom checks start from fit, so a zoom left on by earlier work is closed first; fit then
    // serves as the unit of the pinch and as the lower limit, so a fit of 0.25 asks for 0.75.
    if (core_calls::zoom(model) == ZoomMode::actual) core_calls::renderModel(model).toggleZoom(std::nullopt);
    const double fit = core_calls::renderModel(model).fitZoomScale();
    core_calls::renderModel(model).enterZoom({0.5, 0.5}, {0, 0}, 3 * fit);
    check(core_calls::zoom(model) == ZoomMode::actual && std::abs(core_calls::zoomScale(model) - 3 * fit) < 0.001,
          "pinching the photo zooms to the pinched size");
    // A scale of 50 is far past the limit and has to come back as exactly 8, which is 800%; the
    // next call tests the other end, where 0.0001 must stop at fit.
    core_calls::renderModel(model).zoomTo(50, {100, 100}, {800, 600});
    check(core_calls::zoomScale(model) == 8, "zoom stops at 800%");
    core_calls::renderModel(model).zoomTo(0.0001, {400, 300}, {800, 600});
    check(std::abs(core_calls::zoomScale(model) - fit) < 0.001, "zoom stops at the fitted size");
    core_calls::renderModel(model).toggleZoom(std::nullopt);
    check(core_calls::zoom(model) == ZoomMode::fit, "leaving a pinched zoom goes back to fit");
    // After a pinch to another scale this must give exactly 1, so the pinched size may not be
    // carried into the next zoom.
    core_calls::renderModel(model).toggleZoom(Point{0.5, 0.5});
    check(core_calls::zoom(model) == ZoomMode::actual && core_calls::zoomScale(model) == 1, "Z and double-click still go to 100%");
    core_calls::renderModel(model).toggleZoom(std::nullopt);
    check(core_calls::zoom(model) == ZoomMode::fit, "and back to fit");

    core_calls::setSurround(model, Surround::grey);
    core_calls::setMat(model, PhotoMat::white);
    // Reads the stored text as well as the live flag, so a setting that changed only in memory
    // would fail. This has to come before the two calls below, which leave surround and mat at
    // dark and none whatever they were before.
    check(core_calls::defaults(model).text("surround") == "grey" && core_calls::defaults(model).text("mat") == "white" && UIScale::greySurround,
          "the surround and mat are remembered");
    core_calls::setSurround(model, Surround::dark);
    core_calls::setMat(model, PhotoMat::none);
    check(EditSettings().grainType == GrainType::particle, "new edits and looks use particle grain");
}

}  // namespace k58
