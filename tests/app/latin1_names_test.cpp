// A photo whose file name is not UTF-8 (bytes "caf\xE9.jpg", as an old camera card, a Windows
// share mounted as iso8859-1 or an archive unpacked by Info-ZIP leaves it) given to the
// command line: rendered, exported next to itself and kept in the catalogue, as its twin
// under a UTF-8 name is.
#include "app_fixtures.h"

#include "app/cli.h"
#include "app/single_instance.h"
#include "automation/automation_service.h"
#include "edit/edit_store.h"
#include "platform/codec.h"
#include "platform/file_url.h"
#include "platform/files.h"
#include "platform/name_text.h"
#include "support/photo_writer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include <QDBusVariant>
#include <QDir>
#include <QUrl>

namespace fs = std::filesystem;
using namespace k58;
using k58::test::joined;
using k58::test::runK58;
using k58::test::TempDir;

namespace latin1_names_app_test {
namespace {

struct Card {
    TempDir dir;
    std::string before = std::getenv("QUILLFERN_SUPPORT") ? std::getenv("QUILLFERN_SUPPORT") : "";
    fs::path latin1 = dir / "in" / "caf\xE9.jpg", utf8 = dir / "in" / "caf\xC3\xA9.jpg";
    Card() {
        setenv("QUILLFERN_SUPPORT", (dir / "support").c_str(), 1);
        test::writeDatedJPEG(latin1, "2026:05:01 10:00:00", 64, 48);
        writeFileAtomically(utf8, *readFile(latin1));
    }
    ~Card() { setenv("QUILLFERN_SUPPORT", before.c_str(), 1); }
};

}  // namespace

TEST(Latin1NameRuns, RenderedAsItsTwinUnderAUtf8NameIs) {
    Card run;
    for (const fs::path& source : {run.latin1, run.utf8}) {
        const std::vector<std::string> args{"--render", source.string(), (run.dir / (source.stem().string() + ".png")).string()};
        const auto r = runK58(args);
        EXPECT_EQ(r.status, 0) << joined(args) << r.err;
    }
    const fs::path a = run.dir / "caf\xE9.png", b = run.dir / "caf\xC3\xA9.png";
    ASSERT_TRUE(fs::exists(a) && fs::exists(b));
    // The files carry the time of their writing: the pixels are what must agree.
    EXPECT_EQ(readImage(a).readBack(), readImage(b).readBack()) << "the same pixels";
}

TEST(Latin1NameRuns, DeveloperModesReadThePhoto) {
    Card run;
    for (const fs::path& source : {run.latin1, run.utf8}) {
        const fs::path clip = run.dir / (source.stem().string() + ".mov");
        for (const std::vector<std::string>& args : {std::vector<std::string>{"--make-test-clip", source.string(), clip.string(), "--seconds", "1"},
                                                     {"--bench-live", source.string()}}) {
            const auto r = runK58(args, 120);
            EXPECT_EQ(r.status, 0) << joined(args) << r.err;
        }
        EXPECT_TRUE(fs::is_regular_file(clip)) << "the test clip";
    }
}

TEST(Latin1NameRuns, ABatchExportGoesNextToThePhotoUnderItsName) {
    Card run;
    const std::vector<std::string> args{"--apply-look", "golden", (run.dir / "in").string(), "--export", "web"};
    const auto r = runK58(args, 120);
    ASSERT_EQ(r.status, 0) << joined(args) << r.err;
    EXPECT_TRUE(fs::is_regular_file(run.dir / "in" / "Exports" / "caf\xE9.jpg")) << r.out;
    EXPECT_TRUE(fs::is_regular_file(run.dir / "in" / "Exports" / "caf\xC3\xA9.jpg")) << r.out;
    EXPECT_NE(r.out.find("to 2 photos"), std::string::npos) << r.out;
}

TEST(Latin1NameRuns, TheCatalogueKeepsItsMarksFromRunToRun) {
    Card run;
    for (const auto& [file, rating] : {std::pair{run.latin1, "3"}, {run.utf8, "5"}}) {
        const std::vector<std::string> args{"--library-set", file.string(), rating, "picked", "market, Lyon"};
        const auto r = runK58(args);
        ASSERT_EQ(r.status, 0) << joined(args) << r.err;
    }
    const auto r = runK58({"--library-get", run.latin1.string(), run.utf8.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, run.latin1.string() + "\t3\t1\tmarket, Lyon\n" + run.utf8.string() + "\t5\t1\tmarket, Lyon\n");
    const auto text = readFile(run.dir / "support" / "Library.json");
    ASSERT_TRUE(text);
    EXPECT_TRUE(isValidUtf8(*text));
    EXPECT_NE(text->find("\"file://"), std::string::npos) << *text;
    EXPECT_NE(text->find("/in/caf%E9.jpg\""), std::string::npos) << *text;
    EXPECT_NE(text->find("\"" + run.utf8.string() + "\""), std::string::npos) << "a UTF-8 name is stored as ever";
}

TEST(Latin1NameRuns, ThePathsTheWindowIsGivenKeepTheirBytes) {
    const fs::path here = fs::current_path();
    struct Case {
        std::string typed;
        bool cleaned;
        fs::path named;
    } cases[] = {
        {"caf\xE9.jpg", false, here / "caf\xE9.jpg"},
        {"in/../caf\xE9.jpg", true, here / "caf\xE9.jpg"},
        {"/card/\xC9t\xE9/./IMG_1.jpg", true, "/card/\xC9t\xE9/IMG_1.jpg"},
    };
    for (const Case& c : cases) EXPECT_EQ(pathOfUrl(cli::typedFileURL(c.typed, c.cleaned)), c.named) << c.typed;
    // UTF-8 text is taken as QDir takes it, as ever.
    for (const std::string typed : {"caf\xC3\xA9.jpg", "in/../caf\xC3\xA9.jpg", "/photos/IMG #1.jpg"}) {
        const QString absolute = QDir::current().absoluteFilePath(QString::fromStdString(typed));
        EXPECT_EQ(cli::typedFileURL(typed), QUrl::fromLocalFile(absolute)) << typed;
        EXPECT_EQ(cli::typedFileURL(typed, true), QUrl::fromLocalFile(QDir::cleanPath(absolute))) << typed;
    }
}

TEST(Latin1NameRuns, AFileHandedToTheRunningWindowKeepsItsBytes) {
    const fs::path here = fs::current_path();
    for (const auto& [typed, named] : {std::pair<std::string, fs::path>{"caf\xE9.jpg", here / "caf\xE9.jpg"},
                                       {"/card/\xC9t\xE9 #1/IMG 1.jpg", "/card/\xC9t\xE9 #1/IMG 1.jpg"}}) {
        const QString handed = handedPath(typed);
        EXPECT_TRUE(isValidUtf8(handed.toStdString())) << "text the bus carries: " << typed;
        EXPECT_EQ(pathOfUrl(handedUrl(handed)), named) << typed;
    }
    // UTF-8 names go over as the paths they always were.
    for (const std::string typed : {"caf\xC3\xA9.jpg", "/photos/IMG #1.jpg"}) {
        const QString absolute = QDir::current().absoluteFilePath(QString::fromStdString(typed));
        EXPECT_EQ(handedPath(typed), absolute) << typed;
        EXPECT_EQ(handedUrl(absolute), QUrl::fromLocalFile(absolute)) << typed;
    }
}

// The scripting commands take a file whose bytes the bus's text cannot carry as its file URL,
// as a launch hands it to the running window, and answer with the files written the same way.
TEST(Latin1NameRuns, TheScriptingCommandsTakeAndGiveSuchAFileAsItsUrl) {
    Card run;
    AutomationService service{AutomationHost{}};
    const QStringList files{handedPath(run.latin1.string()), handedPath(run.utf8.string())};
    EXPECT_TRUE(files[0].startsWith("file:///")) << files[0].toStdString();
    EXPECT_EQ(service.ApplyLook("golden", files, QDBusVariant(QVariant(80))), 2);
    for (const fs::path& photo : {run.latin1, run.utf8}) EXPECT_TRUE(EditStore::load(urlOfPath(photo))) << photo;
    for (const char* folder : {"d\xE9p\xF4t", "d\xC3\xA9p\xC3\xB4t"}) {
        SCOPED_TRACE(folder);
        const fs::path out = run.dir / folder;
        const QStringList written = service.ExportPhotos(files, "", handedPath(out.string()));
        ASSERT_EQ(written.size(), 2);
        for (int i = 0; i < 2; ++i) {
            const std::string text = written[i].toStdString();
            const fs::path file = pathOfStoredText(text);
            EXPECT_TRUE(fs::is_regular_file(file)) << text;
            EXPECT_EQ(file.parent_path(), out) << text;
            EXPECT_EQ(file.stem(), (i == 0 ? run.latin1 : run.utf8).stem()) << text;
            if (isValidUtf8(file.native())) { EXPECT_EQ(text, file.string()) << "a plain path, as ever"; }
        }
    }
}

}  // namespace latin1_names_app_test
