/*
 * Runs the built executable in its library, benchmark and render modes, and checks the exit
 * status, the printed text and the files left behind. Each test first makes a `Support`, which
 * points QUILLFERN_SUPPORT at a temporary folder that the started program inherits, so it must
 * exist before the first run. `set` and `get` wrap runs that have to succeed; tests of warnings or
 * refusals call `runK58` themselves. What a run stored is then read back through
 * `Support::catalogue` or `Sidecars::read`, not only from the output. The environment and the
 * current folder belong to the whole process, so these tests cannot share one process in parallel.
 */
#include "app_fixtures.h"

#include "edit/edit_store.h"
#include "edit/sidecars.h"
#include "library/catalogue_file.h"
#include "platform/codec.h"
#include "platform/files.h"
#include "platform/metadata.h"
#include "support/raw_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include <QUrl>

namespace fs = std::filesystem;
using namespace k58;
using k58::test::runK58;
using k58::test::TempDir;

namespace {

// Each test's runs of the executable get a support folder of their own.
struct Support {
    // Declared first, so the folder exists when the constructor body takes its path, and is
    // destroyed last, after the destructor has put the variable back.
    TempDir dir;
    // Members are initialised before the constructor body runs, so this still sees the outer
    // value. The null check is needed because a std::string must not be built from a null pointer.
    std::string before = std::getenv("QUILLFERN_SUPPORT") ? std::getenv("QUILLFERN_SUPPORT") : "";
    // setenv copies the text, so the temporary path may go at the end of the statement.
    Support() { setenv("QUILLFERN_SUPPORT", dir.path().c_str(), 1); }
    ~Support() { setenv("QUILLFERN_SUPPORT", before.c_str(), 1); }
    fs::path library() const { return dir / "Library.json"; }
    // An empty file of that name in the test's folder "p": the library takes photos by name.
    std::string photo(const std::string& name) const {
        // No test makes "p" beforehand, so this counts on writeFileAtomically to create the parent
        // folder.
        writeFileAtomically(dir / "p" / name, "");
        return (dir / "p" / name).string();
    }
    // Reads the file anew on each call, so call it after the run whose effect is wanted. A missing
    // file is parsed as empty text.
    LibraryData catalogue() const { return readCatalogue(readFile(library()).value_or("")).data; }
};

// Returns the output as printed, one line per photo. The status is checked with EXPECT because
// gtest's ASSERT macros only work in functions that return void.
std::string get(const std::vector<std::string>& paths) {
    std::vector<std::string> args{"--library-get"};
    args.insert(args.end(), paths.begin(), paths.end());
    auto r = runK58(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// Takes the operands by value so the mode can be put in front of them. A successful set must print
// nothing on standard output; warnings on standard error are not checked here.
void set(std::vector<std::string> operands) {
    operands.insert(operands.begin(), "--library-set");
    auto r = runK58(operands);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
}

}  // namespace

// A rating out of 0…5 is stored as the nearest in range and a flag as −1, 0 or 1, taken as a
// number or as the word the usage names; what is no number is stored as 0. Each such
// change is said in one line, and the run goes on.
TEST(LibraryModes, SetTakesNumbersOrWordsAndSaysWhatItMadeOfTheRest) {
    // The default for `err` means that a row without a warning demands an empty standard error.
    struct Case {
        const char* rating;
        const char* flag;
        const char* line;  // rating and flag columns as printed
        const char* err = "";
    };
    // The two operands are judged separately: "7" with "0" stores 5 and 0, and "3" with "three"
    // keeps the rating 3 and stores only the flag as 0.
    for (Case c : {Case{"3", "0", "3\t0"},
                   {"5", "-1", "5\t-1"},
                   {"4", "picked", "4\t1"},
                   {"1", "rejected", "1\t-1"},
                   {"2", "none", "2\t0"},
                   {"7", "0", "5\t0", "warning: --library-set: the rating 7 is not between 0 and 5; stored 5\n"},
                   {"-1", "1", "0\t1", "warning: --library-set: the rating -1 is not between 0 and 5; stored 0\n"},
                   {"2", "-9", "2\t-1", "warning: --library-set: the flag -9 is not between -1 and 1; stored -1\n"},
                   {"2", "5", "2\t1", "warning: --library-set: the flag 5 is not between -1 and 1; stored 1\n"},
                   {"three", "0", "0\t0", "warning: --library-set: the rating \u201Cthree\u201D is no whole number; stored 0\n"},
                   {"3", "three", "3\t0",
                    "warning: --library-set: the flag \u201Cthree\u201D is not picked, rejected, none or a number; stored 0\n"}}) {
        // A fresh folder for each row, so a run that stored nothing could not pass on the marks of
        // the row before.
        Support support;
        const std::string photo = support.photo("IMG_1.CR3");
        const auto r = runK58({"--library-set", photo, c.rating, c.flag});
        EXPECT_EQ(r.status, 0) << c.rating << " " << c.flag << r.err;
        EXPECT_EQ(r.err, c.err) << c.rating << " " << c.flag;
        EXPECT_EQ(r.out, "");
        // The last column is the keywords, empty here, so a line ends in a tab: path, 3, 0,
        // nothing.
        EXPECT_EQ(get({photo}), photo + "\t" + c.line + "\t\n") << c.rating << " " << c.flag;
    }
}

// Covers three grounds for refusal: a path that does not exist, a file whose extension is not a
// photo's, and a folder named like a photo.
TEST(LibraryModes, SetRefusesWhatIsNoPhotoOfTheLibrary) {
    Support support;
    support.photo("notes.txt");
    fs::create_directories(support.dir / "p" / "folder.jpg");
    for (const std::string& path : {(support.dir / "p" / "missing.jpg").string(), (support.dir / "p" / "notes.txt").string(),
                                   (support.dir / "p" / "folder.jpg").string()}) {
        auto r = runK58({"--library-set", path, "3", "0"});
        EXPECT_EQ(r.status, 1) << path;
        EXPECT_EQ(r.err, "error: --library-set: \u201C" + path + "\u201D is not a photo file the library can show.\n");
    }
    // A refused operand must stop the run before it writes, so not even an empty catalogue
    // appears.
    EXPECT_FALSE(fs::exists(support.library()));
}

TEST(LibraryModes, KeywordsAreTrimmedReplacedOrKept) {
    Support support;
    const std::string a = support.photo("a.ARW");
    set({a, "2", "1", " sunset, beach ,, "});
    // The operand is split at commas, each piece is trimmed and empty pieces are dropped: "
    // sunset, beach ,, " leaves two keywords.
    EXPECT_EQ(get({a}), a + "\t2\t1\tsunset, beach\n");
    set({a, "4", "1"});
    EXPECT_EQ(get({a}), a + "\t4\t1\tsunset, beach\n") << "no keywords operand keeps them";
    set({a, "4", "1", ","});
    // A lone comma is still an operand, so it replaces the stored keywords, and with an empty
    // list. This is how keywords are cleared, as leaving the operand out keeps them.
    EXPECT_EQ(get({a}), a + "\t4\t1\t\n");
}

TEST(LibraryModes, SetKeepsTheCaptionAndLabelAndRecordsTheFacts) {
    Support support;
    const std::string a = support.photo("a.ARW");
    LibraryData before;
    // The fields are rating, flag, keywords, caption and label. The mode has no operand for the
    // last two, so they survive only if the run starts from the stored entry.
    before.meta[a] = PhotoMeta{1, 0, {"old"}, "On the pier", "red"};
    writeFileAtomically(support.library(), encodeCatalogue(before));
    set({a, "5", "0", "new"});
    LibraryData after = support.catalogue();
    EXPECT_EQ(after.meta.at(a), (PhotoMeta{5, 0, {"new"}, "On the pier", "red"}));
    // ASSERT, because at() on the next line would throw if the entry were absent.
    ASSERT_TRUE(after.known.count(a));
    // The file is empty, so its being raw can only have been told from its name.
    EXPECT_TRUE(after.known.at(a).raw);
}

TEST(LibraryModes, GetPrintsDefaultsSkipsOptionsAndTakesRelativePaths) {
    Support support;
    // The photo need not exist or be known: it prints as zeros and no keywords. An option is
    // dropped wherever it stands, even after a path.
    EXPECT_EQ(get({"/p/never.jpg", "--tsv"}), "/p/never.jpg\t0\t0\t\n");
    // Nothing to print is a usage error, as a mode short of its operands is.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--library-get"}, {"--library-get", "--tsv"}}) {
        const auto r = runK58(args);
        // Status 2 marks wrong usage, as against the 1 of a photo that is refused.
        EXPECT_EQ(r.status, 2) << test::joined(args);
        // rfind with position 0 tests only the start of the text, so the rest of the usage line
        // may change freely.
        EXPECT_EQ(r.err.rfind("error: --library-get needs at least one photo.\nUsage: k58 --library-get PHOTO", 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
    }
    const std::string x = support.photo("x.CR3");
    const fs::path here = fs::current_path();
    // The started program inherits the current folder, and relative operands are resolved against
    // it.
    fs::current_path(support.dir.path());
    set({"p/x.CR3", "3", "1"});
    // The photo was stored as "p/x.CR3" and is found under another spelling, so the lookup goes by
    // the resolved path, while the printed line repeats the path as it was typed.
    EXPECT_EQ(get({"./p/../p/x.CR3"}), "./p/../p/x.CR3\t3\t1\t\n");
    // Put back before `support` is destroyed, since the current folder is the one it removes.
    // Later tests also start from here.
    fs::current_path(here);
}

TEST(LibraryModes, SetWritesTheSidecarOfARawFileOnly) {
    Support support;
    TempDir photos;
    writeFileAtomically(photos / "IMG_1.CR3", "");
    writeFileAtomically(photos / "IMG_2.JPG", "");
    set({(photos / "IMG_1.CR3").string(), "4", "-1", "beach"});
    set({(photos / "IMG_2.JPG").string(), "4", "0", "beach"});
    ASSERT_TRUE(fs::exists(photos / "IMG_1.xmp"));
    QUrl raw = QUrl::fromLocalFile(QString::fromStdString((photos / "IMG_1.CR3").string()));
    // Compares the whole record, so the caption and label must be empty as well as the three
    // operands right.
    EXPECT_EQ(Sidecars::read(raw), (PhotoMeta{4, -1, {"beach"}, "", ""})) << "a reject keeps its stars";
    EXPECT_FALSE(fs::exists(photos / "IMG_2.xmp"));
}

// Marks another program gave a photo the catalogue has not seen (Lightroom's sidecar,
// darktable's, the photo's own XMP) enter the catalogue with it: what the run does not set
// stays theirs, in the catalogue and in the sidecar it writes.
TEST(LibraryModes, SetOnAPhotoNewToTheCatalogueKeepsWhatAnotherProgramMarked) {
    // The shared start of the three packets. It stops inside the rdf:Description tag, so each
    // packet adds its own attributes, closes the tag with ">" and supplies the closing tags.
    const std::string rdf = R"(<x:xmpmeta xmlns:x="adobe:ns:meta/" x:xmptk="Adobe XMP Core 7.0-c000 1.000000">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:xmp="http://ns.adobe.com/xap/1.0/"
    xmlns:dc="http://purl.org/dc/elements/1.1/"
    xmlns:lr="http://ns.adobe.com/lightroom/1.0/"
    xmlns:crs="http://ns.adobe.com/camera-raw-settings/1.0/"
    xmlns:darktable="http://darktable.sf.net/"
   )";
    // The raw literal is interrupted because escapes are not read inside one; the two bytes are
    // the UTF-8 form of ß.
    const std::string lightroom = rdf + R"(xmp:Rating="2" xmp:Label="Blue" crs:Exposure2012="+0.50">
   <dc:subject><rdf:Bag><rdf:li>dog</rdf:li><rdf:li>Gro)" "\xc3\x9f" R"(mutter</rdf:li></rdf:Bag></dc:subject>
  </rdf:Description></rdf:RDF></x:xmpmeta>)";
    // Has the same keyword twice, flat and as a path. The expected result keeps only the full path
    // "Places|Berlin|Kreuzberg", drops the flat "Kreuzberg" and the darktable|format entry, and
    // reads colour label 2 as green.
    const std::string darktable = rdf + R"(xmp:Rating="3" darktable:xmp_version="5">
   <darktable:colorlabels><rdf:Seq><rdf:li>2</rdf:li></rdf:Seq></darktable:colorlabels>
   <dc:subject><rdf:Bag><rdf:li>Kreuzberg</rdf:li></rdf:Bag></dc:subject>
   <lr:hierarchicalSubject><rdf:Bag><rdf:li>Places|Berlin|Kreuzberg</rdf:li>
    <rdf:li>darktable|format|jpg</rdf:li></rdf:Bag></lr:hierarchicalSubject>
  </rdf:Description></rdf:RDF></x:xmpmeta>)";
    const std::string embedded = rdf + R"(xmp:Rating="1" xmp:Label="Red">
   <dc:subject><rdf:Bag><rdf:li>harbour</rdf:li></rdf:Bag></dc:subject>
  </rdf:Description></rdf:RDF></x:xmpmeta>)";
    struct Case {
        const char* photo;
        const char* sidecar;  // beside the photo; none: the packet is in the photo
        // A reference to one of the strings above, which therefore have to outlive the table.
        const std::string& packet;
        std::vector<std::string> operands;  // rating, flag and maybe keywords
        PhotoMeta expected;
    };
    // In the first row the rating 2 gives way to the operand 5, while the keywords and the label
    // stay, "Blue" being stored as "blue". In the second the keyword operand replaces the list,
    // and the label still stays.
    const Case cases[] = {
        {"IMG_1.CR2", "IMG_1.xmp", lightroom, {"5", "0"}, {5, 0, {"dog", "Gro\xc3\x9fmutter"}, "", "blue"}},
        {"IMG_2.NEF", "IMG_2.xmp", lightroom, {"1", "-1", "new"}, {1, -1, {"new"}, "", "blue"}},
        {"dt.jpg", "dt.jpg.xmp", darktable, {"4", "0"}, {4, 0, {"Places|Berlin|Kreuzberg"}, "", "green"}},
        {"own.tif", nullptr, embedded, {"2", "1"}, {2, 1, {"harbour"}, "", "red"}},
    };
    // Shared by all rows, so the catalogue grows from row to row. The photo names must differ, or
    // a later row would no longer be new to it.
    Support support;
    TempDir photos;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.photo);
        const fs::path photo = photos / c.photo;
        if (c.sidecar) {
            // Writes TIFF content whatever the extension says; the packet goes beside the photo
            // here and inside it in the other branch.
            test::writeTinyTiff(photo);
            writeFileAtomically(photos / c.sidecar, c.packet);
        } else {
            test::writeTinyTiff(photo, c.packet);
        }
        std::vector<std::string> operands{photo.string()};
        operands.insert(operands.end(), c.operands.begin(), c.operands.end());
        set(operands);
        const QUrl url = QUrl::fromLocalFile(QString::fromStdString(photo.string()));
        const LibraryData after = support.catalogue();
        ASSERT_TRUE(after.meta.count(LibraryStore::key(url)));
        EXPECT_EQ(after.meta.at(LibraryStore::key(url)), c.expected);
        if (!c.sidecar) continue;
        // The sidecar says what the catalogue says, and keeps the other program's settings.
        const PhotoMeta inSidecar = Sidecars::read(url).value_or(PhotoMeta{});
        EXPECT_EQ(inSidecar.label, c.expected.label);
        EXPECT_EQ(inSidecar.keywords, c.expected.keywords);
        // Only the Lightroom packet has a develop setting to lose, so only its rows look for one
        // after the sidecar is rewritten.
        if (c.packet == lightroom)
            EXPECT_NE(readFile(photos / c.sidecar).value_or("").find("Exposure2012"), std::string::npos);
    }
}

