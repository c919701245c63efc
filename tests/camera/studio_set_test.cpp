/*
 * Checks that studio sets survive a trip through the store's one JSON file, that unreadable
 * entries cost only themselves, and that a set can be made from a photo and put on others. The
 * store tests write through SetStore::save or place raw text at SetStore::file(), then read back
 * with SetStore::load. They share that path and expect set-aside copies numbered from the start,
 * so each test needs a folder that holds no set files from an earlier one.
 */
#include "camera/studio_set.h"

#include "platform/codec.h"
#include "platform/files.h"
#include "support/photo_writer.h"
#include "support/temp_dir.h"

#include <QUrl>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace k58 {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Leaves setPhoto unset and sets no id, so two calls give two sets with different ids. The date's
// .25 is exact in binary and the texts hold non-ASCII characters, which lets a round trip be
// compared with plain equality.
StudioSet exampleSet(const std::string& name = "Studio A") {
    StudioSet s;
    s.name = name;
    s.client = "Client";
    s.date = Date{800000000.25};
    s.notes = "Key 45\u00B0 left, \u00BD power";
    s.camera = "ILCE-7M4 \u00B7 FE 50mm F1.8 \u00B7 50 mm";
    s.lookName = "Portra";
    EditSettings edit;
    edit.exposure = 0.3;
    edit.lookID = "portra";
    s.settings = edit;
    s.reference = "/photos/Shoot 12/DSC01.ARW";
    return s;
}

// A file that can't be read gives an empty string, so a caller fails in its own check instead of
// dereferencing an empty result.
std::string stored() {
    const FileRead bytes = readFile(SetStore::file());
    return bytes ? *bytes : std::string();
}

TEST(SetStore, WithoutAFileThereAreNoSetsAndSavingWritesOne) {
    EXPECT_TRUE(SetStore::load().empty());
    const StudioSet set = exampleSet();
    SetStore::save({set});
    const json file = json::parse(stored());
    ASSERT_TRUE(file.is_array());
    // Must stop the test here when the list is empty: the json is const, and indexing a const
    // array past its end is undefined.
    ASSERT_EQ(file.size(), 1u);
    const json& first = file[0];
    EXPECT_EQ(first["id"], set.id.text());
    EXPECT_EQ(first["id"].get<std::string>(), set.id.text());  // upper case
    EXPECT_TRUE(first["date"].is_number());
    EXPECT_DOUBLE_EQ(first["date"].get<double>(), 800000000.25);
    EXPECT_EQ(first["name"], "Studio A");
    EXPECT_EQ(first["settings"]["exposure"], 0.3);
    // An optional that holds nothing leaves its key out; it is not written as null.
    EXPECT_FALSE(first.contains("setPhoto"));
    EXPECT_NE(stored().find("\n  "), std::string::npos);  // pretty-printed
    const auto back = SetStore::load();
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0], set);
}

TEST(SetStore, NewestFirstEachWithItsOwnId) {
    const StudioSet older = exampleSet("Older"), newer = exampleSet("Newer");
    // Both sets carry the same date, so the order read back can come only from the order of the
    // list given to save. Putting the newest first is up to the caller.
    SetStore::save({newer, older});
    const auto sets = SetStore::load();
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].name, "Newer");
    EXPECT_NE(sets[0].id, sets[1].id);
}

TEST(SetStore, ADamagedFileIsSetAsideNeverReplacedByAShorterList) {
    const StudioSet good = exampleSet("Good");
    // Two kinds of damage: a required key that is gone, and a key that is there with the wrong
    // type.
    json bad = toJson(exampleSet("Lacks its camera"));
    bad.erase("camera");
    json textDate = toJson(exampleSet("Text date"));
    textDate["date"] = "2026-11-30T10:00:00Z";
    const std::string original = json::array({toJson(good), bad, textDate}).dump(2);
    writeFileAtomically(SetStore::file(), original);
    // The set that reads is there; the others are kept in the file.
    const auto read = SetStore::load();
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].name, "Good");
    // Saving a new set with what was read sets the whole file aside first.
    SetStore::save({exampleSet("New"), read[0]});
    const fs::path aside = SetStore::file().parent_path() / "Sets.json (damaged)";
    ASSERT_TRUE(fs::exists(aside));
    EXPECT_EQ(*readFile(aside), original);
    EXPECT_EQ(SetStore::load().size(), 2u);
    // Not a list at all: no sets, and the file is kept the same way.
    writeFileAtomically(SetStore::file(), "{ this is not json");
    EXPECT_TRUE(SetStore::load().empty());
    SetStore::save({exampleSet("Only")});
    // The first copy already holds the plain name, so this one is numbered 2 and the earlier copy
    // stays as it was.
    EXPECT_EQ(*readFile(SetStore::file().parent_path() / "Sets.json (damaged 2)"), "{ this is not json");
}

