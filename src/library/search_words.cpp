/*
 * Turns search text into words and scores an index entry's colours and labels against each word.
 * Text is lower-cased and split, stop words are dropped, and each remaining word becomes a
 * WordMatcher, which settles once whether it means a colour or a set of label words. Scoring then
 * reads either the entry's colour shares or its labels, never both. A score of 0 means no match
 * and a match scores 1 plus its share or confidence. The colour naming at the top maps an OKLab
 * value to a fixed word by thresholds.
 */
#include "library/search_words.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <QString>
#include <QList>
#include <QTextBoundaryFinder>

namespace k58 {

namespace {

const std::set<std::string, std::less<>>& stopwords() {
    static const std::set<std::string, std::less<>> s{"on",      "in",         "with",  "and",     "the",   "a",
                                                      "an",      "of",         "at",    "against", "wearing",
                                                      "background", "photo",   "photos", "picture", "shot", "shots"};
    return s;
}

// Looked up by the word's singular, then by the word itself. The lists are not symmetric, and
// values holding "_" such as "tote_bag" can match only a whole label, because the pieces of a
// label contain no "_".
const std::map<std::string, std::vector<std::string>, std::less<>>& synonyms() {
    static const std::map<std::string, std::vector<std::string>, std::less<>> m{
        {"shoe", {"shoes", "footwear", "sneaker", "boot", "sandal", "high_heels", "shoe"}},
        {"coat", {"coat", "jacket", "outerwear", "overcoat", "raincoat", "blazer"}},
        {"jacket", {"jacket", "coat", "outerwear", "blazer"}},
        {"dress", {"dress", "gown", "clothing"}},
        {"bag", {"bag", "handbag", "purse", "backpack", "tote_bag"}},
        {"person", {"people", "person", "adult", "portrait", "child", "woman", "man"}},
        {"people", {"people", "person", "adult", "crowd"}},
        {"jewellery", {"jewelry", "necklace", "ring", "earring", "bracelet"}},
        {"jewelry", {"jewelry", "necklace", "ring", "earring", "bracelet"}},
        {"shirt", {"shirt", "t_shirt", "blouse", "clothing"}},
        {"trousers", {"pants", "jeans", "trousers"}},
        {"watch", {"watch", "wristwatch"}},
    };
    return m;
}

const std::map<std::string, std::string, std::less<>>& colourAliases() {
    static const std::map<std::string, std::string, std::less<>> m{
        {"gray", "grey"},  {"cyan", "teal"},  {"turquoise", "teal"}, {"violet", "purple"}, {"magenta", "pink"},
        {"tan", "beige"},  {"cream", "beige"}, {"khaki", "beige"},   {"camel", "beige"},   {"burgundy", "red"},
        {"maroon", "red"}, {"gold", "yellow"}, {"olive", "green"},
    };
    return m;
}

// Negative input is mirrored through zero, since pow of a negative base with exponent 2.4 would
// give NaN.
double srgbToLinear(double v) {
    const double a = std::abs(v);
    const double l = a <= 0.04045 ? a / 12.92 : std::pow((a + 0.055) / 1.055, 2.4);
    return v < 0 ? -l : l;
}

bool endsWith(const std::u32string& w, std::u32string_view tail) {
    return w.size() >= tail.size() && std::u32string_view(w).substr(w.size() - tail.size()) == tail;
}

}  // namespace

// The order of the tests matters: near-neutral and very dark colours are settled before hue is
// consulted. For example, {0.63, 0.22, 0.13} has chroma about 0.26 and hue about 31 degrees, and
// its lightness is at least 0.42, so it is "red".
const char* ColourWords::name(const Vec3& lab) {
    const double L = lab[0], a = lab[1], b = lab[2];
    const double C = std::hypot(a, b);
    double h = std::atan2(b, a) * 180.0 / M_PI;
    // atan2 gives -180 to 180 degrees; -10 becomes 350, which the first hue band catches as it
    // wraps through 0.
    if (h < 0) h += 360;
    if (C < 0.035) return L > 0.88 ? "white" : L < 0.3 ? "black" : "grey";
    if (L < 0.22) return "black";
    if (h >= 345 || h < 40) return L > 0.78 && C < 0.15 ? "pink" : L < 0.42 ? "brown" : "red";
    if (h < 85) return C < 0.08 && L > 0.7 ? "beige" : L < 0.6 ? "brown" : "orange";
    if (h < 125) return C < 0.08 && L > 0.7 ? "beige" : L < 0.5 ? "green" : "yellow";
    if (h < 180) return "green";
    if (h < 235) return "teal";
    if (h < 295) return L < 0.42 ? "navy" : "blue";
    return L > 0.72 ? "pink" : "purple";
}

const char* ColourWords::nameSRGB(double r, double g, double b) {
    return name(CS::toOKLab({srgbToLinear(r), srgbToLinear(g), srgbToLinear(b)}));
}

bool ColourWords::isColourWord(std::string_view word) {
    return std::any_of(all.begin(), all.end(), [&](const char* w) { return word == w; });
}

std::vector<std::string> SearchWords::tokens(std::string_view utf8) {
    return tokens(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}

// Words keep their order and repeats: "Red shoes, on the beach" gives "red", "shoes", "beach".
std::vector<std::string> SearchWords::tokens(const QString& text) {
    const QString lower = text.toLower();
    std::vector<std::string> out;
    QString piece;
    auto cut = [&] {
        if (piece.isEmpty()) return;
        std::string w = piece.toStdString();
        if (!stopwords().contains(w)) out.push_back(std::move(w));
        piece.clear();
    };
    // Walking by grapheme cluster keeps a combining mark with its base letter; tested alone, the
    // mark is no letter and would split the word.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, lower);
    qsizetype start = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end != -1; end = graphemes.toNextBoundary()) {
        const QString cluster = lower.mid(start, end - start);
        start = end;
        const char32_t first = cluster.toUcs4().value(0);
        if (QChar::isLetterOrNumber(first)) piece += cluster;
        else cut();
    }
    // The last word has no separator after it to cut it off.
    cut();
    return out;
}

// Suffix rules, tried in order, with minimum lengths that spare short words: "berries" gives
// "berry", "boxes" gives "box", "shoes" gives "shoe", while "dress" and "gas" stay as they are.
// "ties" is too short for the first rule and becomes "tie" by the last.
std::string SearchWords::singular(const std::string& word) {
    if (std::all_of(word.begin(), word.end(), [](unsigned char c) { return c < 0x80; })) {
        // Characters are bytes here; the common case, kept free of conversions.
        auto ends = [&](std::string_view t) { return word.size() >= t.size() && word.ends_with(t); };
        if (ends("ies") && word.size() >= 5) return word.substr(0, word.size() - 3) + "y";
        if (ends("es") && word.size() >= 5 && (ends("ses") || ends("xes") || ends("zes") || ends("hes")))
            return word.substr(0, word.size() - 2);
        if (ends("s") && !ends("ss") && word.size() >= 4) return word.substr(0, word.size() - 1);
        return word;
    }
    // The same rules on code points, so the minimum lengths count letters rather than UTF-8 bytes.
    // Keep both branches in step.
    std::u32string w = QString::fromStdString(word).toStdU32String();
    auto back = [](std::u32string s) { return QString::fromStdU32String(s).toStdString(); };
    if (endsWith(w, U"ies") && w.size() >= 5) return back(w.substr(0, w.size() - 3) + U"y");
    if (endsWith(w, U"es") && w.size() >= 5 &&
        (endsWith(w, U"ses") || endsWith(w, U"xes") || endsWith(w, U"zes") || endsWith(w, U"hes")))
        return back(w.substr(0, w.size() - 2));
    if (endsWith(w, U"s") && !endsWith(w, U"ss") && w.size() >= 4) return back(w.substr(0, w.size() - 1));
    return word;
}

WordMatcher::WordMatcher(std::string word) : word_(std::move(word)) {
    const auto alias = colourAliases().find(word_);
    const std::string_view colour = alias != colourAliases().end() ? std::string_view(alias->second) : word_;
    for (const char* c : ColourWords::all)
        if (colour == c) colour_ = c;
    // A colour word leaves singular_ and wanted_ empty, so labels play no part in its score.
    if (colour_) return;
    singular_ = SearchWords::singular(word_);
    std::set<std::string, std::less<>> wanted{singular_, word_};
    const auto& syn = synonyms();
    // The fallback serves keys that are plural themselves: "trousers" is reduced to "trouser",
    // which is no key.
    if (auto it = syn.find(singular_); it != syn.end()) wanted.insert(it->second.begin(), it->second.end());
    else if (auto jt = syn.find(word_); jt != syn.end()) wanted.insert(jt->second.begin(), jt->second.end());
    // The set hands its words over sorted and unique, as the binary search in labelHits requires.
    wanted_.assign(wanted.begin(), wanted.end());
}

// Shares below 0.04 count as absent: 0.25 scores 1.25, 0.03 scores 0. SearchTable::hitsBySlice
// applies the same threshold and must change with it.
double WordMatcher::colourScore(const SearchEntry& entry) const {
    const auto it = entry.colours.find(colour_);
    const double share = it == entry.colours.end() ? 0.0 : double(it->second);
    return share >= 0.04 ? 1 + share : 0;
}

// Tries the whole label, then its "_" pieces: for "shoe", "leather_boot" hits through "boot". A
// label's plural is reduced only for comparison with the searched word, not with its synonyms.
bool WordMatcher::labelHits(std::string_view label) const {
    if (colour_) return false;
    auto hits = [&](std::string_view w) {
        return std::binary_search(wanted_.begin(), wanted_.end(), w) || SearchWords::singular(std::string(w)) == singular_;
    };
    const bool ascii = std::all_of(label.begin(), label.end(), [](unsigned char c) { return c < 0x80; });
    std::string lower;
    if (ascii) {
        lower = label;
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    } else {
        lower = QString::fromUtf8(label.data(), qsizetype(label.size())).toLower().toStdString();
    }
    if (hits(lower)) return true;
    for (std::size_t from = 0; from <= lower.size();) {
        const std::size_t to = std::min(lower.find('_', from), lower.size());
        // A label without "_" is its own only piece, looked at already.
        if (to == lower.size() && from == 0) return false;
        if (to > from && hits(std::string_view(lower).substr(from, to - from))) return true;
        from = to + 1;
    }
    return false;
}

double WordMatcher::score(const SearchEntry& entry) const {
    if (colour_) return colourScore(entry);
    double best = -1;
    for (const auto& [label, confidence] : entry.labels)
        if (double(confidence) > best && labelHits(label)) best = double(confidence);
    return best < 0 ? 0 : 1 + best;
}

// The verdicts are keyed by label alone, so `seen` must serve one word only; sharing it between
// words would return another word's answers.
double WordMatcher::score(const SearchEntry& entry, LabelVerdicts& seen) const {
    if (colour_) return colourScore(entry);
    double best = -1;
    for (const auto& [label, confidence] : entry.labels) {
        if (!(double(confidence) > best)) continue;  // it could not raise the score
        auto [it, fresh] = seen.try_emplace(std::string_view(label), false);
        if (fresh) it->second = labelHits(label);
        if (it->second) best = double(confidence);
    }
    return best < 0 ? 0 : 1 + best;
}

double SearchWords::match(const SearchEntry& entry, const std::string& word) { return WordMatcher(word).score(entry); }

bool SearchWords::matchesAll(const SearchEntry& entry, std::string_view text) {
    const auto words = tokens(text);
    // Without this, text made only of stop words would match every entry, as all_of is true for an
    // empty range.
    if (words.empty()) return false;
    return std::all_of(words.begin(), words.end(), [&](const std::string& w) { return match(entry, w) > 0; });
}

}  // namespace k58
