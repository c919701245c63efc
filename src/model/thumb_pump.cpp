// The strip's and the grid's thumbnails: a bounded pump of wishes served newest first by a
// few workers, each result published on the main thread unless a reset came in between.
#include "model/app_model.h"
#include "model/model_parts.h"

#include "edit/photo_url.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "library/photo_library.h"
#include "library/thumb_cache.h"
#include "platform/damage_reason.h"

#include <algorithm>

namespace k58 {

const std::vector<QUrl>& AppModel::thumbQueue() const { return parts_->thumbs.queue; }
const UrlSet& AppModel::thumbWanted() const { return parts_->thumbs.wanted; }
const std::vector<QUrl>& AppModel::thumbOrder() const { return parts_->thumbs.order; }
int AppModel::thumbWorkers() const { return parts_->thumbs.workers; }

void AppModel::wantThumb(const QUrl& url) {
    if (state_.stripThumbs.count(url) || parts_->thumbs.wanted.count(url)) return;
    parts_->thumbs.wanted.insert(url);
    auto& queue = parts_->thumbs.queue;
    queue.push_back(url);
    if (queue.size() > thumbWishLimit) {
        const std::size_t drop = queue.size() - thumbWishLimit;
        for (std::size_t i = 0; i < drop; ++i) parts_->thumbs.wanted.erase(queue[i]);
        queue.erase(queue.begin(), queue.begin() + std::ptrdiff_t(drop));
    }
    pumpThumbs();
}

void AppModel::pumpThumbs() {
    while (parts_->thumbs.workers < thumbWorkerLimit && !parts_->thumbs.queue.empty()) {
        const QUrl url = parts_->thumbs.queue.back();
        parts_->thumbs.queue.pop_back();
        ++parts_->thumbs.workers;
        const int generation = parts_->thumbs.generation;
        const std::uint64_t ticket = parts_->thumbs.tickets[url];
        std::vector<Look> looks = state_.looks;
        auto engine = engine_;
        Scheduler* scheduler = scheduler_;
        QPointer<AppModel> self(this);
        scheduler_->detach(TaskPriority::utility, [=, looks = std::move(looks)] {
            ThumbLoader::First first = ThumbLoader::first(url);
            if (first.image) {
                scheduler->post([self, url, generation, ticket, image = *first.image] {
                    if (self && self->parts_->thumbs.generation == generation && self->parts_->thumbs.tickets[url] == ticket)
                        self->storeThumb(url, image);
                });
            }
            std::optional<QImage> rendered;
            if (first.pending) {
                const Look* look = nullptr;
                if (first.pending->lookID)
                    for (const auto& l : looks)
                        if (l.id == *first.pending->lookID) {
                            look = &l;
                            break;
                        }
                rendered = PhotoLibrary::editedThumbnail(url, *first.pending, look, *engine, ThumbCache::maxPixel);
                if (rendered) ThumbCache::store(*rendered, url, *first.pending);
            }
            // No thumbnail at all: a file that is there but does not decode is damaged.
            std::optional<std::string> damaged;
            if (!first.image && !rendered) damaged = whyUnreadable(url);
            scheduler->post([self, url, generation, ticket, rendered = std::move(rendered),
                             damaged = std::move(damaged)] {
                if (!self) return;
                if (self->parts_->thumbs.generation == generation) {
                    if (rendered && self->parts_->thumbs.tickets[url] == ticket) self->storeThumb(url, *rendered);
                    if (damaged) self->markUnreadable(url, *damaged);
                    self->parts_->thumbs.wanted.erase(url);
                    if (self->parts_->thumbs.again.erase(url)) {
                        self->parts_->thumbs.wanted.insert(url);
                        self->parts_->thumbs.queue.push_back(url);
                    }
                }
                --self->parts_->thumbs.workers;
                self->pumpThumbs();
            });
        });
    }
}

std::optional<std::string> AppModel::whyUnreadable(const QUrl& url) {
    const QUrl file = fileOnly(url);
    const std::filesystem::path path = file.toLocalFile().toStdString();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::nullopt;  // offline or gone: told elsewhere
    try {
        Decoding::decode(file, 64, EditSettings().decodeKey(Decoding::isRAW(file)), 0);
        return std::nullopt;
    } catch (const std::exception&) {
        return unreadableReason(path);
    }
}

void AppModel::markUnreadable(const QUrl& url, const std::string& reason) {
    auto it = unreadable().find(url);
    if (it != unreadable().end() && it->second == reason) return;
    UrlTextMap all = unreadable();
    all[url] = reason;
    setUnreadable(std::move(all));
    Q_EMIT thumbnailChanged(url);
}

void AppModel::storeThumb(const QUrl& url, const QImage& image) {
    if (unreadable().count(url)) {
        UrlTextMap all = unreadable();
        all.erase(url);
        setUnreadable(std::move(all));
    }
    auto& order = parts_->thumbs.order;
    auto& thumbs = state_.stripThumbs;
    if (thumbs.count(url)) {
        auto last = std::find(order.rbegin(), order.rend(), url);
        if (last != order.rend()) order.erase(std::next(last).base());
    }
    thumbs[url] = image;
    order.push_back(url);
    std::vector<QUrl> evicted;
    if (order.size() > thumbKeepLimit) {
        std::size_t drop = order.size() - thumbKeepLimit;
        std::optional<QUrl> open = currentURL();
        std::vector<QUrl> kept;
        kept.reserve(order.size());
        for (auto& u : order) {
            if (drop > 0 && (!open || u != *open)) {
                thumbs.erase(u);
                evicted.push_back(std::move(u));
                --drop;
            } else {
                kept.push_back(std::move(u));
            }
        }
        order = std::move(kept);
    }
    notify(Prop::stripThumbs);
    Q_EMIT thumbnailChanged(url);
    for (const auto& u : evicted) Q_EMIT thumbnailChanged(u);
}

void AppModel::resetThumbs() {
    ++parts_->thumbs.generation;
    parts_->thumbs.again.clear();
    parts_->thumbs.tickets.clear();
    parts_->thumbs.queue.clear();
    parts_->thumbs.wanted.clear();
    parts_->thumbs.order.clear();
    setStripThumbs({});
}

void AppModel::withdrawThumbWishes(const std::function<bool(const QUrl&)>& keep) {
    auto& queue = parts_->thumbs.queue;
    auto gone = std::stable_partition(queue.begin(), queue.end(), keep);
    for (auto it = gone; it != queue.end(); ++it) parts_->thumbs.wanted.erase(*it);
    queue.erase(gone, queue.end());
}

void AppModel::loadStripThumbnails(const std::vector<QUrl>& urls) {
    ++requests_.stripThumbs;
    const std::size_t n = std::min<std::size_t>(urls.size(), 40);
    for (std::size_t i = 0; i < n; ++i) wantThumb(urls[i]);
}

void AppModel::refreshStripThumbs(const std::vector<QUrl>& urls) {
    ++requests_.stripThumbs;
    const auto& queue = parts_->thumbs.queue;
    for (const auto& url : urls) {
        if (!state_.stripThumbs.count(url)) continue;
        if (parts_->thumbs.wanted.count(url)) {
            // Queued: its worker reads the newest edit when it starts. Running: it made an older one.
            if (std::find(queue.begin(), queue.end(), url) == queue.end()) {
                ++parts_->thumbs.tickets[url];
                parts_->thumbs.again.insert(url);
            }
            continue;
        }
        parts_->thumbs.wanted.insert(url);
        parts_->thumbs.queue.push_back(url);
    }
    pumpThumbs();
}

bool AppModel::displayShowsEdit() const {
    if (!displayIsCurrent() || !display()) return false;
    if (cropMode() || showClipping() || brushMode() || maskOverlayID()) return false;
    if (previewSettings() || previewLookID() || soloPinID() || !bypassed().empty()) return false;
    if (tab() == PanelTab::colour && ((showRange() && selectedPinID()) || lassoRange())) return false;
    return true;
}

void AppModel::refreshOpenThumb() {
    auto url = currentURL();
    if (!url) return;
    if (displayShowsEdit() && storeStripThumbFromDisplay(*url)) return;
    if (!stripThumbs().count(*url)) return;  // made with the stored edit when first asked for
    // A render of the edit is under way: its picture will do, with no decode of the file.
    if (parts_->preview.busy() && !displayIsCurrent()) {
        parts_->preview.thumbnailAfter(*url);
        return;
    }
    refreshStripThumbs({*url});
}

bool AppModel::storeStripThumbFromDisplay(const QUrl& url) {
    if (!display()) return false;
    auto image = PhotoLibrary::thumbnailOf(*display(), ThumbCache::maxPixel);
    if (!image) return false;
    ++parts_->thumbs.tickets[url];  // a worker still making an older picture publishes nothing
    storeThumb(url, *image);
    EditSettings edit = settings();
    if (!(edit == EditSettings::defaults())) {
        QImage copy = *image;
        scheduler_->detach(TaskPriority::utility, [copy, url, edit] { ThumbCache::store(copy, url, edit); });
    }
    return true;
}

}  // namespace k58
