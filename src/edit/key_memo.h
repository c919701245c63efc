#pragma once
// Lists of keys turned into URLs at once (found photos, collections): the URLs made without
// the photo-key memo, which then learns them all in one hold of its lock, instead of one
// hold per photo taken in turn by every thread making them.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class QUrl;

namespace k58 {

// The URL LibraryStore::url(key) gives, the memo left as it is.
QUrl unlearntUrl(std::string_view key);

// Tells the memo each URL's key, of the first `count` at most: keys[i] must be what
// LibraryStore::key(urls[i]) gives.
void learnKeys(const std::vector<QUrl>& urls, const std::vector<std::string>& keys, std::size_t count = std::size_t(-1));

}  // namespace k58
