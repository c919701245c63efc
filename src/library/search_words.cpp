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

double srgbToLinear(double v) {
    const double a = std::abs(v);
    const double l = a <= 0.04045 ? a / 12.92 : std::pow((a + 0.055) / 1.055, 2.4);
    return v < 0 ? -l : l;
}

bool endsWith(const std::u32string& w, std::u32string_view tail) {
    return w.size() >= tail.size() && std::u32string_view(w).substr(w.size() - tail.size()) == tail;
}

}  // namespace

const char* ColourWords::name(const Vec3& lab) {
    const double L = lab[0], a = lab[1], b = lab[2];
    const double C = std::hypot(a, b);
    double h = std::atan2(b, a) * 180.0 / M_PI;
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
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, lower);
    qsizetype start = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end != -1; end = graphemes.toNextBoundary()) {
        const QString cluster = lower.mid(start, end - start);
        start = end;
        const char32_t first = cluster.toUcs4().value(0);
        if (QChar::isLetterOrNumber(first)) piece += cluster;
        else cut();
    }
    cut();
    return out;
}

std::string SearchWords::singular(const std::string& word) {
    std::u32string w = QString::fromStdString(word).toStdU32String();
    auto back = [](std::u32string s) { return QString::fromStdU32String(s).toStdString(); };
    if (endsWith(w, U"ies") && w.size() >= 5) return back(w.substr(0, w.size() - 3) + U"y");
    if (endsWith(w, U"es") && w.size() >= 5 &&
        (endsWith(w, U"ses") || endsWith(w, U"xes") || endsWith(w, U"zes") || endsWith(w, U"hes")))
        return back(w.substr(0, w.size() - 2));
    if (endsWith(w, U"s") && !endsWith(w, U"ss") && w.size() >= 4) return back(w.substr(0, w.size() - 1));
    return word;
}

double SearchWords::match(const SearchEntry& entry, const std::string& word) {
    const auto alias = colourAliases().find(word);
    const std::string& colour = alias != colourAliases().end() ? alias->second : word;
    if (ColourWords::isColourWord(colour)) {
        const auto it = entry.colours.find(colour);
        const double share = it == entry.colours.end() ? 0.0 : double(it->second);
        return share >= 0.04 ? 1 + share : 0;
    }
    const std::string s = singular(word);
    std::set<std::string, std::less<>> wanted{s, word};
    const auto& syn = synonyms();
    if (auto it = syn.find(s); it != syn.end()) wanted.insert(it->second.begin(), it->second.end());
    else if (auto jt = syn.find(word); jt != syn.end()) wanted.insert(jt->second.begin(), jt->second.end());

    double best = -1;
    for (const auto& [label, confidence] : entry.labels) {
        const std::string lower = QString::fromStdString(label).toLower().toStdString();
        std::vector<std::string> words{lower};
        std::size_t from = 0;
        while (from <= lower.size()) {
            const std::size_t to = std::min(lower.find('_', from), lower.size());
            if (to > from) words.push_back(lower.substr(from, to - from));
            from = to + 1;
        }
        const bool hit = std::any_of(words.begin(), words.end(),
                                     [&](const std::string& w) { return wanted.contains(w) || singular(w) == s; });
        if (hit) best = std::max(best, double(confidence));
    }
    return best < 0 ? 0 : 1 + best;
}

bool SearchWords::matchesAll(const SearchEntry& entry, std::string_view text) {
    const auto words = tokens(text);
    if (words.empty()) return false;
    return std::all_of(words.begin(), words.end(), [&](const std::string& w) { return match(entry, w) > 0; });
}

}  // namespace k58
