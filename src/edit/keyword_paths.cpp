#include "edit/keyword_paths.h"

#include <algorithm>

namespace k58 {

namespace {

void addOnce(std::vector<std::string>& list, const std::string& item) {
    if (!item.empty() && std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

}  // namespace

std::string keywordLeaf(const std::string& keyword) { return keyword.substr(keyword.rfind(keywordLevelMark) + 1); }

std::vector<std::string> keywordLevels(const std::string& keyword) {
    std::vector<std::string> levels;
    std::size_t from = 0;
    for (std::size_t at; (at = keyword.find(keywordLevelMark, from)) != std::string::npos; from = at + 1)
        levels.push_back(keyword.substr(from, at - from));
    levels.push_back(keyword.substr(from));
    return levels;
}

KeywordLists keywordLists(const std::vector<std::string>& keywords) {
    KeywordLists out;
    for (const std::string& k : keywords) {
        if (k.empty()) continue;
        addOnce(out.leaves, keywordLeaf(k));
        if (std::find(out.paths.begin(), out.paths.end(), k) != out.paths.end()) continue;
        out.paths.push_back(k);
        std::string slashed = k;
        std::replace(slashed.begin(), slashed.end(), keywordLevelMark, '/');
        out.slashed.push_back(slashed);
    }
    return out;
}

}  // namespace k58
