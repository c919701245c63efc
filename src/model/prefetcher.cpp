// Stepping through photos without waiting: the photos beside the open one are decoded (and
// rendered with their stored edit) in the background, so the next one shows at once.
#include "model/model_state.h"
#include "model/model_state.h"
#include "model/app_model_state.h"
#include "model/photos_model.h"

#include "edit/edit_store.h"
#include "edit/photo_url.h"
#include "library/offline_store.h"
#include "engine/engine.h"
#include "engine/render_ops.h"
#include "model/engine_calls.h"
#include "model/model_parts.h"
#include "model/prefetcher.h"
#include "model/looks_calls.h"
#include "platform/file_url.h"
#include "platform/video.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cmath>

namespace k58 {
namespace {

bool isVideoURL(const QUrl& url) { return Video::isVideo(pathOfUrl(url)); }

// Undoes the sRGB transfer curve, which Display P3 shares, for a value from 0 to 1; 0.5 becomes
// about 0.214.
float decodeSRGB(float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); }

// An 8-bit Display P3 thumbnail as a picture of the working space (linear, sRGB primaries).
ImageRef fromThumbnail(const QImage& thumb) {
    // Fixes the byte order to red, green, blue, alpha, which the row offsets below rely on,
    // whatever format the thumbnail came in.
    QImage rgba = thumb.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    std::vector<float> px(std::size_t(rgba.width()) * std::size_t(rgba.height()) * 4);
    std::size_t i = 0;
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar* row = rgba.constScanLine(y);
        for (int x = 0; x < rgba.width(); ++x, i += 4) {
            const float a = row[4 * x + 3] / 255.0f;
            const float r = decodeSRGB(row[4 * x] / 255.0f), g = decodeSRGB(row[4 * x + 1] / 255.0f),
                        b = decodeSRGB(row[4 * x + 2] / 255.0f);
            // Converts linear P3 to linear sRGB primaries. Each row of factors sums to about 1, so
            // greys stay grey. Saturated colours may leave the 0 to 1 range, as pure P3 red gives
            // 1.2249, -0.0420, -0.0197, and the floats keep that unclamped.
            px[i] = (1.2249f * r - 0.2247f * g) * a;
            px[i + 1] = (-0.0420f * r + 1.0419f * g) * a;
            px[i + 2] = (-0.0197f * r - 0.0786f * g + 1.0979f * b) * a;
            px[i + 3] = a;
        }
    }
    return std::make_shared<const Image>(Image::fromPixels({rgba.width(), rgba.height()}, std::move(px)));
}

// What a worker needs for one photo, copied out of the model beforehand. The hash is stored with
// the finished preview, so that instantStandIn can match it to an edit.
struct Neighbour {
    QUrl url;
    EditSettings edit;
    DecodeKey key;
    std::optional<Look> look;
    std::uint64_t hash;
};

// A null preview beside a proxy means the edit needs masks or the engine rendered nothing; both
// are null after a failure.
struct PrefetchedPrefetcher {
    ImageRef proxy;
    ImageRef preview;
};

}  // namespace

// Packs the first 8 bytes of the SHA-256 digest into one number, first byte highest: bytes 01 02
// and so on give 0x0102 and so on.
std::uint64_t PhotosModel::editHash(const EditSettings& edit) {
    const std::string json = edit.json(true);
    QByteArray digest = QCryptographicHash::hash(QByteArrayView(json.data(), qsizetype(json.size())), QCryptographicHash::Sha256);
    std::uint64_t h = 0;
    for (int i = 0; i < 8; ++i) h = (h << 8) | std::uint8_t(digest[i]);
    return h;
}

