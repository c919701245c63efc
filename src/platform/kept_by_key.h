#pragma once
// A few values made from their keys and kept for the next call with the same key, the
// latest used first; the least recently used one goes when a new one would pass the
// capacity. Any thread may call it; a value is made outside the lock, so two threads asking
// for the same new key at once may both make it, and the later one is kept.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace k58 {

template <typename Key, typename Value>
class KeptByKey {
public:
    explicit KeptByKey(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

    template <typename Make>
    std::shared_ptr<const Value> findOrMake(const Key& key, Make&& make) {
        {
            const std::lock_guard guard(lock_);
            auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& item) { return item.first == key; });
            if (it != items_.end()) {
                std::rotate(items_.begin(), it, it + 1);
                return items_.front().second;
            }
        }
        auto made = std::make_shared<const Value>(make());
        const std::lock_guard guard(lock_);
        std::erase_if(items_, [&](const auto& item) { return item.first == key; });
        items_.insert(items_.begin(), {key, made});
        if (items_.size() > capacity_) items_.resize(capacity_);
        return made;
    }

    std::size_t size() const {
        const std::lock_guard guard(lock_);
        return items_.size();
    }

private:
    std::size_t capacity_;
    mutable std::mutex lock_;
    std::vector<std::pair<Key, std::shared_ptr<const Value>>> items_;
};

}  // namespace k58
