#pragma once
// Ranking the whole library for a search text (by what the index saw and by each photo's
// own texts) and for likeness to one photo (by print distance, with a cut-off that follows
// how near the nearest are). Pure functions over copies; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "library/library_data.h"
#include "library/search_index.h"

namespace k58 {

struct LibrarySearch {
    // What a word found in a photo's own texts is worth.
    static constexpr double textScore = 1.5;
    static constexpr std::size_t maxSimilar = 80;

    // Photo key → score, best first (stable: equal scores keep the catalogue's order), of
    // every known photo that answers to every word, by content or by its file name, camera,
    // lens, caption, keywords or the names of the people its faces were named as (among
    // `people`). `entries` is read in place (the caller holds its lock).
    static std::vector<std::pair<std::string, double>> rank(const std::vector<std::string>& words,
                                                            const LibraryData& library,
                                                            const std::unordered_map<std::string, SearchEntry>& entries,
                                                            const std::vector<Person>& people = {});
    // Whether one of the entry's faces was named as a person of `people` whose name contains
    // the lower-cased `word`.
    static bool namesPerson(const SearchEntry& entry, const std::vector<Person>& people, const std::string& word);
    // Whether `text` contains the lower-cased `word`, ignoring case.
    static bool containsWord(std::string_view text, const std::string& word);
    // `text` lower-cased the way containsWord compares it.
    static std::string lowerCased(std::string_view text);
    // The last path component of a photo key, the name a search reads.
    static std::string_view fileName(std::string_view key);

    // The photos like `target` among `entries` (all but `except`), nearest first (equal
    // distances in the order of their keys): of the first 80 by distance, those within
    // max(d1 × 1.8, dm × 1.15) with m = min(n, 6). Prints that do not decode to as many finite
    // values as the target are left out. The prints are read laid out flat, in parallel; a
    // search index's entries keep theirs between changes (print_table.h). The caller holds
    // the index's lock.
    static std::vector<std::pair<std::string, float>> similar(const std::vector<float>& target,
                                                              const std::unordered_map<std::string, SearchEntry>& entries,
                                                              const std::string& except);
    static float cutOff(const std::vector<float>& sortedDistances);
};

}  // namespace k58
