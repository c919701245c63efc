// The library grid and its toolbar over a model of made-up photos (no files needed): the
// words and arithmetic as tables, the rows following the filter and small changes staying
// small, clicks and the context menu, and the toolbar's controls writing the model.
#include "edit/photo_url.h"
#include "ui/library/grid_cell.h"
#include "ui/library/grid_text.h"
#include "ui/library/grid_toolbar.h"
#include "ui/library/library_grid.h"
#include "ui/library/library_grid_model.h"
#include "ui/library/library_sidebar.h"
#include "ui/window/main_window.h"
#include "ui/window/centre_area.h"
#include "ui/window/sheet_presenter.h"
#include "ui/library/sidebar_model.h"
#include "ui/library/smart_collection_sheet.h"
#include "ui/library/welcome_view.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QTreeView>
#include <QApplication>

#include "edit/edit_store.h"
#include "library/catalogue_store.h"
#include "library/library_filter.h"
#include "platform/files.h"
#include "model/core_calls_messages.h"
#include "model/core_calls_open_photo_set.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_selection_set.h"
#include "model/core_calls_photo_marks_set.h"
#include "model/core_calls_current_url.h"
#include "model/core_calls_selection.h"
#include "model_fixture.h"
#include "model/catalogue_model.h"
#include "model/photos_model.h"
#include "model/sheets_calls.h"
#include "model/library_model_calls.h"
#include "model/import_calls.h"
#include "platform/defaults_store.h"
#include "platform/tasks.h"
#include "support/temp_dir.h"
#include "ui/controls/glass_button.h"

