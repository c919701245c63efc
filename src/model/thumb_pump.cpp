// The strip's and the grid's thumbnails: the pump of wishes (thumb_pump.h), the store of the
// made ones and the open photo's thumbnail after an edit.
#include "model/model_state.h"
#include "model/model_state.h"
#include "model/app_model_state.h"
#include "model/photos_model.h"
#include "model/render_model.h"
#include "model/masks_model.h"
#include "model/model_parts.h"
#include "model/thumb_pump.h"
#include "model/looks_calls.h"
#include "model/colour_model.h"

#include "edit/photo_url.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "library/photo_library.h"
#include "library/thumb_cache.h"
#include "platform/damage_reason.h"
#include "platform/file_url.h"

#include <algorithm>

namespace k58 {

// Makes thumbnails on background workers and keeps a bounded set of them in the model's state.
// PhotosModel's calls pass wishes to ThumbPump, which queues them, starts workers up to a limit
// and hands pictures back through storeThumb(). A URL stays in the wanted set from its wish until
// its worker finishes, so it is not queued twice. A generation number and a ticket per URL, both
// captured when a worker starts, decide on its return whether its picture still counts. After an
// edit, the open photo's thumbnail comes from the display where that shows the plain edit, and
// otherwise from the pump.
const std::vector<QUrl>& PhotosModel::thumbQueue() const { return m_.parts().thumbs.queue(); }
const UrlSet& PhotosModel::thumbWanted() const { return m_.parts().thumbs.wanted(); }
const std::vector<QUrl>& PhotosModel::thumbOrder() const { return m_.parts().thumbs.order(); }
int PhotosModel::thumbWorkers() const { return m_.parts().thumbs.workers(); }

void PhotosModel::wantThumb(const QUrl& url) { m_.parts().thumbs.want(url); }

void PhotosModel::pumpThumbs() { m_.parts().thumbs.pump(); }

// The throttle's callback is pump() itself, so work put off during a drag is picked up again
// without a new wish.
ThumbPump::ThumbPump(ModelState& model)
    : model_(model), afterDrag_(model.scheduler(), Millis(0), Throttle::Mode::whenReleased, [this] { pump(); },
                                model.dragHold().get(), ModelState::backgroundRest) {}

// Does nothing for a URL that has a thumbnail or is already wanted, whether queued or running.
// Past the wish limit the oldest wishes at the front are dropped; the new one sits at the back and
// stays.
void ThumbPump::want(const QUrl& url) {
    if (model_.stripThumbs().count(url) || wanted_.count(url)) return;
    wanted_.insert(url);
    queue_.push_back(url);
    if (queue_.size() > PhotosModel::thumbWishLimit) {
        const std::size_t drop = queue_.size() - PhotosModel::thumbWishLimit;
        // A dropped URL must leave the wanted set too, or later wishes for it would return early
        // and it would never be made.
        for (std::size_t i = 0; i < drop; ++i) wanted_.erase(queue_[i]);
        queue_.erase(queue_.begin(), queue_.begin() + std::ptrdiff_t(drop));
    }
    pump();
}

// Starts workers until the limit is reached or the queue is empty. While a slider is held it
// starts none, and arms the throttle only if there is a wish and a free worker to take it.
void ThumbPump::pump() {
    if (model_.sliderHeld()) {
        if (workers_ < PhotosModel::thumbWorkerLimit && !queue_.empty()) afterDrag_.start();
        return;
    }
    while (workers_ < PhotosModel::thumbWorkerLimit && !queue_.empty()) {
        // The newest wish goes first: with A, B and C queued, C starts before B, so what was asked
        // for last appears soonest.
        const QUrl url = queue_.back();
        queue_.pop_back();
        ++workers_;
        const int generation = generation_;
        const std::uint64_t ticket = tickets_[url];
        // The looks are copied here, so the worker searches its own list and not the model's.
        std::vector<Look> looks = looks_calls::looks(model_);
        auto engine = model_.engine();
        Scheduler* scheduler = &model_.scheduler();
        QPointer<ModelState> self(&model_);
        scheduler->detach(TaskPriority::utility, [=, looks = std::move(looks)] {
            ThumbLoader::First first = ThumbLoader::first(url);
            if (first.image) {
                // A first picture is shown at once; if an edit is still pending, its render
                // replaces this one through finished().
                scheduler->post([self, url, generation, ticket, image = *first.image] {
                    if (!self) return;
                    ThumbPump& pump = self->parts().thumbs;
                    if (pump.generation_ == generation && pump.tickets_[url] == ticket) self->photosModel().storeThumb(url, image);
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
            // The check decodes the file again, so it runs on the worker, and only when neither
            // picture was made.
            if (!first.image && !rendered) damaged = PhotosModel::whyUnreadable(url);
            scheduler->post([self, url, generation, ticket, rendered = std::move(rendered),
                             damaged = std::move(damaged)] {
                if (self) self->parts().thumbs.finished(url, generation, ticket, rendered, damaged);
            });
        });
    }
}

// Ends one worker's run. Results from before a reset are ignored, and a picture with an outdated
// ticket is not stored.
void ThumbPump::finished(const QUrl& url, int generation, std::uint64_t ticket,
                                   const std::optional<QImage>& rendered, const std::optional<std::string>& damaged) {
    if (generation_ == generation) {
        if (rendered && tickets_[url] == ticket) model_.photosModel().storeThumb(url, *rendered);
        if (damaged) model_.photosModel().markUnreadable(url, *damaged);
        wanted_.erase(url);
        // An edit that came during the run left the URL in the again set, so it is queued once
        // more and made with the newer edit.
        if (again_.erase(url)) {
            wanted_.insert(url);
            queue_.push_back(url);
        }
    }
    // Counted down for an outdated generation as well, because reset() leaves the count of running
    // workers alone.
    --workers_;
    pump();
}

// Tries a small decode and turns its exception into a reason. Gives nothing when the file is
// missing, when it decodes, or when no reason is found for the refusal.
std::optional<std::string> PhotosModel::whyUnreadable(const QUrl& url) {
    const QUrl file = fileOnly(url);
    const std::filesystem::path path = pathOfUrl(file);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::nullopt;  // offline or gone: told elsewhere
    try {
        Decoding::decode(file, 64, EditSettings().decodeKey(Decoding::isRAW(file)), 0);
        return std::nullopt;
    } catch (const std::exception& e) {
        std::string why = whyRefused(path, e.what());
        return why.empty() ? std::nullopt : std::optional(std::move(why));
    }
}

// The same reason again returns early, so neither the state nor the views are touched.
void PhotosModel::markUnreadable(const QUrl& url, const std::string& reason) {
    auto it = m_.unreadable().find(url);
    if (it != m_.unreadable().end() && it->second == reason) return;
    UrlTextMap all = m_.unreadable();
    all[url] = reason;
    m_.setUnreadable(std::move(all));
    Q_EMIT m_.thumbnailChanged(url);
}

// A stored picture proves the file readable, so an earlier unreadable mark is removed first.
// Signals go out after the map is set back, so listeners find the new state, and evicted URLs are
// announced too.
void PhotosModel::storeThumb(const QUrl& url, const QImage& image) {
    if (m_.unreadable().count(url)) {
        UrlTextMap all = m_.unreadable();
        all.erase(url);
        m_.setUnreadable(std::move(all));
    }
    auto thumbs = m_.take(&PhotosState::stripThumbs);
    const std::vector<QUrl> evicted = m_.parts().thumbs.stored(url, thumbs.count(url) > 0, m_.currentURL());
    thumbs[url] = image;
    for (const QUrl& u : evicted) thumbs.erase(u);
    m_.setStripThumbs(std::move(thumbs));
    Q_EMIT m_.thumbnailChanged(url);
    for (const auto& u : evicted) Q_EMIT m_.thumbnailChanged(u);
}

// Moves the URL to the newest end of the order and returns the oldest ones beyond the keep limit,
// passing over the open photo. With a limit of 2, order A, B and A open, storing C evicts B and
// leaves A, C.
std::vector<QUrl> ThumbPump::stored(const QUrl& url, bool again, const std::optional<QUrl>& open) {
    if (again) {
        auto last = std::find(order_.rbegin(), order_.rend(), url);
        // A reverse iterator's base() points one element further on, so it is advanced first to
        // erase the element found.
        if (last != order_.rend()) order_.erase(std::next(last).base());
    }
    order_.push_back(url);
    std::vector<QUrl> evicted;
    if (order_.size() > PhotosModel::thumbKeepLimit) {
        std::size_t drop = order_.size() - PhotosModel::thumbKeepLimit;
        std::vector<QUrl> kept;
        kept.reserve(order_.size());
        for (auto& u : order_) {
            if (drop > 0 && (!open || u != *open)) {
                evicted.push_back(std::move(u));
                --drop;
            } else {
                kept.push_back(std::move(u));
            }
        }
        order_ = std::move(kept);
    }
    return evicted;
}

void PhotosModel::resetThumbs() {
    m_.parts().thumbs.reset();
    m_.setStripThumbs({});
}

// Raising the generation makes running workers' results void. Their count is kept, since each
// still reports to finished(), which lowers it.
void ThumbPump::reset() {
    ++generation_;
    again_.clear();
    tickets_.clear();
    queue_.clear();
    wanted_.clear();
    order_.clear();
}

void PhotosModel::withdrawThumbWishes(const std::function<bool(const QUrl&)>& keep) { m_.parts().thumbs.withdraw(keep); }

void ThumbPump::withdraw(const std::function<bool(const QUrl&)>& keep) {
    // A partition, unlike a removal, leaves the withdrawn URLs intact behind the kept ones, so the
    // loop can still read them. Running workers are not in the queue and carry on.
    auto gone = std::stable_partition(queue_.begin(), queue_.end(), keep);
    for (auto it = gone; it != queue_.end(); ++it) wanted_.erase(*it);
    queue_.erase(gone, queue_.end());
}

// Wishes for the first 40 URLs at most: of 100, the last 60 are left until something else asks for
// them.
void PhotosModel::loadStripThumbnails(const std::vector<QUrl>& urls) {
    ++m_.requestLog().stripThumbs;
    const std::size_t n = std::min<std::size_t>(urls.size(), 40);
    for (std::size_t i = 0; i < n; ++i) wantThumb(urls[i]);
}

void PhotosModel::refreshStripThumbs(const std::vector<QUrl>& urls) {
    ++m_.requestLog().stripThumbs;
    m_.parts().thumbs.refresh(urls);
}

// Remakes only thumbnails that exist; the others are made from the current edit when first wanted.
void ThumbPump::refresh(const std::vector<QUrl>& urls) {
    for (const auto& url : urls) {
        if (!model_.stripThumbs().count(url)) continue;
        if (wanted_.count(url)) {
            // Queued: its worker reads the newest edit when it starts. Running: it made an older one.
            if (std::find(queue_.begin(), queue_.end(), url) == queue_.end()) {
                // A worker that started with ticket 0 now meets 1, so both its first and its
                // rendered picture are discarded.
                ++tickets_[url];
                again_.insert(url);
            }
            continue;
        }
        wanted_.insert(url);
        queue_.push_back(url);
    }
    pump();
}

// True only when the display is current and shows the whole edit and nothing else: no crop view,
// overlay, preview, solo pin or bypassed section. Otherwise a temporary view could end up as the
// thumbnail.
bool RenderModel::displayShowsEdit() const {
    if (!displayIsCurrent() || !m_.display()) return false;
    if (m_.cropMode() || m_.showClipping() || m_.masksModel().brushMode() || m_.masksModel().maskOverlayID()) return false;
    if (m_.previewSettings() || m_.previewLookID() || m_.colourModel().soloPinID() || !m_.bypassed().empty()) return false;
    if (m_.tab() == PanelTab::colour && ((m_.colourModel().showRange() && m_.colourModel().selectedPinID()) || m_.colourModel().lassoRange())) return false;
    return true;
}

// Tries the cheapest source first: the display, then the render under way, then a worker.
void PhotosModel::refreshOpenThumb() {
    auto url = m_.currentURL();
    if (!url) return;
    if (m_.renderModel().displayShowsEdit() && storeStripThumbFromDisplay(*url)) return;
    if (!m_.stripThumbs().count(*url)) return;  // made with the stored edit when first asked for
    // A render of the edit is under way: its picture will do, with no decode of the file.
    if (m_.parts().preview.busy() && !m_.renderModel().displayIsCurrent()) {
        m_.parts().preview.thumbnailAfter(*url);
        return;
    }
    refreshStripThumbs({*url});
}

// Stores the given picture, or one scaled from the display. It is cached under the current
// settings, so the picture must show exactly those; refreshOpenThumb() checks this before calling.
bool PhotosModel::storeStripThumbFromDisplay(const QUrl& url, std::optional<QImage> made) {
    if (!m_.display()) return false;
    auto image = made ? std::move(made) : PhotoLibrary::thumbnailOf(*m_.display(), ThumbCache::maxPixel);
    if (!image) return false;
    m_.parts().thumbs.supersede(url);
    storeThumb(url, *image);
    // Copied before the task starts, so a later edit cannot change the key the picture is cached
    // under.
    EditSettings edit = m_.settings();
    if (!(edit == EditSettings::defaults())) {
        QImage copy = *image;
        m_.scheduler().detach(TaskPriority::utility, [copy, url, edit] { ThumbCache::store(copy, url, edit); });
    }
    return true;
}

}  // namespace k58
