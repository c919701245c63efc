// The library sidebar's people, search-reading line and watched folder over a model with an
// index of its own: the rows' words as a table, and the section reading and writing the model.
#include "ui/library/library_sidebar.h"
#include "ui/library/people_section.h"
#include "ui/library/sidebar_model.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTreeView>

#include "edit/edit_store.h"
#include "library/catalogue_store.h"
#include "model_fixture.h"
#include "model/catalogue_model.h"
#include "model/search_model.h"
#include "model/library_model_calls.h"
#include "model/import_calls.h"
#include "platform/defaults_store.h"
#include "platform/files.h"
#include "platform/tasks.h"
#include "support/temp_dir.h"

namespace k58::test {
namespace {

// Takes its arguments by value and moves them into the aggregate, so a test can pass literals.
// Each face is a photo key paired with a number, and one key may appear several times.
FaceGroup group(std::string id, std::optional<std::string> name, std::vector<std::pair<std::string, std::int64_t>> faces) {
    return {std::move(id), std::move(name), std::move(faces)};
}

// Checks the row table and the hint as plain functions of their input; no widget or model is
// built.
TEST(PeopleRows, RowsSayWhoAndHowManyPhotos) {
    // Ann has three faces, but two of them are in "/a", so her row must count 2 photos and not 3.
    // The second group has no name, which gives "Unnamed", a false flag and "Name…" in place of
    // "Rename…".
    const std::vector<FaceGroup> groups{group("ANN", "Ann", {{"/a", 0}, {"/b", 0}, {"/a", 1}}),
                                        group("group-/c-0", std::nullopt, {{"/c", 0}, {"/d", 0}})};
    const auto rows = PeopleRows::of(groups);
    EXPECT_EQ(rows, (std::vector<PeopleRow>{{"ANN", "Ann", true, 2, "Rename\u2026"},
                                            {"group-/c-0", "Unnamed", false, 2, "Name\u2026"}}));
    // With groups to show there is no hint, even though no reading is in progress.
    EXPECT_FALSE(PeopleRows::hint(groups, std::nullopt));

    // Twenty groups of two photos each go in and 14 rows come out: the list is capped, so a long
    // one cannot fill the sidebar.
    std::vector<FaceGroup> many;
    for (int i = 0; i < 20; ++i) many.push_back(group("g" + std::to_string(i), std::nullopt, {{"/a", i}, {"/b", i}}));
    EXPECT_EQ(PeopleRows::of(many).size(), 14u);

    // Without groups the hint depends on the progress alone: a value means reading is under way,
    // nullopt gives the standing explanation.
    EXPECT_EQ(PeopleRows::hint({}, Progress{3, 10}), "Reading faces\u2026");
    EXPECT_EQ(PeopleRows::hint({}, std::nullopt), "People appear here once K-58 has read your photos.");
}

// Gives each test a model whose search index and defaults live in a temporary folder. The model
// holds pointers to the scheduler, the defaults and the index, so it is declared last and goes
// before them; the folder is declared first because the index is opened in it.
class PeopleSectionTest : public ::testing::Test {
protected:
    PeopleSectionTest() : index(dir.path()) {
        ensureApplication();
        defaults = std::make_unique<DefaultsStore>(dir / "defaults.json");
        model = makeModel(&scheduler, defaults.get());
        core_calls::searchModel(*model).setSearchIndex(&index);
    }
    ~PeopleSectionTest() override {
        // The model is ended here, ahead of the member destructors, so that the file below is
        // removed only once no model is left.
        model.reset();
        std::error_code ec;
        // The error_code overload keeps a missing file from throwing out of the destructor.
        std::filesystem::remove(supportDirectory() / "Library.json", ec);
    }
    // Sends press and release straight to the widget, so it need not be shown or have focus. The
    // release reports no buttons held, as Qt does once the last one is up; the final processEvents
    // delivers whatever the click queued.
    void click(QWidget* w, QPoint at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(w, &press);
        QCoreApplication::sendEvent(w, &release);
        QCoreApplication::processEvents();
    }
    TempDir dir;
    SearchIndex index;
    ManualScheduler scheduler;
    std::unique_ptr<DefaultsStore> defaults;
    OwnedModel model;
};

TEST_F(PeopleSectionTest, GrowsWithTheGroupsAndAClickShowsAGroupsPhotos) {
    const std::filesystem::path file = dir / "a.jpg";
    // The file exists, so its key names a real path, but its single byte is no JPEG and no face
    // picture can be cut from it.
    writeFileAtomically(file, "x");
    const std::string key = LibraryStore::key(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    PeopleSection section(*model);
    section.resize(220, 400);
    const int empty = section.sizeHint().height();
    int grew = 0;
    QObject::connect(&section, &PeopleSection::heightChanged, [&] { ++grew; });
    library_model_calls::setFaceGroups(*model, {group("ANN", "Ann", {{key, 0}, {key, 1}}), group("group-x", std::nullopt, {{key, 2}, {"/b", 0}})});
    // One change of the groups gives one signal, although two rows appear at once.
    EXPECT_EQ(grew, 1);
    EXPECT_EQ(section.sizeHint().height(), 2 * PeopleRows::rowHeight + 2);
    EXPECT_NE(section.sizeHint().height(), empty);
    // This point lies 10 below the end of the second row, beyond the 2 spare units of the height,
    // so it belongs to no row.
    EXPECT_FALSE(section.rowAt({10, 2 * PeopleRows::rowHeight + 10}));
    // Half a row height down is the middle of the first row, Ann's.
    click(&section, {40, PeopleRows::rowHeight / 2});
    ASSERT_TRUE(library_model_calls::librarySource(*model));
    EXPECT_EQ(library_model_calls::librarySource(*model)->text, "Ann");
    // A group whose picture cannot be made keeps the symbol and no picture.
    QCoreApplication::processEvents();
    EXPECT_FALSE(section.hasThumb("ANN"));
}

TEST_F(PeopleSectionTest, TheSidebarShowsTheReadingLineAndTheWatchedFolderOnlyWhileThere) {
    LibrarySidebar sidebar(*model);
    sidebar.resize(LibrarySidebar::width, 700);
    sidebar.show();
    QCoreApplication::processEvents();
    SidebarModel* rows = sidebar.rows();
    QTreeView* tree = sidebar.tree();
    EXPECT_TRUE(tree->isRowHidden(SidebarModel::indexStatus, {}));
    EXPECT_TRUE(tree->isRowHidden(SidebarModel::watching, {}));
    // The people section stays visible without any groups, unlike the two rows above.
    EXPECT_FALSE(tree->isRowHidden(SidebarModel::people, {}));

    library_model_calls::setSearchIndexProgress(*model, Progress{5, 12});
    // Read without processing events first: the row must appear within the setter call itself.
    EXPECT_FALSE(tree->isRowHidden(SidebarModel::indexStatus, {}));
    EXPECT_EQ(rows->sectionIndex(SidebarModel::indexStatus).data().toString(), "Reading photos for search: 5 of 12");
    library_model_calls::setSearchIndexProgress(*model, std::nullopt);
    EXPECT_TRUE(tree->isRowHidden(SidebarModel::indexStatus, {}));

    // The path ends in a slash, yet the title must be the last folder's name and not an empty
    // string.
    import_calls::setWatchedFolder(*model, QUrl::fromLocalFile("/card/DCIM/"));
    EXPECT_FALSE(tree->isRowHidden(SidebarModel::watching, {}));
    EXPECT_EQ(rows->titles(SidebarModel::watching), std::vector<std::string>{"DCIM"});
    import_calls::setWatchedFolder(*model, std::nullopt);
    EXPECT_TRUE(tree->isRowHidden(SidebarModel::watching, {}));
    EXPECT_TRUE(rows->titles(SidebarModel::watching).empty());
}

TEST_F(PeopleSectionTest, TheReadingLineKeepsItsCountWholeInANarrowSidebar) {
    LibrarySidebar sidebar(*model);
    sidebar.setFixedWidth(600);  // wider than the window ever makes it
    sidebar.show();
    library_model_calls::setSearchIndexProgress(*model, Progress{5, 12});
    QCoreApplication::processEvents();
    QTreeView* tree = sidebar.tree();
    const QModelIndex status = sidebar.rows()->sectionIndex(SidebarModel::indexStatus);
    // At 600 the line fits, which makes this the height to compare with.
    const int wide = tree->visualRect(status).height();
    // The sidebar's own width is too narrow for the line: the count goes on below it.
    sidebar.setFixedWidth(LibrarySidebar::width);
    QCoreApplication::processEvents();
    const int narrow = tree->visualRect(status).height();
    EXPECT_GT(narrow, wide + 6);
    // A seven-digit total makes the text longer but must not add a further line, so the height
    // stays equal to the narrow one.
    library_model_calls::setSearchIndexProgress(*model, Progress{5, 1200000});
    QCoreApplication::processEvents();
    EXPECT_EQ(tree->visualRect(status).height(), narrow);
    sidebar.setFixedWidth(600);
    QCoreApplication::processEvents();
    EXPECT_EQ(tree->visualRect(status).height(), wide);
}

TEST_F(PeopleSectionTest, ReturnInTheSearchFieldSearchesAllPhotos) {
    const std::filesystem::path file = dir / "grid.jpg";
    writeFileAtomically(file, "x");
    // The photo is entered in the catalogue directly, under the same kind of key the library uses,
    // so no folder has to be read.
    core_calls::catalogueModel(*model).catalogue().commit([&](CatalogueEdit& e) {
        e.known()[LibraryStore::key(QUrl::fromLocalFile(QString::fromStdString(file.string())))] = KnownPhoto{};
    });
    LibrarySidebar sidebar(*model);
    QLineEdit* field = sidebar.searchField();
    field->setText("grid");
    EXPECT_EQ(library_model_calls::searchText(*model), "grid");
    // Setting the text has already updated the model's search text; Return is what turns it into a
    // library source, titled with the text in curly quotes.
    Q_EMIT field->returnPressed();
    ASSERT_TRUE(library_model_calls::librarySource(*model));
    EXPECT_EQ(library_model_calls::librarySource(*model)->text, "\u201Cgrid\u201D");
}

}  // namespace
}  // namespace k58::test
