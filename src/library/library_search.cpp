#include "library/library_search.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_set>

#include <QString>

#include "library/print_table.h"
#include "library/search_words.h"
#include "platform/parallel.h"

namespace k58 {

namespace {

using KeySet = std::unordered_set<std::string_view>;

// For each word, the photos whose caption or keywords hold it: one pass over the metadata, in
// parallel over its buckets, so that the photos' pass probes a small set (most often empty)
// instead of looking every photo up in the metadata.
std::vector<KeySet> captionsAndKeywordsHolding(const std::vector<WordMatcher>& words,
                                               const std::unordered_map<std::string, PhotoMeta>& meta) {
    constexpr std::size_t slice = 4096;
    const std::size_t buckets = meta.bucket_count();
    std::vector<std::vector<std::vector<std::string_view>>> found(
        (buckets + slice - 1) / slice, std::vector<std::vector<std::string_view>>(words.size()));
    parallelFor(found.size(), [&](std::size_t c) {
        for (std::size_t b = c * slice; b < std::min(buckets, (c + 1) * slice); ++b) {
            for (auto node = meta.begin(b); node != meta.end(b); ++node) {
                const PhotoMeta& m = node->second;
                if (m.caption.empty() && m.keywords.empty()) continue;
                for (std::size_t w = 0; w < words.size(); ++w) {
                    const std::string& word = words[w].word();
                    if (LibrarySearch::containsWord(m.caption, word) ||
                        std::any_of(m.keywords.begin(), m.keywords.end(),
                                    [&](const std::string& k) { return LibrarySearch::containsWord(k, word); }))
                        found[c][w].push_back(node->first);
                }
            }
        }
    });
    std::vector<KeySet> out(words.size());
    for (const auto& part : found)
        for (std::size_t w = 0; w < words.size(); ++w) out[w].insert(part[w].begin(), part[w].end());
    return out;
}

}  // namespace

std::string LibrarySearch::lowerCased(std::string_view s) {
    if (std::all_of(s.begin(), s.end(), [](unsigned char c) { return c < 0x80; })) {
        std::string out(s);
        for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
        return out;
    }
    return QString::fromUtf8(s.data(), qsizetype(s.size())).toLower().toStdString();
}

std::string_view LibrarySearch::fileName(std::string_view key) {
    const auto slash = key.rfind('/');
    return slash == std::string_view::npos ? key : key.substr(slash + 1);
}

bool LibrarySearch::containsWord(std::string_view text, const std::string& word) {
    if (word.empty()) return true;
    if (std::all_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x80; })) {
        // Plain ASCII text: compared in place, with nothing allocated.
        if (text.size() < word.size()) return false;
        for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
            std::size_t j = 0;
            while (j < word.size() && std::tolower(static_cast<unsigned char>(text[i + j])) ==
                                          static_cast<unsigned char>(word[j]))
                ++j;
            if (j == word.size()) return true;
        }
        return false;
    }
    return lowerCased(text).find(word) != std::string::npos;
}

bool LibrarySearch::namesPerson(const SearchEntry& entry, const std::vector<Person>& people, const std::string& word) {
    for (const auto& face : entry.faces) {
        if (!face.person) continue;
        for (const auto& p : people)
            if (p.id == *face.person && containsWord(p.name, word)) return true;
    }
    return false;
}

