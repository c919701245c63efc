// Saving an edit back into a TIFF handed over by Lightroom's Edit In: the new pixels in the
// same file, its metadata kept, and the original safe whenever the save does not finish.
#include "engine/save_back.h"

#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "platform/codec.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/metadata.h"
#include "platform/metadata_carry.h"
#include "support/file_url.h"
#include "support/other_reader.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <stop_token>

using namespace k58;
using k58::test::TempDir;
using k58::test::urlOf;

namespace {

namespace fs = std::filesystem;

// A TIFF as Lightroom's Edit In leaves one: mid-grey, with EXIF, IPTC and XMP, the XMP
// naming the document and its history.
void editInTiff(const fs::path& path, ColourSpace space = ColourSpace::sRGB) {
    // The colour space is the caller's choice so that a test can check it survives the save. The
    // 0.18 grey gives the exposure tests a known start: one stop doubles it to 0.36, above the 0.3
    // they ask for.
    WriteOptions o;
    o.format = ImageFormat::tiff;
    o.colourSpace = space;
    // A reference into the options, so everything set through it is written together with the
    // pixels.
    Metadata& m = o.metadata;
    m.setText("Exif.Image.Make", "K58");
    m.setText("Exif.Image.Model", "Vela X1");
    m.setText("Exif.Photo.DateTimeOriginal", "2026:05:01 10:00:00");
    m.appendText("Iptc.Application2.Keywords", "harbour");
    m.setText("Xmp.dc.title", "Harbour at dusk");
    m.setText("Xmp.xmp.Rating", "4");
    writeImage(Image::constant({24, 16}, 0.18f, 0.18f, 0.18f), path, o);
}

// Changes only the copy in memory; the file gets these identifiers when the caller carries them
// into it.
Metadata withDocumentXmp(const fs::path& path) {
    Metadata m = readMetadata(path);
    m.setText("Xmp.xmpMM.DocumentID", "xmp.did:0123456789abcdef");
    m.setText("Xmp.xmpMM.OriginalDocumentID", "xmp.did:fedcba9876543210");
    m.setText("Xmp.xmpMM.InstanceID", "xmp.iid:1111");
    return m;
}

}  // namespace

TEST(SaveBack, OnlyTiffsCanBeSavedBack) {
    struct Case {
        const char* file;
        long long copy;
        bool can;
    };
    // The name decides, whatever its letter case, and a copy number does not matter. The last row
    // is a file called "tif" with no extension. None of these files has to exist.
    for (const Case& c : {Case{"a.tif", 0, true}, Case{"a.TIF", 0, true}, Case{"b.tiff", 0, true}, Case{"b.Tiff", 2, true},
                          Case{"c.jpg", 0, false}, Case{"d.psd", 0, false}, Case{"e.dng", 0, false}, Case{"tif", 0, false}})
        EXPECT_EQ(SaveBack::canSaveBack(urlOf(fs::path("/photos") / c.file, c.copy)), c.can) << c.file;
    // A TIFF name is not enough: the URL must also point to a local file.
    EXPECT_FALSE(SaveBack::canSaveBack(QUrl("https://example.invalid/a.tif")));
    const ExportOptions o = SaveBack::options();
    EXPECT_EQ(o.format, ExportFormat::tiff);
    // With no long edge set, the export does not scale the picture, so the file keeps its pixel
    // size.
    EXPECT_FALSE(o.longEdge);
    EXPECT_EQ(o.quality, 0.92);
}

