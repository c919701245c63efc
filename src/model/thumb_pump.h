#pragma once
// The strip's and the grid's thumbnail pump: the newest `thumbWishLimit` wishes served newest
// first by at most `thumbWorkerLimit` workers, each result published on the main thread
// unless a reset or a newer picture of the photo came in between; and the order the stored
// thumbnails are evicted in. Owned by the model behind its private pointer.
#include "model/model_types.h"
#include "platform/throttle.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include <QUrl>

namespace k58 {

class ModelState;

class ThumbPump {
public:
    explicit ThumbPump(ModelState& model);

    // A wish for the photo's thumbnail, unless it is stored or wished for already.
    void want(const QUrl& url);
    // Starts workers on the newest wishes while fewer than the limit run; while a slider is
    // held it starts none (a raw's development beside the drag takes the cores its frames
    // need) and pumps again `backgroundRest` after the release.
    void pump();
    // Makes the stored thumbnails of these photos again: queued anew, or after the worker
    // making an older picture of one has ended.
    void refresh(const std::vector<QUrl>& urls);
    // Forgets every wish; workers running now publish nothing.
    void reset();
    // Drops the queued wishes `keep` refuses.
    void withdraw(const std::function<bool(const QUrl&)>& keep);
    // The photo is no longer counted as wished for, so the next wish queues it.
    void unwant(const QUrl& url) { wanted_.erase(url); }
    // A newer picture of the photo is stored: a worker still making an older one publishes nothing.
    void supersede(const QUrl& url) { ++tickets_[url]; }
    // The photo's thumbnail was stored (`again`: over an older one): it is the last to be
    // evicted. The photos whose thumbnails go to keep at most `thumbKeepLimit`, never `open`.
    std::vector<QUrl> stored(const QUrl& url, bool again, const std::optional<QUrl>& open);

    const std::vector<QUrl>& queue() const { return queue_; }
    const UrlSet& wanted() const { return wanted_; }
    const std::vector<QUrl>& order() const { return order_; }
    int workers() const { return workers_; }

private:
    // A worker has ended: its picture (if still the newest) and its finding are published.
    void finished(const QUrl& url, int generation, std::uint64_t ticket, const std::optional<QImage>& rendered,
                  const std::optional<std::string>& damaged);

    ModelState& model_;
    Throttle afterDrag_;       // the pump owed by a held slider
    std::vector<QUrl> queue_;  // the wishes, newest last
    UrlSet wanted_;            // queued or being made
    std::vector<QUrl> order_;  // the stored thumbnails, oldest first
    int workers_ = 0;
    int generation_ = 0;  // raised by a reset: older workers publish nothing
    // Raised for a photo when a newer picture of it was stored or asked for, so a worker
    // still making an older one publishes nothing; a photo asked for again while its worker
    // runs is queued anew when that one ends.
    std::map<QUrl, std::uint64_t> tickets_;
    std::set<QUrl> again_;
};

}  // namespace k58