// A photo the catalogue has never seen shows on the command line the marks the window shows
// when it lists the photo: its sidecar's, else its own XMP's, else the EXIF rating and IPTC
// keywords older programs write. A photo the catalogue knows without marks had them cleared:
// neither mode takes the file's again.
TEST(LibraryModes, GetAndSetReadANewPhotosMarksAsTheWindowDoes) {
    const std::string embedded = R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmlns:dc="http://purl.org/dc/elements/1.1/"
    xmp:Rating="2" xmp:Label="Red"><dc:subject><rdf:Bag><rdf:li>harbour</rdf:li></rdf:Bag></dc:subject>
  </rdf:Description></rdf:RDF></x:xmpmeta>)";
    const std::string sidecar = R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmlns:dc="http://purl.org/dc/elements/1.1/"
    xmp:Rating="5"><dc:subject><rdf:Bag><rdf:li>dog</rdf:li></rdf:Bag></dc:subject>
  </rdf:Description></rdf:RDF></x:xmpmeta>)";
    struct Case {
        const char* photo;
        // Null when the photo has no XMP at all, so only the old marks below can give it any.
        const std::string* xmp;  // embedded, or in the sidecar when `inSidecar`
        bool inSidecar;
        int exifStars;
        std::vector<std::string> iptc;
        bool known;            // the catalogue has its facts and no marks
        const char* printed;   // rating, flag and keywords as --library-get prints them
        std::vector<std::string> keptBySet;
        const char* label;
    };
    // The first six photos are new to the catalogue and show their own marks. The last two hold
    // marks as well but are known, so they must print zeros: "cleared.tif" embeds two stars and
    // "harbour", yet shows neither.
    const Case cases[] = {
        {"own.tif", &embedded, false, 0, {}, false, "2\t0\tharbour", {"harbour"}, "red"},
        {"windows.tif", nullptr, false, 4, {}, false, "4\t0\t", {}, ""},
        {"mechanic.tif", nullptr, false, 0, {"Ana", "boat"}, false, "0\t0\tAna, boat", {"Ana", "boat"}, ""},
        {"both.tif", nullptr, false, 3, {"pier"}, false, "3\t0\tpier", {"pier"}, ""},
        {"IMG_1.NEF", &sidecar, true, 0, {}, false, "5\t0\tdog", {"dog"}, ""},
        {"plain.tif", nullptr, false, 0, {}, false, "0\t0\t", {}, ""},
        {"cleared.tif", &embedded, false, 0, {}, true, "0\t0\t", {}, ""},
        {"cleared-old.tif", nullptr, false, 3, {"pier"}, true, "0\t0\t", {}, ""},
    };
    Support support;
    TempDir photos;
    LibraryData before;
    std::vector<std::string> paths;
    std::string expected;
    for (const Case& c : cases) {
        const fs::path photo = photos / c.photo;
        // A photo gets either old marks or an XMP packet, as the two writers are separate; a row
        // asking for both would lose its packet.
        if (c.exifStars || !c.iptc.empty()) test::writeTinyTiffWithOldMarks(photo, c.exifStars, c.iptc);
        else test::writeTinyTiff(photo, c.xmp && !c.inSidecar ? *c.xmp : std::string());
        if (c.inSidecar) writeFileAtomically(Sidecars::file(QUrl::fromLocalFile(QString::fromStdString(photo.string()))), *c.xmp);
        // An entry in `known` with none in `meta` is what stands for a photo whose marks were
        // cleared.
        if (c.known) before.known.emplace(LibraryStore::key(QUrl::fromLocalFile(QString::fromStdString(photo.string()))), KnownPhoto{});
        paths.push_back(photo.string());
        expected += photo.string() + "\t" + c.printed + "\n";
    }
    // A sidecar named as a photo is no photo: its marks are no catalogue entry of its own.
    const fs::path stray = photos / "IMG_7.xmp";
    writeFileAtomically(stray, sidecar);
    paths.push_back(stray.string());
    expected += stray.string() + "\t0\t0\t\n";
    // Written once all rows have added to it and before the first run, which has to find the known
    // photos in it.
    writeFileAtomically(support.library(), encodeCatalogue(before));
    // One run for all the paths, so this also checks that lines come out in the order of the
    // operands.
    EXPECT_EQ(get(paths), expected);
    EXPECT_FALSE(support.catalogue().meta.count(LibraryStore::key(QUrl::fromLocalFile(QString::fromStdString(stray.string())))));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.photo);
        const fs::path photo = photos / c.photo;
        const std::string key = LibraryStore::key(QUrl::fromLocalFile(QString::fromStdString(photo.string())));
        const LibraryData got = support.catalogue();
        // Read before this row's own `set`, so the label got here through the `get` above: asking
        // for a new photo also enters its marks in the catalogue. A photo without an entry counts
        // as having no label.
        EXPECT_EQ(got.meta.count(key) ? got.meta.at(key).label : "", c.label);
        // Setting the rating and flag leaves the keywords the window would show.
        set({photo.string(), "1", "0"});
        const LibraryData after = support.catalogue();
        ASSERT_TRUE(after.meta.count(key));
        // No keyword operand was given, so new photos keep the keywords read from the file, and
        // cleared ones stay without.
        EXPECT_EQ(after.meta.at(key).keywords, c.keptBySet);
    }
}