namespace k58::test {
namespace library_grid_test {
namespace {

TEST(GridText, WordsAndColumns) {
    // The counts fit 182 px a column (the 170 cell and 12 more) with 20 px for the edges. A width
    // of 500 has room for 480 / 182 = 2.6, so 2, and 20 + 4 * 182 fits exactly 4. A width of 100
    // has room for none but still gives 1, so code dividing by the count never meets a zero from
    // it.
    EXPECT_EQ(gridColumnCount(500, 170), 2);
    EXPECT_EQ(gridColumnCount(100, 170), 1);
    EXPECT_EQ(gridColumnCount(20 + 4 * 182, 170), 4);
    EXPECT_EQ(gridTitle(std::nullopt, 37, 120), "37 of 120");
    EXPECT_EQ(gridTitle(std::string("Portraits"), 37, 120), "Collection: Portraits");
    EXPECT_EQ(ratingButtonTitle(0), "Any");
    EXPECT_EQ(ratingButtonTitle(3), "3\u2605");
    EXPECT_EQ(ratingButtonTooltip(0), "Any rating");
    EXPECT_EQ(ratingButtonTooltip(1), "At least 1 star");
    EXPECT_EQ(ratingButtonTooltip(3), "At least 3 stars");
    EXPECT_EQ(cullButtonTitle(false, false), "Cull");
    EXPECT_EQ(cullButtonTitle(true, true), "Analysing");
    EXPECT_EQ(cullButtonTitle(false, true), "Re-analyse");
    // The order is by code unit, so "A" (65) comes before "a" (97) and "b" (98), and names that
    // differ in case alone stay separate.
    EXPECT_EQ(collectMenuNames({"b", "A", "a"}), (std::vector<std::string>{"A", "a", "b"}));
    EXPECT_EQ(newCollectionMessage(0), "From the 1 selected photo.");
    EXPECT_EQ(newCollectionMessage(1), "From the 1 selected photo.");
    EXPECT_EQ(newCollectionMessage(3), "From the 3 selected photos.");
    EXPECT_EQ(removeKeywordsTitle({}), "");
    EXPECT_EQ(removeKeywordsTitle({"beach", "sunset"}), "Remove Keywords (beach, sunset)");

    // The first number is the rating and the second the flag: 1 is read out as picked, -1 as
    // rejected, and 0 not at all. The last string is the label, matched exactly: "Red" with a
    // capital adds nothing to the text.
    struct Label {
        PhotoMeta meta;
        const char* text;
    } labels[] = {{{3, 1, {}, "", "red"}, "IMG_0001.CR3, 3 stars, picked, red label"},
                  {{0, -1, {}, "", ""}, "IMG_0001.CR3, 0 stars, rejected"},
                  {{5, 0, {}, "", "Red"}, "IMG_0001.CR3, 5 stars"}};
    for (const auto& l : labels) EXPECT_EQ(cellAccessibleLabel("IMG_0001.CR3", l.meta), l.text);

    auto r = [](bool best, bool blurry, bool closed, std::int64_t size) {
        CullResult x;
        x.best = best, x.blurry = blurry, x.eyesClosed = closed, x.stackSize = size;
        return std::optional(x);
    };
    using K = CullBadge::Kind;
    // The verdict comes before the stack's size, and the size is shown from 2 up: a stack of 1 is
    // a photo on its own and gets no number.
    EXPECT_EQ(cullBadges(r(true, false, false, 3)), (std::vector<CullBadge>{{"Best", K::best}, {"3", K::count}}));
    EXPECT_EQ(cullBadges(r(false, true, true, 1)), (std::vector<CullBadge>{{"Blurry", K::warning}, {"Eyes", K::warning}}));
    EXPECT_EQ(cullBadges(r(false, false, false, 2)), (std::vector<CullBadge>{{"2", K::count}}));
    EXPECT_TRUE(cullBadges(std::nullopt).empty());
}

// Rows of dataChanged notices, first and last.
struct ChangeSpy {
    // Notices are kept one by one in the order they arrive, without merging, so a test can compare
    // the exact sequence of repaints and clear rows between steps.
    explicit ChangeSpy(QAbstractItemModel& m) {
        QObject::connect(&m, &QAbstractItemModel::dataChanged, [this](const QModelIndex& a, const QModelIndex& b) {
            rows.emplace_back(a.row(), b.row());
        });
    }
    std::vector<std::pair<int, int>> rows;
};

// Sends the event straight to the widget, so its effect can be checked as soon as this returns.
// The point is in the widget's own coordinates; for a view that means its viewport. On release the
// left button is the one that changed but is no longer among those held down.
void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::KeyboardModifiers mods = {}) {
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                  mods);
    QCoreApplication::sendEvent(w, &e);
}

class GridTest : public ::testing::Test {
protected:
    // The application has to exist before any widget is made, and the defaults before the model
    // that is given their address.
    GridTest() {
        ensureApplication();
        defaults = std::make_unique<DefaultsStore>(dir / "defaults.json");
        model = makeModel(&scheduler, defaults.get());
    }
    // The model goes first, so that nothing is still using the catalogue when its file is removed.
    // That file is in the common support folder, not in dir, and would carry ratings and
    // collections into the next test. The error code keeps a missing file from throwing.
    ~GridTest() override {
        model.reset();
        std::error_code ec;
        std::filesystem::remove(supportDirectory() / "Library.json", ec);
    }
    // The number is padded to four digits, so url(2) is /shoot/IMG_0002.jpg. No such file exists;
    // the grid is tested on names alone.
    QUrl url(int i) const { return QUrl::fromLocalFile(QString("/shoot/IMG_%1.jpg").arg(i, 4, 10, QChar('0'))); }
    // Replaces the whole list with url(0) up to url(n - 1), so a call with the same n hands over
    // an equal list.
    void photos(int n) {
        std::vector<PhotoItem> items;
        for (int i = 0; i < n; ++i) items.push_back({url(i)});
        core_calls::setPhotos(*model, items);
    }
    // The stored entry is read first and just its rating changed, so a flag or keywords set
    // earlier are kept. The photo needn't be in the current list.
    void rate(int i, int stars) {
        core_calls::catalogueModel(*model).catalogue().commit([&](CatalogueEdit& e) {
            PhotoMeta m = e.meta(LibraryStore::key(url(i)));
            m.rating = stars;
            e.setMeta(LibraryStore::key(url(i)), m);
        });
    }
    // Members are destroyed in reverse order, so the model has to stay below the scheduler and the
    // defaults it points to.
    TempDir dir;
    ManualScheduler scheduler;
    std::unique_ptr<DefaultsStore> defaults;
    OwnedModel model;
};

TEST_F(GridTest, RowsFollowTheFilterAndSmallChangesStaySmall) {
    photos(6);
    LibraryGridModel rows(*model);
    EXPECT_EQ(rows.rowCount(), 6);
    ChangeSpy changed(rows);
    // Taken as a baseline because building the rows may count as resets too; what matters is that
    // the number doesn't move.
    const int resets = rows.resets();

    // A rating with no filter repaints that one cell.
    rate(2, 4);
    EXPECT_EQ(rows.resets(), resets);
    ASSERT_GE(changed.rows.size(), 1u);
    EXPECT_EQ(changed.rows.back(), std::make_pair(2, 2));
    EXPECT_EQ(rows.data(rows.index(2), Qt::AccessibleTextRole).toString(), "IMG_0002.jpg, 4 stars");

    // A stored thumbnail repaints its cell alone.
    changed.rows.clear();
    QImage tiny(4, 3, QImage::Format_RGB32);
    core_calls::photosModel(*model).storeThumb(url(4), tiny);
    EXPECT_EQ(changed.rows, (std::vector<std::pair<int, int>>{{4, 4}}));

    // A filter that hides photos changes the rows; a rating under it moves photos in and out.
    LibraryFilter f;
    f.minRating = 3;
    library_model_calls::setLibraryFilter(*model, f);
    EXPECT_EQ(rows.rowCount(), 1);
    // Rows and photos are numbered apart once a filter hides some: photo 2, with its 4 stars, is
    // the single one left and sits in row 0. Photo 5 then joins it as row 1, and a hidden photo
    // has no row.
    EXPECT_EQ(rows.photoIndex(0), 2);
    rate(5, 3);
    EXPECT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(rows.rowOf(url(5)), 1);
    EXPECT_FALSE(rows.rowOf(url(0)));
}

TEST_F(GridTest, ANewListOfTheSameLengthFindsEachPhotosRowAnew) {
    photos(4);
    LibraryGridModel rows(*model);
    const int resets = rows.resets();
    // The same photos again: nothing to redo.
    photos(4);
    EXPECT_EQ(rows.resets(), resets);
    // The same count in another order, one photo listed twice: other rows, its last row.
    core_calls::setPhotos(*model, {{url(3)}, {url(1)}, {url(3)}, {url(0)}});
    EXPECT_EQ(rows.resets(), resets + 1);
    struct Case {
        int photo;
        std::optional<int> row;
    };
    // The list is now 3, 1, 3, 0. Photo 3 is in rows 0 and 2 and answers with the last, 2; photo 2
    // has left the list and must not answer with its old row.
    for (Case c : {Case{3, 2}, {1, 1}, {0, 3}, {2, std::nullopt}})
        EXPECT_EQ(rows.rowOf(url(c.photo)), c.row) << c.photo;
    EXPECT_EQ(rows.data(rows.index(3), LibraryGridModel::urlRole).toUrl(), url(0));
    // A stored thumbnail repaints the row its photo shows in now.
    ChangeSpy changed(rows);
    core_calls::photosModel(*model).storeThumb(url(1), QImage(4, 3, QImage::Format_RGB32));
    EXPECT_EQ(changed.rows, (std::vector<std::pair<int, int>>{{1, 1}}));
    // The selection and the edited marks repaint the rows of the photos that came or went.
    changed.rows.clear();
    core_calls::setSelection(*model, {url(1)});
    core_calls::setSelection(*model, {url(1), url(0)});
    core_calls::setEditedURLs(*model, {url(1)});
    core_calls::setSelection(*model, {});
    // Traced step by step: selecting photo 1 repaints row 1; adding photo 0 repaints its row 3 and
    // not row 1 again; marking photo 1 as edited repaints row 1. Clearing the selection repaints
    // both, photo 0 (row 3) before photo 1 (row 1).
    EXPECT_EQ(changed.rows, (std::vector<std::pair<int, int>>{{1, 1}, {3, 3}, {1, 1}, {3, 3}, {1, 1}}));
}

TEST_F(GridTest, ANewListIsDrawnWholeOnceAndLaterChangesRepaintAgain) {
    LibraryGridView view(*model);
    view.resize(600, 400);
    view.show();
    LibraryGridModel& rows = *view.gridModel();
    QImage frame(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    // The two rounds differ in how a new list stops being new: in the first the event loop turns,
    // in the second the rows are drawn. The photo counts differ at each step (4, 7, 6, 5), so each
    // call really installs another list.
    for (bool drawn : {false, true}) {
        photos(drawn ? 6 : 4);
        // Lets the first list settle, so that the quiet checked below belongs to the second list
        // alone.
        QCoreApplication::processEvents();
        ChangeSpy changed(rows);
        // A new list as the window installs one: its rows, then the cull marks and the
        // thumbnails cleared, which would each repaint every new row again.
        photos(drawn ? 5 : 7);
        library_model_calls::setCull(*model, {});
        core_calls::photosModel(*model).resetThumbs();
        EXPECT_TRUE(changed.rows.empty()) << drawn;
        // Once the rows were drawn (or the event loop turned), a change to all repaints all.
        if (drawn) view.viewport()->render(&frame);
        else QCoreApplication::processEvents();
        // Drops whatever the drawing or the event loop itself reported, leaving the notices of the
        // next change.
        changed.rows.clear();
        // The cull marks were empty already, yet setting them again is announced as a change to
        // every row, in one span from the first to the last.
        library_model_calls::setCull(*model, {});
        ASSERT_FALSE(changed.rows.empty()) << drawn;
        for (const auto& r : changed.rows) EXPECT_EQ(r, std::make_pair(0, rows.rowCount() - 1)) << drawn;
    }
}

TEST_F(GridTest, ALongNewListLooksUpNoRowsForTheSelectionUntilItsRowsAreDrawn) {
    // There is no view here to draw the rows, so it takes a turn of the event loop to end the time
    // in which a new list keeps quiet.
    LibraryGridModel rows(*model);
    photos(300);
    ChangeSpy changed(rows);
    // Set with the list, as opening it does: drawn with its rows.
    core_calls::setCurrentIndex(*model, 2);
    core_calls::setSelection(*model, {url(2)});
    EXPECT_TRUE(changed.rows.empty());
    QCoreApplication::processEvents();  // the event loop turned, as when the rows were drawn
    core_calls::setSelection(*model, {url(1)});
    // The selection moved from photo 2 to photo 1, so both rows are repainted, the one that lost
    // it and the one that gained it.
    EXPECT_EQ(changed.rows, (std::vector<std::pair<int, int>>{{1, 1}, {2, 2}}));
}

TEST_F(GridTest, ALongListRepaintsTheSameRowsBeforeAndAfterItsKeysAreIndexed) {
    // 300 photos, the one at 250 listed again (it is at 7 too): each photo's last row counts.
    std::vector<PhotoItem> items;
    // Entry 250 carries photo 7's URL, so that URL is at rows 7 and 250 and url(250) is not in the
    // list at all.
    for (int i = 0; i < 300; ++i) items.push_back({url(i == 250 ? 7 : i)});
    core_calls::setPhotos(*model, items);
    LibraryGridModel rows(*model);
    QCoreApplication::processEvents();  // drawn: later changes repaint their rows
    using Rows = std::vector<std::pair<int, int>>;
    struct Case {
        const char* what;
        std::function<void()> change;
        Rows repainted;
    };
    // The cases run in order, each from the state the one before left. In the second, the
    // selection goes from photo 7 to photo 3 and an unlisted one: row 3 gains it, row 250 loses it
    // as photo 7's last row, and the unlisted photo repaints nothing. Opening photo 7 likewise
    // repaints row 4, which was open, and row 250. Inserting a case in the middle changes what the
    // later ones expect.
    const std::vector<Case> cases = {
        {"selected", [&] { core_calls::setSelection(*model, {url(7)}); }, {{250, 250}}},
        {"moved, one not listed", [&] { core_calls::setSelection(*model, {url(3), url(9999)}); }, {{3, 3}, {250, 250}}},
        {"opened", [&] { core_calls::setCurrentIndex(*model, 4); }, {{4, 4}}},
        {"opened the photo listed twice", [&] { core_calls::setCurrentIndex(*model, 7); }, {{4, 4}, {250, 250}}},
        {"edited", [&] { core_calls::setEditedURLs(*model, {url(299)}); }, {{299, 299}}},
        {"cleared", [&] { core_calls::setSelection(*model, {}); core_calls::setEditedURLs(*model, {}); }, {{3, 3}, {299, 299}}},
    };
    const VisiblePhotos& listed = core_calls::photosModel(*model).visiblePhotos();
    ChangeSpy changed(rows);
    // The same cases run twice, first by searching the list and then through its key index, and
    // must repaint the same rows in the same order.
    for (bool indexed : {false, true}) {
        if (indexed) {
            EXPECT_EQ(rows.rowOf(url(0)), 0);  // the first lookup makes the index
        }
        ASSERT_EQ(listed.keysIndexed(), indexed);
        // Both rounds have to start with nothing open, selected or edited, or the first cases
        // would also repaint rows left over from the round before.
        core_calls::setCurrentIndex(*model, std::nullopt);
        core_calls::setSelection(*model, {});
        core_calls::setEditedURLs(*model, {});
        for (const Case& c : cases) {
            changed.rows.clear();
            c.change();
            EXPECT_EQ(changed.rows, c.repainted) << c.what << (indexed ? ", indexed" : "");
        }
        // A few photos are found without the index.
        EXPECT_EQ(listed.keysIndexed(), indexed);
    }
    // A row by its photo's index is the row at that index, not the last of its key.
    struct At {
        int photo;
        std::optional<int> row;
    };
    // Here photo 7 gives row 7, though a lookup by its URL gives 250. Indexes outside the list,
    // 300 and -1, give no row.
    for (At at : {At{5, 5}, {7, 7}, {250, 250}, {299, 299}, {300, std::nullopt}, {-1, std::nullopt}})
        EXPECT_EQ(rows.rowOfPhoto(at.photo), at.row) << at.photo;
}

TEST_F(GridTest, ALongListInAViewRepaintsThePhotosRowOnScreenWhenItIsListedAgainBelow) {
    LibraryGridView view(*model);
    view.resize(600, 400);
    view.show();
    LibraryGridModel& rows = *view.gridModel();
    // 300 photos, the one at row 1 listed again at row 250, far below the screen.
    std::vector<PhotoItem> items;
    // Row 250 repeats the URL of row 1, so looking up the photo's last row would lead to a cell
    // off the screen and leave the visible one stale.
    for (int i = 0; i < 300; ++i) items.push_back({url(i == 250 ? 1 : i)});
    core_calls::setPhotos(*model, items);
    QCoreApplication::processEvents();
    QImage frame(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    view.viewport()->render(&frame);
    // Both conditions are needed for the test to mean anything: row 1 has to be on screen and its
    // double out of sight.
    ASSERT_TRUE(view.viewport()->rect().intersects(view.visualRect(rows.index(1))));
    ASSERT_FALSE(view.viewport()->rect().intersects(view.visualRect(rows.index(250))));
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"selected", [&] { core_calls::setSelection(*model, {url(1)}); }},
        {"opened", [&] { core_calls::setCurrentIndex(*model, 1); }},
        {"unselected", [&] { core_calls::setSelection(*model, {}); }},
    };
    ChangeSpy changed(rows);
    for (const Case& c : cases) {
        changed.rows.clear();
        c.change();
        // The visible row is looked for among the notices instead of comparing the whole list, so
        // a repaint of row 250 as well is allowed.
        EXPECT_NE(std::find(changed.rows.begin(), changed.rows.end(), std::make_pair(1, 1)), changed.rows.end()) << c.what;
    }
    // Finding the row on screen must not cost building the index of the whole list.
    EXPECT_FALSE(core_calls::photosModel(*model).visiblePhotos().keysIndexed());
}

// The unreadable badge in a wide cell, a narrow one (its text elided) and a strip's small
// one, in turn: each drawn as when it came first, the text never past the badge.
TEST(GridCell, TheUnreadableBadgeIsTheSameWhicheverCellCameBefore) {
    ensureApplication();
    struct Cell {
        const char* what;
        QRectF picture;
    };
    const Cell cells[] = {{"wide", {0, 0, 160, 115}}, {"narrow", {0, 0, 54, 115}}, {"small", {0, 0, 80, 40}}};
    // Each badge is painted on a transparent image of its own, so any pixel it didn't touch has an
    // alpha of 0.
    auto draw = [](const QRectF& picture) {
        QImage image(picture.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        paintUnreadable(p, picture);
        return image;
    };
    std::vector<QImage> first;
    for (const Cell& c : cells) first.push_back(draw(c.picture));
    // The first pictures were made wide, narrow, small; these rounds go backwards. The narrow cell
    // now follows the small one and the wide follows the narrow, and in the second round the small
    // follows the wide, so anything carried over from another cell's text or size would show as a
    // difference.
    for (int round = 0; round < 2; ++round)
        for (std::size_t k = std::size(cells); k-- > 0;) {
            const Cell& c = cells[k];
            EXPECT_EQ(draw(c.picture), first[k]) << c.what << " round " << round;
        }
    // The narrow cell's badge spans it but for 2 px each side: nothing is drawn outside.
    const QImage& narrow = first[1];
    // The picture is 54 px wide, so columns 0, 1, 52 and 53 are checked over its full height.
    for (int y = 0; y < narrow.height(); ++y)
        for (int x : {0, 1, narrow.width() - 2, narrow.width() - 1})
            EXPECT_EQ(qAlpha(narrow.pixel(x, y)), 0) << x << "," << y;
}

// Cells of every rating, unreadable, rejected, picked, with a thumbnail and without, drawn
// from the kept images of their common parts and drawn afresh: no pixel differs by more than
// a level of 255 (the rounding of blending once more), at a grid's and a strip's cell size.
TEST_F(GridTest, CellsDrawnFromKeptPartsMatchCellsDrawnAfresh) {
    std::vector<PhotoItem> items;
    for (int i = 0; i < 24; ++i) items.push_back({url(i)});
    core_calls::setPhotos(*model, items);
    // Ratings run from 0 to 5 and repeat, four photos to each.
    for (int i = 0; i < 24; ++i) rate(i, i % 6);
    core_calls::catalogueModel(*model).catalogue().commit([&](CatalogueEdit& e) {
        // Photo 3 is rejected and photo 4 picked. The entries are read before they are written so
        // that the ratings given above stay.
        for (int i : {3, 4}) {
            PhotoMeta m = e.meta(LibraryStore::key(url(i)));
            m.flag = i == 3 ? -1 : 1;
            e.setMeta(LibraryStore::key(url(i)), m);
        }
    });
    UrlTextMap unreadable;
    // Photo 3 is in this list as well as rejected, so the two marks are also drawn together in one
    // cell.
    for (int i : {1, 3, 7, 8, 13}) unreadable[url(i)] = "no decoder";
    core_calls::setUnreadable(*model, unreadable);
    QImage thumb(120, 80, QImage::Format_RGB32);
    thumb.fill(QColor(200, 120, 40));
    core_calls::photosModel(*model).storeThumb(url(2), thumb);
    // The large-text case after the first: its parts were kept at the other text size.
    const std::pair<double, bool> cases[] = {{170.0, false}, {170.0, true}, {96.0, false}};
    for (const auto& [size, large] : cases) {
        // The text size is a global setting. It is set before the view is built, so its layout
        // uses it, and put back at the end of each case so that later tests don't inherit large
        // text.
        UIScale::largeText = large;
        library_model_calls::setGridSize(*model, size);
        LibraryGridView view(*model);
        view.resize(700, 500);
        view.show();
        QCoreApplication::processEvents();
        // Draws the viewport with the kept parts on or off. The switch is global too, so it is
        // turned back on after each frame. The fill gives both kinds of frame the same opaque
        // ground to blend onto.
        auto drawn = [&](bool keep) {
            keepCommonCellParts(keep);
            QImage frame(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
            frame.fill(QColor(30, 30, 30));
            view.viewport()->render(&frame);
            keepCommonCellParts(true);
            return frame;
        };
        // The frames are drawn from left to right: afresh, then twice with the parts kept. The
        // last two must be equal to the pixel, since both come from kept images.
        const QImage fresh = drawn(false), kept = drawn(true), again = drawn(true);
        EXPECT_EQ(kept, again) << size << (large ? " with large text" : "");
        // The largest difference in any one channel of any pixel, so a single wrong glyph or star
        // is enough to fail and can't be averaged away.
        int worst = 0;
        for (int y = 0; y < fresh.height(); ++y)
            for (int x = 0; x < fresh.width(); ++x) {
                const QRgb a = fresh.pixel(x, y), b = kept.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            }
        EXPECT_LE(worst, 1) << size << (large ? " with large text" : "");
        UIScale::largeText = false;
    }
}

// Long names elided at one cell width and text size, then at others and back: each
// caption as eliding it afresh gives, whichever width or font the same name had before.
TEST_F(GridTest, NamesElidedBeforeAreShownAsElidedAfresh) {
    std::vector<PhotoItem> items;
    for (int i = 0; i < 6; ++i)
        items.push_back({QUrl::fromLocalFile(QString("/shoot/a rather long name from the wedding day %1.jpg").arg(i))});
    // A seventh entry for the first photo's file, as a copy: its URL differs, so its caption must
    // not be taken from the first one's.
    items.push_back({withCopy(items[0].url, 2)});
    core_calls::setPhotos(*model, items);
    // The first size and font come back after a narrower cell and after large text, so a caption
    // kept for the same name under other conditions would be caught. The last width is a new one.
    const std::pair<double, bool> cases[] = {{170.0, false}, {96.0, false}, {170.0, true}, {170.0, false}, {230.0, false}};
    for (const auto& [size, large] : cases) {
        UIScale::largeText = large;
        library_model_calls::setGridSize(*model, size);
        LibraryGridView view(*model);
        view.resize(900, 600);
        view.show();
        QCoreApplication::processEvents();
        auto drawn = [&](bool keep) {
            keepCommonCellParts(keep);
            QImage frame(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
            frame.fill(QColor(30, 30, 30));
            view.viewport()->render(&frame);
            keepCommonCellParts(true);
            return frame;
        };
        // The kept frame is drawn before the fresh one here, so no fresh drawing at this size
        // comes ahead of it.
        const QImage kept = drawn(true), fresh = drawn(false);
        // The names as drawn: only the stamps may round a level apart, never a glyph.
        int worst = 0;
        for (int y = 0; y < fresh.height(); ++y)
            for (int x = 0; x < fresh.width(); ++x) {
                const QRgb a = fresh.pixel(x, y), b = kept.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            }
        EXPECT_LE(worst, 1) << size << (large ? " with large text" : "");
        UIScale::largeText = false;
    }
}

TEST_F(GridTest, AChangeToEveryRowOfALongListRepaintsEachCellOnScreen) {
    LibraryGridView view(*model);
    view.resize(600, 400);
    view.show();
    LibraryGridModel& rows = *view.gridModel();
    photos(3000);
    QCoreApplication::processEvents();
    QImage frame(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    view.viewport()->render(&frame);
    // Gathers the regions the viewport was asked to paint, however many paint events they are
    // spread over. Returning false lets the events go on to the view, which still draws as usual.
    struct PaintSpy : QObject {
        QRegion painted;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
            return false;
        }
    } spy;
    view.viewport()->installEventFilter(&spy);
    QScrollBar* bar = view.verticalScrollBar();
    // At the top, part way down (a line cut by the edges), and at the end.
    for (int at : {0, bar->maximum() / 2 + 37, bar->maximum()}) {
        // Scrolling causes painting of its own. The events are run before the region is emptied,
        // so what is gathered afterwards comes from the change to all rows.
        bar->setValue(at);
        QCoreApplication::processEvents();
        spy.painted = {};
        library_model_calls::setCull(*model, {});
        // A repaint is only requested by the change; the paint events arrive when the event loop
        // runs.
        QCoreApplication::processEvents();
        const QRect screen = view.viewport()->rect();
        int shown = 0;
        for (int r = 0; r < rows.rowCount(); ++r) {
            // A cell cut by the edge counts with its visible part, and one that is wholly off the
            // screen leaves an empty rectangle and is skipped.
            const QRect cell = view.visualRect(rows.index(r)).intersected(screen);
            if (cell.isEmpty()) continue;
            ++shown;
            EXPECT_TRUE(spy.painted.contains(cell)) << "row " << r << " at " << at;
        }
        // Without this the loop could skip every row and still pass.
        EXPECT_GT(shown, 0) << at;
    }
}

TEST_F(GridTest, ClicksSelectAndTheMenuFitsThePhoto) {
    photos(8);
    core_calls::setCurrentIndex(*model, 0);
    library_model_calls::setGridMode(*model, true);
    LibraryGridView view(*model);
    // Room for three columns of 182 px and the edges, plus the scroll bar, which takes its width
    // from the viewport if it shows.
    view.resize(20 + 3 * 182 + view.verticalScrollBar()->sizeHint().width(), 600);
    view.show();
    QApplication::processEvents();
    // The view writes its column count into the model, where code outside the view can read it.
    EXPECT_EQ(library_model_calls::gridColumns(*model), view.columns());
    EXPECT_GE(view.columns(), 2);

    // Gives the centre in viewport coordinates, which is why the clicks go to the viewport and not
    // to the view.
    auto centre = [&](int row) { return view.visualRect(view.gridModel()->index(row)).center(); };
    mouse(view.viewport(), QEvent::MouseButtonPress, centre(3), Qt::ControlModifier);
    mouse(view.viewport(), QEvent::MouseButtonRelease, centre(3), Qt::ControlModifier);
    EXPECT_TRUE(core_calls::selection(*model).count(url(3)));
    mouse(view.viewport(), QEvent::MouseButtonDblClick, centre(1));
    EXPECT_FALSE(library_model_calls::gridMode(*model));

    auto titles = [](QMenu* menu) {
        std::vector<std::string> out;
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) out.push_back(a->text().toStdString());
        return out;
    };
    auto has = [](const std::vector<std::string>& v, const std::string& s) { return std::count(v.begin(), v.end(), s) > 0; };
    core_calls::catalogueModel(*model).catalogue().commit([&](CatalogueEdit& e) { e.setMeta(LibraryStore::key(url(2)), {0, 0, {"beach", "sunset"}, "", ""}); });
    // The menus are made without a parent, so the pointers here own them.
    std::unique_ptr<QMenu> plain(view.contextMenuFor(1, nullptr)), tagged(view.contextMenuFor(2, nullptr));
    EXPECT_FALSE(has(titles(plain.get()), "Remove Keywords (beach, sunset)"));
    EXPECT_TRUE(has(titles(tagged.get()), "Remove Keywords (beach, sunset)"));
    EXPECT_TRUE(has(titles(plain.get()), "Add Caption…"));
    core_calls::setCurrentIndex(*model, 1);
    std::unique_ptr<QMenu> open(view.contextMenuFor(1, nullptr));
    EXPECT_FALSE(has(titles(open.get()), "Use as Reference"));
    // A menu keeps the items it was built with. This one was made before photo 1 was set as the
    // current photo, so it still offers it as a reference; the menu made after doesn't, as a photo
    // can't usefully be compared with itself.
    EXPECT_TRUE(has(titles(plain.get()), "Use as Reference"));
    for (const char* item : {"Rating", "Colour Label", "Pick", "Reject", "Unflag"}) EXPECT_TRUE(has(titles(plain.get()), item));
}

TEST_F(GridTest, TheToolbarShowsAndWritesTheFilter) {
    photos(5);
    rate(0, 4);
    rate(1, 3);
    GridToolbar bar(*model);
    EXPECT_EQ(bar.title()->text(), "5 of 5");
    // The toolbar itself is never shown here, so isVisible() would be false for each of its parts.
    // isVisibleTo() asks whether the button would show if the bar did.
    EXPECT_FALSE(bar.clearButton()->isVisibleTo(&bar));
    // Two photos pass, with 4 and 3 stars: the filter means at least 3, not exactly 3.
    bar.ratingButton(3)->click();
    EXPECT_EQ(library_model_calls::libraryFilter(*model).minRating, 3);
    EXPECT_EQ(bar.title()->text(), "2 of 5");
    EXPECT_TRUE(bar.ratingButton(3)->isChecked());
    EXPECT_FALSE(bar.ratingButton(0)->isChecked());
    EXPECT_EQ(bar.ratingButton(1)->toolTip(), "At least 1 star");
    EXPECT_TRUE(bar.clearButton()->isVisibleTo(&bar));
    bar.clearButton()->click();
    EXPECT_EQ(library_model_calls::libraryFilter(*model), LibraryFilter{});
    EXPECT_FALSE(bar.clearButton()->isVisibleTo(&bar));
    // The name of an open collection takes the place of the counts in the title.
    library_model_calls::setOpenCollectionName(*model, std::string("Portraits"));
    EXPECT_EQ(bar.title()->text(), "Collection: Portraits");

    // Culling: "Cull" and no filters before any results, "Re-analyse" and filters after.
    EXPECT_EQ(bar.cullButton()->text(), "Cull");
    EXPECT_FALSE(bar.cullFilters()->isVisibleTo(&bar));
    // One result for one photo is enough to change the button's wording and bring out the filters.
    CullResult best;
    best.best = true;
    library_model_calls::setCull(*model, {{url(0), best}});
    EXPECT_EQ(bar.cullButton()->text(), "Re-analyse");
    EXPECT_TRUE(bar.cullFilters()->isVisibleTo(&bar));

    // A keyword typed with spaces goes to both selected photos; the field empties.
    core_calls::setSelection(*model, {url(1), url(2)});
    bar.keywordField()->setText("  beach ");
    // The signal is sent by hand, so the test needs neither keyboard focus nor a shown window.
    Q_EMIT bar.keywordField()->returnPressed();
    EXPECT_EQ(core_calls::catalogueModel(*model).meta(url(1)).keywords, (std::vector<std::string>{"beach"}));
    EXPECT_EQ(core_calls::catalogueModel(*model).meta(url(2)).keywords, (std::vector<std::string>{"beach"}));
    EXPECT_TRUE(bar.keywordField()->text().isEmpty());
    EXPECT_EQ(core_calls::toast(*model).value_or(""), "Keyword \u201cbeach\u201d added to 2");

    // The Collect menu lists the collections in code-unit order.
    for (const char* name : {"b", "A", "a"})
        core_calls::catalogueModel(*model).catalogue().commit([&](CatalogueEdit& e) { e.setCollection(name, {}); });
    // The menu is filled when it is about to show. Sending the signal fills it without opening a
    // popup, which would wait for input.
    Q_EMIT bar.collectMenu()->aboutToShow();
    std::vector<std::string> items;
    for (QAction* a : bar.collectMenu()->actions())
        if (!a->isSeparator() && !a->text().isEmpty()) items.push_back(a->text().toStdString());
    EXPECT_EQ(items, (std::vector<std::string>{"New Collection from Selection…", "A", "a", "b"}));
    auto actions = bar.collectMenu()->actions();
    // The heading has text but is not among the items gathered above, so it is a separator with a
    // title. That is why all the actions are searched for it.
    EXPECT_TRUE(std::any_of(actions.begin(), actions.end(), [](QAction* a) { return a->text() == "Add selection to"; }));
}

// A found list of thousands shown in the window, in the grid and in the strip beside the
// photo: the window draws it making only the photos it shows (and those it opens or wishes
// thumbnails for), the cells name the right ones, and the work beside the window makes the rest.
TEST_F(GridTest, TheWindowShowsALongListOfKeysMakingOnlyThePhotosItShows) {
    MainWindow window(*model);
    window.resize(1200, 800);
    window.show();
    constexpr int kPhotos = 3000;
    for (const bool grid : {true, false}) {
        SCOPED_TRACE(grid ? "grid" : "strip");
        library_model_calls::setGridMode(*model, grid);
        QCoreApplication::processEvents();
        auto keys = std::make_shared<std::vector<std::string>>();
        // The second list runs backwards, so row 0 holds photo 2999. Something left from the
        // grid's round would show the wrong photo.
        for (int i = 0; i < kPhotos; ++i) keys->push_back(LibraryStore::key(url(grid ? i : kPhotos - 1 - i)));
        // Only keys are handed over; a photo is made from its key when something asks for it. No
        // index is given to open, and the check further down finds the first of the list opened.
        core_calls::photosModel(*model).present(PhotoList::ofKeys(keys), std::nullopt, LibrarySource::found("Found", *keys), SharedPaths(keys));
        QCoreApplication::processEvents();
        QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
        window.render(&frame);
        // This copy shares its photos with the model's list: the ones made later by the
        // scheduler's work are counted through it too.
        const PhotoList shown = core_calls::photos(*model);
        ASSERT_EQ(shown.size(), std::size_t(kPhotos));
        // Fewer than 300 of the 3000 may exist after drawing. Any code that walks the whole list
        // while the window is built or drawn breaks this limit.
        EXPECT_LT(shown.madeCount(), std::size_t(kPhotos / 10));
        if (grid) {
            auto* view = static_cast<LibraryGrid*>(window.centre()->slot(CentreArea::Slot::grid));
            ASSERT_NE(view, nullptr);
            LibraryGridModel& rows = *view->view()->gridModel();
            for (int row : {0, 1, 17}) EXPECT_EQ(rows.data(rows.index(row), Qt::DisplayRole).toString(), url(row).fileName()) << row;
        }
        EXPECT_EQ(core_calls::currentURL(*model), url(grid ? 0 : kPhotos - 1));
        scheduler.settle();
        EXPECT_EQ(shown.madeCount(), std::size_t(kPhotos));
        // Steps of 299 sample eleven photos, from 0 to 2990, to show that those made in the
        // background landed in their own places.
        for (int i = 0; i < kPhotos; i += 299) EXPECT_EQ(shown[std::size_t(i)].url, url(grid ? i : kPhotos - 1 - i)) << i;
    }
}

}  // namespace
}  // namespace library_grid_test
}  // namespace k58::test