// Prefers a cached preview, which must match both photo and edit. The strip thumbnail used after
// that is matched by photo only, and videos never get that far.
ImageRef PhotosModel::instantStandIn(const QUrl& url, const EditSettings& edit) const {
    const std::uint64_t hash = editHash(edit);
    for (const auto& e : m_.previewCache())
        if (e.url == url && e.editHash == hash) return e.image;
    if (isVideoURL(url)) return nullptr;
    auto thumb = m_.stripThumbs().find(url);
    if (thumb == m_.stripThumbs().end() || thumb->second.isNull()) return nullptr;
    return fromThumbnail(thumb->second);
}

void PhotosModel::remember(ImageRef proxy, const QUrl& url, const DecodeKey& key) {
    auto cache = m_.take(&PhotosState::proxyCache);
    // Drops the photo's entry even when its decode key differs, which keeps one proxy per photo.
    // With A B C D cached, remembering C gives C A B D, while remembering E gives E A B C.
    cache.erase(std::remove_if(cache.begin(), cache.end(), [&](const ProxyCacheEntry& e) { return e.url == url; }),
                cache.end());
    cache.insert(cache.begin(), ProxyCacheEntry{url, key, std::move(proxy)});
    if (cache.size() > proxyCacheSize) cache.resize(proxyCacheSize);
    m_.setProxyCache(std::move(cache));
}

std::vector<QUrl> PhotosModel::prefetchCandidates() const {
    std::vector<QUrl> out;
    if (!m_.currentIndex()) return out;
    const std::vector<int> visible = visibleIndices();
    auto at = std::find(visible.begin(), visible.end(), *m_.currentIndex());
    if (at == visible.end()) return out;
    const int p = int(at - visible.begin()), step = m_.lastStep() < 0 ? -1 : 1;
    // These are positions in the visible list, not photo indices. With photos 2, 5, 7, 9 visible,
    // 5 open and a forward step, the order is 7, 9, 2. A skipped video or offline photo is not
    // replaced by one further away.
    for (int pos : {p + step, p + 2 * step, p - step}) {
        if (pos < 0 || pos >= int(visible.size())) continue;
        const QUrl& url = m_.photos()[std::size_t(visible[std::size_t(pos)])].url;
        if (isVideoURL(url) || OfflineStore::isOffline(url)) continue;
        out.push_back(url);
    }
    return out;
}

Prefetcher::Prefetcher(ModelState& model)
    : model_(model), throttle_(model.scheduler(), PhotosModel::prefetchDelay, Throttle::Mode::whenReleased, [this] {
          // Emptying first_ before the call leaves the member free for the next step to be parked,
          // and a firing with nothing parked does nothing.
          if (first_) std::exchange(first_, nullptr)();
      }, model.dragHold().get(), ModelState::backgroundRest) {}

void PhotosModel::prefetchNeighbours() { m_.parts().prefetcher.neighbours(); }

