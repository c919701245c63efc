// A folder of edited, rated, labelled and collected photos (one with a virtual copy) moved on
// disk outside the program: opening it at its new place brings every record back as one
// library step that undo takes back; a missing folder located by hand does the same.
#include "model_fixture.h"
#include "model/catalogue_model.h"
#include "model/edit_model.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_messages.h"
#include "model/core_calls_photo_list.h"
#include "model/core_calls_selection_set.h"
#include "model/photos_model.h"
#include "model/library_model_calls.h"

#include "edit/edit_store.h"
#include "edit/photo_url.h"
#include "library/catalogue_store.h"
#include "library/library_source.h"
#include "library/relink.h"
#include "platform/codec.h"
#include "platform/files.h"

using namespace k58;
using namespace k58::test;

namespace fs = std::filesystem;

namespace {

class RelinkTest : public ModelTest {
protected:
    RelinkTest() { makeModel(); }
    fs::path shoot(const std::string& name) {
        fs::path folder = dir / name;
        fs::create_directories(folder);
        for (int i = 0; i < 3; ++i) {
            WriteOptions o;
            o.metadata.setText("Exif.Photo.DateTimeOriginal", "2024:05:0" + std::to_string(i + 1) + " 10:00:00");
            o.metadata.setText("Exif.Image.Model", "X1");
            writeImage(greyImage({16, 12}, 0.2f + 0.1f * float(i)), folder / ("IMG_" + std::to_string(i) + ".jpg"), o);
        }
        return folder;
    }
    QUrl at(const fs::path& folder, int i) const {
        return QUrl::fromLocalFile(QString::fromStdString((folder / ("IMG_" + std::to_string(i) + ".jpg")).string()));
    }
    void openFolder(const fs::path& folder) {
        core_calls::photosModel(*model).open({QUrl::fromLocalFile(QString::fromStdString(folder.string()))});
        scheduler.settle();
    }
};

}  // namespace

TEST_F(RelinkTest, AMovedFolderBringsEveryRecordBack) {
    fs::path before = shoot("Shoot"), after = dir / "Shoot 2024";
    openFolder(before);
    // Marks, a collection, a virtual copy with its own rating, and an edit on each photo.
    core_calls::setSelection(*model, {at(before, 0), at(before, 1)});
    core_calls::catalogueModel(*model).setRating(4);
    core_calls::catalogueModel(*model).setLabel(ColourLabel::red);
    core_calls::catalogueModel(*model).newCollection("Keepers");
    const QUrl copy = withCopy(at(before, 2), 1);
    core_calls::catalogueModel(*model).catalogue().commit([&](CatalogueEdit& e) {
        e.copies()[LibraryStore::key(at(before, 2))] = 1;
        e.setMeta(LibraryStore::key(copy), {2, 0, {}, "", ""});
    });
    EditSettings edit;
    edit.exposure = 0.7;
    for (int i = 0; i < 3; ++i) EditStore::save(edit, at(before, i));
    EditStore::save(edit, copy);

    fs::rename(before, after);
    openFolder(after);

    EXPECT_EQ(core_calls::toast(*model).value_or(""), "Found the edits of 3 photos that moved here");
    for (int i : {0, 1}) {
        EXPECT_EQ(core_calls::catalogueModel(*model).meta(at(after, i)).rating, 4) << i;
        EXPECT_EQ(core_calls::catalogueModel(*model).meta(at(after, i)).label, "red") << i;
    }
    EXPECT_EQ(core_calls::catalogueModel(*model).meta(withCopy(at(after, 2), 1)).rating, 2);
    LibraryData d = core_calls::catalogueModel(*model).catalogue().copy();
    EXPECT_EQ(d.collections.at("Keepers"),
              (std::vector<std::string>{LibraryStore::key(at(after, 0)), LibraryStore::key(at(after, 1))}));
    EXPECT_EQ(d.copies.at(LibraryStore::key(at(after, 2))), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(d.known.count(LibraryStore::key(at(before, i)))) << i;
        ASSERT_TRUE(EditStore::load(at(after, i))) << i;
        EXPECT_DOUBLE_EQ(EditStore::load(at(after, i))->exposure, 0.7);
        EXPECT_TRUE(core_calls::editedURLs(*model).count(at(after, i))) << i;
    }
    EXPECT_TRUE(EditStore::load(withCopy(at(after, 2), 1)));
    // The open photo shows its moved edit.
    EXPECT_DOUBLE_EQ(core_calls::settings(*model).exposure, 0.7);

    // One library step: after the open photo's edit step, undo puts the records back.
    core_calls::editModel(*model).undo();
    core_calls::editModel(*model).undo();
    EXPECT_EQ(core_calls::catalogueModel(*model).meta(at(before, 0)).rating, 4);
    EXPECT_EQ(core_calls::catalogueModel(*model).meta(at(after, 0)).rating, 0);
}

TEST_F(RelinkTest, AMissingFolderIsLocatedByHand) {
    fs::path before = shoot("Card"), after = dir / "Copied card";
    openFolder(before);
    core_calls::setSelection(*model, {at(before, 0), at(before, 1)});
    core_calls::catalogueModel(*model).setRating(5);
    fs::rename(before, after);
    auto missing = Relink::missingFolders(core_calls::catalogueModel(*model).catalogue().copy());
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].photos, 3);
    core_calls::catalogueModel(*model).locateMissingFolder(before.string(), after.string());
    EXPECT_EQ(core_calls::toast(*model).value_or(""), "Reconnected 3 photos in \u201cCopied card\u201d");
    EXPECT_EQ(core_calls::catalogueModel(*model).meta(at(after, 1)).rating, 5);
    EXPECT_TRUE(Relink::missingFolders(core_calls::catalogueModel(*model).catalogue().copy()).empty());
    // The library showed the missing folder, so it now shows the chosen one.
    ASSERT_TRUE(library_model_calls::librarySource(*model));
    EXPECT_EQ(library_model_calls::librarySource(*model)->text, after.string());
}
