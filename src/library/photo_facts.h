#pragma once
// Reading the facts of many photos off the window's thread: the photos of a list the
// catalogue does not know yet, their facts read in parallel and handed over in batches, so
// a folder of tens of thousands of photos fills the catalogue as it is read.
#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include <QUrl>

#include "library/known_photo.h"

namespace k58 {

using KnownPair = std::pair<std::string, KnownPhoto>;  // catalogue key, facts

// The photos whose catalogue key `isKnown` does not know, in the given order.
std::vector<QUrl> newPhotos(const std::vector<QUrl>& photos, const std::function<bool(const std::string& key)>& isKnown);

// Reads KnownPhoto::read of every photo, several at a time, and hands (key, facts) pairs to
// `publish` in batches of at most `batchSize`, in the photos' order, on the calling thread.
// Stops between batches once `stop` is requested (what was read so far is published).
// Returns how many pairs were published.
std::size_t readFacts(const std::vector<QUrl>& photos, const std::function<void(std::vector<KnownPair>&&)>& publish,
                      std::stop_token stop = {}, std::size_t batchSize = 256);

}  // namespace k58
