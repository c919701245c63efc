#include "edit/edit_store.h"
#include "edit/photo_url.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <string>
#include <vector>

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

TEST(PhotoKey, AUrlChangedAfterItsKeyGivesTheNewKey) {
    // The memo knows a URL by its shared data first: a copy changed in place must not keep
    // answering with the key of what it was.
    QUrl u = QUrl::fromLocalFile("/p/memo/a.jpg");
    ASSERT_EQ(LibraryStore::key(u), "/p/memo/a.jpg");
    QUrl same = u;
    u.setPath("/p/memo/b.jpg");
    EXPECT_EQ(LibraryStore::key(u), "/p/memo/b.jpg");
    EXPECT_EQ(LibraryStore::key(same), "/p/memo/a.jpg");
    same.setFragment("copy-2");
    EXPECT_EQ(LibraryStore::key(same), "/p/memo/a.jpg#copy-2");
    // Many URLs made and dropped in turn: data set free and taken again for another URL.
    for (int i = 0; i < 2000; ++i) {
        const std::string path = "/p/memo/" + std::to_string(i) + ".jpg";
        EXPECT_EQ(LibraryStore::key(QUrl::fromLocalFile(QString::fromStdString(path))), path);
    }
}

TEST(PhotoKey, TheUrlOfAKeyGivesTheKeyItsPathCleansTo) {
    struct Case {
        const char* key;
        const char* back;
    };
    for (Case c : {Case{"/p/a.jpg", "/p/a.jpg"},
                   {"/p/x%20y #1?.jpg", "/p/x%20y #1?.jpg"},
                   {"/p/../q/a.jpg", "/q/a.jpg"},
                   {"/p//a.jpg", "/p/a.jpg"},
                   {"/p/./a.jpg", "/p/a.jpg"},
                   {"/p/\xC3\xA9t\xC3\xA9.jpg", "/p/\xC3\xA9t\xC3\xA9.jpg"},
                   {"/p/a.jpg#copy-2", "/p/a.jpg#copy-2"}})
        EXPECT_EQ(LibraryStore::key(LibraryStore::url(c.key)), c.back) << c.key;
}

TEST(PhotoKey, TheUrlOfAKeyIsTheFileUrlOfItsPath) {
    // Every printable ASCII character inside a name, and a few paths as cards and folders name them.
    std::vector<std::string> paths = {"/p/a.jpg", "/Volumes/Card 1/DCIM/IMG_0001.CR3", "/p/x y?z[1]{2}.jpg",
                                      "/p/a;b=c&d+e,f.jpg", "/p/~user/@x:y.jpg", "/p/50%/a%20b.jpg", "/a"};
    for (char c = 0x20; c < 0x7f; ++c)
        if (c != '/') paths.push_back(std::string("/p/a") + c + "b.jpg");
    for (const std::string& path : paths) {
        const QUrl made = LibraryStore::url(path);
        const QUrl file = QUrl::fromLocalFile(QString::fromStdString(path));
        EXPECT_EQ(made, file) << path;
        EXPECT_EQ(qHash(made), qHash(file)) << path;
        EXPECT_EQ(made.toString(), file.toString()) << path;
        EXPECT_EQ(made.toLocalFile(), file.toLocalFile()) << path;
        EXPECT_EQ(made.fileName(), file.fileName()) << path;
    }
}
