#include "platform/file_url.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QUrl>

namespace fs = std::filesystem;
using namespace k58;

namespace {

// The bytes of a text, escaped, for messages.
std::string shown(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7f) out += char(c);
        else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

}  // namespace

TEST(FileUrl, ANameThatIsNotUtf8KeepsItsBytesThereAndBack) {
    struct Case {
        const char* path;
        const char* encoded;  // as a file manager writes the URL
    } cases[] = {
        {"/card/caf\xE9.jpg", "file:///card/caf%E9.jpg"},                           // Latin-1
        {"/card/\xC9t\xE9/IMG_1.jpg", "file:///card/%C9t%E9/IMG_1.jpg"},             // a folder in Latin-1
        {"/share/Fa\xE7" "ade #2 50%?.jpg", "file:///share/Fa%E7ade%20%232%2050%25%3F.jpg"},
        {"/\xC3\x89t\xC3\xA9/caf\xE9.jpg", "file:///%C3%89t%C3%A9/caf%E9.jpg"},      // UTF-8 folder, Latin-1 name
        {"/zip/\x80\x9F\xFF.png", "file:///zip/%80%9F%FF.png"},                      // Windows-1252's range, 0xFF
        {"/x/\xC0\xAF.jpg", "file:///x/%C0%AF.jpg"},                                 // an overlong "/"
        {"/x/\xED\xA0\x80.jpg", "file:///x/%ED%A0%80.jpg"},                          // a surrogate
        {"/x/caf\xC3.jpg", "file:///x/caf%C3.jpg"},                                  // a sequence cut short
    };
    for (const Case& c : cases) {
        const QUrl url = urlOfPath(c.path);
        EXPECT_TRUE(url.isValid() && url.isLocalFile()) << shown(c.path);
        EXPECT_EQ(url.toEncoded().toStdString(), c.encoded) << shown(c.path);
        EXPECT_EQ(pathOfUrl(url).native(), c.path) << shown(c.path);
        // A URL dropped from a file manager, or read back from its text, names the same file.
        const QUrl dropped = QUrl::fromEncoded(c.encoded);
        EXPECT_EQ(dropped, url) << shown(c.path);
        EXPECT_EQ(pathOfUrl(dropped).native(), c.path) << shown(c.path);
        EXPECT_EQ(pathOfUrl(QUrl(url.toString())).native(), c.path) << shown(c.path);
        QUrl copy = url;
        copy.setFragment("copy-2");
        EXPECT_EQ(pathOfUrl(copy).native(), c.path) << "a fragment is no part of the file: " << shown(c.path);
        // Qt's own reading loses the bytes: what these functions are for.
        EXPECT_NE(url.toLocalFile().toStdString(), c.path) << shown(c.path);
        // As a store's text: the same URL, read back to the same bytes.
        EXPECT_EQ(storedPathText(c.path), c.encoded) << shown(c.path);
        EXPECT_EQ(pathOfStoredText(c.encoded).native(), c.path) << shown(c.path);
    }
}

TEST(FileUrl, AStoresTextOfAUtf8PathIsThePathAsEver) {
    for (const char* path : {"/photos/caf\xC3\xA9.jpg", "/photos/IMG #1 50%.jpg", "/", "relative/x.jpg"}) {
        EXPECT_EQ(storedPathText(path), path);
        EXPECT_EQ(pathOfStoredText(path).native(), path);
    }
    // Text that only looks like such a URL is taken as it is written.
    for (const char* text : {"file://", "file:///x/%ZZ.jpg"})
        EXPECT_EQ(pathOfStoredText(text).native(), text);
}

TEST(FileUrl, Utf8PathsGiveWhatQtGives) {
    for (const char* path : {"/photos/caf\xC3\xA9.jpg", "/photos/\xC3\x89t\xC3\xA9 2024/IMG #3 100%?.heic",
                             "/photos/\xE5\x86\x99\xE7\x9C\x9F.jpg", "/photos/x\xEF\xBF\xBDy.jpg", "/photos/plain.jpg",
                             "relative/a.jpg", ""}) {
        const QUrl qt = QUrl::fromLocalFile(QString::fromUtf8(path));
        EXPECT_EQ(urlOfPath(path), qt) << path;
        EXPECT_EQ(urlOfPath(path).toEncoded(), qt.toEncoded()) << path;
        EXPECT_EQ(pathOfUrl(qt).native(), qt.toLocalFile().toStdString()) << path;
        EXPECT_EQ(pathOfUrl(qt).native(), path) << path;
    }
    // Not a local file: nothing, as toLocalFile gives.
    EXPECT_TRUE(pathOfUrl(QUrl("https://example.com/caf%E9.jpg")).empty());
    EXPECT_TRUE(pathOfUrl(QUrl()).empty());
}

TEST(FileUrl, PathsAndNamesWorkedOnAsBytes) {
    struct Case {
        const char* path;
        const char* clean;
        const char* base;
    } cases[] = {
        {"/card/./sub/../caf\xE9.jpg", "/card/caf\xE9.jpg", "caf\xE9"},
        {"/card//\xE9t\xE9/caf\xE9.tar.gz", "/card/\xE9t\xE9/caf\xE9.tar.gz", "caf\xE9.tar"},
        {"/photos/caf\xC3\xA9.jpg/", "/photos/caf\xC3\xA9.jpg", ""},
        {"/photos/.hidden\xE9", "/photos/.hidden\xE9", ""},
        {"rel/../\xE9", "\xE9", "\xE9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cleanPathBytes(c.path), c.clean) << shown(c.path);
        EXPECT_EQ(completeBaseNameBytes(c.path), c.base) << shown(c.path);
    }
}

TEST(FileUrl, AFileIsOpenedForReadingByItsBytes) {
    k58::test::TempDir dir;
    for (const char* name : {"caf\xE9.png", "d\xE9p\xF4t/caf\xE9.png", "caf\xC3\xA9.png"}) {
        const fs::path file = dir / name;
        fs::create_directories(file.parent_path());
        std::FILE* out = std::fopen(file.c_str(), "wb");
        ASSERT_TRUE(out) << shown(name);
        std::fputs(name, out);
        std::fclose(out);
        QFile in;
        ASSERT_TRUE(openForReading(in, file)) << shown(name);
        EXPECT_EQ(in.readAll().toStdString(), name) << shown(name) << ": the file itself";
    }
    QFile missing;
    EXPECT_FALSE(openForReading(missing, dir / "caf\xE8.png"));
    EXPECT_FALSE(missing.isOpen());
}
