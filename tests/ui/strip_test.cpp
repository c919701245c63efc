// The photo strip against a model: its rows follow the visible photos, the badges and tool
// texts follow the marks and the selection, a click opens, and a mark from a cell's menu goes
// to that photo alone.
#include "edit/photo_meta.h"
#include "model/core_calls_edit.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_selection_set.h"
#include "model/core_calls_selection.h"
#include "model_fixture.h"
#include "model/catalogue_model.h"
#include "platform/defaults_store.h"
#include "support/temp_dir.h"
#include "ui/controls/glass_button.h"
#include "ui/strip/photo_strip.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QToolButton>

namespace k58::test {
namespace {

TEST(StripTexts, ToolTexts) {
    EXPECT_EQ(StripTexts::pasteHelp(1), "Paste the copied edit (Ctrl+Shift+V)");
    EXPECT_EQ(StripTexts::pasteHelp(3), "Paste onto all 3 selected photos (Ctrl+Shift+V)");
    EXPECT_EQ(StripTexts::syncLabel(1), "Sync");
    // The selection includes the photo the edit comes from, so 3 selected leave 2 to receive it,
    // and 1 leaves none.
    EXPECT_EQ(StripTexts::syncLabel(3), "Sync 2");
    EXPECT_EQ(StripTexts::syncItem(1), "Sync to the 0 Selected\u2026");
    EXPECT_EQ(StripTexts::syncItem(3), "Sync to the 2 Selected\u2026");
    // With a single photo selected the command covers the whole shoot; with more it keeps to the
    // selection.
    EXPECT_EQ(StripTexts::matchItem(1), "Match the Whole Shoot to This Photo");
    EXPECT_EQ(StripTexts::matchItem(3), "Match Selected to This Photo");
}

TEST(StripBadges, MarksOfACell) {
    const QUrl photo = QUrl::fromLocalFile("/p/IMG_1.jpg");
    QUrl copy = photo;
    copy.setFragment("copy-1");
    struct Case {
        QUrl url;
        PhotoMeta meta;
        bool pill;
        std::string text;
        bool reject, label;
    };
    // The pill shows the copy's number plus one (copy-1 reads v2) or the stars. Reject and colour
    // label are separate marks: purple gives a label without a pill, and the rejected photo's pill
    // text is just 3★. Both "none" and an empty string count as no label.
    const Case cases[] = {
        {photo, {}, false, "", false, false},
        {copy, {}, true, "v2", false, false},
        {photo, {.rating = 3, .flag = -1}, true, "3\u2605", true, false},
        {photo, {.label = "none"}, false, "", false, false},
        {photo, {.label = "purple"}, false, "", false, true},
        {photo, {.label = ""}, false, "", false, false},
    };
    for (const Case& c : cases) {
        StripBadges b = stripBadges(c.url, c.meta, false);
        EXPECT_EQ(b.pill(), c.pill);
        EXPECT_EQ(b.pillText(), c.text);
        EXPECT_EQ(b.reject, c.reject);
        EXPECT_EQ(b.label.has_value(), c.label);
    }
    // The extension is enough to mark a movie; no such file exists.
    EXPECT_TRUE(stripBadges(QUrl::fromLocalFile("/p/clip.mov"), {}, false).video);
}

class Strip : public ::testing::Test {
protected:
    Strip() : defaults(dir / "defaults.json"), modelOwner(makeModel(&scheduler, &defaults)) {
        ensureApplication();
        std::vector<PhotoItem> list;
        // Only the paths are made up here, no files are written. The list alone gives the strip
        // its rows.
        for (int i = 0; i < 5; ++i) list.push_back({QUrl::fromLocalFile((dir / ("p" + std::to_string(i) + ".jpg")).c_str())});
        core_calls::setPhotos(model, list);
    }
    // The order of these members matters. The defaults file lies in dir, and the model is handed
    // pointers to the scheduler and the defaults, so those come first and are destroyed after it.
    TempDir dir;
    ManualScheduler scheduler;
    DefaultsStore defaults;
    OwnedModel modelOwner;
    ModelState& model = *modelOwner;
};

TEST_F(Strip, RowsCounterAndTools) {
    PhotoStrip strip(model);
    EXPECT_EQ(strip.items()->rowCount(), 5);
    // Rows exist as soon as there is a list, but the counter stays blank until a photo is current.
    // The index counts from zero: 2 reads "3 of 5".
    EXPECT_EQ(strip.counter()->text(), "");
    core_calls::setCurrentIndex(model, 2);
    EXPECT_EQ(strip.counter()->text(), "3 of 5");
    EXPECT_FALSE(strip.paste()->isEnabled());
    // An untouched EditSettings is enough to enable pasting: what counts is that something was
    // copied. The strip follows each change at once, with no settling in between.
    core_calls::setClipboard(model, EditSettings());
    EXPECT_TRUE(strip.paste()->isEnabled());
    // The current photo, index 2, is one of the three, which leaves two to sync.
    core_calls::setSelection(model, {core_calls::photos(model)[0].url, core_calls::photos(model)[1].url, core_calls::photos(model)[2].url});
    EXPECT_EQ(strip.sync()->text(), "Sync 2");
    EXPECT_EQ(strip.paste()->toolTip(), "Paste onto all 3 selected photos (Ctrl+Shift+V)");
    core_calls::setAutoSync(model, true);
    // Auto sync puts a filled dot before the label; the rest of the text is not checked.
    EXPECT_TRUE(strip.sync()->text().startsWith("\u25CF"));
}

TEST_F(Strip, AMarkFromACellGoesToThatPhotoAlone) {
    PhotoStrip strip(model);
    {
        // With no photo open every cell offers the reference item.
        std::unique_ptr<QMenu> menu(strip.menuFor(3, nullptr));
        bool reference = false;
        for (QAction* a : menu->actions()) reference |= a->text() == "Use as Reference Beside This Photo";
        EXPECT_TRUE(reference);
    }
    // Photo 3 is open but lies outside the selection of 0 and 1. Marking from its cell must
    // therefore change the selection first, or the stars would land on the other two.
    core_calls::setCurrentIndex(model, 3);
    core_calls::setSelection(model, {core_calls::photos(model)[0].url, core_calls::photos(model)[1].url});
    // No parent is passed, so the test owns the menu and deletes it. The rating submenu is reached
    // through it and is valid only while it lives.
    std::unique_ptr<QMenu> menu(strip.menuFor(3, nullptr));
    QMenu* rating = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == "Rating") rating = a->menu();
    ASSERT_NE(rating, nullptr);
    // Six entries for zero to five stars, so the index equals the rating.
    ASSERT_EQ(rating->actions().size(), 6);
    rating->actions()[4]->trigger();  // ★★★★
    EXPECT_EQ(core_calls::selection(model), (UrlSet{core_calls::photos(model)[3].url}));
    EXPECT_EQ(core_calls::catalogueModel(model).meta(core_calls::photos(model)[3].url).rating, 4);
    EXPECT_EQ(core_calls::catalogueModel(model).meta(core_calls::photos(model)[0].url).rating, 0);  // the old selection is left alone
    // A photo cannot be its own reference, so the open photo's menu lacks the item that was
    // offered while nothing was open.
    for (QAction* a : menu->actions()) EXPECT_NE(a->text(), "Use as Reference Beside This Photo");

    // A cell other than the open photo's: the mark goes to that cell's photo.
    std::unique_ptr<QMenu> other(strip.menuFor(1, nullptr));
    for (QAction* a : other->actions())
        if (a->text() == "Pick") a->trigger();
    EXPECT_EQ(core_calls::catalogueModel(model).meta(core_calls::photos(model)[1].url).flag, 1);
    // Photo 3 is still open and was the selected one, yet Pick from cell 1 leaves its flag at 0.
    EXPECT_EQ(core_calls::catalogueModel(model).meta(core_calls::photos(model)[3].url).flag, 0);

    // The photo actions follow, without a second set of marks.
    int ratings = 0;
    bool similar = false;
    for (QAction* a : other->actions()) {
        // Adds one per match, so a second Rating submenu would make the total 2.
        ratings += a->text() == "Rating";
        similar |= a->text() == "Find Similar Photos";
    }
    EXPECT_EQ(ratings, 1);
    EXPECT_TRUE(similar);
}

}  // namespace
}  // namespace k58::test
