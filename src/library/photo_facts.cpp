/*
 * Splits a photo list into known and unknown, then reads facts in parallel, one batch at a time.
 * Worker threads fill slots chosen by index, which keeps the photos' order without a lock.
 */
#include "library/photo_facts.h"

#include "edit/edit_store.h"
#include "platform/parallel.h"

#include <algorithm>

namespace k58 {

std::vector<QUrl> newPhotos(const std::vector<QUrl>& photos, const std::function<bool(const std::string& key)>& isKnown) {
    // The keys are made in slices across the pool: a found list of tens of thousands took
    // frames on one thread. `isKnown` only reads.
    constexpr std::size_t perTask = 2048;
    // Chars and not vector<bool>, whose neighbouring flags share a byte and would race between
    // tasks.
    std::vector<char> known(photos.size());
    // The count is rounded up: 5000 photos give 3 tasks, the last covering 4096 to 4999.
    parallelFor((photos.size() + perTask - 1) / perTask, [&](std::size_t task) {
        for (std::size_t i = task * perTask; i < std::min(photos.size(), (task + 1) * perTask); ++i)
            known[i] = isKnown(LibraryStore::key(photos[i])) ? 1 : 0;
    });
    std::vector<QUrl> out;
    for (std::size_t i = 0; i < photos.size(); ++i)
        if (!known[i]) out.push_back(photos[i]);
    return out;
}

std::size_t readFacts(const std::vector<QUrl>& photos, const std::function<void(std::vector<KnownPair>&&)>& publish,
                      std::stop_token stop, std::size_t batchSize) {
    // A batch size of 0 would never move the loop forward.
    batchSize = std::max<std::size_t>(batchSize, 1);
    std::size_t published = 0;
    for (std::size_t start = 0; start < photos.size() && !stop.stop_requested(); start += batchSize) {
        // The last batch may be shorter: 600 photos at 256 go out as 256, 256 and 88.
        const std::size_t count = std::min(batchSize, photos.size() - start);
        std::vector<KnownPair> batch(count);
        parallelFor(count, [&](std::size_t i) {
            const QUrl& url = photos[start + i];
            batch[i] = {LibraryStore::key(url), KnownPhoto::read(url)};
        });
        published += count;
        publish(std::move(batch));
    }
    return published;
}

}  // namespace k58