void Prefetcher::neighbours() {
    // The earlier run is ended before anything else, so it stops even when the new position turns
    // out to have nothing to prefetch.
    throttle_.stop();
    run_.stop();
    std::vector<Neighbour> entries;
    for (const QUrl& url : model_.photosModel().prefetchCandidates()) {
        EditSettings edit = EditStore::load(url).value_or(EditSettings::defaults());
        const std::uint64_t hash = PhotosModel::editHash(edit);
        const auto& previews = model_.previewCache();
        // Only a preview of this very edit counts as done. Edits that need masks get no preview
        // here, so they pass this check and rely on the proxy cache further down.
        bool cached = std::any_of(previews.begin(), previews.end(),
                                  [&](const PreviewCacheEntry& e) { return e.url == url && e.editHash == hash; });
        if (cached) continue;
        DecodeKey key = edit.decodeKey(engine_calls::isRAW(url));
        entries.push_back({url, edit, key, model_.look(edit.lookID), hash});
    }
    if (entries.empty()) return;
    const double previewEdge = std::max(model_.zoomViewport().width, model_.zoomViewport().height);
    const int longEdge = model_.photosModel().proxyLongEdge();
    auto engine = model_.engine();
    Scheduler* scheduler = &model_.scheduler();
    QPointer<ModelState> self(&model_);
    const std::stop_token task = run_.begin();
    auto queue = std::make_shared<std::vector<Neighbour>>(std::move(entries));
    auto next = std::make_shared<std::function<void(std::size_t)>>();
    std::weak_ptr<std::function<void(std::size_t)>> weak = next;
    // One worker at a time; the task is checked before each and when each result comes back.
    // The closures in flight hold the step function; it holds only a weak reference to itself.
    *next = [=](std::size_t i) {
        auto step = weak.lock();
        if (!step || !self || task.stop_requested() || i >= queue->size()) return;
        const Neighbour n = (*queue)[i];
        ImageRef remembered;
        // A proxy decoded with another key does not fit this edit, so both photo and key must
        // match.
        for (const auto& e : self->proxyCache())
            if (e.url == n.url && e.key == n.key) remembered = e.image;
        const bool masks = n.edit.needsMask() || n.edit.needsSky() || n.edit.needsPeople() || n.edit.needsDepth() ||
                           n.edit.needsInstances();
        scheduler->detach(i == 0 ? TaskPriority::userInitiated : TaskPriority::utility, [=, step = step] {
            PrefetchedPrefetcher got;
            try {
                got.proxy = remembered ? remembered
                                       : std::make_shared<const Image>(
                                             engine_calls::makeProxy(*engine, fileOnly(n.url), longEdge, n.key, 0));
                if (!masks) {
                    const SourceInfo info = SourceInfo::read(fileOnly(n.url));
                    // Starts as the full proxy, so if scaling or baking throws, the render still
                    // goes ahead at the proxy's size.
                    Image small = *got.proxy;
                    try {
                        small = engine_calls::bake(*engine, engine_calls::scaled(*engine, *got.proxy, previewEdge));
                    } catch (const std::exception&) {
                    }
                    ProcessOptions options;
                    auto rendered = engine->process(small, n.edit, engine->cubes(n.edit, n.look ? &*n.look : nullptr, nullptr),
                                                    info, info.isRAW ? std::optional(n.key) : std::nullopt, options);
                    if (rendered) got.preview = std::make_shared<const Image>(Offscreen::bake(*rendered));
                }
            } catch (const std::exception&) {
                // Neither picture is kept after a failure, but the result is still posted below,
                // so the remaining neighbours get their turn.
                got = {};
            }
            scheduler->post([=, step = step] {
                // The run may have been stopped while the worker was busy; its result is then
                // discarded and no further neighbour starts.
                if (!self || task.stop_requested()) return;
                if (got.proxy) self->photosModel().remember(got.proxy, n.url, n.key);
                if (got.preview) {
                    auto cache = self->take(&PhotosState::previewCache);
                    // Matches by photo alone, so a preview of an older edit makes way for the new
                    // one.
                    cache.erase(std::remove_if(cache.begin(), cache.end(),
                                               [&](const PreviewCacheEntry& e) { return e.url == n.url; }),
                                cache.end());
                    cache.insert(cache.begin(), PreviewCacheEntry{n.url, n.hash, got.preview});
                    if (cache.size() > PhotosModel::previewCacheSize) cache.resize(PhotosModel::previewCacheSize);
                    self->setPreviewCache(std::move(cache));
                }
                if (!self->sliderHeld()) {
                    (*step)(i + 1);
                    return;
                }
                // While a slider is held, the next neighbour is parked instead of started, leaving
                // the current result already cached.
                self->parts().prefetcher.first_ = [step = step, i] { (*step)(i + 1); };
                self->parts().prefetcher.throttle_.start(Millis(0));  // waits for the release
            });
        });
    };
    // This strong reference keeps the step function alive through the delay, since the local one
    // ends with this call. Calling neighbours again within the delay replaces it, so quick
    // stepping decodes only around the last photo.
    first_ = [next] { (*next)(0); };
    throttle_.start(PhotosModel::prefetchDelay);
}

}  // namespace k58