TEST(SaveBack, TheEditGoesIntoTheFileWithItsMetadata) {
    TempDir dir;
    const fs::path file = dir / "Harbour-Edit.tif";
    editInTiff(file);
    // The prefix limits what is carried to the document identifiers. They have to be in the file
    // before the save for the checks below to show which are kept and which is renewed.
    ASSERT_TRUE(carryXmp(file, withDocumentXmp(file), {"Xmp.xmpMM."}));
    // An unusual set of permissions, so that a replacement file created with the defaults would be
    // noticed.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EditSettings edit;
    edit.exposure = 1;
    // The URL names copy 2, yet the pixels must go into the one TIFF that all copies share.
    ASSERT_TRUE(SaveBack::write(Engine(), urlOf(file, 2), edit, nullptr));

    EXPECT_EQ(test::folderNames(dir.path()), std::vector<std::string>{"Harbour-Edit.tif"}) << "nothing left beside it";
    const Image after = readImage(file);
    EXPECT_EQ(after.extent(), (Extent{24, 16}));
    EXPECT_GT(after.pixel(5, 5)[0], 0.3f) << "a stop brighter";
    const auto info = readImageInfo(file);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->format, ImageFormat::tiff);
    EXPECT_EQ(iccDescription(info->icc), "sRGB IEC61966-2.1");
    const Metadata m = readMetadata(file);
    EXPECT_EQ(m.text("Exif.Image.Model"), "Vela X1");
    EXPECT_EQ(m.text("Exif.Photo.DateTimeOriginal"), "2026:05:01 10:00:00");
    EXPECT_EQ(m.text("Iptc.Application2.Keywords"), "harbour");
    // A title in XMP is a language alternative, so it reads back with its language in front
    // although it was set as plain text.
    EXPECT_EQ(m.text("Xmp.dc.title"), "lang=\"x-default\" Harbour at dusk");
    EXPECT_EQ(m.text("Xmp.xmp.Rating"), "4");
    EXPECT_EQ(m.text("Xmp.xmpMM.DocumentID"), "xmp.did:0123456789abcdef");
    EXPECT_EQ(m.text("Xmp.xmpMM.OriginalDocumentID"), "xmp.did:fedcba9876543210");
    ASSERT_TRUE(m.text("Xmp.xmpMM.InstanceID"));
    // The document identifiers stay the same because it is still the same document, while the
    // instance identifier has to change with each saved version.
    EXPECT_NE(m.text("Xmp.xmpMM.InstanceID"), "xmp.iid:1111") << "a new incarnation";
    EXPECT_EQ((fs::status(file).permissions() & fs::perms::all),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // An outside reader's opinion of the file, asked only where exiftool is installed; the test
    // passes without it.
    if (test::haveExiftool()) {
        EXPECT_EQ(test::exiftoolWarnings(file), "");
    }
}

TEST(SaveBack, TheFilesColourSpaceIsKept) {
    TempDir dir;
    for (ColourSpace space : {ColourSpace::sRGB, ColourSpace::displayP3, ColourSpace::adobeRGB}) {
        const fs::path file = dir / "p.tif";
        // Each pass overwrites the same file with a TIFF in the next colour space. The save is not
        // told which one, so a matching profile afterwards can only come from the file itself.
        editInTiff(file, space);
        ASSERT_TRUE(SaveBack::write(Engine(), urlOf(file), EditSettings(), nullptr));
        EXPECT_EQ(iccDescription(readImageInfo(file)->icc), iccDescription(iccProfile(space)));
    }
}

TEST(SaveBack, ALinkKeepsPointingAtTheNewPixels) {
    TempDir dir;
    fs::create_directories(dir / "real");
    editInTiff(dir / "real" / "p.tif");
    fs::create_symlink(dir / "real" / "p.tif", dir / "link.tif");
    EditSettings edit;
    edit.exposure = 1;
    ASSERT_TRUE(SaveBack::write(Engine(), urlOf(dir / "link.tif"), edit, nullptr));
    // Putting a new file in place of the link's own path would turn the link into a plain file and
    // leave the real one old. The save therefore has to follow the link, and leave nothing extra
    // in the real folder.
    EXPECT_TRUE(fs::is_symlink(dir / "link.tif"));
    EXPECT_GT(readImage(dir / "real" / "p.tif").pixel(1, 1)[0], 0.3f);
    EXPECT_EQ(test::folderNames(dir / "real"), std::vector<std::string>{"p.tif"});
}

TEST(SaveBack, TheOriginalIsUntouchedWhenTheSaveDoesNotFinish) {
    TempDir dir;
    const fs::path file = dir / "p.tif";
    editInTiff(file);
    // The whole file is kept as bytes, so the comparison covers metadata and layout as well as
    // pixels.
    const auto before = readFile(file);
    EditSettings edit;
    edit.exposure = 1;

    std::stop_source stop;
    // Stop is requested before the save begins, so the outcome does not depend on timing. A
    // stopped save returns false, while the unreadable files below throw.
    stop.request_stop();
    EXPECT_FALSE(SaveBack::write(Engine(), urlOf(file), edit, nullptr, std::nullopt, stop.get_token()));
    EXPECT_EQ(readFile(file), before);
    EXPECT_EQ(test::folderNames(dir.path()), std::vector<std::string>{"p.tif"});

    // A file that does not decode: the decoder's sentence, and nothing written.
    const fs::path broken = dir / "broken.tif";
    // The first 200 bytes of a valid TIFF: it still has the right name and opening bytes, but not
    // the whole image.
    writeFileAtomically(broken, before->substr(0, 200));
    EXPECT_THROW(SaveBack::write(Engine(), urlOf(broken), edit, nullptr), QuillfernError);
    EXPECT_EQ(readFile(broken), before->substr(0, 200));
    EXPECT_THROW(SaveBack::write(Engine(), urlOf(dir / "gone.tif"), edit, nullptr), QuillfernError);
    // The listing also shows that the failed save to "gone.tif" did not create it, and that no
    // temporary file is left.
    EXPECT_EQ(test::folderNames(dir.path()), (std::vector<std::string>{"broken.tif", "p.tif"}));
}
