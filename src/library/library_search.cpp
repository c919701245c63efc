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

// The distance of an encoded print from a decoded one, without decoding it whole; none
// when it is not a print of the same length.
std::optional<float> distanceTo(const std::vector<float>& target, std::string_view bytes) {
    if (bytes.size() != 9 + target.size() * 4 || bytes.substr(0, 4) != "k58p" || bytes[4] != char(1))
        return std::nullopt;
    float sum = 0;
    const char* p = bytes.data() + 9;
    for (std::size_t i = 0; i < target.size(); ++i) {
        std::uint32_t u;
        std::memcpy(&u, p + 4 * i, 4);
        if constexpr (std::endian::native == std::endian::big) u = __builtin_bswap32(u);
        const float d = std::bit_cast<float>(u) - target[i];
        sum += d * d;
    }
    if (!std::isfinite(sum)) return std::nullopt;
    return std::sqrt(sum);
}

}  // namespace

bool LibrarySearch::containsWord(std::string_view text, const std::string& word) {
    return lowered(text).find(word) != std::string::npos;
}

std::vector<std::pair<std::string, double>> LibrarySearch::rank(
    const std::vector<std::string>& words, const LibraryData& library,
    const std::unordered_map<std::string, SearchEntry>& entries) {
    std::vector<std::pair<std::string, double>> out;
    if (words.empty()) return out;
    for (const auto& [key, known] : library.known) {
        const auto found = entries.find(key);
        const SearchEntry* entry = found == entries.end() ? nullptr : &found->second;
        const auto meta = library.meta.find(key);
        // The photo's own texts, lower-cased once for all its words.
        std::string texts = lowered(fileName(key));
        texts += '\n' + lowered(known.camera) + '\n' + lowered(known.lens);
        if (meta != library.meta.end()) {
            texts += '\n' + lowered(meta->second.caption);
            for (const auto& k : meta->second.keywords) texts += '\n' + lowered(k);
        }
        double sum = 0;
        bool rejected = false;
        for (const auto& word : words) {
            const double content = entry ? SearchWords::match(*entry, word) : 0;
            // Words hold no line breaks, so a word never matches across two texts.
            if (texts.find(word) != std::string::npos) {
                sum += std::max(content, textScore);
            } else if (content > 0) {
                sum += content;
            } else {
                rejected = true;
                break;
            }
        }
        if (!rejected) out.emplace_back(key, sum);
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
}

LibrarySearch::Candidates LibrarySearch::candidates(const std::unordered_map<std::string, SearchEntry>& entries,
                                                    const std::string& except) {
    Candidates out;
    out.reserve(entries.size());
    for (const auto& [key, e] : entries)
        if (key != except && e.print) out.emplace_back(key, *e.print);
    return out;
}

float LibrarySearch::cutOff(const std::vector<float>& d) {
    if (d.empty()) return 0;
    const std::size_t m = std::min<std::size_t>(d.size(), 6);
    return std::max(d[0] * 1.8f, d[m - 1] * 1.15f);
}

std::vector<std::pair<std::string, float>> LibrarySearch::similar(const std::vector<float>& target,
                                                                  const Candidates& candidates) {
    std::vector<std::optional<float>> distance(candidates.size());
    constexpr std::size_t chunk = 4096;
    parallelFor((candidates.size() + chunk - 1) / chunk, [&](std::size_t c) {
        for (std::size_t i = c * chunk; i < std::min(candidates.size(), (c + 1) * chunk); ++i)
            distance[i] = distanceTo(target, candidates[i].second);
    });
    std::vector<std::pair<std::size_t, float>> found;
    for (std::size_t i = 0; i < candidates.size(); ++i)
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
        if (d <= limit) out.emplace_back(candidates[i].first, d);
    return out;
}

}  // namespace k58
