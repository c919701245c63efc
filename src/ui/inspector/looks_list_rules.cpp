// The looks list's rules: its groups, filter, folders and the places of its rows and tiles.
#include "ui/inspector/looks_tab.h"

#include "ui/controls/panel_rules.h"

#include <algorithm>

namespace k58 {

// Groups stand in the order in which their first look appears, not sorted, and looks keep their
// order inside them. Looks in groups A, B, A give A with two and B with one. The user's own looks
// are left out; mine() collects those.
std::vector<std::pair<std::string, std::vector<Look>>> LookListRules::groups(const std::vector<Look>& looks) {
    std::vector<std::pair<std::string, std::vector<Look>>> out;
    for (const Look& l : looks) {
        if (l.isMine) continue;
        auto at = std::find_if(out.begin(), out.end(), [&](const auto& g) { return g.first == l.group; });
        if (at == out.end()) out.push_back({l.group, {l}});
        else at->second.push_back(l);
    }
    return out;
}

std::vector<Look> LookListRules::mine(const std::vector<Look>& looks) {
    std::vector<Look> out;
    for (const Look& l : looks)
        if (l.isMine) out.push_back(l);
    return out;
}

// A look must pass both the shelf and the query. No shelf lets every look through, the star stands
// for favourites on whatever shelf, and other values must equal the look's shelf exactly. The
// query ignores case and may match either the name or the shelf.
std::vector<Look> LookListRules::filtered(const std::vector<Look>& mine, const std::optional<std::string>& shelf,
                                          const std::string& query) {
    const QString q = QString::fromStdString(query);
    std::vector<Look> out;
    for (const Look& l : mine) {
        if (shelf && *shelf == "\u2605" && !l.favourite) continue;
        if (shelf && *shelf != "\u2605" && l.shelf != *shelf) continue;
        if (!q.isEmpty() && !QString::fromStdString(l.name).contains(q, Qt::CaseInsensitive) &&
            !QString::fromStdString(l.shelf).contains(q, Qt::CaseInsensitive))
            continue;
        out.push_back(l);
    }
    return out;
}

// The filter appears from seven looks up, or earlier as soon as one look is a favourite or sits on
// a shelf: three plain looks show none.
bool LookListRules::showsFilter(const std::vector<Look>& mine) {
    if (mine.size() >= 7) return true;
    return std::any_of(mine.begin(), mine.end(), [](const Look& l) { return l.favourite || !l.shelf.empty(); });
}

std::vector<std::string> LookListRules::shelves(const std::vector<Look>& mine) {
    // The set drops duplicates and sorts by character code, so capitals come before small letters.
    std::set<std::string> names;
    for (const Look& l : mine)
        if (!l.shelf.empty()) names.insert(l.shelf);
    return {names.begin(), names.end()};
}

bool LookListRules::isOwnLook(const std::vector<Look>& looks, const std::string& id) {
    return std::any_of(looks.begin(), looks.end(), [&](const Look& l) { return l.isMine && l.id == id; });
}

// Trims spaces and tabs at both ends and keeps those inside. A name of nothing but blanks gives
// nullopt, so it cannot become a shelf.
std::optional<std::string> LookListRules::shelfName(const QString& typed) {
    qsizetype from = 0, to = typed.size();
    while (from < to && (typed[from] == u' ' || typed[from] == u'\t')) ++from;
    while (to > from && (typed[to - 1] == u' ' || typed[to - 1] == u'\t')) --to;
    if (from == to) return std::nullopt;
    return typed.mid(from, to - from).toStdString();
}

// A width of 307 leaves 271 and gives two columns; 308 leaves 272 and gives three.
int LookListRules::columns(double width) { return width - 36 < 272 ? 2 : 3; }

// Without a usable picture the tile is square. Extreme shapes are held in: 3000 by 1000 is 3.0 and
// becomes 1.5. The result is never zero, which itemRects relies on when it divides by the aspect.
double LookListRules::tileAspect(const QImage* thumb) {
    if (!thumb || thumb->isNull()) return 1;
    double ratio = double(thumb->width()) / std::max(1, thumb->height());
    return std::clamp(ratio, 0.66, 1.5);
}

std::string LookListRules::strengthText(double strength) { return panel_format::percent(strength); }

std::string LookListRules::noLookNote(const EditSettings& s) {
    std::string note = "No look applied. Pick one below.";
    if (!s.filmOn) return note;
    std::vector<std::string> on;
    if (s.grain > 0) on.push_back("grain");
    if (s.halation > 0) on.push_back("halation");
    if (s.bloom > 0) on.push_back("bloom");
    if (on.empty()) return note;
    std::string list = on.front();
    // The last name is joined with "and", earlier ones with commas: "grain, halation and bloom".
    for (std::size_t i = 1; i < on.size(); ++i) list += (i + 1 == on.size() ? " and " : ", ") + on[i];
    return note + " Film stays on: " + list + " (the Film tab).";
}

std::vector<Rect> LookListRules::itemRects(std::size_t count, double width, bool asList, int columns, double aspect,
                                           double* height) {
    std::vector<Rect> out;
    if (asList) {
        // Rows are 30 high at a pitch of 31, and the last has no gap after it: three rows make 3 *
        // 31 - 1 = 92.
        for (std::size_t i = 0; i < count; ++i) out.push_back({{0, double(i) * 31}, {width, 30}});
        if (height) *height = count ? double(count) * 31 - 1 : 0;
        return out;
    }
    // At least one column, since the count is divided by below.
    columns = std::max(1, columns);
    const double gap = 10, rowGap = 12;
    double w = std::max(10.0, (width - gap * (columns - 1)) / columns);
    double h = w / aspect + 18;  // the picture and its name below
    // Fills row by row. For width 320, three columns and aspect 1, a tile is (320 - 20) / 3 = 100
    // wide and 118 high, so the fourth lands at x 0, y 130.
    for (std::size_t i = 0; i < count; ++i) {
        int c = int(i % std::size_t(columns)), r = int(i / std::size_t(columns));
        out.push_back({{c * (w + gap), r * (h + rowGap)}, {w, h}});
    }
    // Rounds up, so a part-filled row counts whole: four tiles in three columns make two rows, 2 *
    // 130 - 12 = 248 high.
    std::size_t rows = (count + columns - 1) / columns;
    if (height) *height = rows ? double(rows) * (h + rowGap) - rowGap : 0;
    return out;
}

}  // namespace k58
