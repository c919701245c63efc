#include "edit/edit_store.h"
#include "edit/photo_url.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <QUrl>

namespace fs = std::filesystem;
using namespace k58;

namespace {
QUrl copyOf(const char* path, const char* fragment) {
    QUrl url = QUrl::fromLocalFile(QString::fromUtf8(path));
    url.setFragment(QString::fromUtf8(fragment));
    return url;
}
}  // namespace

TEST(PhotoUrl, CopyNumberReadsOnlyACopyFragment) {
    struct Case { const char* fragment; long long n; };
    for (Case c : {Case{nullptr, 0}, {"copy-3", 3}, {"copy-12", 12}, {"copy-", 0}, {"copy-x", 0},
                   {"copy-2b", 0}, {"Copy-2", 0}, {"page-2", 0}, {"copy-+2", 2}}) {
        QUrl url = c.fragment ? copyOf("/p/a.ARW", c.fragment) : QUrl::fromLocalFile("/p/a.ARW");
        EXPECT_EQ(copyNumber(url), c.n) << (c.fragment ? c.fragment : "(none)");
    }
    EXPECT_EQ(fileOnly(copyOf("/p/a.ARW", "copy-2")), QUrl::fromLocalFile("/p/a.ARW"));
}

TEST(LibraryStoreKey, IsTheStandardisedPathWithTheCopyNumber) {
    EXPECT_EQ(LibraryStore::key(QUrl::fromLocalFile("/photos/./day/../IMG_0001.ARW")), "/photos/IMG_0001.ARW");
    EXPECT_EQ(LibraryStore::key(copyOf("/photos/IMG_0001.ARW", "copy-2")), "/photos/IMG_0001.ARW#copy-2");
    EXPECT_EQ(LibraryStore::key(copyOf("/photos/IMG_0001.ARW", "copy-0")), "/photos/IMG_0001.ARW");
    EXPECT_EQ(LibraryStore::key(copyOf("/photos/IMG_0001.ARW", "other")), "/photos/IMG_0001.ARW");
    // A '#' that is part of a file name is not a fragment.
    EXPECT_EQ(LibraryStore::key(QUrl::fromLocalFile("/photos/#1/a.jpg")), "/photos/#1/a.jpg");
}

TEST(EditStoreFile, NamedByTheHashOfTheKeyInTheEditsFolder) {
    auto edits = supportDirectory() / "Edits";
    EXPECT_EQ(EditStore::file(QUrl::fromLocalFile("/photos/IMG_0001.ARW")), edits / "81eb4613dd6f2c2505c32fe3.json");
    EXPECT_EQ(EditStore::file(copyOf("/photos/IMG_0001.ARW", "copy-2")), edits / "a71ad3c3df111f0d3ca2fbf7.json");
    EXPECT_EQ(EditStore::file(QUrl::fromLocalFile("/photos/x/../IMG_0001.ARW")),
              EditStore::file(QUrl::fromLocalFile("/photos/IMG_0001.ARW")));
    EXPECT_TRUE(fs::is_directory(edits));
}
