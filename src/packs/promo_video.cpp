// The before/after slider video: each frame composed from the two pictures, the labels and
// the brand drawn once, and encoded as H.264 tagged BT.709.
#include <cmath>
#include <vector>

#include "packs/promo.h"
#include "packs/promo_drawing.h"
#include "platform/error.h"
#include "platform/parallel.h"
#include "platform/video_writer.h"

namespace k58::Promo {

void sliderVideo(const QImage& before, const QImage& after, QSize size, double seconds, double fps,
                 const std::optional<std::string>& brand, const std::filesystem::path& file, std::stop_token stop,
                 const std::function<void(double)>& progress) {
    if (!(seconds > 0) || !(fps > 0) || !std::isfinite(seconds * fps) || seconds * fps > 1e6 || size.isEmpty() ||
        before.isNull() || after.isNull())
        throw QuillfernError("Couldn't start the video.");
    const int frames = int(fps * seconds);
    const int w = size.width(), h = size.height();
    VideoWriterOptions options;
    options.encoding = VideoEncoding::h264;
    options.size = {w, h};
    options.frameRate = {std::int64_t(std::lround(fps)), 1};
    options.colour = ColourTags{};  // BT.709 primaries, transfer and matrix
    VideoWriter writer(file, options);

    const BeforeAfterLayers layers = beforeAfterLayers(size, true, brand);
    // A few frames at a time are composed side by side; the encoder takes them in order.
    constexpr int batch = 8;
    std::vector<VideoWriter::Frame> ready(batch);
    for (int first = 0; first < frames; first += batch) {
        if (stop.stop_requested()) {
            writer.cancel();
            return;
        }
        const int count = std::min(batch, frames - first);
        parallelFor(std::size_t(count), [&](std::size_t k) {
            const int i = first + int(k);
            QImage frame(w, h, QImage::Format_RGB32);
            composeBeforeAfter(frame, before, after, sliderSplit(i, frames), layers);
            const QImage rgba = frame.convertToFormat(QImage::Format_RGBX8888);
            ready[k] = writer.prepare(rgba.constBits(), std::size_t(rgba.bytesPerLine()), RgbLayout::rgba8);
        });
        for (int k = 0; k < count; ++k) writer.write(std::move(ready[std::size_t(k)]), first + k);
        if (progress) progress(double(first + count) / double(frames));
    }
    writer.finish();
}

}  // namespace k58::Promo