std::vector<std::pair<std::string, double>> LibrarySearch::rank(
    const std::vector<std::string>& words, const LibraryData& library,
    const std::unordered_map<std::string, SearchEntry>& entries, const std::vector<Person>& people) {
    std::vector<std::pair<std::string, double>> out;
    if (words.empty()) return out;
    std::vector<WordMatcher> matchers(words.begin(), words.end());
    // In parallel over slices of the catalogue's buckets, read where they lie: walking 100,000
    // scattered nodes into a list first would cost more than the matching. Each slice keeps
    // its results in its buckets' order.
    using Known = std::pair<const std::string, KnownPhoto>;
    const std::vector<KeySet> inMeta = captionsAndKeywordsHolding(matchers, library.meta);
    const auto& known = library.known;
    constexpr std::size_t slice = 4096;
    const std::size_t buckets = known.bucket_count();
    std::vector<std::vector<std::pair<const Known*, double>>> found((buckets + slice - 1) / slice);
    parallelFor(found.size(), [&](std::size_t c) {
        std::vector<WordMatcher::LabelVerdicts> verdicts(matchers.size());
        for (std::size_t b = c * slice; b < std::min(buckets, (c + 1) * slice); ++b) {
            for (auto node = known.begin(b); node != known.end(b); ++node) {
                // Plain references, not a structured binding: clang refuses those inside lambdas.
                const auto& key = node->first;
                const auto& photo = node->second;
                const auto e = entries.find(key);
                const SearchEntry* entry = e == entries.end() ? nullptr : &e->second;
                auto inTexts = [&](std::size_t w) {
                    const std::string& word = matchers[w].word();
                    return containsWord(fileName(key), word) || containsWord(photo.camera, word) ||
                           containsWord(photo.lens, word) || (!inMeta[w].empty() && inMeta[w].contains(key)) ||
                           (entry && !people.empty() && namesPerson(*entry, people, word));
                };
                double sum = 0;
                bool rejected = false;
                for (std::size_t w = 0; w < matchers.size(); ++w) {
                    const WordMatcher& m = matchers[w];
                    const double content = entry ? m.score(*entry, verdicts[w]) : 0;
                    // A content score at or above the text's needs no look at the texts.
                    if (content >= textScore) sum += content;
                    else if (inTexts(w)) sum += textScore;
                    else if (content > 0) sum += content;
                    else {
                        rejected = true;
                        break;
                    }
                }
                if (!rejected) found[c].emplace_back(&*node, sum);
            }
        }
    });
    // Sorted as pointers; the keys are copied once, in their final order.
    std::vector<std::pair<const Known*, double>> all;
    for (const auto& part : found) all.insert(all.end(), part.begin(), part.end());
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    out.reserve(all.size());
    for (const auto& [photo, score] : all) out.emplace_back(photo->first, score);
    return out;
}

namespace {

// The distance of a print's values from the target; none when it is not finite. Eight
// running sums, so the loop runs in vector lanes instead of waiting on one sum's additions.
std::optional<float> distanceTo(const std::vector<float>& target, const float* values) {
    const std::size_t length = target.size();
    const float* want = target.data();
    constexpr std::size_t lanes = 8;
    float sums[lanes] = {};
    std::size_t i = 0;
    for (; i + lanes <= length; i += lanes)
        for (std::size_t j = 0; j < lanes; ++j) {
            const float d = values[i + j] - want[i + j];
            sums[j] += d * d;
        }
    for (; i < length; ++i) {
        const float d = values[i] - want[i];
        sums[i % lanes] += d * d;
    }
    const float sum = ((sums[0] + sums[4]) + (sums[1] + sums[5])) + ((sums[2] + sums[6]) + (sums[3] + sums[7]));
    if (!std::isfinite(sum)) return std::nullopt;
    return std::sqrt(sum);
}

}  // namespace

float LibrarySearch::cutOff(const std::vector<float>& d) {
    if (d.empty()) return 0;
    const std::size_t m = std::min<std::size_t>(d.size(), 6);
    return std::max(d[0] * 1.8f, d[m - 1] * 1.15f);
}

PrintTable printTable(const std::unordered_map<std::string, SearchEntry>& entries) {
    // A pattern print: "k58p", its kind's byte, the count and whole floats.
    auto pattern = [](const std::optional<std::string>& p) {
        return p && p->size() >= 9 && (p->size() - 9) % 4 == 0 && std::memcmp(p->data(), "k58p\x01", 5) == 0;
    };
    PrintTable table;
    std::size_t rows = 0, values = 0;
    for (const auto& [key, e] : entries)
        if (pattern(e.print)) ++rows, values += (e.print->size() - 9) / 4;
    table.keys.reserve(rows);
    table.at.reserve(rows + 1);
    table.values.resize(values);
    table.at.push_back(0);
    float* out = table.values.data();
    for (const auto& [key, e] : entries) {
        if (!pattern(e.print)) continue;
        const std::size_t n = (e.print->size() - 9) / 4;
        for (std::size_t i = 0; i < n; ++i) {
            std::uint32_t u;
            std::memcpy(&u, e.print->data() + 9 + 4 * i, 4);
            if constexpr (std::endian::native == std::endian::big) u = __builtin_bswap32(u);
            *out++ = std::bit_cast<float>(u);
        }
        table.keys.push_back(key);
        table.at.push_back(table.at.back() + n);
    }
    return table;
}

