// Exports carry what the catalogue says of a photo now: its marks replace the ones the source
// file holds (cleared ones too), what the catalogue never set comes from the source, and
// keywords with levels land as Lightroom, darktable and digiKam write them.
#include <gtest/gtest.h>

#include <QUrl>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>

#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "engine/export_options.h"
#include "export/metadata_template.h"
#include "platform/codec.h"
#include "platform/metadata.h"
#include "platform/xmp.h"
#include "support/file_url.h"
#include "support/other_reader.h"
#include "support/photo_writer.h"
#include "support/run_exe.h"
#include "support/temp_dir.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

namespace k58 {
namespace export_marks_test {
namespace {

namespace fs = std::filesystem;
using test::urlOf;
using Items = std::vector<std::string>;

// The marks another program left in a photo: 3 stars (in XMP and in Windows' EXIF tag), Red, a
// pick, the keyword Paris flat and in a hierarchy (Lightroom's and digiKam's), a title and a
// caption. Written by our own writer.
fs::path markedByOurWriter(const test::TempDir& dir) {
    const fs::path path = dir / "paris.jpg";
    WriteOptions o;
    Metadata& m = o.metadata;
    m.setText("Exif.Image.Make", "Vela");
    m.setText("Exif.Image.Model", "X1");
    m.setText("Exif.Image.Rating", "3");
    m.setText("Exif.Image.ImageDescription", "Source caption");
    m.setText("Xmp.xmp.Rating", "3");
    m.setText("Xmp.xmp.Label", "Red");
    // digiKam stores these flags as numbers: pick label 3 is a pick and 1 a reject; colour label 1
    // is red, 5 is blue and 0 is none. The expected values further down use the same numbers.
    m.setText("Xmp.digiKam.PickLabel", "3");
    m.setText("Xmp.digiKam.ColorLabel", "1");
    // These properties are lists, so their values are appended. An export that kept this item
    // beside the catalogue's own would show it as an extra entry in the joined text.
    m.appendText("Xmp.dc.subject", "Paris");
    m.appendText("Xmp.lr.hierarchicalSubject", "Places|France|Paris");
    m.appendText("Xmp.digiKam.TagsList", "Places/France/Paris");
    m.appendText("Iptc.Application2.Keywords", "Paris");
    // The lang= prefix is Exiv2's text form of a language alternative. The value reads back with
    // such a prefix, which plainRead cuts off before comparing.
    m.setText("Xmp.dc.title", "lang=x-default Eiffel");
    m.setText("Iptc.Application2.ObjectName", "Eiffel");
    m.setText("Xmp.dc.description", "lang=x-default Source caption");
    m.setText("Iptc.Application2.Caption", "Source caption");
    writeImage(Image::constant({40, 30}, 0.3f, 0.4f, 0.5f), path, o);
    return path;
}

// The same marks, written by exiftool.
fs::path markedByExiftool(const test::TempDir& dir) {
    const fs::path path = dir / "paris-exiftool.jpg";
    test::writeDatedJPEG(path, "2026:05:01 10:00:00", 40, 30, "Vela", "X1");
    // Exiftool edits the finished JPEG in place; with -overwrite_original it leaves no backup copy
    // in the folder.
    const auto r = test::runProgram(
        "exiftool", {"-q", "-overwrite_original", "-EXIF:Rating=3", "-XMP-xmp:Rating=3", "-XMP-xmp:Label=Red",
                     "-XMP-digiKam:PickLabel=3", "-XMP-digiKam:ColorLabel=1", "-XMP-dc:Subject=Paris",
                     "-XMP-lr:HierarchicalSubject=Places|France|Paris", "-XMP-digiKam:TagsList=Places/France/Paris",
                     "-IPTC:Keywords=Paris", "-XMP-dc:Title=Eiffel", "-IPTC:ObjectName=Eiffel",
                     "-XMP-dc:Description=Source caption", "-IPTC:Caption-Abstract=Source caption",
                     "-EXIF:ImageDescription=Source caption", path.string()});
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return no value and so don't
    // compile in a function that returns a path.
    EXPECT_EQ(r.status, 0) << r.err;
    return path;
}

// What a reader finds of the marks, each as one text ("-" for none; lists joined by ", ").
struct Found {
    std::string rating, label, pick, subject, hierarchy, tagsList, iptcKeywords, title, caption;
};

// The catalogue's entry for the photo, and what every reader must find after the export.
struct Case {
    const char* what;
    // No entry and an empty entry differ: without one the source's marks stay, while a default
    // PhotoMeta means the marks were cleared and must remove them.
    std::optional<PhotoMeta> entry;
    Found found;
};

// The darktable test pairs these rows with its own list by position, so their order matters. In
// the third row the hierarchical lists keep the keyword with levels whole, while the flat lists
// take its last level: "Travel|France|Lyon", "market" and "Lyon" give "Lyon, market", with Lyon
// once. In the last row the reject wins over the 4 stars, so the rating reads -1 and the pick
// label 1. No row expects a new title, and an empty caption doesn't clear the source's, so both
// survive even where every mark was cleared.
const Case cases[] = {
    {"never marked in the catalogue: the source's marks stay",
     std::nullopt,
     {"3", "Red", "3", "Paris", "Places|France|Paris", "Places/France/Paris", "Paris", "Eiffel", "Source caption"}},
    {"every mark cleared: none comes back from the source",
     PhotoMeta{},
     {"0", "-", "-", "-", "-", "-", "-", "Eiffel", "Source caption"}},
    {"marks and keywords of its own",
     PhotoMeta{2, 1, {"Travel|France|Lyon", "market", "Lyon"}, "Harbour at dusk", "blue"},
     {"2", "Blue", "3", "Lyon, market", "Travel|France|Lyon, market, Lyon", "Travel/France/Lyon, market, Lyon",
      "Lyon, market", "Eiffel", "Harbour at dusk"}},
    {"a reject", PhotoMeta{4, -1, {}, "", ""}, {"-1", "-", "1", "-", "-", "-", "-", "Eiffel", "Source caption"}},
};

// JPEG and TIFF carry IPTC datasets and PNG doesn't, so these three cover both outcomes that
// expectFound tells apart.
constexpr ExportFormat formats[] = {ExportFormat::jpeg, ExportFormat::tiff, ExportFormat::png};

const char* suffix(ExportFormat f) {
    switch (f) {
    case ExportFormat::jpeg: return "jpg";
    case ExportFormat::tiff: return "tif";
    case ExportFormat::png: return "png";
    case ExportFormat::heic: return "heic";
    }
    return "";
}

fs::path exported(const fs::path& source, const Case& c, ExportFormat format, const fs::path& to) {
    // The metadata is built from a default template and the catalogue's entry. It stays in this
    // local for the whole export, since exportPhoto gets only a pointer to it, or null when there
    // is nothing to pass.
    const std::optional<ExportMetadata> metadata = exportMetadataFor(MetadataTemplate{}, c.entry, std::nullopt);
    ExportOptions options;
    options.format = format;
    EXPECT_TRUE(Engine().exportPhoto(urlOf(source), EditSettings(), nullptr, options, to, std::nullopt, 0, nullptr,
                                     metadata ? &*metadata : nullptr));
    return to;
}

std::string joined(const std::optional<Items>& items) {
    // A list that is absent and one that is present but empty both read as "-", so the tests don't
    // care which of the two an exporter writes for cleared keywords.
    if (!items || items->empty()) return "-";
    std::string out;
    for (const std::string& i : *items) out += (out.empty() ? "" : ", ") + i;
    return out;
}

// Read with Exiv2 and our XMP reader.
Found plainRead(const fs::path& file) {
    const Metadata m = readMetadata(file);
    // A file without readable XMP becomes an empty XmpMetadata, so its fields read as "-" and fail
    // as ordinary mismatches instead of ending the test.
    const XmpMetadata xmp = XmpMetadata::fromImageFile(file).value_or(XmpMetadata());
    Items keywords;
    {
        // Reading an image's metadata with Exiv2 also parses its XMP, and that toolkit is shared
        // by the whole process. It has to be initialised first and used under the lock, which the
        // block releases at its end.
        initXmpToolkit();
        std::lock_guard guard(xmpToolkitLock());
        auto image = Exiv2::ImageFactory::open(file.string());
        image->readMetadata();
        for (const Exiv2::Iptcdatum& d : image->iptcData())
            if (d.key() == "Iptc.Application2.Keywords") keywords.push_back(d.toString());
    }
    // Drops the default language's marker from a title or caption. The marker with its trailing
    // space is 17 characters long, so lang="x-default" Eiffel becomes Eiffel; text without it at
    // the very start is returned unchanged.
    auto alt = [&](const char* key) {
        std::string v = m.text(key).value_or("-");
        return v.rfind("lang=\"x-default\" ", 0) == 0 ? v.substr(17) : v;
    };
    return {xmp.text("xmp:Rating").value_or("-"),
            xmp.text("xmp:Label").value_or("-"),
            xmp.text("digiKam:PickLabel").value_or("-"),
            joined(xmp.textItems("dc:subject")),
            joined(xmp.textItems("lr:hierarchicalSubject")),
            joined(xmp.textItems("digiKam:TagsList")),
            joined(keywords),
            alt("Xmp.dc.title"),
            alt("Xmp.dc.description")};
}

// Compares field by field, so a failure names the mark that differs. With iim false the IPTC
// keywords must be absent whatever the case expects.
void expectFound(const Found& got, const Found& want, bool iim) {
    EXPECT_EQ(got.rating, want.rating);
    EXPECT_EQ(got.label, want.label);
    EXPECT_EQ(got.pick, want.pick);
    EXPECT_EQ(got.subject, want.subject);
    EXPECT_EQ(got.hierarchy, want.hierarchy);
    EXPECT_EQ(got.tagsList, want.tagsList);
    EXPECT_EQ(got.iptcKeywords, iim ? want.iptcKeywords : "-");  // PNG has no place for IPTC's datasets
    EXPECT_EQ(got.title, want.title);
    EXPECT_EQ(got.caption, want.caption);
}

}  // namespace

TEST(ExportMarks, TheCatalogueSaysWhatTheSourceSaidUnlessItNeverMarkedThePhoto) {
    test::TempDir dir;
    const fs::path source = markedByOurWriter(dir);
    for (const Case& c : cases)
        for (ExportFormat f : formats) {
            SCOPED_TRACE(std::string(c.what) + " in " + suffix(f));
            // The output name depends on the format alone, so each case exports over the file of
            // the case before it. An export that left the old file in place would show the
            // previous case's marks.
            const fs::path out = exported(source, c, f, dir / (std::string("out.") + suffix(f)));
            expectFound(plainRead(out), c.found, f != ExportFormat::png);
            // Only the row with marks of its own has 2 stars. The source's EXIF tag said 3, so
            // reading 2 shows that this copy of the rating was replaced along with the XMP one.
            if (f == ExportFormat::jpeg && c.entry && c.entry->rating == 2) {
                EXPECT_EQ(readMetadata(out).text("Exif.Image.Rating"), "2") << "Windows' stars say the same";
            }
        }
}

TEST(ExportMarks, ExiftoolReadsTheCataloguesMarksOverTheOnesItWrote) {
    if (!test::haveExiftool()) GTEST_SKIP() << "exiftool is not installed: the source cannot be made nor read by it";
    test::TempDir dir;
    const fs::path source = markedByExiftool(dir);
    // exiftool calls Windows' rating tag non-standard in the source too; an export adds no
    // complaint of its own.
    const std::string sourceWarnings = test::warningsOf(test::exiftoolTags(source));
    // Keeps only the warning lines that don't occur in the source's warnings, so an empty result
    // means the export added none. The lambda uses sourceWarnings by reference, which is why that
    // is read before any export.
    auto newWarnings = [&](const std::string& warnings) {
        std::string out;
        std::istringstream lines(warnings);
        for (std::string line; std::getline(lines, line);)
            if (sourceWarnings.find(line) == std::string::npos) out += line + "\n";
        return out;
    };
    for (const Case& c : cases)
        for (ExportFormat f : formats) {
            SCOPED_TRACE(std::string(c.what) + " in " + suffix(f));
            const fs::path out = exported(source, c, f, dir / (std::string("out.") + suffix(f)));
            const auto tags = test::exiftoolTags(out);
            // An absent tag reads as "-", the same sign plainRead uses, so both tests can share
            // one table of expectations.
            auto tag = [&](const char* key) {
                const auto it = tags.find(key);
                return it == tags.end() ? std::string("-") : it->second;
            };
            EXPECT_EQ(newWarnings(test::warningsOf(tags)), "");
            // Found is filled by position, so these tags must stay in the order of its fields: all
            // of them are strings, and a swap would still compile.
            const Found got{tag("XMP-xmp:Rating"),       tag("XMP-xmp:Label"),         tag("XMP-digiKam:PickLabel"),
                            tag("XMP-dc:Subject"),       tag("XMP-lr:HierarchicalSubject"), tag("XMP-digiKam:TagsList"),
                            tag("IPTC:Keywords"),        tag("XMP-dc:Title"),          tag("XMP-dc:Description")};
            expectFound(got, c.found, f != ExportFormat::png);
            if (f != ExportFormat::png) {
                EXPECT_EQ(tag("IPTC:ObjectName"), "Eiffel");
                EXPECT_EQ(tag("IPTC:Caption-Abstract"), c.found.caption);
            }
            // Without an entry the source's red (1) stays, and blue is written as 5. A cleared
            // label must be present as 0, since an absent tag would read as "-" and fail.
            EXPECT_EQ(tag("XMP-digiKam:ColorLabel"), !c.entry ? "1" : c.entry->label == "blue" ? "5" : "0");
        }
}

// darktable imports the export with the catalogue's rating and tags: none of the source's
// stale "Paris", and the levels of "Travel|France|Lyon" as its own tags.
TEST(ExportMarks, DarktableImportsTheCataloguesMarks) {
    if (!test::haveDarktable()) GTEST_SKIP() << "darktable-cli is not installed";
    test::TempDir dir;
    // Either maker gives the same marks, so the test needs only darktable to be installed;
    // exiftool's file is preferred when it can be made.
    const fs::path source = test::haveExiftool() ? markedByExiftool(dir) : markedByOurWriter(dir);
    struct Seen {
        int rating;
        Items tags;
    };
    // One row for each entry of cases, in the same order. The loop runs over the length of cases,
    // so a row added there needs one here too, or the index runs past the end.
    const Seen seen[] = {
        {3, {"France", "Paris", "Places"}},
        {0, {}},
        {2, {"France", "Lyon", "Travel", "market"}},
        {-1, {}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const fs::path out = exported(source, cases[i], ExportFormat::jpeg, dir / ("out-" + std::to_string(i) + ".jpg"));
        auto view = test::darktableImport(out);
        ASSERT_TRUE(view.ok) << view.log;
        // Strings sort by byte value, capitals before small letters, so "market" comes after
        // "Travel" in the expected list.
        std::sort(view.tags.begin(), view.tags.end());
        EXPECT_EQ(view.rating, seen[i].rating);
        EXPECT_EQ(view.tags, seen[i].tags);
    }
}

}  // namespace export_marks_test
}  // namespace k58