namespace k58::test {
namespace library_grid_test {
namespace {

TEST_F(GridTest, TheSidebarRebuildsOnlyTheSectionThatChanged) {
    SidebarModel rows(*model);
    using S = SidebarModel::Section;
    // A section with nothing to list holds one row of explanation, so titles() is not empty for an
    // empty section.
    EXPECT_EQ(rows.titles(S::library), (std::vector<std::string>{"All photos", "Edited", "Picks"}));
    EXPECT_EQ(rows.titles(S::folders), (std::vector<std::string>{"Folders you open appear here."}));
    EXPECT_EQ(rows.titles(S::calendar), (std::vector<std::string>{"Photos appear here by the day they were taken."}));
    // Baselines: adding collections must leave both numbers as they are.
    const int library = rows.rebuilds(S::library), calendar = rows.rebuilds(S::calendar);
    for (const char* name : {"b", "A", "a"})
        core_calls::catalogueModel(*model).catalogue().commit([&](CatalogueEdit& e) { e.setCollection(name, {LibraryStore::key(url(1))}); });
    EXPECT_EQ(rows.titles(S::collections), (std::vector<std::string>{"A", "a", "b"}));
    EXPECT_EQ(rows.rebuilds(S::library), library);
    EXPECT_EQ(rows.rebuilds(S::calendar), calendar);
    QModelIndex first = rows.index(0, 0, rows.sectionIndex(S::collections));
    EXPECT_EQ(rows.data(first, SidebarModel::countRole).toInt(), 1);

    // Photos with capture days: years newest first with totals, their months and days below.
    core_calls::catalogueModel(*model).catalogue().commit([&](CatalogueEdit& e) {
        // Noon local time keeps the photo well inside its day, away from midnight, where a small
        // shift in time would move it to another date.
        auto day = [](int y, int m, int d) {
            return Date::fromUnixTime(double(QDateTime(QDate(y, m, d), QTime(12, 0)).toSecsSinceEpoch()));
        };
        // 2024 has three photos, two on 2 January and one on 9 July, and 2023 has one. So the
        // year's row counts 3, has two months below it, and its second month, January, counts 2.
        std::vector<Date> days{day(2023, 3, 4), day(2024, 1, 2), day(2024, 1, 2), day(2024, 7, 9)};
        for (std::size_t i = 0; i < days.size(); ++i) {
            KnownPhoto k;
            k.taken = days[i];
            e.known()[LibraryStore::key(url(int(i)))] = k;
        }
        // The "Last import" row is there only when an import is recorded, so it joins the three
        // rows seen at the start.
        e.lastImport() = {LibraryStore::key(url(0))};
    });
    EXPECT_EQ(rows.titles(S::calendar), (std::vector<std::string>{"2024", "2023"}));
    QModelIndex y2024 = rows.index(0, 0, rows.sectionIndex(S::calendar));
    EXPECT_EQ(rows.data(y2024, SidebarModel::countRole).toInt(), 3);
    EXPECT_EQ(rows.rowCount(y2024), 2);  // July, then January
    EXPECT_EQ(rows.data(rows.index(1, 0, y2024), SidebarModel::countRole).toInt(), 2);
    EXPECT_EQ(rows.titles(S::library).back(), "Last import");

    // Recent folders are checked off this thread; a missing one turns into a Locate row.
    core_calls::catalogueModel(*model).catalogue().commit([&](CatalogueEdit& e) { e.recentFolders() = {dir.path().string(), "/no/such/Card"}; });
    // The folder check runs as a scheduled job, so the missing folder isn't known as missing until
    // this has run.
    scheduler.settle();
    auto folders = rows.titles(S::folders);
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[1], "Card");
    EXPECT_EQ(rows.data(rows.index(1, 0, rows.sectionIndex(S::folders)), SidebarModel::kindRole).toInt(),
              int(SidebarRow::Kind::missingFolder));
    // The shown source's row is the highlighted one.
    library_model_calls::setLibrarySource(*model, LibrarySource::collection("a"));
    // The names are sorted A, a, b, so "a" is row 1. The row at 0, whose index was taken earlier,
    // must not be highlighted along with it.
    EXPECT_TRUE(rows.data(rows.index(1, 0, rows.sectionIndex(S::collections)), SidebarModel::selectedRole).toBool());
    EXPECT_FALSE(rows.data(first, SidebarModel::selectedRole).toBool());
}

TEST_F(GridTest, SavingASmartCollectionOverAnotherAsksFirst) {
    core_calls::catalogueModel(*model).catalogue().commit([&](CatalogueEdit& e) {
        SmartRules keep;
        keep.minRating = 5;
        e.smart()["Best"] = keep;
        SmartRules old;
        old.minRating = 2;
        e.smart()["Old"] = old;
    });
    {
        SmartCollectionSheet sheet(*model, std::string("Old"));
        EXPECT_EQ(sheet.windowTitle(), "Edit \u201cOld\u201d");
        // A name of spaces counts as empty, so it can't be saved.
        sheet.nameField()->setText("  ");
        EXPECT_FALSE(sheet.saveButton()->isEnabled());
        sheet.nameField()->setText("Best");
        bool asked = false;
        // The function passed in is the question to the user, given the name that would be
        // overwritten. Answering no makes save() return false and leaves both collections as they
        // were.
        EXPECT_FALSE(sheet.save([&](const std::string& name) {
            asked = name == "Best";
            return false;
        }));
        EXPECT_TRUE(asked);
        EXPECT_EQ(core_calls::catalogueModel(*model).catalogue().copy().smart.at("Best").minRating, 5);  // kept
        // The same sheet can be saved after a refusal. This time it replaces "Best" and drops
        // "Old" together, since the edit was also a rename.
        EXPECT_TRUE(sheet.save([](const std::string&) { return true; }));
    }
    LibraryData d = core_calls::catalogueModel(*model).catalogue().copy();
    EXPECT_FALSE(d.smart.count("Old"));  // renamed away
    EXPECT_EQ(d.smart.at("Best").minRating, 2);  // the edited rules under the new name
    SmartCollectionSheet fresh(*model, std::nullopt);
    EXPECT_EQ(fresh.windowTitle(), "New smart collection");
}

TEST_F(GridTest, TheWelcomeViewListsFiveRecentFolders) {
    core_calls::catalogueModel(*model).catalogue().commit([&](CatalogueEdit& e) {
        e.recentFolders() = {"/a/one", "/a/two", "/a/three", "/a/four", "/a/five", "/a/six"};
    });
    WelcomeView welcome(*model);
    // Six folders are stored and the first five are shown in their stored order, each by the last
    // part of its path.
    EXPECT_EQ(welcome.recentTitles(), (std::vector<std::string>{"one", "two", "three", "four", "five"}));
    for (auto* b : welcome.findChildren<QPushButton*>("recentFolder")) {
        EXPECT_TRUE(b->toolTip().isEmpty()) << "the name alone, not the path";
        EXPECT_FALSE(b->icon().isNull());
    }
    // The labels are counted afresh at each call instead of keeping a pointer, so the count holds
    // even if the view rebuilds its contents.
    auto captions = [&welcome] {
        int n = 0;
        for (auto* l : welcome.findChildren<QLabel*>())
            if (l->text() == "Recent folders") ++n;
        return n;
    };
    EXPECT_EQ(captions(), 1);
    core_calls::catalogueModel(*model).catalogue().commit([&](CatalogueEdit& e) { e.recentFolders() = {}; });
    EXPECT_TRUE(welcome.recentTitles().empty());
    EXPECT_EQ(captions(), 0) << "no caption without folders";
    // isHidden() tells whether the line itself was hidden, which works though the view is never
    // shown.
    EXPECT_TRUE(welcome.errorLine()->isHidden()) << "no error, no line";
    core_calls::setErrorMessage(*model, std::string("K-58 can't open \u201cx.jpg\u201d."));
    EXPECT_EQ(welcome.errorLine()->text().toStdString(), "K-58 can't open \u201cx.jpg\u201d.");
}

}  // namespace
}  // namespace library_grid_test
}  // namespace k58::test

