/*
 * Checks the facts the library keeps about a photo, read from files written on the spot with
 * chosen EXIF values, and their passage through JSON. Reading works from a URL and copes with
 * clips, missing files and virtual copies; the tests compare its results with what the file system
 * reports. The capture date comes from EXIF text, falling back to the file's creation time, and
 * the last test covers that text's accepted forms. The burst test also puts the facts into library
 * data, since their dates decide the sort order.
 */
#include "library/known_photo.h"
#include "library/library_data.h"
#include "library/source_list.h"

#include "edit/enums.h"

#include "platform/codec.h"
#include "platform/files.h"
#include "platform/json_read.h"
#include "support/file_url.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <QUrl>

namespace fs = std::filesystem;
using namespace k58;
using nlohmann::json;

namespace known_photo_test {
namespace {

using k58::test::urlOf;

// A small JPEG carrying the given EXIF values.
void writePhoto(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& exif) {
    WriteOptions o;
    for (const auto& [key, value] : exif) o.metadata.setText(key, value);
    writeImage(Image::constant({8, 6}, 0.2f, 0.3f, 0.4f), path, o);
}

// The file's creation time as the file system records it; none where it records none.
std::optional<Date> createdAt(const fs::path& path) {
    // statx can succeed without a creation time, so the returned mask is checked as well as the
    // result; otherwise the zeroed field would read as 1970.
    struct statx sx {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME)) return std::nullopt;
    return Date::fromUnixTime(double(sx.stx_btime.tv_sec) + sx.stx_btime.tv_nsec * 1e-9);
}

}  // namespace

TEST(KnownPhoto, FactsFromTheFilesExif) {
    test::TempDir dir;
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> exif;
        std::string camera, lens;
        std::int64_t iso;
    };
    // Make and model are joined by a space even where the model repeats the make, blanks around a
    // value are trimmed, and of several ISO values the first counts: "400 800" gives 400.
    const std::vector<Case> cases = {
        {"both.jpg", {{"Exif.Image.Make", "ACME"}, {"Exif.Image.Model", "ACME X1"}}, "ACME ACME X1", "", 0},
        {"make.jpg", {{"Exif.Image.Make", " ACME\t"}}, "ACME", "", 0},
        {"model.jpg", {{"Exif.Image.Model", "X1"}, {"Exif.Photo.LensModel", "35mm F1.4"}}, "X1", "35mm F1.4", 0},
        {"none.jpg", {}, "", "", 0},
        {"iso.jpg", {{"Exif.Photo.ISOSpeedRatings", "400 800"}}, "", "", 400},
        {"iso1.jpg", {{"Exif.Photo.ISOSpeedRatings", "3200"}}, "", "", 3200},
        // EXIF text names no character set: a Windows tool's Windows-1252 is read as such,
        // by our own reader (JPEG) and through Exiv2 (PNG); UTF-8 stays as it is.
        {"western.jpg",
         {{"Exif.Image.Make", "Soci\xe9t\xe9"}, {"Exif.Image.Model", "Cam\xe9ra"}, {"Exif.Photo.LensModel", "\x80 50mm \x96 f/2"}},
         "Soci\u00e9t\u00e9 Cam\u00e9ra", "\u20ac 50mm \u2013 f/2", 0},
        {"western.png",
         {{"Exif.Image.Make", "Soci\xe9t\xe9"}, {"Exif.Image.Model", "Cam\xe9ra"}, {"Exif.Photo.LensModel", "\x80 50mm \x96 f/2"}},
         "Soci\u00e9t\u00e9 Cam\u00e9ra", "\u20ac 50mm \u2013 f/2", 0},
        {"utf8.jpg", {{"Exif.Image.Make", "Soci\u00e9t\u00e9"}, {"Exif.Photo.LensModel", "\u20ac 50mm"}},
         "Soci\u00e9t\u00e9", "\u20ac 50mm", 0},
    };
    for (const auto& c : cases) {
        writePhoto(dir / c.name, c.exif);
        KnownPhoto p = KnownPhoto::read(urlOf(dir / c.name));
        EXPECT_EQ(p.camera, c.camera) << c.name;
        EXPECT_EQ(p.lens, c.lens) << c.name;
        EXPECT_EQ(p.iso, c.iso) << c.name;
        EXPECT_EQ(p.size, std::int64_t(fs::file_size(dir / c.name))) << c.name;
        EXPECT_FALSE(p.raw || p.video) << c.name;
    }
}