TEST(LibraryModes, ADamagedCatalogueIsKeptAsideBySet) {
    Support support;
    // Damaged in two ways: the outermost brace is never closed, and the entry for b is a number
    // where a record belongs. The entry for a is intact.
    const std::string damaged = R"({"meta": {"/p/a.ARW": {"rating": 4}, "/p/b.ARW": 7})";
    writeFileAtomically(support.library(), damaged);
    auto r = runK58({"--library-set", support.photo("c.ARW"), "1", "0"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("K-58: Library.json did not read whole"), std::string::npos) << r.err;
    // The copy set aside must equal the damaged text byte for byte, so nothing is lost by writing
    // the new catalogue.
    EXPECT_EQ(readFile(support.dir / "Library.json (damaged)"), damaged);
    LibraryData after = support.catalogue();
    // The two are a, saved from the damaged text, and c, set by this run; b could not be read.
    EXPECT_EQ(after.meta.size(), 2u) << "what could be read, and the new photo";
    EXPECT_EQ(after.meta.at("/p/a.ARW").rating, 4);
}

TEST(LibraryModes, BenchLibraryPrintsEveryLine) {
    Support support;
    auto r = runK58({"--bench-library", "25"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Only the fixed start of each line is compared, since the timings after it change from run to
    // run.
    for (const char* line : {"key() \u00D7 25: ", "save: ", "load: ", "filter by key \u00D7 25: ", "filter again (keys cached): ",
                             "save as seen by the app (background): ", "daily backup: "})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    EXPECT_NE(r.out.find(", 25 photos\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" (3)\n"), std::string::npos) << "photos 3, 13 and 23 carry three stars\n" << r.out;
    EXPECT_FALSE(fs::exists(support.library())) << "the user's catalogue is left alone";
    EXPECT_NE(r.out.find("daily backup: "), std::string::npos);
    EXPECT_EQ(r.out.find("→ none"), std::string::npos) << "the synthetic catalogue is backed up\n" << r.out;

    // With a library of the user's own, the benchmark makes no backup of it.
    std::ofstream(support.library()) << "{}";
    auto again = runK58({"--bench-library", "5"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_FALSE(fs::exists(support.dir / "Backups")) << "the user's backups are left alone";

    // Zero photos is a valid size: the run still saves and loads an empty catalogue, and --thumb
    // prints nothing.
    auto none = runK58({"--bench-library", "0", "--thumb"});
    ASSERT_EQ(none.status, 0) << none.err;
    EXPECT_NE(none.out.find("load: "), std::string::npos);
    EXPECT_NE(none.out.find(", 0 photos\n"), std::string::npos) << none.out;
    EXPECT_EQ(none.out.find("thumbnail"), std::string::npos);

    auto negative = runK58({"--bench-library", "-3"});
    // Unlike zero, a negative count is refused.
    EXPECT_EQ(negative.status, 1);
}

TEST(LibraryModes, ARenderCarriesTheCataloguesKeywordsAndCaption) {
    Support support;
    TempDir dir;
    const fs::path photo = dir / "a.jpg";
    // A real picture is needed here, not an empty file, because rendering has to decode it.
    writeImage(Image::constant({16, 12}, 0.4f, 0.4f, 0.4f), photo, {});
    set({photo.string(), "3", "0", "beach, Family/Ana"});
    for (const char* name : {"out.png", "out.jpg"}) {
        const fs::path out = dir / name;
        const auto r = runK58({"--render", photo.string(), out.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        const Metadata m = readMetadata(out);
        // The slash in "Family/Ana" must come through as part of the keyword, in PNG as in JPEG.
        EXPECT_EQ(m.text("Xmp.dc.subject").value_or(""), "beach, Family/Ana") << name;
    }
}

// A typo in the rating or the flag is stored as 0, said in one line, and the sidecar's rating
// follows the catalogue's, so the two never disagree.
TEST(LibraryModes, SetStoresATypoAsZeroSaysSoAndKeepsTheSidecarInStep) {
    Support support;
    TempDir photos;
    const fs::path raw = photos / "IMG_1.CR3";
    writeFileAtomically(raw, "");
    set({raw.string(), "4", "1", "beach"});
    // The photo starts at 4 stars, flagged 1, so a run that ignored a typo would show the old
    // value. "four" with "1" must give 0 and 1; "4" with "x" must give 4 and 0.
    for (const std::vector<std::string>& typo : {std::vector<std::string>{"four", "1"}, {"4", "x"}, {"", "1"}}) {
        const auto r = runK58({"--library-set", raw.string(), typo[0], typo[1]});
        EXPECT_EQ(r.status, 0) << typo[0] << " " << typo[1];
        // One line break means exactly one warning, since only one operand in each row is wrong.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.rfind("warning: --library-set: the ", 0), 0u) << r.err;
        // Works out the expected record from the operands: "4" is the only valid rating used and
        // "1" the only valid flag. The keywords stay, as no operand names them.
        const PhotoMeta stored{typo[0] == "4" ? 4 : 0, typo[1] == "1" ? 1 : 0, {"beach"}, "", ""};
        EXPECT_EQ(get({raw.string()}), raw.string() + "\t" + std::to_string(stored.rating) + "\t" +
                                           std::to_string(stored.flag) + "\tbeach\n");
        const std::optional<PhotoMeta> sidecar = Sidecars::read(QUrl::fromLocalFile(QString::fromStdString(raw.string())));
        // Stops here when there is no sidecar, as the lines below dereference it.
        ASSERT_TRUE(sidecar);
        EXPECT_EQ(sidecar->rating, stored.rating) << typo[0] << " " << typo[1];
        EXPECT_EQ(sidecar->keywords, stored.keywords);
    }
}

// Processes that write one catalogue at once each keep their writes: each holds the
// catalogue's lock from reading what the others left to naming its new file. (The store's
// own test runs 4 × 50 writes; each write here is a start of the executable.)
TEST(LibraryModes, FourProcessesWritingAtOnceKeepEveryWrite) {
    Support support;
    const int workers = 4, writes = 12;
    // All 48 photos are made beforehand, because --library-set refuses a path that does not exist.
    for (int w = 0; w < workers; ++w)
        for (int i = 0; i < writes; ++i) support.photo(std::to_string(w) + "-" + std::to_string(i) + ".jpg");
    // After `sh -c`, the executable arrives as $0 and the photo folder as $1. Each worker is a
    // background subshell that writes its photos one after another, and `wait` holds the script
    // until all are done. Photo i gets i % 5 + 1 stars, so i = 7 gets 3.
    const std::string script = "for w in $(seq 0 " + std::to_string(workers - 1) + "); do (for i in $(seq 0 " +
                               std::to_string(writes - 1) + "); do \"$0\" --library-set \"$1/$w-$i.jpg\" $((i % 5 + 1)) 1 " +
                               "|| echo \"failed $w-$i\"; done) & done; wait";
    auto r = test::runProgram("sh", {"-c", script, K58_EXE, (support.dir / "p").string()}, 110);
    ASSERT_EQ(r.status, 0) << r.err;
    // A plain `wait` returns 0 even when a worker's run failed, so failures are told by the echoed
    // lines: no output means every run succeeded.
    EXPECT_EQ(r.out, "");
    const LibraryData after = support.catalogue();
    int kept = 0;
    for (int w = 0; w < workers; ++w)
        for (int i = 0; i < writes; ++i) {
            auto it = after.meta.find((support.dir / "p" / (std::to_string(w) + "-" + std::to_string(i) + ".jpg")).string());
            // Adds 1 only if the entry is there with the very rating and flag its run gave. A
            // process overwriting another's work would leave the sum short of 48.
            kept += it != after.meta.end() && it->second.rating == i % 5 + 1 && it->second.flag == 1;
        }
    EXPECT_EQ(kept, workers * writes);
    // The recorded facts must survive as well as the marks, one entry for each photo.
    EXPECT_EQ(after.known.size(), std::size_t(workers * writes));
}
