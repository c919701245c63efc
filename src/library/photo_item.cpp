/*
 * Holds a photo list whose URLs are built from catalogue keys on demand and shared by the list's
 * copies. operator[] makes a single photo, items() makes the rest in bulk, and both publish
 * through the flags in Shared. A release store on a flag follows the write of its photo and pairs
 * with an acquire load in the reader, which lets finished photos be read without the lock.
 */
#include "library/photo_item.h"

#include "edit/edit_store.h"
#include "edit/key_memo.h"
#include "edit/photo_url.h"
#include "platform/parallel.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>

namespace k58 {

std::string PhotoItem::name() const {
    std::string name = fileOnly(url).fileName().toStdString();
    if (long long n = copyNumber(url); n >= 1) name += " (" + std::to_string(n + 1) + ")";
    return name;
}

// Each photo is written once, under the lock, before its flag says so; a reader that sees
// the flag (or `whole`) reads it without the lock.
struct PhotoList::Shared {
    // Sized once before the list is shared and never resized after, so references handed out by
    // operator[] stay valid while the list lives.
    std::vector<PhotoItem> items;
    // Null, like `made`, for a list built from photos; `whole` is then true from the start and
    // neither is touched by the readers.
    std::shared_ptr<const std::vector<std::string>> keys;
    std::unique_ptr<std::atomic<bool>[]> made;
    std::atomic<bool> whole{false};
    std::mutex lock;

    const PhotoItem& make(std::size_t i) {
        // Built before taking the lock to keep the hold short. Two threads may both build the URL;
        // the second finds the flag set and drops its own.
        QUrl url = LibraryStore::url((*keys)[i]);
        std::lock_guard hold(lock);
        // Relaxed is enough here, because the lock already orders this load after the other
        // writer's store.
        if (!made[i].load(std::memory_order_relaxed)) {
            items[i].url = std::move(url);
            made[i].store(true, std::memory_order_release);
        }
        return items[i];
    }
};

PhotoList::PhotoList(std::vector<PhotoItem> items) : size_(items.size()) {
    // An empty list keeps a null `shared_`, the same as a default one. size_ was read before the
    // items are moved away.
    if (items.empty()) return;
    shared_ = std::make_shared<Shared>();
    shared_->items = std::move(items);
    shared_->whole.store(true, std::memory_order_relaxed);
}

PhotoList PhotoList::ofKeys(std::shared_ptr<const std::vector<std::string>> keys, std::vector<PhotoItem> made) {
    if (!keys || keys->empty()) return {};
    const std::size_t n = keys->size();
    // Fits `made` to the keys: missing entries become photos with an empty URL, which means not
    // made yet, and surplus ones are cut.
    made.resize(n);
    PhotoList out;
    out.size_ = n;
    out.shared_ = std::make_shared<Shared>();
    Shared& s = *out.shared_;
    s.made = std::make_unique<std::atomic<bool>[]>(n);
    bool all = true;
    for (std::size_t i = 0; i < n; ++i) {
        const bool there = !made[i].url.isEmpty();
        s.made[i].store(there, std::memory_order_relaxed);
        all = all && there;
    }
    s.items = std::move(made);
    s.keys = std::move(keys);
    // True when each key came with its photo, so later reads skip the single flags.
    s.whole.store(all, std::memory_order_relaxed);
    return out;
}

// Does no range check, and on an empty list there is no shared state to read; use at() when the
// index is not known to be good.
const PhotoItem& PhotoList::operator[](std::size_t i) const {
    Shared& s = *shared_;
    // `whole` must be tested first, since a list built from photos has no `made` array.
    if (s.whole.load(std::memory_order_acquire) || s.made[i].load(std::memory_order_acquire)) return s.items[i];
    return s.make(i);
}

const PhotoItem& PhotoList::at(std::size_t i) const {
    if (i >= size_) throw std::out_of_range("PhotoList::at");
    return (*this)[i];
}

const std::vector<PhotoItem>& PhotoList::items() const {
    static const std::vector<PhotoItem> none;
    if (!shared_) return none;
    Shared& s = *shared_;
    if (s.whole.load(std::memory_order_acquire)) return s.items;
    // Each slice makes its missing URLs unlocked, then stores them and teaches the key memo
    // in one hold each.
    constexpr std::size_t perTask = 2048;
    parallelFor((size_ + perTask - 1) / perTask, [&](std::size_t task) {
        const std::size_t from = task * perTask, to = std::min(size_, from + perTask);
        std::vector<std::size_t> at;
        std::vector<QUrl> urls;
        std::vector<std::string> keys;
        for (std::size_t i = from; i < to; ++i)
            if (!s.made[i].load(std::memory_order_acquire)) {
                at.push_back(i);
                urls.push_back(unlearntUrl((*s.keys)[i]));
                keys.push_back((*s.keys)[i]);
            }
        if (at.empty()) return;
        learnKeys(urls, keys);
        std::lock_guard hold(s.lock);
        // Each flag is checked again under the lock, as operator[] may have made the photo
        // meanwhile. Such a photo must not be written again, because another thread may be reading
        // it without the lock.
        for (std::size_t k = 0; k < at.size(); ++k)
            if (!s.made[at[k]].load(std::memory_order_relaxed)) {
                s.items[at[k]].url = std::move(urls[k]);
                s.made[at[k]].store(true, std::memory_order_release);
            }
    });
    // Set only after all the slices are done; from then on the whole vector is read without
    // locking.
    s.whole.store(true, std::memory_order_release);
    return s.items;
}

std::vector<QUrl> PhotoList::urls() const {
    const std::vector<PhotoItem>& all = items();
    std::vector<QUrl> out;
    out.reserve(all.size());
    for (const PhotoItem& p : all) out.push_back(p.url);
    return out;
}

const std::shared_ptr<const std::vector<std::string>>& PhotoList::keys() const {
    static const std::shared_ptr<const std::vector<std::string>> none;
    return shared_ ? shared_->keys : none;
}

// A snapshot: other threads may make more photos while the flags are counted.
std::size_t PhotoList::madeCount() const {
    if (!shared_) return 0;
    if (shared_->whole.load(std::memory_order_acquire)) return size_;
    std::size_t n = 0;
    for (std::size_t i = 0; i < size_; ++i) n += shared_->made[i].load(std::memory_order_acquire);
    return n;
}

bool operator==(const PhotoList& a, const PhotoList& b) {
    if (a.size_ != b.size_) return false;
    // Covers copies of one list, and two empty lists, whose shared state is null. Otherwise the
    // comparison goes by URL and makes photos in both lists up to the first difference.
    if (a.shared_ == b.shared_) return true;
    for (std::size_t i = 0; i < a.size_; ++i)
        if (a[i].url != b[i].url) return false;
    return true;
}

}  // namespace k58