TEST(SetStore, TheNestedEditIsReadAsTheEditStoreReadsEdits) {
    json set = toJson(exampleSet());
    // A key missing from the nested edit takes the default of EditSettings, unlike a key missing
    // from the set itself, which makes the set unreadable.
    set["settings"].erase("contrast");     // an edit of an older version
    set["settings"]["aNewerField"] = 12;  // and one of a newer
    writeFileAtomically(SetStore::file(), json::array({set}).dump());
    const auto sets = SetStore::load();
    ASSERT_EQ(sets.size(), 1u);
    ASSERT_TRUE(sets[0].settings);
    EXPECT_EQ(sets[0].settings->exposure, 0.3);
    EXPECT_EQ(sets[0].settings->contrast, EditSettings().contrast);
    // What a newer version wrote is not dropped by a rewrite: the file is set aside first.
    const std::string newer = stored();
    SetStore::save(sets);
    EXPECT_EQ(*readFile(SetStore::file().parent_path() / "Sets.json (damaged)"), newer);
    // An edit that is no edit at all spoils only its set.
    set["settings"] = "exposure 0.3";
    writeFileAtomically(SetStore::file(), json::array({set, toJson(exampleSet("Fine"))}).dump());
    const auto two = SetStore::load();
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two[0].name, "Fine");
}

TEST(StudioSets, SavedFromAPhotoAndUsedOnOthers) {
    EditSettings edit;
    edit.exposure = 0.3;
    const StudioSet named = setFromPhoto("Studio test set", "Client", "Key 45\u00B0 left", "/p/Shoot 12/A.ARW",
                                         "ILCE-7M4", std::string("Portra"), edit);
    EXPECT_EQ(named.name, "Studio test set");
    EXPECT_EQ(named.camera, "ILCE-7M4");
    EXPECT_EQ(named.reference, std::optional<std::string>("/p/Shoot 12/A.ARW"));
    EXPECT_FALSE(named.setPhoto);
    // With an empty name the set takes the photo's folder, so /p/Shoot 12/A.ARW gives "Shoot 12".
    // A photo without a look is given the look name "Original".
    const StudioSet unnamed = setFromPhoto("", "", "", "/p/Shoot 12/A.ARW", "", std::nullopt, edit);
    EXPECT_EQ(unnamed.name, "Shoot 12");
    EXPECT_EQ(unnamed.lookName, "Original");
    // The set's edit comes with the photo's own crop.
    EditSettings square;
    square.crop.ratio = CropRatio::square;
    square.crop.rect = {{0.1, 0}, {0.6, 1}};
    square.exposure = -1;
    // The first argument gives the edit and the second only its crop: exposure is 0.3 from the
    // set, and the photo's own -1 is dropped.
    const EditSettings used = setEditFor(edit, square);
    EXPECT_EQ(used.exposure, 0.3);
    EXPECT_EQ(used.crop, square.crop);
    EXPECT_EQ(usedSetText("Studio A", 3), "Used \u201CStudio A\u201D on 3 photos");
    EXPECT_EQ(usedSetText("Studio A", 1), "Used \u201CStudio A\u201D on 1 photo");
}

TEST(StudioSets, ThePictureOfTheSetIsAQuickJpegNamedByTheSet) {
    test::TempDir dir;
    test::writeDatedJPEG(dir / "set.jpg", std::nullopt, 3000, 2000);
    const Uuid id = Uuid::random();
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString((dir / "set.jpg").string()));
    const auto kept = SetStore::keepPhoto(url, id);
    ASSERT_TRUE(kept);
    EXPECT_EQ(fs::path(*kept), SetStore::photos() / (id.text() + ".jpg"));
    const auto info = readImageInfo(*kept);
    ASSERT_TRUE(info);
    // The long side is brought down to 2000 and the short side follows: 2000 * 2000 / 3000 =
    // 1333.3, stored as 1333.
    EXPECT_EQ(info->storedSize, (Extent{2000, 1333}));
    // Again for the same set: replaced, not numbered.
    test::writeDatedJPEG(dir / "other.jpg", std::nullopt, 400, 300);
    EXPECT_EQ(SetStore::keepPhoto(QUrl::fromLocalFile(QString::fromStdString((dir / "other.jpg").string())), id), kept);
    // A picture already under the limit keeps its size and is not enlarged.
    EXPECT_EQ(readImageInfo(*kept)->storedSize, (Extent{400, 300}));
    EXPECT_EQ(test::folderNames(SetStore::photos()).size(), 1u);
    // A file that is no picture keeps nothing.
    test::writeFileBytes(dir / "broken.jpg", {1, 2, 3});
    EXPECT_FALSE(SetStore::keepPhoto(QUrl::fromLocalFile(QString::fromStdString((dir / "broken.jpg").string())), Uuid::random()));
}

}  // namespace
}  // namespace k58
