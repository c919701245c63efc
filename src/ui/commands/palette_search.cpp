/*
 * Ranks palette entries against the typed text. PaletteSearch::score gives one title a number from
 * the first tier it fits, and paletteResults shifts that number by the entry's state and kind,
 * then sorts and cuts the list. Query and title are normalised alike, so case and the way an
 * accent is encoded make no difference.
 */
#include "ui/commands/palette_search.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace k58 {

namespace {

QString normalised(const std::string& text) {
    return QString::fromStdString(text).normalized(QString::NormalizationForm_C).toLower();
}

QString trimmedSpaces(const QString& s) {
    auto space = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype a = 0, b = s.size();
    while (a < b && space(s[a])) ++a;
    while (b > a && space(s[b - 1])) --b;
    return s.mid(a, b - a);
}

int graphemes(const QString& s) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    int n = 0;
    while (finder.toNextBoundary() != -1) ++n;
    return n;
}

}  // namespace

std::optional<int> PaletteSearch::score(const std::string& query, const std::string& title) {
    QString q = trimmedSpaces(normalised(query));
    QString t = normalised(title);
    // Taken off each tier's base below, so the shorter title wins within a tier: for "cr", "Crop"
    // scores 1000 - 4 = 996 and "Crop left" 991.
    int n = graphemes(t);
    if (q.isEmpty()) return 1;
    if (t.startsWith(q)) return 1000 - n;
    if (t.contains(QStringLiteral(" ") + q) || t.contains(QStringLiteral("\u201C") + q)) return 800 - n;
    if (t.contains(q)) return 600 - n;
    QStringList pieces = q.split(u' ', Qt::SkipEmptyParts);
    if (pieces.size() >= 2 && std::all_of(pieces.begin(), pieces.end(), [&](const QString& p) { return t.contains(p); }))
        return 500 - n;
    // Every character in order; characters are whole code points.
    auto qs = q.toUcs4();
    auto ts = t.toUcs4();
    std::size_t at = 0;
    // `at` moves past each letter it matches, so a doubled letter in the query needs two in the
    // title.
    for (auto c : qs) {
        while (at < std::size_t(ts.size()) && ts[qsizetype(at)] != c) ++at;
        if (at == std::size_t(ts.size())) return std::nullopt;
        ++at;
    }
    return 200 - n;
}

std::vector<PaletteItem> paletteResults(const std::vector<PaletteItem>& items, const std::string& query) {
    std::vector<PaletteItem> out;
    if (trimmedSpaces(QString::fromStdString(query)).isEmpty()) {
        for (const auto& i : items)
            if (i.kind == PaletteItem::Kind::action && i.enabled && out.size() < 12) out.push_back(i);
        return out;
    }
    std::vector<std::pair<int, const PaletteItem*>> scored;
    for (const auto& i : items) {
        auto s = PaletteSearch::score(query, i.title);
        if (!s) continue;
        int v = *s - (i.enabled ? 0 : 300) + (i.kind == PaletteItem::Kind::action ? 20 : 0);
        // Pointers into `items` spare copying entries that the cut drops; `items` is not changed
        // here, so they stay valid.
        scored.emplace_back(v, &i);
    }
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t k = 0; k < scored.size() && k < 14; ++k) out.push_back(*scored[k].second);
    return out;
}

int paletteStep(int selected, int count, bool down) {
    // The inner max keeps an empty list at row 0: with count 0, min(0 + 1, 0) is 0.
    if (down) return std::min(selected + 1, std::max(count - 1, 0));
    return std::max(selected - 1, 0);
}

}  // namespace k58
