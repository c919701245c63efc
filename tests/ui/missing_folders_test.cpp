// The Missing folders sheet over a catalogue whose folders went away: progress until the list
// arrives from the worker, the counts of each folder, the offline copies offered only where
// there are some, and "Nothing's missing." when every folder is there.
#include "ui/library/missing_folders_sheet.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "edit/edit_store.h"
#include "engine/engine.h"
#include "library/catalogue_store.h"
#include "library/offline_copy.h"
#include "model/core_calls_photos.h"
#include "model_fixture.h"
#include "model/catalogue_model.h"
#include "platform/codec.h"
#include "platform/defaults_store.h"
#include "platform/files.h"
#include "platform/tasks.h"
#include "support/file_url.h"
#include "support/temp_dir.h"

namespace k58::test {
namespace missing_folders_test {
namespace {

namespace fs = std::filesystem;

using k58::test::urlOf;

std::vector<std::string> texts(QWidget& w) {
    std::vector<std::string> out;
    for (auto* l : w.findChildren<QLabel*>()) out.push_back(l->text().toStdString());
    for (auto* b : w.findChildren<QPushButton*>()) out.push_back(b->text().toStdString());
    return out;
}
bool has(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

class MissingFolders : public ::testing::Test {
protected:
    MissingFolders() {
        ensureApplication();
        defaults = std::make_unique<DefaultsStore>(dir / "defaults.json");
        model = makeModel(&scheduler, defaults.get());
    }
    ~MissingFolders() override {
        model.reset();
        std::error_code ec;
        fs::remove(supportDirectory() / "Library.json", ec);
        fs::remove_all(EditStore::folder(), ec);
        fs::remove_all(supportDirectory() / "Offline copies", ec);
    }
    TempDir dir;
    ManualScheduler scheduler;
    std::unique_ptr<DefaultsStore> defaults;
    OwnedModel model;
};

TEST_F(MissingFolders, TheSheetListsEachFolderWithItsCountsAndOfflineCopies) {
    // "Card" had three photos, one edited and one with an offline copy; "Old" is only remembered.
    fs::path card = dir / "Card";
    fs::create_directories(card);
    std::vector<QUrl> urls;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        writeImage(Image::constant({32, 24}, 0.4f, 0.4f, 0.4f, 1), card / name, {});
        urls.push_back(urlOf(card / name));
    }
    Engine engine;
    OfflineCopy::make(urls[0], engine);
    EditSettings edit;
    edit.exposure = 0.3;
    EditStore::save(edit, urls[1]);
    const std::string old = (dir / "Old").string();
    core_calls::catalogueModel(*model).catalogue().commit([&](CatalogueEdit& e) {
        for (const QUrl& u : urls) e.known()[LibraryStore::key(u)] = KnownPhoto{};
        e.recentFolders() = {card.string(), old, dir.path().string()};
    });
    fs::rename(card, dir / "elsewhere");

    MissingFoldersSheet sheet(*model);
    EXPECT_FALSE(sheet.entries());
    EXPECT_EQ(sheet.findChildren<QProgressBar*>().size(), 1u);
    scheduler.settle();
    ASSERT_TRUE(sheet.entries());
    ASSERT_EQ(sheet.entries()->size(), 2u);
    EXPECT_EQ((*sheet.entries())[0].folder, (Relink::MissingFolder{card.string(), 3, 1}));
    EXPECT_EQ((*sheet.entries())[0].offline, 1);
    EXPECT_EQ((*sheet.entries())[1].folder.path, old);
    QCoreApplication::processEvents();  // the progress row goes
    EXPECT_TRUE(sheet.findChildren<QProgressBar*>().empty());

    auto shown = texts(sheet);
    EXPECT_TRUE(has(shown, "3 photos \u00B7 1 edited"));
    EXPECT_TRUE(has(shown, "Card"));
    EXPECT_TRUE(has(shown, "Old"));
    // The offline button only for the folder with copies; a Locate… for each.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Edit Offline (1)"), 1);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Locate\u2026"), 2);
    EXPECT_EQ(MissingFoldersSheet::countsText({old, 0, 0}), "");
    EXPECT_EQ(MissingFoldersSheet::countsText({old, 1, 0}), "1 photos \u00B7 0 edited");

    // Editing offline closes the sheet and shows the folder from its copies.
    sheet.show();
    sheet.editOffline(card.string());
    scheduler.settle();
    EXPECT_FALSE(sheet.isVisible());
    ASSERT_EQ(core_calls::photos(*model).size(), 1u);
    EXPECT_EQ(core_calls::photos(*model)[0].url, urls[0]);
}

TEST_F(MissingFolders, NothingMissingSaysSo) {
    core_calls::catalogueModel(*model).catalogue().commit([&](CatalogueEdit& e) { e.recentFolders() = {dir.path().string()}; });
    MissingFoldersSheet sheet(*model);
    scheduler.settle();
    QCoreApplication::processEvents();
    ASSERT_TRUE(sheet.entries());
    EXPECT_TRUE(sheet.entries()->empty());
    EXPECT_TRUE(has(texts(sheet), "Nothing's missing."));
}

}  // namespace
}  // namespace missing_folders_test
}  // namespace k58::test
