// The stores when their folder cannot be used: a file stands where the folder belongs.
#include "edit/edit_settings.h"
#include "edit/edit_store.h"
#include "library/history_store.h"
#include "library/library_backup.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <QUrl>

namespace fs = std::filesystem;
using namespace k58;

TEST(UnreadableFolders, StoresLogKeepWhatIsThereAndReadNothing) {
    const fs::path support = supportDirectory();
    const fs::path edits = support / "Edits", kept = support / "Edits (kept by the test)";
    std::error_code ec;
    // Moving the folder aside frees its name for a plain file, and keeps its contents for the end
    // of the test. The error code overload does not throw when there is no such folder yet.
    fs::rename(edits, kept, ec);
    writeFileAtomically(edits, "not a folder");
    // With a catalogue in place, the empty result from the daily backup below cannot be put down
    // to a missing Library.json.
    writeFileAtomically(support / "Library.json", "{}");
    writeFileAtomically(support / "Backups", "not a folder either");

    const QUrl photo = QUrl::fromLocalFile("/unreadable/IMG_1.ARW");
    EditSettings s;
    s.exposure = 1;
    // Capture has to start before the two saves, since the log they write to stderr is what gets
    // checked.
    testing::internal::CaptureStderr();
    EditStore::save(s, photo);
    HistoryStore::save({s, s}, photo);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("K-58: the edit for IMG_1.ARW couldn't be saved"), std::string::npos) << log;
    EXPECT_NE(log.find("K-58: an edit history couldn't be saved"), std::string::npos) << log;
    EXPECT_EQ(EditStore::load(photo), std::nullopt);
    EXPECT_TRUE(HistoryStore::load(photo).empty());
    EXPECT_EQ(LibraryBackup::daily(*Date::fromLocal(2026, 3, 7)), std::nullopt);
    EXPECT_TRUE(LibraryBackup::list().empty());
    EXPECT_EQ(readFile(edits), "not a folder") << "what stood there is left alone";
    EXPECT_EQ(readFile(support / "Backups"), "not a folder either");

    fs::remove(edits);
    fs::remove(support / "Backups");
    fs::remove(support / "Library.json");
    fs::rename(kept, edits, ec);
}