namespace {

// The index's tables, by the address of their entries; null until made.
struct KeptPrints {
    std::mutex lock;
    std::unordered_map<const void*, std::shared_ptr<const PrintTable>> tables;
};

KeptPrints& kept() {
    static auto* k = new KeptPrints;  // never destroyed: an index may go at the process's end
    return *k;
}

}  // namespace

void keepPrints(const void* entries, bool keep) {
    KeptPrints& k = kept();
    std::lock_guard hold(k.lock);
    if (keep) k.tables[entries] = nullptr;
    else k.tables.erase(entries);
}

void printsChanged(const void* entries) {
    KeptPrints& k = kept();
    std::lock_guard hold(k.lock);
    if (auto it = k.tables.find(entries); it != k.tables.end()) it->second.reset();
}

std::shared_ptr<const PrintTable> printsOf(const std::unordered_map<std::string, SearchEntry>& entries) {
    KeptPrints& k = kept();
    {
        std::lock_guard hold(k.lock);
        if (auto it = k.tables.find(&entries); it != k.tables.end() && it->second) return it->second;
    }
    auto made = std::make_shared<const PrintTable>(printTable(entries));
    std::lock_guard hold(k.lock);
    if (auto it = k.tables.find(&entries); it != k.tables.end()) it->second = made;
    return made;
}

std::vector<std::pair<std::string, float>> LibrarySearch::similar(
    const std::vector<float>& target, const std::unordered_map<std::string, SearchEntry>& entries,
    const std::string& except) {
    if (target.empty()) return {};
    const std::shared_ptr<const PrintTable> table = printsOf(entries);
    const PrintTable& prints = *table;
    // Parallel slices of rows, each keeping its own nearest (one more than shown, so leaving
    // out `except` afterwards still leaves enough; keys are read only for the few kept).
    using Found = std::pair<std::size_t, float>;  // row, distance
    auto nearer = [&](const Found& a, const Found& b) {
        return a.second < b.second || (a.second == b.second && prints.keys[a.first] < prints.keys[b.first]);
    };
    constexpr std::size_t slice = 4096, perSlice = maxSimilar + 1;
    const std::size_t length = target.size();
    std::vector<std::vector<Found>> found((prints.size() + slice - 1) / slice);
    parallelFor(found.size(), [&](std::size_t c) {
        std::vector<Found>& mine = found[c];
        for (std::size_t r = c * slice; r < std::min(prints.size(), (c + 1) * slice); ++r)
            if (prints.at[r + 1] - prints.at[r] == length)
                if (auto d = distanceTo(target, prints.values.data() + prints.at[r])) mine.emplace_back(r, *d);
        if (mine.size() > perSlice) {
            std::nth_element(mine.begin(), mine.begin() + std::ptrdiff_t(perSlice), mine.end(), nearer);
            mine.resize(perSlice);
        }
    });
    std::vector<Found> all;
    for (auto& f : found)
        for (const Found& x : f)
            if (prints.keys[x.first] != except) all.push_back(x);
    // Only the nearest 80 are shown, and the cut-off reads only the first six.
    const std::size_t keep = std::min(all.size(), maxSimilar);
    std::partial_sort(all.begin(), all.begin() + std::ptrdiff_t(keep), all.end(), nearer);
    all.resize(keep);
    std::vector<float> sorted;
    for (const auto& f : all) sorted.push_back(f.second);
    const float limit = cutOff(sorted);
    std::vector<std::pair<std::string, float>> out;
    for (const auto& [row, d] : all)
        if (d <= limit) out.emplace_back(prints.keys[row], d);
    return out;
}

}  // namespace k58
