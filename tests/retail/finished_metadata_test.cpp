// A ghost-mannequin composite or a colourway variant keeps the camera and the capture time of
// the photo it is made from, and nothing else of that photo's metadata.
#include "retail/finished_image.h"

#include "platform/metadata.h"
#include "support/other_reader.h"
#include "support/photo_writer.h"
#include "support/run_exe.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace k58 {
namespace finished_metadata_test {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// A shot with a camera, a capture time and more: keywords, a rating and a place that belong
// to it alone.
fs::path shotByOurWriter(const TempDir& dir) {
    const fs::path shot = dir / "shirt.jpg";
    test::writeDatedJPEG(shot, "2026:03:04 10:11:12", 48, 32, "Vela", "X1");
    return shot;
}

fs::path shotByExiftool(const TempDir& dir) {
    const fs::path shot = dir / "shirt-exiftool.jpg";
    test::writeDatedJPEG(shot, std::nullopt, 48, 32);
    const auto r = test::runProgram(
        "exiftool", {"-q", "-overwrite_original", "-Make=Vela", "-Model=X1", "-DateTimeOriginal=2026:03:04 10:11:12",
                     "-OffsetTimeOriginal=+01:00", "-SubSecTimeOriginal=25", "-IPTC:Keywords=Paris", "-XMP:Rating=3",
                     "-GPSLatitude=48.85", "-GPSLatitudeRef=N", shot.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    return shot;
}

}  // namespace

TEST(FinishedImages, KeepTheCameraAndCaptureTimeOfTheirPhoto) {
    TempDir dir;
    const Image picture = Image::constant({48, 32}, 0.4f, 0.3f, 0.2f);
    const fs::path shot = shotByOurWriter(dir);
    for (const char* name : {"shirt-ghost.tif", "shirt_Navy_recolour.jpg"}) {
        SCOPED_TRACE(name);
        const fs::path made = writeFinished(picture, dir / name, "caption", {"recolour"}, shot);
        const Metadata m = readMetadata(made);
        EXPECT_EQ(m.text("Exif.Image.Make"), "Vela");
        EXPECT_EQ(m.text("Exif.Image.Model"), "X1");
        EXPECT_EQ(m.text("Exif.Photo.DateTimeOriginal"), "2026:03:04 10:11:12");
        EXPECT_EQ(m.text("Exif.Image.Software"), "K-58");
        EXPECT_EQ(m.text("Iptc.Application2.Keywords"), "recolour");
    }
    // Without a photo to take them from (or one that cannot be read) there are none.
    for (const fs::path& from : {fs::path(), dir / "missing.jpg"}) {
        const Metadata m = readMetadata(writeFinished(picture, dir / "plain.jpg", "caption", {}, from));
        EXPECT_FALSE(m.text("Exif.Image.Make"));
        EXPECT_FALSE(m.text("Exif.Photo.DateTimeOriginal"));
    }
}

TEST(FinishedImages, ExiftoolReadsTheCaptureFactsOfAShotItWrote) {
    if (!test::haveExiftool()) GTEST_SKIP() << "exiftool is not installed: the shot cannot be made nor read by it";
    TempDir dir;
    const Image picture = Image::constant({48, 32}, 0.4f, 0.3f, 0.2f);
    const fs::path shot = shotByExiftool(dir);
    for (const char* name : {"shirt-ghost.tif", "shirt_Navy_recolour.jpg"}) {
        SCOPED_TRACE(name);
        const auto tags = test::exiftoolTags(writeFinished(picture, dir / name, "caption", {"recolour"}, shot));
        auto tag = [&](const std::string& key) {
            const auto it = tags.find(key);
            return it == tags.end() ? std::string("-") : it->second;
        };
        EXPECT_EQ(test::warningsOf(tags), "");
        EXPECT_EQ(tag("IFD0:Make"), "Vela");
        EXPECT_EQ(tag("IFD0:Model"), "X1");
        EXPECT_EQ(tag("ExifIFD:DateTimeOriginal"), "2026:03:04 10:11:12");
        EXPECT_EQ(tag("ExifIFD:OffsetTimeOriginal"), "+01:00");
        EXPECT_EQ(tag("ExifIFD:SubSecTimeOriginal"), "25");
        // What describes the shot alone stays with it.
        EXPECT_EQ(tag("IPTC:Keywords"), "recolour");
        EXPECT_EQ(tag("XMP-xmp:Rating"), "-");
        EXPECT_EQ(tag("GPS:GPSLatitude"), "-");
    }
}

}  // namespace finished_metadata_test
}  // namespace k58
