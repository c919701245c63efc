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
    if (look.film) look.film->apply(s);
    return s;
}

std::optional<StressSample> judgePhoto(const QUrl& url, const Look& look, const Engine& engine,
                                       const FaceFinder& faces, std::stop_token stop) {
    try {
        const QUrl file = fileOnly(url);
        const SourceInfo info = SourceInfo::read(file);
        EditSettings own = EditStore::load(url).value_or(EditSettings());
        const DecodeKey key = own.decodeKey(info.isRAW);
        const Image sample =
            Offscreen::bake(Decoding::scaled(Decoding::decode(file, 2 * sampleEdge, key, 0), sampleEdge));
        if (stop.stop_requested()) return std::nullopt;
        const std::optional<DecodeKey> decoded = info.isRAW ? std::optional(key) : std::nullopt;
        ProcessOptions options;
        options.stage.raw = RenderStage::crop | RenderStage::effects;
        const auto render = [&](const EditSettings& s, const Look* l) {
            return engine.process(sample, s, engine.cubes(s, l, nullptr), info, decoded, options, stop);
        };
        EditSettings plain = own;
        plain.lookID.reset();
        const EditSettings graded = withLook(own, look);
        const auto tile = render(graded, &look);
        const auto before = render(withoutTexture(plain), nullptr);
        const auto after = render(withoutTexture(graded), &look);
        if (!tile || !before || !after || stop.stop_requested()) return std::nullopt;
        StressSample out;
        const auto b = pixels(*before), a = pixels(*after);
        if (b && a) out.issues = check(*b, *a, faces);
        if (auto thumb = Offscreen::render(Decoding::scaled(*tile, thumbEdge))) out.thumb = std::move(*thumb);
        return out;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace k58::StressTest