namespace k58::test {
namespace library_grid_test {
namespace {

TEST_F(GridTest, ACalendarRowOpensByItsChevronAndShowsItsDaysByItsTitle) {
    const std::filesystem::path file = dir / "a.jpg";
    std::ofstream(file) << "x";  // listing asks only that the file is there
    const QUrl photo = QUrl::fromLocalFile(QString::fromStdString(file.string()));
    core_calls::catalogueModel(*model).catalogue().commit([&](CatalogueEdit& e) {
        KnownPhoto k;
        k.taken = Date::fromUnixTime(double(QDateTime(QDate(2024, 7, 9), QTime(12, 0)).toSecsSinceEpoch()));
        e.known()[LibraryStore::key(photo)] = k;
    });
    LibrarySidebar sidebar(*model);
    sidebar.resize(LibrarySidebar::width, 700);
    sidebar.show();
    QCoreApplication::processEvents();
    // Its Import button asks for the import sheet, as the File menu's item does.
    for (QPushButton* b : sidebar.findChildren<QPushButton*>())
        if (b->text() == "Import") {
            EXPECT_TRUE(b->isEnabled());
            b->click();
        }
    // This also catches a missing button: the loop would then click nothing and no import would be
    // asked for.
    EXPECT_TRUE(import_calls::importing(*model));
    // Withdraws the request, so the rest of the test runs without an import pending.
    import_calls::setImporting(*model, false);
    QTreeView* tree = sidebar.tree();
    QModelIndex year = sidebar.rows()->index(0, 0, sidebar.rows()->sectionIndex(SidebarModel::calendar));
    ASSERT_EQ(year.data().toString(), "2024");
    // Measured once while the year is closed. Opening it adds rows below, so the same rectangle
    // serves for all three clicks.
    const QRect rect = tree->visualRect(year);
    // A press and a release at one point, then a turn of the event loop, so that anything the
    // click queued is done before the checks.
    auto click = [&](QPoint at) {
        mouse(tree->viewport(), QEvent::MouseButtonPress, at);
        mouse(tree->viewport(), QEvent::MouseButtonRelease, at);
        QCoreApplication::processEvents();
    };
    // The chevron opens and closes the year and opens nothing.
    click({rect.left() + 12, rect.center().y()});
    EXPECT_TRUE(tree->isExpanded(year));
    EXPECT_FALSE(library_model_calls::librarySource(*model));
    click({rect.left() + 12, rect.center().y()});
    EXPECT_FALSE(tree->isExpanded(year));
    // The title shows the year's photos.
    click({rect.center().x(), rect.center().y()});
    // Listing the year's photos is queued work. It looks for the files on disk, which is why this
    // test writes a real one while others use made-up names.
    scheduler.settle();
    EXPECT_FALSE(tree->isExpanded(year));
    ASSERT_TRUE(library_model_calls::librarySource(*model));
    EXPECT_EQ(*library_model_calls::librarySource(*model), LibrarySource::date("2024"));
    ASSERT_EQ(core_calls::photos(*model).size(), 1u);
    EXPECT_EQ(core_calls::photos(*model)[0].url, photo);
    // The sections with a "+" say what it does.
    QModelIndex collections = sidebar.rows()->sectionIndex(SidebarModel::collections);
    EXPECT_EQ(collections.data(Qt::ToolTipRole).toString(), "New collection from the selection");
    EXPECT_FALSE(sidebar.rows()->sectionIndex(SidebarModel::calendar).data(Qt::ToolTipRole).isValid());
}

}  // namespace
}  // namespace library_grid_test
}  // namespace k58::test

namespace k58::test {
namespace library_grid_test {
namespace {

TEST_F(GridTest, TheWindowsGridMenuEndsWithThePhotosActionsAndItHasTheMissingFoldersSheet) {
    MainWindow window(*model);
    photos(3);
    auto* grid = static_cast<LibraryGrid*>(window.centre()->slot(CentreArea::Slot::grid));
    ASSERT_NE(grid, nullptr);
    std::unique_ptr<QMenu> menu(grid->view()->contextMenuFor(1, nullptr));
    std::vector<std::string> items;
    // Separators are gathered too, with their empty text; that does no harm, as the checks look
    // for named items.
    for (QAction* a : menu->actions()) items.push_back(a->text().toStdString());
    auto has = [&](const std::string& t) { return std::count(items.begin(), items.end(), t) > 0; };
    EXPECT_TRUE(has("Pick"));
    // Tested through the window's own grid, because this item belongs to the actions that the
    // window's menu ends with.
    EXPECT_TRUE(has("Show in File Manager"));
    EXPECT_TRUE(window.sheets()->hasSheet(sheets_calls::row("showingMissingFolders")));
}

}  // namespace
}  // namespace library_grid_test
}  // namespace k58::test
