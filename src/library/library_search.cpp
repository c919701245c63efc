#include "library/library_search.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include <QString>

#include "library/search_words.h"
#include "platform/parallel.h"

namespace k58 {

namespace {

std::string lowered(std::string_view s) {
    if (std::all_of(s.begin(), s.end(), [](unsigned char c) { return c < 0x80; })) {
        std::string out(s);
        for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
        return out;
    }
    return QString::fromUtf8(s.data(), qsizetype(s.size())).toLower().toStdString();
}

std::string_view fileName(std::string_view key) {
    const auto slash = key.rfind('/');
    return slash == std::string_view::npos ? key : key.substr(slash + 1);
}

}  // namespace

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
    return lowered(text).find(word) != std::string::npos;
}

std::vector<std::pair<std::string, double>> LibrarySearch::rank(
    const std::vector<std::string>& words, const LibraryData& library,
    const std::unordered_map<std::string, SearchEntry>& entries) {
    std::vector<std::pair<std::string, double>> out;
    if (words.empty()) return out;
    std::vector<WordMatcher> matchers(words.begin(), words.end());
    std::vector<const std::pair<const std::string, KnownPhoto>*> photos;
    photos.reserve(library.known.size());
    for (const auto& p : library.known) photos.push_back(&p);
    // In parallel over slices of the catalogue, each slice's results kept in its order.
    constexpr std::size_t slice = 4096;
    std::vector<std::vector<std::pair<std::size_t, double>>> found((photos.size() + slice - 1) / slice);
    parallelFor(found.size(), [&](std::size_t c) {
        for (std::size_t i = c * slice; i < std::min(photos.size(), (c + 1) * slice); ++i) {
            const auto& [key, known] = *photos[i];
            const auto e = entries.find(key);
            const SearchEntry* entry = e == entries.end() ? nullptr : &e->second;
            const PhotoMeta* meta = nullptr;
            if (auto m = library.meta.find(key); m != library.meta.end()) meta = &m->second;
            auto inTexts = [&](const std::string& word) {
                if (containsWord(fileName(key), word) || containsWord(known.camera, word) ||
                    containsWord(known.lens, word))
                    return true;
                if (!meta) return false;
                if (containsWord(meta->caption, word)) return true;
                return std::any_of(meta->keywords.begin(), meta->keywords.end(),
                                   [&](const std::string& k) { return containsWord(k, word); });
            };
            double sum = 0;
            bool rejected = false;
            for (const auto& m : matchers) {
                const double content = entry ? m.score(*entry) : 0;
                // A content score at or above the text's needs no look at the texts.
                if (content >= textScore) sum += content;
                else if (inTexts(m.word())) sum += textScore;
                else if (content > 0) sum += content;
                else {
                    rejected = true;
                    break;
                }
            }
            if (!rejected) found[c].emplace_back(i, sum);
        }
    });
    for (const auto& part : found)
        for (const auto& [i, score] : part) out.emplace_back(photos[i]->first, score);
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
}

namespace {

// The distance of an encoded print from the target, read in place; none when it does not
// decode to as many finite values.
std::optional<float> distanceTo(const std::vector<float>& target, const std::string& bytes) {
    const std::size_t length = target.size();
    if (bytes.size() != 9 + length * 4 || bytes.compare(0, 4, "k58p") != 0 || bytes[4] != char(1)) return std::nullopt;
    float sum = 0;
    for (std::size_t i = 0; i < length; ++i) {
        std::uint32_t u;
        std::memcpy(&u, bytes.data() + 9 + 4 * i, 4);
        if constexpr (std::endian::native == std::endian::big) u = __builtin_bswap32(u);
        const float d = std::bit_cast<float>(u) - target[i];
        sum += d * d;
    }
    if (!std::isfinite(sum)) return std::nullopt;
    return std::sqrt(sum);
}

}  // namespace

float LibrarySearch::cutOff(const std::vector<float>& d) {
    if (d.empty()) return 0;
    const std::size_t m = std::min<std::size_t>(d.size(), 6);
    return std::max(d[0] * 1.8f, d[m - 1] * 1.15f);
}

std::vector<std::pair<std::string, float>> LibrarySearch::similar(
    const std::vector<float>& target, const std::unordered_map<std::string, SearchEntry>& entries,
    const std::string& except) {
    std::vector<std::pair<const std::string*, const std::string*>> prints;  // key, print
    prints.reserve(entries.size());
    for (const auto& [key, e] : entries)
        if (e.print && key != except) prints.emplace_back(&key, &*e.print);
    std::vector<std::optional<float>> distance(prints.size());
    constexpr std::size_t chunk = 2048;
    if (!target.empty())
        parallelFor((prints.size() + chunk - 1) / chunk, [&](std::size_t c) {
            for (std::size_t i = c * chunk; i < std::min(prints.size(), (c + 1) * chunk); ++i)
                distance[i] = distanceTo(target, *prints[i].second);
        });
    std::vector<std::pair<std::size_t, float>> found;
    found.reserve(prints.size());
    for (std::size_t i = 0; i < prints.size(); ++i)
        if (distance[i]) found.emplace_back(i, *distance[i]);
    // Only the nearest 80 are shown, and the cut-off reads only the first six.
    const std::size_t keep = std::min(found.size(), maxSimilar);
    auto nearer = [&](const auto& a, const auto& b) {
        return a.second < b.second || (a.second == b.second && a.first < b.first);
    };
    std::partial_sort(found.begin(), found.begin() + std::ptrdiff_t(keep), found.end(), nearer);
    found.resize(keep);
    std::vector<float> sorted;
    for (const auto& f : found) sorted.push_back(f.second);
    const float limit = cutOff(sorted);
    std::vector<std::pair<std::string, float>> out;
    for (const auto& [i, d] : found)
        if (d <= limit) out.emplace_back(*prints[i].first, d);
    return out;
}

}  // namespace k58
