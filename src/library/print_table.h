#pragma once
// The pattern prints of a search index laid out flat, for the search of similar photos: one
// contiguous run of floats per photo, so a pass over all of them reads memory in order
// instead of chasing each entry and its print. An index keeps its table between changes
// (by the address of its entries); any other map of entries is laid out for each search.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "library/search_index.h"

namespace k58 {

struct PrintTable {
    std::vector<std::string> keys;
    std::vector<std::size_t> at;  // row → its first value; one more than rows
    std::vector<float> values;
    std::size_t size() const { return keys.size(); }
};

// The pattern prints of `entries`, in the entries' order.
PrintTable printTable(const std::unordered_map<std::string, SearchEntry>& entries);

// The table for `entries`: kept while they are an index's and unchanged, else made now. The
// caller holds the index's lock.
std::shared_ptr<const PrintTable> printsOf(const std::unordered_map<std::string, SearchEntry>& entries);
// An index keeps (true) or no longer keeps a table for its entries; a change drops it.
void keepPrints(const void* entries, bool keep);
void printsChanged(const void* entries);

}  // namespace k58
