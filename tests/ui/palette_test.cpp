/*
 * Tests the command palette from the bottom up: how a query scores against a title, how scored
 * entries are ordered and cut, which entries a model yields, and how the palette window runs one.
 * The search and window tests use hand-made entries. The PaletteEntries tests build theirs from a
 * real model, and since the list reflects the model's state when it was built, they ask for a new
 * one after changing that state. Time and deferred work move only when a test advances its
 * scheduler or processes Qt events.
 */
#include "ui/commands/command_palette.h"
#include "ui/controls/icons.h"
#include "ui/commands/palette_items.h"
#include "ui/commands/palette_search.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>

#include <set>

#include <QCoreApplication>
#include <QLineEdit>

#include "library/catalogue_store.h"
#include "library/library_source.h"
#include "library/smart_rules.h"
#include "ui/commands/menu_spec.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_display.h"
#include "model/core_calls_window_shown.h"
#include "model/core_calls_window.h"
#include "model/core_calls_tab.h"
#include "model/core_calls_workspace.h"
#include "model_fixture.h"
#include "model/catalogue_model.h"
#include "model/library_model_calls.h"
#include "platform/defaults_store.h"
#include "support/temp_dir.h"

namespace k58::test {
namespace palette_test {
namespace {

TEST(PaletteSearch, ScoresByRule) {
    struct Row {
        const char* query;
        const char* title;
        std::optional<int> score;
    };
    const Row rows[] = {
        {"exp", "Export\u2026", 993},               // prefix: 1000 − 7
        {"EXP  ", "Export\u2026", 993},             // case and trailing spaces do not matter
        {"\t exp", "Export\u2026", 993},
        {"side", "Show Sidebar", 788},              // word start: 800 − 12
        {"bar side", "Show Sidebar", 488},          // all pieces: 500 − 12
        {"shsb", "Show Sidebar", 188},              // in order: 200 − 12
        {"xyz", "Show Sidebar", std::nullopt},
        {"war", "Save \u201CWarm\u201D", 789},      // word after an opening quotation mark
        {"debar", "Show Sidebar", 588},             // substring: 600 − 12
        {"", "Anything", 1},
        {"   ", "Anything", 1},
        // Canonically equivalent forms compare equal: a decomposed é matches a composed one.
        {"cafe\u0301", "Caf\u00E9 Look", 991},
        {"caf\u00E9", "Cafe\u0301 Look", 991},
        // Accents are not folded away.
        {"cafe", "Caf\u00E9 Look", std::nullopt},
    };
    for (const Row& r : rows) EXPECT_EQ(PaletteSearch::score(r.query, r.title), r.score) << r.query << " / " << r.title;
}

// Makes an entry with an action that does nothing. The id is built before title is moved from,
// since the string can't be relied on afterwards. Entries with the same title share an id, so
// tests that use such a pair must tell them apart by another field.
PaletteItem entry(std::string title, PaletteItem::Kind kind = PaletteItem::Kind::action, bool enabled = true) {
    PaletteItem i;
    i.id = "a:" + title;
    i.title = std::move(title);
    i.kind = kind;
    i.enabled = enabled;
    i.run = [] {};
    return i;
}

// Ranking adjusts the title score: an enabled action gains 20 and a disabled entry loses 300.
// "Export…" scores 993 for "exp", so it ranks at 1013 when enabled and at 993 + 20 − 300 = 713
// when disabled. Looks get no bonus, which leaves "Expose" at 994 and "Exposure Look" at 1000 − 13
// = 987.
TEST(PaletteSearch, OrdersAndCutsTheResults) {
    std::vector<PaletteItem> items{entry("Export\u2026", PaletteItem::Kind::action, false), entry("Export\u2026"),
                                   entry("Expose", PaletteItem::Kind::look), entry("Exposure Look", PaletteItem::Kind::look)};
    auto r = paletteResults(items, "exp");
    ASSERT_EQ(r.size(), 4u);
    EXPECT_TRUE(r[0].enabled) << "enabled action first: 1013";
    EXPECT_EQ(r[1].title, "Expose");  // 994
    EXPECT_EQ(r[2].title, "Exposure Look");
    EXPECT_FALSE(r[3].enabled) << "disabled: 713";

    std::vector<PaletteItem> many;
    for (int i = 0; i < 20; ++i) many.push_back(entry("Item " + std::to_string(i)));
    // The disabled entry goes first and the look last, so the blank query has to skip "Off" to
    // start at "Item 0".
    many.insert(many.begin(), entry("Off", PaletteItem::Kind::action, false));
    many.push_back(entry("A look", PaletteItem::Kind::look));
    auto empty = paletteResults(many, "  ");
    ASSERT_EQ(empty.size(), 12u) << "an empty query: the first 12 enabled actions";
    EXPECT_EQ(empty[0].title, "Item 0");
    auto typed = paletteResults(many, "item");
    // Twenty titles match but 14 are kept. "Item 0" to "Item 9" have six characters and rank at
    // 1014; the seven-character ones follow at 1013, so the last one kept is "Item 13".
    ASSERT_EQ(typed.size(), 14u);
    EXPECT_EQ(typed[0].title, "Item 0") << "equal scores keep their order";
    EXPECT_EQ(typed[13].title, "Item 13");
    EXPECT_TRUE(paletteResults(many, "zzz").empty());
}

// The arguments are the current row, the number of rows and whether to move down. The result is
// clamped to the list, and an empty list gives 0 rather than −1.
TEST(PaletteSearch, SelectionStepsWithoutWrapping) {
    EXPECT_EQ(paletteStep(0, 3, true), 1);
    EXPECT_EQ(paletteStep(2, 3, true), 2);
    EXPECT_EQ(paletteStep(0, 3, false), 0);
    EXPECT_EQ(paletteStep(0, 0, true), 0);
}

class PaletteEntries : public ::testing::Test {
protected:
    PaletteEntries() : defaults(dir / "defaults.json"), modelOwner(makeModel(&scheduler, &defaults)) {}
    std::vector<PaletteItem> items() { return paletteItems(model, nullptr); }
    // The pointer points into the list passed in, so that list must outlive it. With a temporary
    // list the result may only be tested for null within the same expression.
    const PaletteItem* find(const std::vector<PaletteItem>& list, const std::string& id) {
        for (const auto& i : list)
            if (i.id == id) return &i;
        return nullptr;
    }
    // The order of these members matters: defaults takes its path from dir, the model is made with
    // the addresses of scheduler and defaults, and the reference binds to the finished model.
    // Destruction runs in reverse, so the model goes first.
    TempDir dir;
    ManualScheduler scheduler;
    DefaultsStore defaults;
    OwnedModel modelOwner;
    ModelState& model = *modelOwner;
};

TEST_F(PaletteEntries, SeventyThreeActionsThenTabsAndPlaces) {
    auto list = items();
    int actions = 0;
    for (const auto& i : list) actions += i.kind == PaletteItem::Kind::action;
    EXPECT_EQ(actions, 73);
    EXPECT_TRUE(find(list, "a:Open\u2026")->enabled);
    EXPECT_EQ(find(list, "a:Open\u2026")->detail, "Ctrl+O");
    EXPECT_FALSE(find(list, "a:Auto Light")->enabled) << "no photo open";
    EXPECT_FALSE(find(list, "t:Colour")->enabled);
    EXPECT_EQ(find(list, "t:Colour")->title, "Colour tab");
    ASSERT_TRUE(find(list, "s:all"));
    // Surround dark: the other two; mat none: the other three.
    EXPECT_TRUE(find(list, "a:Surround: Black") && find(list, "a:Surround: Middle Grey (18%)"));
    EXPECT_FALSE(find(list, "a:Surround: Follow Appearance"));
    EXPECT_TRUE(find(list, "a:Mat: White Mat") && find(list, "a:Mat: Grey Mat") && !find(list, "a:No Mat"));
    // An option already in use is not listed, so choosing the white mat removes its entry and
    // brings in "No Mat".
    core_calls::setMat(model, PhotoMat::white);
    list = items();
    EXPECT_TRUE(find(list, "a:No Mat") && !find(list, "a:Mat: White Mat"));
    EXPECT_TRUE(find(list, "a:Hide Library"));
    core_calls::setShowSidebar(model, false);
    EXPECT_TRUE(find(items(), "a:Show Library"));

    // An image with no pixels is enough to count as an open photo here.
    core_calls::setDisplay(model, std::make_shared<Image>());
    list = items();
    EXPECT_TRUE(find(list, "a:Auto Light")->enabled);
    EXPECT_TRUE(find(list, "t:Colour")->enabled);
}

// Places come in a fixed order: four built-in sources at 0 to 3, recent folders at 4 to 15,
// collections at 16 to 20 and smart collections at 21 and 22. Fifteen recent folders are stored,
// so the cut at 12 keeps the shown folder and shoots 1 to 11.
TEST_F(PaletteEntries, PlacesListRecentFoldersCollectionsAndSmartCollectionsAndOpenThem) {
    const std::string shown = photoFolder().string();
    core_calls::catalogueModel(model).catalogue().commit([&](CatalogueEdit& e) {
        auto& recent = e.recentFolders();
        recent.push_back(shown);
        for (int i = 1; i < 15; ++i) recent.push_back("/photos/shoot " + std::to_string(i));
        // "e" with a combining acute accent sorts as its composed form would.
        for (const char* name : {"b", "A", "e\u0301t\u00E9", "\u00E9a", shown.c_str()}) e.setCollection(name, {});
        // Added out of alphabetical order, since the entries are expected sorted by name.
        e.smart()["Two stars"] = SmartRules{};
        e.smart()["Best"] = SmartRules{};
    });
    std::vector<std::string> ids;
    for (const auto& i : items())
        if (i.kind == PaletteItem::Kind::place) {
            ids.push_back(i.id);
            EXPECT_TRUE(i.enabled) << i.id << ": places open without a photo";
        }
    ASSERT_EQ(ids.size(), 4u + 12u + 5u + 2u) << "only the first 12 recent folders";
    EXPECT_EQ(ids[0], "s:all");
    EXPECT_EQ(ids[3], "s:lastImport");
    EXPECT_EQ(ids[4], "s:folder(\"" + shown + "\")");
    EXPECT_EQ(ids[15], "s:folder(\"/photos/shoot 11\")");
    std::vector<std::string> collections(ids.begin() + 16, ids.begin() + 21);
    EXPECT_EQ(collections, (std::vector<std::string>{"s:collection(\"" + shown + "\")", "s:collection(\"A\")",
                                                     "s:collection(\"b\")", "s:collection(\"\u00E9a\")",
                                                     "s:collection(\"e\u0301t\u00E9\")"}));
    EXPECT_EQ(ids[21], "s:smart(\"Best\")");
    EXPECT_EQ(ids[22], "s:smart(\"Two stars\")");

    // Choosing a recent folder opens its photos.
    auto list = items();
    const PaletteItem* folder = find(list, ids[4]);
    ASSERT_TRUE(folder && folder->run);
    folder->run();
    EXPECT_EQ(core_calls::photos(model).size(), 3u);
    ASSERT_TRUE(library_model_calls::librarySource(model));
    EXPECT_EQ(library_model_calls::librarySource(model)->kind, LibrarySource::Kind::folder);
}

TEST_F(PaletteEntries, FindAControlOpensTheFieldOnTheEditTab) {
    ensureApplication();
    // Sets up what the command has to undo: another tab, a hidden interface and the grid. The
    // photo is there so that the entry is enabled.
    core_calls::setDisplay(model, std::make_shared<Image>());
    core_calls::setTab(model, PanelTab::colour);
    core_calls::setShowUI(model, false);
    library_model_calls::setGridMode(model, true);
    auto list = items();
    const PaletteItem* findEntry = find(list, "a:Find a Control\u2026");
    ASSERT_TRUE(findEntry && findEntry->enabled);
    findEntry->run();
    EXPECT_EQ(core_calls::tab(model), PanelTab::edit);
    EXPECT_TRUE(core_calls::showUI(model));
    EXPECT_FALSE(library_model_calls::gridMode(model));
    EXPECT_FALSE(core_calls::showingFindControl(model)) << "the field opens a turn later";
    QCoreApplication::processEvents();
    EXPECT_TRUE(core_calls::showingFindControl(model));
    // The Film tab stays.
    core_calls::setShowingFindControl(model, false);
    core_calls::setTab(model, PanelTab::film);
    // Called directly rather than through an entry, to check the tab rule alone.
    findControl(model);
    EXPECT_EQ(core_calls::tab(model), PanelTab::film);
}

TEST_F(PaletteEntries, EverySymbolHasAnIconFromTheTheme) {
    ensureApplication();
    core_calls::setDisplay(model, std::make_shared<Image>());
    std::set<std::string> symbols{"line.3.horizontal.decrease", "magnifyingglass"};  // the inspector's buttons
    for (const auto& i : items())
        if (!i.symbol.empty()) symbols.insert(i.symbol);
    // Without the theme installed the drawing checks are skipped, but the lookup in the icon table
    // is still checked for each symbol.
    bool theme = QFileInfo::exists("/usr/share/icons/Adwaita/index.theme");
    for (const std::string& symbol : symbols) {
        EXPECT_FALSE(iconNamesOf(symbol).empty()) << symbol << " has no entry in the icon table";
        // The setup script installs the fallback theme; each entry names an icon it has.
        if (theme) { EXPECT_FALSE(symbolIcon(symbol, Qt::white).isNull()) << symbol; }
    }
    // Drawn in the colour asked for, whatever the theme's own glyph colour.
    if (theme) {
        QImage drawn = symbolIcon("magnifyingglass", QColor(255, 0, 0)).pixmap(24, 24).toImage();
        int red = 0, other = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                QColor c = drawn.pixelColor(x, y);
                // Pixels less than half opaque, such as soft edges, are left out of the count.
                if (c.alpha() < 128) continue;
                (c.red() > 200 && c.green() < 40 && c.blue() < 40 ? red : other) += 1;
            }
        // Needed beside the next check, since a blank drawing would also have no pixels of another
        // colour.
        EXPECT_GT(red, 0);
        EXPECT_EQ(other, 0);
    }
}

// Quotes and backslashes inside a name are escaped with a backslash. With "s:" in front, these
// texts are the ids of the place entries.
TEST(PaletteEntriesText, SourceDebugTexts) {
    EXPECT_EQ(sourceDebugText(LibrarySource::all()), "all");
    EXPECT_EQ(sourceDebugText(LibrarySource::lastImport()), "lastImport");
    EXPECT_EQ(sourceDebugText(LibrarySource::folder("/a \"b\"\\c")), "folder(\"/a \\\"b\\\"\\\\c\")");
    EXPECT_EQ(sourceDebugText(LibrarySource::collection("Picks")), "collection(\"Picks\")");
}

// The two entries add different amounts, 1 and 10, so the total shows which of them ran. A final
// 10 means the enabled one ran once and the disabled one never did.
TEST(PaletteView, DisabledEntriesDoNothingAndEnabledOnesRunAfterClosing) {
    ensureApplication();
    int runs = 0;
    auto source = [&runs] {
        PaletteItem off = entry("Export\u2026", PaletteItem::Kind::action, false);
        off.run = [&runs] { ++runs; };
        PaletteItem on = entry("Expose");
        on.run = [&runs] { runs += 10; };
        return std::vector<PaletteItem>{off, on};
    };
    CommandPalette palette(source);
    ManualScheduler clock;
    palette.setScheduler(clock);
    palette.show();
    palette.field()->setText("export");
    ASSERT_EQ(palette.results().size(), 1u);
    EXPECT_FALSE(palette.runSelected());
    EXPECT_TRUE(palette.isVisible()) << "a disabled entry leaves the palette open";
    // "expo" matches both titles. The enabled "Expose" ranks above the disabled "Export…", so it
    // is the selected row without any stepping.
    palette.field()->setText("expo");
    ASSERT_EQ(palette.results().size(), 2u);
    EXPECT_EQ(palette.results()[0].title, "Expose");
    EXPECT_TRUE(palette.runSelected());
    EXPECT_FALSE(palette.isVisible());
    EXPECT_EQ(runs, 0) << "the entry runs 0.15 s after the palette closed";
    // Stops one millisecond short of the delay and then completes it, which pins the run to
    // exactly 150 ms.
    clock.advance(Millis(149));
    EXPECT_EQ(runs, 0);
    clock.advance(Millis(1));
    EXPECT_EQ(runs, 10);
}

}  // namespace
}  // namespace palette_test
}  // namespace k58::test
