// "--color-cloud photo out.png": the photo's colour cloud drawn as the colour volume shows
// it, with the costs of its colour table and its drawing, its palette, and the colours at
// chosen points.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>

#include <QColorSpace>
#include <QImage>
#include <QUrl>

#include "app/cli.h"
#include "app/debug_image.h"
#include "app/photo_run.h"
#include "app/mode_bodies.h"
#include "colour/color_cloud.h"
#include "colour/color_pipeline.h"
#include "colour/palette_extractor.h"
#include "colour/volume_renderer.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/render_ops.h"
#include "platform/error.h"

namespace k58::cli {

namespace {

using ClockColorCloudMode = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time during a run can't distort the printed
// durations.
double millisSince(ClockColorCloudMode::time_point t) { return std::chrono::duration<double, std::milli>(ClockColorCloudMode::now() - t).count(); }

// Turns a Lab colour into lightness, chroma and hue in degrees. atan2 gives -180 to 180, so
// negative angles move up a full turn: a = 0, b = -0.1 comes out as -90 and becomes 270.
Vec3 lch(const Vec3& lab) {
    double h = std::atan2(lab[2], lab[1]) * 180 / std::numbers::pi;
    if (h < 0) h += 360;
    return {lab[0], std::hypot(lab[1], lab[2]), h};
}

// One colour as a short piece of text. The hue is rounded to whole degrees after the wrap in lch,
// so 359.7 prints as h360.
std::string colourText(const Vec3& lab) {
    const Vec3 c = lch(lab);
    char text[64];
    std::snprintf(text, sizeof text, "L%.2f C%.3f h%.0f", c[0], c[1], c[2]);
    return text;
}

// Two numbers separated by a comma; empty fields and unreadable ones left out.
std::optional<Point> probePoint(const std::string& text) {
    std::vector<double> numbers;
    std::size_t start = 0;
    // The "<=" lets the last field through, since `end` stops at the text's length and the next
    // start lies one past it. For "0.5,0.25" the fields start at 0 and 4, and start 9 ends the
    // loop.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        const std::string field = text.substr(start, end - start);
        if (!field.empty())
            if (auto v = parseNumber(field)) numbers.push_back(*v);
        start = end + 1;
    }
    // Only the count of readable numbers matters, not their places: "0.5,,0.25" is a point, while
    // "0.5" and "1,2,3" are none.
    if (numbers.size() != 2) return std::nullopt;
    return Point{numbers[0], numbers[1]};
}

}  // namespace