TEST(KnownPhoto, TakenIsTheCaptureTimeElseTheFilesCreation) {
    test::TempDir dir;
    writePhoto(dir / "dated.jpg", {{"Exif.Photo.DateTimeOriginal", "2021:07:04 18:30:05"}});
    KnownPhoto dated = KnownPhoto::read(urlOf(dir / "dated.jpg"));
    ASSERT_TRUE(dated.taken);
    // tm counts years from 1900 and months from 0, hence the additions below.
    std::tm t = dated.taken->local();
    EXPECT_EQ((std::array{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec}),
              (std::array{2021, 7, 4, 18, 30, 5}))
        << "local time";

    // A zeroed date, a month 13 and no date at all: the empty text selects an empty EXIF list
    // rather than an empty tag. None of them may pass for a capture time.
    for (const char* text : {"0000:00:00 00:00:00", "2021:13:01 00:00:00", ""}) {
        writePhoto(dir / "undated.jpg", text[0] ? std::vector<std::pair<std::string, std::string>>{{"Exif.Photo.DateTimeOriginal", text}}
                                               : std::vector<std::pair<std::string, std::string>>{});
        EXPECT_EQ(KnownPhoto::read(urlOf(dir / "undated.jpg")).taken, createdAt(dir / "undated.jpg")) << text;
        // Removed so that the next round makes a new file with a creation time of its own.
        fs::remove(dir / "undated.jpg");
    }
}

// A burst shoots several frames a second; the cameras' fraction of the second keeps them in
// order, through our own reader (JPEG) and Exiv2 (PNG), even when the file counter wrapped.
TEST(KnownPhoto, BurstFramesWithinOneSecondKeepTheirOrder) {
    test::TempDir dir;
    LibraryData library;
    std::vector<std::string> keys;
    // The fraction is decimal digits, not a count: "4" is 0.4 and "10" is 0.10. Compared as whole
    // numbers, 10 would come after 9 and 4, and the order would be wrong. "9 " has a trailing
    // blank that must not spoil it.
    for (const auto& [name, fraction] : std::vector<std::pair<const char*, const char*>>{
             {"IMG_9998.jpg", "10"}, {"IMG_9999.png", "4"}, {"IMG_0001.jpg", "71"}, {"IMG_0002.png", "9 "}}) {
        writePhoto(dir / name, {{"Exif.Photo.DateTimeOriginal", "2021:07:04 18:30:05"}, {"Exif.Photo.SubSecTimeOriginal", fraction}});
        const std::string key = (dir / name).string();
        library.known[key] = KnownPhoto::read(urlOf(dir / name));
        keys.push_back(key);
    }
    // By fraction 0.9, 0.71, 0.4, 0.1. The names alone would put IMG_9999 and IMG_9998 last in the
    // count, not first in time.
    const std::vector<std::string> newestFirst{keys[3], keys[2], keys[1], keys[0]};
    EXPECT_EQ(sortedByDate(keys, library), newestFirst);
    EXPECT_NEAR(library.known[keys[2]].taken->sinceReference - parseExifDate("2021:07:04 18:30:05")->sinceReference, 0.71, 1e-6);
}

TEST(KnownPhoto, ClipsMissingFilesAndCopies) {
    test::TempDir dir;
    // The content is no video, so the extension in capitals is what makes it a clip.
    writeFileAtomically(dir / "clip.MP4", std::string(1234, 'x'));
    KnownPhoto clip = KnownPhoto::read(urlOf(dir / "clip.MP4"));
    EXPECT_TRUE(clip.video);
    EXPECT_FALSE(clip.raw);
    EXPECT_EQ(clip.camera, "");
    EXPECT_EQ(clip.iso, 0);
    EXPECT_EQ(clip.size, 1234);
    EXPECT_EQ(clip.taken, createdAt(dir / "clip.MP4"));

    // The time a photo was added is the moment of reading, so it is bracketed between two clock
    // readings instead of compared with a fixed value.
    const Date before = Date::now();
    KnownPhoto missing = KnownPhoto::read(urlOf(dir / "gone.CR3"));
    EXPECT_TRUE(missing.raw) << "upper-case raw extension";
    EXPECT_FALSE(missing.video);
    EXPECT_EQ(missing.size, 0);
    EXPECT_EQ(missing.taken, std::nullopt);
    EXPECT_GE(missing.added, before);
    EXPECT_LE(missing.added, Date::now());

    writePhoto(dir / "a.jpg", {{"Exif.Image.Model", "X1"}, {"Exif.Photo.DateTimeOriginal", "2020:01:02 03:04:05"}});
    QUrl copy = urlOf(dir / "a.jpg");
    copy.setFragment("copy-2");
    KnownPhoto original = KnownPhoto::read(urlOf(dir / "a.jpg")), ofCopy = KnownPhoto::read(copy);
    // The two reads happen at different moments; with that one field made equal, all else must
    // match, which shows that the copy's fragment does not keep the file from being read.
    ofCopy.added = original.added;
    EXPECT_EQ(ofCopy, original);
}

