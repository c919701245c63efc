/*
 * Renders one test photo small, with and without a look, and collects what the comparison of the
 * two reports. judgePhoto drives the run: loadSample decodes the photo with its stored edit,
 * renderSample draws that sample three times, and the two renders without film texture are read
 * back for check. The third, with texture, becomes the thumbnail. Load and render errors surface
 * as empty optionals, which end the run early.
 */
#include "engine/stress_sample.h"

#include <QUrl>

#include "colour/look.h"
#include "edit/edit_settings.h"
#include "edit/edit_store.h"
#include "edit/photo_url.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/render_ops.h"
#include "engine/source_info.h"
#include "platform/vision.h"

namespace k58::StressTest {

namespace {

// Film texture would read as clipping and banding that the look did not cause.
EditSettings withoutTexture(EditSettings s) {
    s.grain = 0;
    s.dust = 0;
    s.scratches = 0;
    s.dissolve = 0;
    return s;
}

}  // namespace

std::optional<Pixels> pixels(const Image& image) {
    const Extent e = image.extent();
    auto read = Offscreen::pixels(image, std::max(e.width, e.height), PixelSpace::sRGB);
    if (!read) return std::nullopt;
    return Pixels{read->width, read->height, std::move(read->rgba)};
}

EditSettings withLook(const EditSettings& own, const Look& look) {
    EditSettings s = own;
    s.lookID = look.id;
    if (look.film) {
        look.film->apply(s);
        // Set after apply, so it holds whatever the preset itself wrote.
        s.filmOn = true;  // as choosing the look would
    }
    return s;
}

std::optional<Sample> loadSample(const QUrl& url, int longEdge) {
    try {
        const QUrl file = fileOnly(url);
        Sample s;
        s.info = SourceInfo::read(file);
        s.own = EditStore::load(url).value_or(EditSettings());
        // The key depends on whether the source is RAW, so info must be read first.
        const DecodeKey key = s.own.decodeKey(s.info.isRAW);
        // Decoded at twice the wanted edge, then scaled down: a longEdge of 400 asks the decoder
        // for 800.
        s.image = Offscreen::bake(Decoding::scaled(Decoding::decode(file, 2 * longEdge, key, 0), longEdge));
        if (s.info.isRAW) s.decoded = key;
        return s;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<Image> renderSample(const Sample& sample, const Look* look, const Engine& engine, bool texture,
                                  std::stop_token stop) {
    EditSettings s = sample.own;
    if (look) s = withLook(s, *look);
    else s.lookID.reset();
    if (!texture) s = withoutTexture(std::move(s));
    ProcessOptions options;
    options.stage.raw = RenderStage::crop | RenderStage::effects;
    try {
        return engine.process(sample.image, s, engine.cubes(s, look, nullptr), sample.info, sample.decoded, options,
                              stop);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::vector<FaceBox>> facesIn(const Image& image) {
    const auto found = vision::findFaces(image);
    if (!found) return std::nullopt;
    std::vector<FaceBox> out;
    // Flips the vertical origin: a box at y 0.2 with height 0.3 becomes y 0.5.
    for (const auto& f : *found) out.push_back({f.box.x, 1.0 - (f.box.y + f.box.height), f.box.width, f.box.height});
    return out;
}

std::optional<StressSample> judgePhoto(const QUrl& url, const Look& look, const Engine& engine,
                                       const FaceSource& faces, std::stop_token stop) {
    const auto sample = loadSample(url, sampleEdge);
    if (!sample || stop.stop_requested()) return std::nullopt;
    const auto tile = renderSample(*sample, &look, engine, true, stop);
    const auto before = renderSample(*sample, nullptr, engine, false, stop);
    const auto after = renderSample(*sample, &look, engine, false, stop);
    if (!tile || !before || !after || stop.stop_requested()) return std::nullopt;
    StressSample out;
    const auto b = pixels(*before), a = pixels(*after);
    // The fallback ignores the pixels passed to it and searches the render without the look. It
    // captures before by reference, so it must not outlive this call.
    const FaceSource found = faces ? faces : FaceSource([&before](const Pixels&) { return facesIn(*before); });
    if (b && a) out.issues = check(*b, *a, found);
    if (auto thumb = Offscreen::render(Decoding::scaled(*tile, thumbEdge))) out.thumb = std::move(*thumb);
    return out;
}

}  // namespace k58::StressTest
