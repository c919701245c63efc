/*
 * Gathers the controls listed in the macro tables into one flat index and searches it by text. The
 * index is built on the first call and kept for the life of the program. A search walks it in
 * order and returns copies, so index order settles the order within each group of matches.
 */
#include "ui/controls/control_index.h"

#include <QString>

#include "edit/field_info.h"
#include "edit/section_table.h"

namespace k58 {

std::string_view tabTitle(PanelTab tab) {
    switch (tab) {
        case PanelTab::looks: return "Looks";
        case PanelTab::edit: return "Edit";
        case PanelTab::masks: return "Masks";
        case PanelTab::colour: return "Colour";
        case PanelTab::film: return "Film";
    }
    return {};
}

namespace {

PanelTab panelTabOf(SectionTab tab) {
    switch (tab) {
        // The section table's adjust is the panel's edit tab; the other three share a name.
        case SectionTab::adjust: return PanelTab::edit;
        case SectionTab::film: return PanelTab::film;
        case SectionTab::colour: return PanelTab::colour;
        case SectionTab::masks: return PanelTab::masks;
    }
    return PanelTab::edit;
}

}  // namespace

std::string FoundControl::id() const { return std::string(tabTitle(tab)) + "/" + place + "/" + name; }
std::string FoundControl::where() const { return std::string(tabTitle(tab)) + " \u203a " + place; }

// One place's controls as the tables write them.
struct FindRow {
    PanelTab tab;
    std::optional<std::string> section;  // none on the Looks and Masks tabs
    std::string_view place;
    std::vector<const char*> names;
    std::string_view words;
};

const std::vector<FoundControl>& ControlIndex::all() {
    static const std::vector<FoundControl> index = [] {
// Each table row gives its names in parentheses, so putting this macro's name before them makes a
// call: ("a", "b") turns into the initialiser {"a", "b"}.
#define K58_FIND_LIST(...) {__VA_ARGS__}
#define K58_FIND_TAB(tab, place, find, words) FindRow{PanelTab::tab, std::nullopt, place, K58_FIND_LIST find, words},
#define K58_FIND_SECTION(id, tab, title, column, kind, find, words) \
    FindRow{panelTabOf(SectionTab::tab), std::string(#id), title, K58_FIND_LIST find, words},
        const FindRow tabs[] = {K58_FIND_TAB_CONTROLS(K58_FIND_TAB)};
        const FindRow sections[] = {K58_INSPECTOR_SECTIONS(K58_FIND_SECTION)};
#undef K58_FIND_SECTION
#undef K58_FIND_TAB
#undef K58_FIND_LIST
        std::vector<FoundControl> v;
        auto add = [&v](const FindRow& r) {
            for (const char* n : r.names) v.push_back({n, r.tab, r.section, std::string(r.place), std::string(r.words)});
        };
        // Tab by tab in the tabs' order, a tab's own controls before its sections'.
        for (int t = 0; t <= int(PanelTab::film); ++t) {
            // Both tables are scanned again for each tab, so their rows may come in any tab order.
            // The loop ends at film, so a tab numbered after it would be left out.
            for (const FindRow& r : tabs)
                if (int(r.tab) == t) add(r);
            for (const FindRow& r : sections)
                if (int(r.tab) == t) add(r);
        }
        // A control named as a field is found by that field's words too.
        for (FoundControl& c : v)
            for (const FieldLabel& l : fieldLabels())
                if (!l.words.empty() && l.label == c.name) c.words += (c.words.empty() ? "" : " ") + std::string(l.words);
        return v;
    }();
    return index;
}

std::vector<FoundControl> ControlIndex::search(std::string_view query) {
    QString q = QString::fromUtf8(query.data(), qsizetype(query.size()));
    // Spaces and tabs only: a line break is not trimmed.
    qsizetype a = 0, b = q.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t' || (c.isSpace() && c != u'\n' && c != u'\r'); };
    while (a < b && blank(q[a])) ++a;
    while (b > a && blank(q[b - 1])) --b;
    q = q.mid(a, b - a).toLower();
    std::vector<FoundControl> out;
    // Without this a blank query would match everything, since each name starts with the empty
    // string.
    if (q.isEmpty()) return out;
    std::vector<const FoundControl*> inner;
    for (const auto& c : all()) {
        QString name = QString::fromStdString(c.name).toLower();
        // The query, name and place are all in lower case here, but the extra words are compared
        // as stored, so they need to be written in lower case to match.
        if (name.startsWith(q)) out.push_back(c);
        else if (name.contains(q) || QString::fromStdString(c.place).toLower().contains(q) ||
                 QString::fromStdString(c.words).contains(q))
            inner.push_back(&c);
    }
    // The pointers stay valid because the index is not changed once built.
    for (const auto* c : inner) out.push_back(*c);
    // Cut after joining, so eight prefix matches leave no room for the others.
    if (out.size() > maxResults) out.resize(maxResults);
    return out;
}

}  // namespace k58