TEST(KnownPhoto, JsonRoundTripAndTolerantReading) {
    KnownPhoto p;
    // More digits than a short decimal form would keep, so the round trip fails if the number is
    // written with too little precision.
    p.added = Date{700000000.123456789};
    p.taken = Date{-1.5};  // before 2001
    p.camera = "SONY ILCE-7M4";
    p.lens = "FE 35mm F1.4 GM";
    p.iso = 6400;
    p.raw = true;
    // Above 4,294,967,296, so a size cut to 32 bits would come back changed.
    p.size = 5'000'000'000;
    EXPECT_EQ(decodeJson<KnownPhoto>(json::parse(toJson(p).dump())), p);

    p.taken.reset();
    // A missing date is left out of the object instead of being written as null.
    EXPECT_FALSE(toJson(p).contains("taken"));
    EXPECT_EQ(toJson(p)["added"], 700000000.123456789);

    // Fields are read one by one: a value of the wrong type falls back to that field's default, an
    // unknown key is ignored, and the lens and size beside them are kept. Even 1 is not taken for
    // true.
    json mixed = toJson(p);
    mixed["iso"] = "400";
    mixed["raw"] = 1;
    mixed["camera"] = nullptr;
    mixed["newer"] = {{"x", 1}};
    KnownPhoto read = decodeJson<KnownPhoto>(mixed);
    EXPECT_EQ(read.iso, 0);
    EXPECT_FALSE(read.raw);
    EXPECT_EQ(read.camera, "");
    EXPECT_EQ(read.lens, p.lens);
    EXPECT_EQ(read.size, p.size);

    const Date before = Date::now();
    // Without a stored time of adding, the moment of decoding is used; a missing capture time
    // stays missing.
    KnownPhoto empty = decodeJson<KnownPhoto>(json::object());
    EXPECT_GE(empty.added, before);
    EXPECT_EQ(empty.taken, std::nullopt);

    // The tolerance ends at the outermost value: anything but an object throws instead of giving
    // an empty record.
    for (const json& bad : {json(3), json::array(), json("x"), json(nullptr)})
        EXPECT_THROW(decodeJson<KnownPhoto>(bad), jsonread::JsonDecodeError) << bad.dump();
}

TEST(KnownPhoto, ExifDateForms) {
    EXPECT_TRUE(parseExifDate("2024:02:29 23:59:59"));
    // The first three fit the pattern but name no real time: 2023 has no 29 February, April has 30
    // days, and hours end at 23. The others break the fixed layout or hold zeros or blanks.
    for (const char* bad : {"2023:02:29 12:00:00", "2024:04:31 12:00:00", "2024:01:01 24:00:00", "2024-01-01 12:00:00",
                            "2024:01:01 12:00:00 ", "2024:1:01 12:00:00", "0000:00:00 00:00:00", "    :  :     :  :  "})
        EXPECT_EQ(parseExifDate(bad), std::nullopt) << bad;

    const double whole = parseExifDate("2024:02:29 23:59:59")->sinceReference;
    // Blanks around the digits are dropped and leading zeros count, so "037" is 0.037. Nine digits
    // are accepted and ten are not. Text that is no plain run of digits adds 0 and leaves the date
    // itself valid.
    const std::pair<const char*, double> fractions[] = {
        {"37", 0.37}, {"5", 0.5}, {"037", 0.037}, {"  37  ", 0.37}, {"123456789", 0.123456789},
        {"", 0}, {"   ", 0}, {"3a", 0}, {"-5", 0}, {"3 7", 0}, {"1234567890", 0},
    };
    for (const auto& [text, fraction] : fractions)
        EXPECT_NEAR(parseExifDate("2024:02:29 23:59:59", text)->sinceReference - whole, fraction, 1e-6) << '"' << text << '"';
    // A good fraction does not rescue a date that doesn't exist.
    EXPECT_EQ(parseExifDate("2024:02:30 12:00:00", "5"), std::nullopt);
}
}  // namespace known_photo_test
