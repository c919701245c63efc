#include "edit/edit_store.h"
#include "edit/photo_url.h"

#include <gtest/gtest.h>

#include <QUrl>

using namespace k58;

TEST(PhotoKey, FragmentsThatAreNotCopiesGiveThePlainPath) {
    for (const char* fragment : {"copy-0", "copy-", "copy-x", "note", "copy--3"}) {
        QUrl u = QUrl::fromLocalFile("/Volumes/Card/DCIM/IMG_0001.CR3");
        u.setFragment(fragment);
        EXPECT_EQ(LibraryStore::key(u), "/Volumes/Card/DCIM/IMG_0001.CR3") << fragment;
        EXPECT_EQ(LibraryStore::key(u), LibraryStore::key(u)) << "the memo gives the same key";
    }
}

TEST(PhotoKey, UrlForKeyUndoesKey) {
    struct Case {
        const char* key;
        const char* path;
        long long copy;
    };
    for (Case c : {Case{"/p/IMG_0001.CR3#copy-3", "/p/IMG_0001.CR3", 3},
                   {"/p/IMG_0001.CR3", "/p/IMG_0001.CR3", 0},
                   {"/p/IMG_0001.CR3#copy-x", "/p/IMG_0001.CR3", 0},
                   // Stored by hand or by another tool: not copies, the photo itself.
                   {"/p/IMG_0001.CR3#copy-0", "/p/IMG_0001.CR3", 0},
                   {"/p/IMG_0001.CR3#copy--3", "/p/IMG_0001.CR3", 0},
                   // "#copy-" inside a folder name is part of the path.
                   {"/p/#copy-1/a.jpg", "/p/#copy-1/a.jpg", 0},
                   {"/p/x#copy-1.jpg#copy-2", "/p/x#copy-1.jpg", 2}}) {
        QUrl u = LibraryStore::url(c.key);
        EXPECT_EQ(fileOnly(u).toLocalFile().toStdString(), c.path) << c.key;
        EXPECT_EQ(copyNumber(u), c.copy) << c.key;
    }
    QUrl copy = withCopy(QUrl::fromLocalFile("/p/a b#1.jpg"), 2);
    EXPECT_EQ(LibraryStore::url(LibraryStore::key(copy)), copy);
}