// Needs two arguments after the flag at `index`: the photo and the output path.
void colorCloudMode(int index) {
    const auto& args = arguments();
    const std::string photo = args[size_t(index) + 1], out = args[size_t(index) + 2];
    const PhotoRun run = openPhotoRun(photo);
    if (!run.proxy) fail("can't open " + photo);
    const EditSettings& edit = run.edit;
    Engine engine;

    // The engine gets no cubes and is asked for the crop stage, because the colour pipeline is
    // applied to the samples separately below.
    ProcessOptions options;
    options.stage.raw = RenderStage::crop;
    const auto picture = engine.process(*run.proxy, edit, Cubes{}, run.info, run.decoded, options);
    const auto pixels = picture ? Offscreen::pixels(*picture, 230, PixelSpace::displayP3) : std::nullopt;
    if (!pixels || pixels->width < 1 || pixels->height < 1) fail("no pixels");

    // The pipeline's domain is Display P3, the space the pixels were read in, so the samples can
    // go into it unconverted.
    const ColorPipeline pipeline(edit, run.look ? &*run.look : nullptr, LUTDomain::displayP3, false, true, nullptr);
    auto start = ClockColorCloudMode::now();
    const std::vector<float> cube = LUTBuilder::bake(pipeline, 33);
    std::printf("colour table %.1f ms (%d pins, smoothing %.0f)\n", millisSince(start), int(edit.colour.pins.size()),
                edit.colour.smoothing);

    ColorCloud cloud;
    cloud.width = pixels->width;
    cloud.height = pixels->height;
    // Widened before multiplying, so the product isn't computed in int. The same count sizes the
    // samples and appears in the printed line.
    const std::size_t n = std::size_t(cloud.width) * std::size_t(cloud.height);
    cloud.input.resize(n);
    // The pixels hold four values each and the fourth is dropped: sample 2 takes values 8, 9 and
    // 10.
    for (std::size_t i = 0; i < n; ++i)
        cloud.input[i] = {pixels->rgba[4 * i], pixels->rgba[4 * i + 1], pixels->rgba[4 * i + 2]};
    // The colours without the colour stage, made linear, moved to sRGB primaries and then to
    // OKLab. The probes read input, before and after with one index, so the results must stay in
    // input order.
    cloud.before = parallelMap(cloud.input, [&pipeline](const Vec3& v) {
        return CS::toOKLab(CS::p3ToSRGB * CS::toLinear(pipeline.apply(v, ColourPart::withoutColourStage)));
    });
    // The colours after the edit come from the baked table, not from the pipeline, so the drawing
    // shows what the table gives. One lookup serves both the Lab value and the packed RGB.
    const auto pairs = parallelMap(cloud.input, [&cube](const Vec3& v) {
        const Vec3 rgb = ColorCloud::lookup(v, &cube);
        return std::pair{ColorCloud::lab(rgb), ColorCloud::pack(rgb)};
    });
    for (const auto& [lab, rgb] : pairs) cloud.after.push_back(lab), cloud.afterRGB.push_back(rgb);

    // An option that is missing or isn't a number leaves the camera's own default angle.
    VolumeCamera camera;
    if (auto v = value("--yaw"))
        if (auto x = parseNumber(*v)) camera.yaw = *x;
    if (auto v = value("--pitch"))
        if (auto x = parseNumber(*v)) camera.pitch = *x;
    int size = 900;
    if (auto v = value("--size"))
        if (auto x = parseInteger(*v)) size = int(*x);
    start = ClockColorCloudMode::now();
    const auto drawn = VolumeRenderer::render(cloud, camera, true, size, size, nullptr);
    if (!drawn) fail("render failed");
    std::printf("cloud %d samples, rendered in %.1f ms\n", int(n), millisSince(start));

    std::string line = "palette: ";
    // Taken from the colours before the colour stage, so pins don't change the printed palette.
    const auto palette = PaletteExtractor::extract(cloud.before, 6);
    for (std::size_t i = 0; i < palette.size(); ++i) {
        char share[32];
        std::snprintf(share, sizeof share, " %.0f%%", palette[i].share * 100);
        line += (i ? " | " : "") + colourText(palette[i].lab) + share;
    }
    std::printf("%s\n", line.c_str());

    for (const std::string& text : values("--probe")) {
        const auto at = probePoint(text);
        if (!at) continue;
        // Points outside the picture are pulled to its edge: "1.4,-0.2" probes 1,0. A text that
        // isn't a point, or a point without a sample, prints nothing.
        const auto i = cloud.index({std::clamp(at->x, 0.0, 1.0), std::clamp(at->y, 0.0, 1.0)});
        if (!i) continue;
        const std::size_t k = std::size_t(*i);
        std::printf("probe %s: before %s \u00B7 pin source %s \u00B7 after %s\n", text.c_str(),
                    colourText(cloud.before[k]).c_str(), colourText(pipeline.prePinLab(cloud.input[k])).c_str(),
                    colourText(cloud.after[k]).c_str());
    }

    QImage image(drawn->width, drawn->height, QImage::Format_RGBA8888_Premultiplied);
    // One copy is enough because rows of four-byte pixels have no padding in a QImage.
    std::memcpy(image.bits(), drawn->pixels.data(), drawn->pixels.size() * 4);
    // This only labels the pixels as Display P3 and converts nothing. The format has alpha, so
    // writePNG lays the drawing over its grey ground.
    image.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    writePNG(image, out);
}

}  // namespace k58::cli
