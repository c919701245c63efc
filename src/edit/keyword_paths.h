#pragma once
// Keywords with levels, as the catalogue keeps them ("Travel|France|Lyon"), in the lists other
// programs read: Lightroom, darktable and digiKam keep every keyword's whole path in
// lr:hierarchicalSubject (a flat keyword as a path of one level) and each keyword's last level
// in dc:subject and the IPTC keywords.
#include <string>
#include <vector>

namespace k58 {

inline constexpr char keywordLevelMark = '|';

// The keyword other programs show: its last level ("Lyon" of "Travel|France|Lyon").
std::string keywordLeaf(const std::string& keyword);

// The levels of a keyword, in order ("Travel", "France", "Lyon").
std::vector<std::string> keywordLevels(const std::string& keyword);

struct KeywordLists {
    std::vector<std::string> leaves;  // dc:subject and IPTC keywords: each last level once
    std::vector<std::string> paths;   // lr:hierarchicalSubject: each path once
    std::vector<std::string> slashed; // digiKam:TagsList: the paths with "/" between levels
};

// The lists, in the keywords' order; empty keywords are left out.
KeywordLists keywordLists(const std::vector<std::string>& keywords);

}  // namespace k58
