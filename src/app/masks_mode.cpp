// "--masks PHOTO FOLDER [--size N]": every automatic mask of one photo (subjects, each
// subject instance, people, sky, depth), the slow ones timed, each written as a picture of
// the mask over the photo and as the mask itself. "--guided-test": edge snapping on a
// synthetic colour edge, the mask across it before and after, for two radii.
#include "app/cli.h"
#include "app/debug_image.h"
#include "app/mode_bodies.h"
#include "edit/edit_keys.h"
#include "edit/edit_settings.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/guided_refine.h"
#include "engine/render_ops.h"
#include "engine/sky_mask.h"
#include "engine/vision_masks.h"
#include "platform/error.h"
#include "platform/file_url.h"
#include "platform/filters.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include <QImage>
#include <QUrl>

namespace k58::cli {

namespace {

double msSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// Flushed line by line, so each result shows before the next slow step even when the output is a
// pipe.
void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// A refined mask rendered once; none when the bake fails.
std::optional<Image> refinedBaked(const Image& mask, const Image& guide, double radius) {
    // The bake sits inside the try because it may be where the rendering fails. Only a
    // QuillfernError becomes an empty result, which show reports as "none"; other exceptions pass
    // on to the caller.
    try {
        return Offscreen::bake(guidedRefine(mask, guide, radius, 0.0012));
    } catch (const QuillfernError&) {
        return std::nullopt;
    }
}

// The mask as grey bytes, its values as they are (a mask is data, not a colour).
QImage maskBytes(const Image& mask) {
    const Image flat = mask.flattened();
    QImage out(flat.width(), flat.height(), QImage::Format_Grayscale8);
    const float* px = flat.data();
    for (int y = 0; y < flat.height(); ++y) {
        // The row start is asked for each time because QImage pads rows to four bytes: a width of
        // 401 takes 404. The float pixels have no such gap, so px simply runs on from row to row.
        uchar* row = out.scanLine(y);
        // Only the first of the four channels is read. Values outside 0 to 1 are clamped first,
        // since they would wrap in a byte; 0.5 gives 127.5, rounded to 128.
        for (int x = 0; x < flat.width(); ++x, px += 4) row[x] = uchar(std::lround(std::clamp(px[0], 0.0f, 1.0f) * 255));
    }
    return out;
}

}  // namespace

void masksMode(int index) {
    const auto& args = arguments();
    const std::string photo = args[size_t(index) + 1];
    const std::filesystem::path folder = absolutePath(args[size_t(index) + 2]);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    int size = 1600;
    // A value that is no number or lies outside 1 to 20000, such as 0 or 30000, is ignored and
    // 1600 stays.
    if (auto v = value("--size"))
        if (auto n = parseNumber(*v); n && *n >= 1 && *n <= 20000) size = int(*n);

    const QUrl url = fileURL(photo);
    const SourceInfo info = SourceInfo::read(url);
    Image proxy;
    try {
        // Decoded as a default edit would be. The proxy's extent is the frame that every mask
        // below is brought to.
        proxy = Decoding::makeProxy(url, size, EditSettings().decodeKey(info.isRAW), 0);
    } catch (const QuillfernError&) {
        fail("can't open");
    }

    // Writes NAME.png and NAME-mask.png for one mask. A missing or empty mask writes neither and
    // the run goes on with the next.
    const auto show = [&](const std::optional<Image>& maskIn, const std::string& name) {
        if (!maskIn || maskIn->empty()) {
            say(name + ": none");
            return;
        }
        const Image mask = maskIn->extent() == proxy.extent() ? *maskIn : resampleArea(*maskIn, proxy.extent());
        // Red is cut to 0.6, so a full mask of 1.0 weighs 0.6 and the photo still shows through
        // the tint. This is a separate image: the "-mask" file keeps the unscaled values.
        const Image weight = colourMatrix(mask, {0.6f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {0, 0, 0, 0});
        const Image tint = Image::constant(proxy.extent(), 1.0f, 0.1f, 0.15f, 1.0f);
        const Image overlay = blendWithMask(tint, proxy, weight);
        QImage picture(overlay.width(), overlay.height(), QImage::Format_RGBA8888_Premultiplied);
        Offscreen::displayBytes(overlay, picture.bits(), picture.width(), picture.height(), std::size_t(picture.bytesPerLine()),
                                false, nullptr, PixelSpace::sRGB);
        writePNG(picture, (folder / (name + ".png")).string());
        writePNG(maskBytes(mask), (folder / (name + "-mask.png")).string());
        say(name + ": written");
    };

    auto t = std::chrono::steady_clock::now();
    const auto subjects = foundSubjects(proxy);
    say(QString::asprintf("subject: %.0f ms, %d subjects", msSince(t), subjects ? int(subjects->instances.size()) : 0)
            .toStdString());
    if (subjects) {
        // No edge-preserving upsample here: the combined mask brought to the proxy's size.
        show(resampleLanczos(subjects->all, proxy.extent()), "subject-led");
        // The clock is restarted before each measured step. This first refinement is thrown away:
        // it takes the one-time compiling cost, so the second timing shows the refinement alone.
        t = std::chrono::steady_clock::now();
        (void)refinedBaked(subjects->all, proxy, 0.005);
        say(QString::asprintf("guided refine: %.0f ms (first, compiling)", msSince(t)).toStdString());
        t = std::chrono::steady_clock::now();
        const auto again = refinedBaked(subjects->all, proxy, 0.005);
        say(QString::asprintf("guided refine: %.0f ms", msSince(t)).toStdString());
        show(again, "subject-new");
        // File names count from 1: instance 0 becomes subject-1.png and subject-1-mask.png.
        for (std::size_t i = 0; i < subjects->instances.size(); ++i)
            show(refinedBaked(subjects->instances[i], proxy, 0.005), "subject-" + std::to_string(i + 1));
    }
    t = std::chrono::steady_clock::now();
    const auto people = peopleMask(proxy);
    // Printed before the refinement below, so the time covers peopleMask alone.
    say(QString::asprintf("people: %.0f ms", msSince(t)).toStdString());
    show(people ? refinedBaked(*people, proxy, 0.003) : std::nullopt, "people");
    const auto sky = skyMask(proxy);
    show(sky ? refinedBaked(*sky, proxy, 0.012) : std::nullopt, "sky");
    // Depth is read from the file itself, not from the proxy, so it needs a local path. It is
    // shown without refinement.
    show(url.isLocalFile() ? depthMask(pathOfUrl(url), proxy.extent()) : std::nullopt, "depth");
}

void guidedTestMode() {
    // Columns 0 to 199 are the left side, 200 to 399 the right.
    constexpr int width = 400, height = 240, edge = 200;
    std::vector<float> guidePixels(std::size_t(width) * height * 4);
    std::vector<float> maskPixels(guidePixels.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Four floats per pixel, row after row: x 200 in row 1 starts at (400 + 200) * 4 =
            // 2400.
            float* g = &guidePixels[(std::size_t(y) * width + x) * 4];
            float* m = &maskPixels[(std::size_t(y) * width + x) * 4];
            const bool left = x < edge;
            g[0] = left ? 0.03f : 0.6f;
            g[1] = left ? 0.25f : 0.05f;
            g[2] = left ? 0.25f : 0.04f;
            g[3] = 1;
            // The mask steps from 1 to 0 at the same column where the guide changes colour, so the
            // true place of the edge is known when the printed rows are read.
            m[0] = m[1] = m[2] = left ? 1.0f : 0.0f;
            m[3] = 1;
        }
    const Image guide = Image::fromPixels({width, height}, std::move(guidePixels));
    // The blur takes the mask off its sharp step, which gives the snapping something to restore.
    // Baked once, as both radii and every printed sample read it.
    const Image soft = Offscreen::bake(gaussianBlur(Image::fromPixels({width, height}, std::move(maskPixels)), 14,
                                                    EdgeMode::clamp));
    // Every row is alike; the middle one is read.
    constexpr int row = 100;
    auto values = [&](const Image& mask) {
        std::string line;
        // Thirteen samples, x 150 to 246 in steps of 8; 198 and 206 lie on either side of the edge
        // at 200.
        for (int x = 150; x < 250; x += 8) line += QString::asprintf(" %.2f", mask.pixel(x, row)[0]).toStdString();
        return line;
    };
    for (const double radius : {0.03, 0.09}) {
        // Each radius starts again from the soft mask, so the second result does not build on the
        // first.
        const Image snapped = Offscreen::bake(snapMask(soft, guide, radius));
        say(QString::asprintf("radius %g", radius).toStdString());
        // Padded to the length of "guided", so the two rows of numbers line up.
        say("soft  " + values(soft));
        say("guided" + values(snapped));
    }
}

}  // namespace k58::cli
