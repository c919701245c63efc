/*
 * Checks the edit file kept beside a photo: its name, when saving writes or removes it, what
 * happens to one that cannot be taken over, and what counts as an edit when reading. Saving goes
 * through EditStore::save, which writes the sidecar only while the edits.nextToPhotos preference
 * is on. That preference is shared by the process, so the tests switch it through a guard object
 * that clears it on leaving the scope. Photos live in temporary folders and are never created
 * themselves; only their paths matter.
 */
#include "edit/edit_settings.h"
#include "edit/edit_sidecar.h"
#include "edit/edit_store.h"
#include "edit/prefs.h"
#include "platform/defaults_store.h"
#include "platform/files.h"
#include "support/file_url.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QUrl>

namespace fs = std::filesystem;
using namespace k58;

namespace edit_sidecar_test {
namespace {

using k58::test::urlOf;

EditSettings edited(double exposure) {
    EditSettings s;
    s.exposure = exposure;
    return s;
}

// Keeps edits next to photos while it lives.
struct NextToPhotos {
    // The preference is shared state, so two guards must not overlap: the first to end would
    // remove the setting the other relies on.
    explicit NextToPhotos(bool on) { Prefs::shared().set("edits.nextToPhotos", on); }
    // Removes the key instead of setting it to false, which returns it to unset for later tests.
    // It also runs when a failed ASSERT leaves the test early.
    ~NextToPhotos() { Prefs::shared().remove("edits.nextToPhotos"); }
};

// += extends the file name itself, giving "a.ARW.k58 (damaged)" in the same folder, whereas /
// would name an entry below it.
fs::path aside(fs::path p) { return p += " (damaged)"; }

}  // namespace

TEST(EditSidecar, NamedAfterThePhotoAndItsCopyNumber) {
    EXPECT_EQ(EditSidecar::file(urlOf("/shoot/IMG_0101.CR3")), "/shoot/IMG_0101.CR3.k58");
    // The name carries the copy number plus one, so copy 1 becomes copy2 and copy 3 becomes copy4.
    // The photo itself has no copy part.
    EXPECT_EQ(EditSidecar::file(urlOf("/shoot/IMG_0101.CR3", 1)), "/shoot/IMG_0101.CR3.copy2.k58");
    EXPECT_EQ(EditSidecar::file(urlOf("/shoot/IMG_0101.CR3", 3)), "/shoot/IMG_0101.CR3.copy4.k58");
    EXPECT_FALSE(EditSidecar::enabled()) << "off until asked for";
}

TEST(EditSidecar, EverySaveWritesItWhileAskedForAndTheDefaultEditRemovesIt) {
    test::TempDir dir;
    const QUrl photo = urlOf(dir / "a.ARW"), copy = urlOf(dir / "a.ARW", 1);
    {
        // The inner block ends this guard before the one that switches the setting off begins.
        NextToPhotos on(true);
        EditStore::save(edited(0.5), photo);
        EditStore::save(edited(1.5), copy);
        EXPECT_EQ(readFile(EditSidecar::file(photo)), readFile(EditStore::file(photo))) << "the edit file's bytes";
        EXPECT_EQ(EditSidecar::read(copy), edited(1.5));
        EditStore::save(EditSettings(), photo);
        EXPECT_FALSE(fs::exists(EditSidecar::file(photo)));
        // Resetting a photo that has no sidecar must not create one.
        EditStore::save(EditSettings(), urlOf(dir / "never.ARW"));
        EXPECT_FALSE(fs::exists(EditSidecar::file(urlOf(dir / "never.ARW"))));
    }
    NextToPhotos off(false);
    EditStore::save(edited(2), photo);
    EXPECT_FALSE(fs::exists(EditSidecar::file(photo))) << "nothing beside the photo while off";
    EditStore::save(EditSettings(), copy);
    EXPECT_EQ(EditSidecar::read(copy), edited(1.5)) << "a sidecar written earlier stays while off";
}

TEST(EditSidecar, OneThatDoesNotReadIsSetAsideNotReplaced) {
    test::TempDir dir;
    NextToPhotos on(true);
    // Neither one that does not read nor one holding a member of a newer version is lost.
    int n = 0;
    for (const std::string newer : {"{\"format\": \"from a newer version\"}", "{\"exposure\": 1, \"lightField\": 3}"})
        for (bool reset : {false, true}) {
            const QUrl photo = urlOf(dir / ((reset ? "reset" : "edit") + std::to_string(n++) + ".ARW"));
            writeFileAtomically(EditSidecar::file(photo), newer);
            EditStore::save(edited(0.5), photo);
            // The first save has already put a readable sidecar in place. The reset may delete
            // that one but must leave the file set aside.
            if (reset) EditStore::save(EditSettings(), photo);
            EXPECT_EQ(readFile(aside(EditSidecar::file(photo))), newer) << newer << reset;
            EXPECT_EQ(EditSidecar::read(photo), reset ? std::nullopt : std::optional(edited(0.5))) << newer << reset;
        }
}

TEST(EditSidecar, ReadsOnlyARealEdit) {
    test::TempDir dir;
    const QUrl photo = urlOf(dir / "p.jpg");
    EXPECT_EQ(EditSidecar::read(photo), std::nullopt) << "missing";
    // The last body is valid JSON of the default recipe and still reads as nothing, because an
    // unchanged recipe counts as no edit.
    for (std::string body : {std::string(), std::string("[1, 2]"), std::string("{broken"), EditSettings().json(true)}) {
        writeFileAtomically(EditSidecar::file(photo), body);
        EXPECT_EQ(EditSidecar::read(photo), std::nullopt) << body;
    }
    // The film switch has to be given, since a text without it decodes with film on and would not
    // equal edited(0.75).
    writeFileAtomically(EditSidecar::file(photo), "{\"exposure\": 0.75, \"filmOn\": false}");
    EXPECT_EQ(EditSidecar::read(photo), edited(0.75)) << "the other fields at their defaults";
}

TEST(EditStore, AFailedWriteIsLoggedAndTheLastGoodCopyStillWritten) {
    test::TempDir dir;
    const QUrl photo = urlOf(dir / "blocked.ARW");
    // A folder where the edit file belongs cannot be replaced by a file.
    fs::create_directories(EditStore::file(photo) / "inside");
    // Captures only what the save itself logs.
    testing::internal::CaptureStderr();
    EditStore::save(edited(0.5), photo);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("K-58: the edit for blocked.ARW couldn't be saved"), std::string::npos) << log;
    EXPECT_TRUE(fs::is_directory(EditStore::file(photo)));
    EXPECT_EQ(EditSettings::decode(*readFile(EditStore::lastGoodFile(photo))), edited(0.5));
    // The edit file belongs to the support folder, not to the temporary one, so this folder would
    // otherwise stay behind.
    fs::remove_all(EditStore::file(photo));
}
}  // namespace edit_sidecar_test
