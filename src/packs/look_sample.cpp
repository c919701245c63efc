#include "packs/look_sample.h"

#include <algorithm>
#include <charconv>

#include "colour/look.h"
#include "edit/edit_store.h"
#include "edit/look_recipe.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/render_ops.h"
#include "platform/error.h"
#include "platform/video.h"

namespace k58 {

std::optional<LookSample> LookSample::load(const QUrl& url, int longEdge, const Engine&) {
    LookSample s;
    s.url = url;
    const QUrl file = url.adjusted(QUrl::RemoveFragment);  // a virtual copy shows its photo's pixels
    try {
        s.info = SourceInfo::read(file);
        s.base = EditStore::load(url).value_or(EditSettings());
        s.key = s.base.decodeKey(s.info.isRAW);
        const Image decoded = Decoding::decode(file, int(std::lround(longEdge * 1.2)), s.key, 0);
        try {
            s.image = Offscreen::bake(Decoding::scaled(decoded, longEdge));
        } catch (const QuillfernError&) {
            s.image = decoded;
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return std::nullopt;  // a photo that cannot be decoded gives no sample
    }
    s.masks = masksFor(s.base, s.image, url);
    return s;
}

EditSettings LookSample::settings(const Look* look) const {
    EditSettings s = base;
    LookRecipe().apply(s);
    FilmPreset::of(EditSettings()).apply(s);
    s.lookID = look ? std::optional<std::string>(look->id) : std::nullopt;
    s.strength = 100;
    if (look && look->film) {
        look->film->apply(s);
        s.filmOn = true;
    }
    return s;
}

std::optional<Image> LookSample::render(const Look* look, const Engine& engine, const EditSettings* given,
                                        std::stop_token stop) const {
    const EditSettings s = given ? *given : settings(look);
    const Cubes cubes = engine.cubes(s, look, nullptr);
    ProcessOptions options;
    giveTo(masks, options);  // a copy: the sample keeps its masks for the next look
    options.stage.raw = RenderStage::crop | RenderStage::effects | RenderStage::detail;
    return engine.process(image, s, cubes, info, info.isRAW ? std::optional<DecodeKey>(key) : std::nullopt, options,
                          stop);
}

bool isVirtualCopy(const QUrl& url) {
    const std::string fragment = url.fragment(QUrl::FullyDecoded).toStdString();
    if (fragment.rfind("copy-", 0) != 0) return false;
    std::string_view number = std::string_view(fragment).substr(5);
    if (!number.empty() && number.front() == '+') number.remove_prefix(1);
    if (number.empty() || number.front() == '+') return false;
    long long value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    return ec == std::errc() && end == number.data() + number.size() && value != 0;
}

std::vector<QUrl> packSamples(const std::vector<SampleCandidate>& photos, const std::set<QUrl>& selection,
                              std::optional<std::size_t> currentIndex) {
    const auto isVideo = [](const QUrl& url) { return Video::isVideo(url.path().toStdString()); };
    std::vector<QUrl> out;
    if (selection.size() >= 2) {
        for (const SampleCandidate& p : photos)
            if (out.size() < 8 && selection.count(p.url) && !isVideo(p.url)) out.push_back(p.url);
        return out;
    }
    struct Scored {
        QUrl url;
        int score;
    };
    std::vector<Scored> scored;
    for (const SampleCandidate& p : photos) {
        if (isVideo(p.url) || isVirtualCopy(p.url)) continue;
        scored.push_back({p.url, p.meta ? p.meta->rating + (p.meta->flag == 1 ? 10 : 0) : 0});
    }
    std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) { return a.score > b.score; });
    for (std::size_t i = 0; i < scored.size() && i < 6; ++i) out.push_back(scored[i].url);
    if (currentIndex && *currentIndex < photos.size()) {
        const QUrl& open = photos[*currentIndex].url;
        if (!isVideo(open)) {
            auto at = std::find(out.begin(), out.end(), open);
            if (at != out.end()) out.erase(at);
            out.insert(out.begin(), open);
            if (out.size() > 6) out.resize(6);
        }
    }
    return out;
}

}  // namespace k58
