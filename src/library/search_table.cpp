#include "library/search_table.h"

#include <algorithm>
#include <cstddef>
#include <functional>

#include "library/library_search.h"
#include "library/search_words.h"
#include "library/source_list.h"
#include "platform/parallel.h"

namespace k58 {

namespace {

constexpr char kBetweenTexts = '\0';
constexpr std::size_t kRowsPerTask = 4096;

}  // namespace

std::uint32_t SearchTable::Vocabulary::id(const std::string& label) {
    const auto [it, fresh] = ids.try_emplace(label, std::uint32_t(words.size()));
    if (fresh) words.push_back(label);
    return it->second;
}

namespace {

// A photo's texts as a search reads them, each lower-cased and ended by the separator.
void appendTexts(std::string& pool, const std::string& key, const KnownPhoto& photo, const LibraryData& library) {
    auto add = [&](std::string_view text) {
        pool += LibrarySearch::lowerCased(text);
        pool += kBetweenTexts;
    };
    add(LibrarySearch::fileName(key));
    add(photo.camera);
    add(photo.lens);
    if (const auto m = library.meta.find(key); m != library.meta.end()) {
        add(m->second.caption);
        for (const auto& k : m->second.keywords) add(k);
    }
}

// The names of the people the entry's faces were named as, each lower-cased and ended by the
// separator, each once.
void appendNames(std::string& pool, const SearchEntry* entry, const std::vector<Person>& people) {
    if (!entry || people.empty()) return;
    std::vector<const Person*> added;
    for (const auto& face : entry->faces) {
        if (!face.person) continue;
        for (const auto& p : people)
            if (p.id == *face.person && std::find(added.begin(), added.end(), &p) == added.end()) {
                added.push_back(&p);
                pool += LibrarySearch::lowerCased(p.name);
                pool += kBetweenTexts;
            }
    }
}

void readColours(const SearchEntry* entry, float* shares) {
    std::fill(shares, shares + ColourWords::all.size(), 0.0f);
    if (!entry) return;
    for (const auto& [word, share] : entry->colours)
        for (std::size_t c = 0; c < ColourWords::all.size(); ++c)
            if (word == ColourWords::all[c]) shares[c] = share;
}

}  // namespace

void SearchTable::fill(std::size_t row, const SearchEntry* entry) {
    Row& r = rows_[row];
    readColours(entry, colours_.data() + row * kColours);
    r.hasEntry = entry != nullptr;
    r.namesAt = std::uint32_t(names_.size());
    appendNames(names_, entry, people_);
    r.namesLength = std::uint32_t(names_.size() - r.namesAt);
    const auto count = entry ? std::uint32_t(entry->labels.size()) : 0;
    if (count > r.labelCount) {
        // Its old range is too short: the row's labels move to the end (the old range is
        // left unused until the next build).
        r.labelsAt = std::uint32_t(labels_.size());
        labels_.resize(labels_.size() + count);
    }
    r.labelCount = count;
    if (!entry) return;
    std::uint32_t i = r.labelsAt;
    for (const auto& [label, confidence] : entry->labels) labels_[i++] = {vocabulary_.id(label), confidence};
}

void SearchTable::build(const LibraryData& library, const std::unordered_map<std::string, SearchEntry>& entries,
                        const std::vector<Person>& people) {
    *this = SearchTable();
    people_ = people;
    const auto& known = library.known;
    const std::size_t n = known.size(), buckets = known.bucket_count();

    // Slices of the catalogue's buckets made in parallel, each read where its photos lie (a
    // walk of 100,000 scattered nodes into a list first cost a third of the build on one
    // thread), each with its own pools and vocabulary, then joined in the buckets' order, the
    // order the plain search walks them in.
    struct Slice {
        std::string keys, texts, names;
        std::vector<std::size_t> keyAt;
        std::vector<Row> rows;
        std::vector<Label> labels;
        std::vector<float> colours;
        Vocabulary vocabulary;
    };
    std::vector<Slice> slices((buckets + kRowsPerTask - 1) / kRowsPerTask);
    parallelFor(slices.size(), [&](std::size_t s) {
        Slice& slice = slices[s];
        for (std::size_t b = s * kRowsPerTask; b < std::min(buckets, (s + 1) * kRowsPerTask); ++b) {
            for (auto node = known.begin(b); node != known.end(b); ++node) {
                const std::string& key = node->first;
                const KnownPhoto& photo = node->second;
                slice.keyAt.push_back(slice.keys.size());
                slice.keys += key;
                Row& r = slice.rows.emplace_back();
                r.plainKey = plainStoredPath(key);
                r.textsAt = slice.texts.size();
                appendTexts(slice.texts, key, photo, library);
                r.textLength = std::uint32_t(slice.texts.size() - r.textsAt);
                const auto e = entries.find(key);
                const SearchEntry* entry = e == entries.end() ? nullptr : &e->second;
                slice.colours.resize(slice.colours.size() + kColours);
                readColours(entry, slice.colours.data() + slice.colours.size() - kColours);
                r.hasEntry = entry != nullptr;
                r.namesAt = std::uint32_t(slice.names.size());
                appendNames(slice.names, entry, people_);
                r.namesLength = std::uint32_t(slice.names.size() - r.namesAt);
                r.labelsAt = std::uint32_t(slice.labels.size());
                r.labelCount = entry ? std::uint32_t(entry->labels.size()) : 0;
                if (entry)
                    for (const auto& [label, confidence] : entry->labels)
                        slice.labels.push_back({slice.vocabulary.id(label), confidence});
            }
        }
    });

    std::size_t keyBytes = 0, textBytes = 0, labelCount = 0;
    for (const auto& slice : slices) {
        keyBytes += slice.keys.size();
        textBytes += slice.texts.size();
        labelCount += slice.labels.size();
    }
    keys_.reserve(keyBytes);
    texts_.reserve(textBytes);
    keyAt_.reserve(n + 1);
    rows_.reserve(n);
    labels_.reserve(labelCount);
    colours_.reserve(n * kColours);
    for (auto& slice : slices) {
        std::vector<std::uint32_t> ids;
        ids.reserve(slice.vocabulary.words.size());
        for (const auto& label : slice.vocabulary.words) ids.push_back(vocabulary_.id(label));
        const auto labelBase = std::uint32_t(labels_.size());
        for (auto l : slice.labels) labels_.push_back({ids[l.id], l.confidence});
        for (Row r : slice.rows) {
            r.labelsAt += labelBase;
            r.textsAt += texts_.size();
            r.namesAt += std::uint32_t(names_.size());
            rows_.push_back(r);
        }
        for (auto at : slice.keyAt) keyAt_.push_back(keys_.size() + at);
        keys_ += slice.keys;
        texts_ += slice.texts;
        names_ += slice.names;
        colours_.insert(colours_.end(), slice.colours.begin(), slice.colours.end());
    }
    keyAt_.push_back(keys_.size());
}

std::optional<std::uint32_t> SearchTable::rowOf(std::string_view key) {
    if (rowOf_.empty()) {
        // Made at the first mend: a table that is only searched never needs it.
        rowOf_.reserve(size());
        for (std::size_t r = 0; r < size(); ++r) rowOf_.emplace(this->key(r), std::uint32_t(r));
    }
    const auto it = rowOf_.find(key);
    if (it == rowOf_.end()) return std::nullopt;
    return it->second;
}

void SearchTable::setEntry(const std::string& key, const SearchEntry* entry) {
    if (const auto row = rowOf(key)) fill(*row, entry);
}

void SearchTable::setTexts(const std::string& key, const LibraryData& library) {
    const auto row = rowOf(key);
    const auto photo = library.known.find(key);
    if (!row || photo == library.known.end()) return;
    Row& r = rows_[*row];
    unusedTextBytes_ += r.textLength;
    r.textsAt = texts_.size();
    appendTexts(texts_, key, photo->second, library);
    r.textLength = std::uint32_t(texts_.size() - r.textsAt);
}

std::vector<SearchTable::Hits> SearchTable::hitsBySlice(const std::vector<std::string>& words) const {
    if (words.empty()) return {};
    // Each word made ready once: its colour's column, or its verdict on every label of the
    // vocabulary.
    struct Word {
        std::string_view text;
        int colour = -1;
        std::vector<char> hits;
        bool holdsSeparator = false;
    };
    std::vector<Word> prepared;
    prepared.reserve(words.size());
    for (const auto& w : words) {
        const WordMatcher m(w);
        Word p;
        p.text = w;
        p.holdsSeparator = w.find(kBetweenTexts) != std::string::npos;
        if (const char* c = m.colour()) {
            p.colour = int(std::find_if(ColourWords::all.begin(), ColourWords::all.end(),
                                        [&](const char* a) { return std::string_view(a) == c; }) -
                           ColourWords::all.begin());
        } else {
            p.hits.resize(vocabulary_.words.size());
            for (std::size_t id = 0; id < p.hits.size(); ++id) p.hits[id] = m.labelHits(vocabulary_.words[id]);
        }
        prepared.push_back(std::move(p));
    }
    auto inTexts = [&](std::size_t row, const Word& w) {
        if (!w.holdsSeparator && names(row).find(w.text) != std::string_view::npos) return true;
        const std::string_view t = texts(row);
        if (!w.holdsSeparator) return t.find(w.text) != std::string_view::npos;
        // A word that holds the separator is looked for text by text, as the plain search does.
        for (std::size_t from = 0; from < t.size();) {
            const std::size_t to = t.find(kBetweenTexts, from);
            if (t.substr(from, to - from).find(w.text) != std::string_view::npos) return true;
            from = to + 1;
        }
        return false;
    };
    auto content = [&](std::size_t row, const Word& w) {
        const Row& r = rows_[row];
        if (!r.hasEntry) return 0.0;
        if (w.colour >= 0) {
            const double share = double(colours_[row * kColours + std::size_t(w.colour)]);
            return share >= 0.04 ? 1 + share : 0.0;
        }
        double best = -1;
        for (std::uint32_t i = r.labelsAt; i < r.labelsAt + r.labelCount; ++i)
            if (double(labels_[i].confidence) > best && w.hits[labels_[i].id]) best = double(labels_[i].confidence);
        return best < 0 ? 0.0 : 1 + best;
    };
    // Higher scores first, equal ones in the table's order: as a stable sort by score of the
    // hits in row order.
    auto before = [](const std::pair<std::uint32_t, double>& a, const std::pair<std::uint32_t, double>& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    };
    const std::size_t n = size();
    std::vector<Hits> found((n + kRowsPerTask - 1) / kRowsPerTask);
    // Each slice's keys are made where its hits were found, from rows near one another, in
    // the same round as the scan: a round of its own after the merge read tens of thousands
    // of scattered keys across a busy pool.
    parallelFor(found.size(), [&](std::size_t task) {
        Hits& hits = found[task];
        for (std::size_t row = task * kRowsPerTask; row < std::min(n, (task + 1) * kRowsPerTask); ++row) {
            double sum = 0;
            bool rejected = false;
            for (const Word& w : prepared) {
                const double c = content(row, w);
                if (c >= LibrarySearch::textScore) sum += c;
                else if (inTexts(row, w)) sum += LibrarySearch::textScore;
                else if (c > 0) sum += c;
                else {
                    rejected = true;
                    break;
                }
            }
            if (!rejected) hits.rows.emplace_back(std::uint32_t(row), sum);
        }
        std::sort(hits.rows.begin(), hits.rows.end(), before);
        hits.keys.reserve(hits.rows.size());
        for (const auto& hit : hits.rows) {
            hits.keys.emplace_back(key(hit.first));
            hits.plain = hits.plain && rows_[hit.first].plainKey;
        }
    });
    return found;
}

namespace {

// Calls take(slice, i, place) for the slices' hits from next[s] to end[s] of each slice s,
// `place` counting up from `first` best first across them (equal scores in row order, the
// slices holding ascending ranges of rows): each hit one step down a heap of the slices' next
// hits, where merging the slices pairwise took several rounds across the pool.
template <class Hits, class Take>
void mergeHits(const std::vector<Hits>& slices, std::vector<std::size_t> next, const std::vector<std::size_t>& end,
               std::size_t first, const Take& take) {
    struct Head {
        double score;
        std::uint32_t row, slice;
    };
    // Whether a's hit comes after b's.
    auto after = [](const Head& a, const Head& b) { return a.score != b.score ? a.score < b.score : a.row > b.row; };
    auto head = [&](std::size_t s) {
        const auto& hit = slices[s].rows[next[s]];
        return Head{hit.second, hit.first, std::uint32_t(s)};
    };
    std::vector<Head> heap;
    for (std::size_t s = 0; s < slices.size(); ++s)
        if (next[s] < end[s]) heap.push_back(head(s));
    std::make_heap(heap.begin(), heap.end(), after);
    std::size_t place = first;
    while (!heap.empty()) {
        const std::uint32_t s = heap.front().slice;
        take(s, next[s], place++);
        if (++next[s] < end[s]) {
            // The slice's next hit takes the top's place and sinks to where it belongs.
            const Head moved = head(s);
            std::size_t at = 0;
            for (;;) {
                std::size_t child = 2 * at + 1;
                if (child >= heap.size()) break;
                if (child + 1 < heap.size() && after(heap[child], heap[child + 1])) ++child;
                if (!after(moved, heap[child])) break;
                heap[at] = heap[child];
                at = child;
            }
            heap[at] = moved;
        } else {
            std::pop_heap(heap.begin(), heap.end(), after);
            heap.pop_back();
        }
    }
}

// Calls take(slice, i, place) for every hit of the slices, `place` its position best first
// across them all. The scores are cut into bands of whole score values, from a sample of
// them, and the bands merged side by side: ties never straddle two bands, so each band is in
// its final order on its own.
template <class Hits, class Take>
void eachBestFirst(const std::vector<Hits>& slices, const Take& take) {
    constexpr std::size_t kBands = 8, kSampleEvery = 64;
    std::vector<double> samples;
    for (const auto& slice : slices)
        for (std::size_t i = 0; i < slice.rows.size(); i += kSampleEvery) samples.push_back(slice.rows[i].second);
    if (samples.empty()) return;
    std::sort(samples.begin(), samples.end(), std::greater<>());
    // Band b holds the scores above cuts[b] and at or below cuts[b - 1], descending.
    std::vector<double> cuts;
    for (std::size_t b = 1; b < kBands; ++b) {
        const double cut = samples[b * samples.size() / kBands];
        if (cuts.empty() || cut < cuts.back()) cuts.push_back(cut);
    }
    const std::size_t bands = cuts.size() + 1;
    // starts[b][s]: where band b begins in slice s; the last band ends at the slice's end.
    std::vector<std::vector<std::size_t>> starts(bands + 1, std::vector<std::size_t>(slices.size()));
    std::vector<std::size_t> firsts(bands + 1, 0);
    for (std::size_t s = 0; s < slices.size(); ++s) {
        const auto& rows = slices[s].rows;
        for (std::size_t b = 1; b < bands; ++b)
            starts[b][s] = std::size_t(std::partition_point(rows.begin(), rows.end(), [&](const auto& hit) {
                                           return hit.second > cuts[b - 1];
                                       }) - rows.begin());
        starts[bands][s] = rows.size();
    }
    for (std::size_t b = 0; b < bands; ++b) {
        firsts[b + 1] = firsts[b];
        for (std::size_t s = 0; s < slices.size(); ++s) firsts[b + 1] += starts[b + 1][s] - starts[b][s];
    }
    parallelFor(bands, [&](std::size_t b) { mergeHits(slices, starts[b], starts[b + 1], firsts[b], take); });
}

template <class Hits>
std::size_t hitCount(const std::vector<Hits>& slices) {
    std::size_t count = 0;
    for (const auto& s : slices) count += s.rows.size();
    return count;
}

}  // namespace

std::vector<std::pair<std::string, double>> SearchTable::rank(const std::vector<std::string>& words) const {
    auto slices = hitsBySlice(words);
    std::vector<std::pair<std::string, double>> out(hitCount(slices));
    eachBestFirst(slices, [&](std::size_t s, std::size_t i, std::size_t place) {
        out[place] = {std::move(slices[s].keys[i]), slices[s].rows[i].second};
    });
    return out;
}

std::vector<std::string> SearchTable::rankedKeys(const std::vector<std::string>& words, bool* plain) const {
    // The keys made where their hits were found are moved into the list a found source keeps.
    auto slices = hitsBySlice(words);
    if (plain) *plain = std::all_of(slices.begin(), slices.end(), [](const Hits& h) { return h.plain; });
    std::vector<std::string> out(hitCount(slices));
    eachBestFirst(slices, [&](std::size_t s, std::size_t i, std::size_t place) { out[place] = std::move(slices[s].keys[i]); });
    return out;
}

}  // namespace k58
