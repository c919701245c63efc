#pragma once
// The library search laid out flat: for every known photo, its key, its searchable texts
// (file name, camera, lens, caption, keywords, lower-cased and joined), its labels as
// numbers into one vocabulary with their confidences, and its colour shares, each in one
// contiguous array. A search is then one parallel scan with no hash lookups, giving what
// LibrarySearch::rank gives over the same catalogue and entries.
//
// The table is a copy: it is rebuilt when the catalogue changes, and one photo's row is
// brought up to date when its index entry changes. Not thread-safe for writes; a const rank
// may run on any thread while no write does.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "library/library_data.h"
#include "library/search_index.h"

namespace k58 {

class SearchTable {
public:
    // Every known photo of `library` with its entry in `entries` (absent: no content) and the
    // names of the people its faces were named as, among `people` (kept for later entries).
    void build(const LibraryData& library, const std::unordered_map<std::string, SearchEntry>& entries,
               const std::vector<Person>& people = {});
    // The photo's index entry is now `entry` (null: it has none). A key that is no known
    // photo of the built catalogue is ignored.
    void setEntry(const std::string& key, const SearchEntry* entry);
    // The photo's texts are read again from `library` (its caption or keywords changed). A
    // key that is no known photo of the built catalogue, or of `library`, is ignored.
    void setTexts(const std::string& key, const LibraryData& library);
    // Whether texts read again have left more unused bytes than used ones.
    bool wasteful() const { return unusedTextBytes_ > texts_.size() / 2; }

    // LibrarySearch::rank over the catalogue and entries the table holds: photo key → score,
    // best first; equal scores keep the table's order.
    std::vector<std::pair<std::string, double>> rank(const std::vector<std::string>& words) const;
    // The keys of the same photos in the same order, without their scores; `plain`, when
    // given, is set to whether each is a plain path (plainStoredPath).
    std::vector<std::string> rankedKeys(const std::vector<std::string>& words, bool* plain = nullptr) const;

    std::size_t size() const { return keyAt_.empty() ? 0 : keyAt_.size() - 1; }

private:
    struct Row {
        std::size_t textsAt = 0;                     // range in texts_
        std::uint32_t textLength = 0;
        std::uint32_t labelsAt = 0, labelCount = 0;  // range in labels_
        std::uint32_t namesAt = 0, namesLength = 0;  // range in names_
        bool hasEntry = false;
        bool plainKey = false;  // the key is a plain path, read once at the build
    };
    struct Label {
        std::uint32_t id;  // into vocabulary_
        float confidence;
    };
    static constexpr std::size_t kColours = 14;
    // Label identifiers as numbers, in the order first seen.
    struct Vocabulary {
        std::vector<std::string> words;
        std::unordered_map<std::string, std::uint32_t> ids;
        std::uint32_t id(const std::string& label);
    };

    std::string_view key(std::size_t row) const { return std::string_view(keys_).substr(keyAt_[row], keyAt_[row + 1] - keyAt_[row]); }
    std::string_view texts(std::size_t row) const {
        return std::string_view(texts_).substr(rows_[row].textsAt, rows_[row].textLength);
    }
    std::string_view names(std::size_t row) const {
        return std::string_view(names_).substr(rows_[row].namesAt, rows_[row].namesLength);
    }
    std::optional<std::uint32_t> rowOf(std::string_view key);
    // The hits of one slice of rows, best first (equal scores in row order): their rows and
    // scores, and their keys.
    struct Hits {
        std::vector<std::pair<std::uint32_t, double>> rows;
        std::vector<std::string> keys;
        bool plain = true;  // every hit's key is a plain path
    };
    // Each slice's hits, the slices in row order.
    std::vector<Hits> hitsBySlice(const std::vector<std::string>& words) const;
    void fill(std::size_t row, const SearchEntry* entry);

    std::string keys_;
    std::vector<std::size_t> keyAt_;   // row → start in keys_; one more than rows
    std::string texts_;                // each row's texts, lower-cased, each ending in NUL
    std::size_t unusedTextBytes_ = 0;  // of texts read again
    std::vector<Row> rows_;
    std::vector<Label> labels_;        // rows' labels; a row that outgrows its range moves to the end
    std::vector<Person> people_;       // the named people
    std::string names_;                // each row's people's names, lower-cased, each ending in NUL
    std::vector<float> colours_;       // row × 14 shares, in ColourWords::all's order; 0 when absent
    Vocabulary vocabulary_;
    std::unordered_map<std::string_view, std::uint32_t> rowOf_;  // key (in keys_) → row; made at the first mend
};

}  // namespace k58
