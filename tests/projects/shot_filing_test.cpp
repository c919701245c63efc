#include <gtest/gtest.h>

#include <map>

#include <QImage>

// A macro reaches only the headers included after it, so this has to stay above the ZXing
// includes.
#define ZX_USE_UTF8 1
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include "platform/files.h"
#include "projects/shot_filing.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace k58 {
namespace shot_filing_test {
namespace {

// Sets the three text fields and leaves the rest of the Shot at its defaults, the id included. The
// tests tell shots apart by that id.
Shot shotOf(std::string sku, std::string colourway = "", std::string angle = "") {
    Shot s;
    s.sku = std::move(sku);
    s.colourway = std::move(colourway);
    s.angle = std::move(angle);
    return s;
}

// Drops the folder, whose path differs from run to run, and keeps the order, which the tests
// compare too.
std::vector<std::string> names(const std::vector<fs::path>& files) {
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(f.filename().string());
    return out;
}

// Codes by file name, standing in for the barcode reader.
SlateReader slates(std::map<std::string, std::string> codes) {
    // The map is captured by value, so the reader still works after the argument is gone. A file
    // with no entry gives no codes and is filed as an ordinary frame.
    return [codes](const fs::path& file) -> std::vector<std::string> {
        auto at = codes.find(file.filename().string());
        if (at == codes.end()) return {};
        return {at->second};
    };
}

// touch() writes the file's own name into it, so after a rename the contents still tell which file
// it was.
struct Shoot {
    test::TempDir folder;
    fs::path touch(const std::string& name) {
        writeFileAtomically(folder / name, name);
        return folder / name;
    }
};

// Files that share a stem make one frame and get one number. The frames are taken in name order,
// so IMG_0001 comes first although IMG_0002 is passed first, while the JPG and CR3 of one frame
// stay in the order given.
TEST(ShotFiling, ARawAndItsJpegAreOneFrame) {
    for (int perShot : {2, 1}) {
        Shoot shoot;
        ShotList list{"L", {shotOf("AB12", "Red", "front"), shotOf("AB12", "Red", "back")}};
        list.current = list.shots[0].id;
        list.framesPerShot = perShot;
        auto filed = fileToShotList(list, {shoot.touch("IMG_0002.CR3"), shoot.touch("IMG_0001.JPG"), shoot.touch("IMG_0001.CR3")},
                                    slates({}));
        if (perShot == 2) {
            EXPECT_EQ(names(filed.files), (std::vector<std::string>{"AB12_Red_front_01.JPG", "AB12_Red_front_01.CR3",
                                                                    "AB12_Red_front_02.CR3"}));
            // Three files but two frames, since the pair counts once.
            EXPECT_EQ(filed.list.shots[0].frameCount(), 2);
            EXPECT_EQ(filed.list.current, list.shots[1].id) << "two frames: on to the next shot";
        } else {
            // With one frame per shot the pair completes "front", and IMG_0002 goes to "back" in
            // the same call.
            EXPECT_EQ(names(filed.files), (std::vector<std::string>{"AB12_Red_front_01.JPG", "AB12_Red_front_01.CR3",
                                                                    "AB12_Red_back_01.CR3"}));
            EXPECT_EQ(filed.list.current, list.shots[1].id) << "every shot is done: filing stays on the last";
        }
        for (const auto& f : filed.files) EXPECT_TRUE(fs::exists(f)) << f;
        EXPECT_FALSE(fs::exists(shoot.folder / "IMG_0001.CR3"));
    }
}

// A number is free only if it is free for every file of the frame, so that the pair keeps one
// stem. The plain name is taken by a JPG and "-2" by a CR3, so both files get "-3".
TEST(ShotFiling, ATakenNameGetsACounterAndNoFileIsReplaced) {
    Shoot shoot;
    ShotList list{"L", {shotOf("AB12", "Red", "front")}};
    list.current = list.shots[0].id;
    // With 0 there is no frame limit, so the shot does not move on and the counter is the one
    // thing under test.
    list.framesPerShot = 0;
    shoot.touch("AB12_Red_front_01.JPG");
    shoot.touch("AB12_Red_front_01-2.CR3");
    auto filed = fileToShotList(list, {shoot.touch("IMG_0001.CR3"), shoot.touch("IMG_0001.JPG")}, slates({}));
    EXPECT_EQ(names(filed.files), (std::vector<std::string>{"AB12_Red_front_01-3.CR3", "AB12_Red_front_01-3.JPG"}));
    EXPECT_EQ(filed.list.shots[0].frameCount(), 1);
    EXPECT_EQ(*readFile(shoot.folder / "AB12_Red_front_01.JPG"), "AB12_Red_front_01.JPG");

    // A rename onto an existing file returns false and leaves both in place. That is why "a" is
    // still there to be moved to "c" below.
    EXPECT_FALSE(renameWithoutReplacing(shoot.touch("a"), shoot.touch("b")));
    EXPECT_EQ(*readFile(shoot.folder / "b"), "b");
    EXPECT_TRUE(renameWithoutReplacing(shoot.folder / "a", shoot.folder / "c"));
}

// A code that names a SKU of the list makes one of its shots current, and the slate picture itself
// keeps its name. A code that matches nothing leaves the picture an ordinary frame of the current
// shot.
TEST(ShotFiling, ASlateSwitchesTheShotAndStaysAsItIs) {
    ShotList list{"L", {shotOf("AB12", "", "front"), shotOf("JKT-2001", "Navy", "front"), shotOf("JKT-2001", "Navy", "back"),
                        shotOf("X1", "", "side")}};
    list.current = list.shots[0].id;
    // One frame makes this shot done, so a slate for JKT-2001 goes to index 2, the first of its
    // shots still to do.
    list.shots[1].files = {"/s/JKT_01.jpg"};
    struct Case {
        const char* code;
        std::optional<std::size_t> shot;  // the new current shot; none: filed as a frame
    };
    // Case is ignored, and a SKU may stand inside a longer code between a colon and a slash.
    // "LOT-X1" does not match X1, so a hyphen before the SKU does not count as its start.
    for (const Case& c : std::initializer_list<Case>{{"JKT-2001", 2},
                                                     {"jkt-2001", 2},
                                                     {"SKU:JKT-2001/EU", 2},
                                                     {"x1", 3},
                                                     {"LOT-X1", std::nullopt},
                                                     {"nothing", std::nullopt}}) {
        Shoot shoot;
        auto filed = fileToShotList(list, {shoot.touch("IMG_0009.JPG")}, slates({{"IMG_0009.JPG", c.code}}));
        if (c.shot) {
            EXPECT_EQ(filed.list.current, list.shots[*c.shot].id) << c.code;
            EXPECT_EQ(names(filed.files), std::vector<std::string>{"IMG_0009.JPG"}) << c.code;
            // The slate is noted apart from the frames of a shot, so it does not add to a frame
            // count.
            EXPECT_EQ(filed.list.slateFrames, std::vector<std::string>{(shoot.folder / "IMG_0009.JPG").string()});
            ASSERT_EQ(filed.messages.size(), 1u);
            EXPECT_EQ(filed.messages[0], "Slate: " + list.shots[*c.shot].sku + ". Next frames go to " +
                                             list.shots[*c.shot].label() + ".");
        } else {
            // The empty colourway drops out together with its underscore, which gives "AB12_front"
            // and not "AB12__front".
            EXPECT_EQ(names(filed.files), std::vector<std::string>{"AB12_front_01.JPG"}) << c.code;
            EXPECT_TRUE(filed.messages.empty());
        }
    }
    // A SKU whose shots are all done: its first shot, numbered after its frames.
    list.shots[2].files = {"/s/JKT_02.jpg"};
    Shoot shoot;
    auto filed = fileToShotList(list, {shoot.touch("IMG_0001.JPG"), shoot.touch("IMG_0002.JPG")},
                                slates({{"IMG_0001.JPG", "JKT-2001"}}));
    // Both JKT shots have a frame, so the slate falls back to the first of them. That one holds
    // one frame already, hence number 02.
    EXPECT_EQ(names(filed.files), (std::vector<std::string>{"IMG_0001.JPG", "JKT-2001_Navy_front_02.JPG"}));
}

TEST(ShotFiling, MovingOnReshootsAndFinishedLists) {
    Shoot shoot;
    ShotList list{"L", {shotOf("A", "", "front"), shotOf("A", "", "back")}};
    list.current = list.shots[0].id;
    list.framesPerShot = 0;
    auto filed = fileToShotList(list, {shoot.touch("1.jpg"), shoot.touch("2.jpg"), shoot.touch("3.jpg")}, slates({}));
    EXPECT_EQ(filed.list.current, list.shots[0].id) << "with 0 the shot stays put";
    EXPECT_EQ(filed.list.shots[0].frameCount(), 3);

    // A reshoot goes on numbering and loses its mark.
    auto marked = *markReshoot(filed.list, list.shots[0].id, true);
    // Filing goes on from the returned list. It holds the three frames, so the next number is 04.
    auto again = fileToShotList(marked, {shoot.touch("4.jpg")}, slates({}));
    EXPECT_EQ(names(again.files), std::vector<std::string>{"A_front_04.jpg"});
    EXPECT_FALSE(again.list.shots[0].reshoot);

    // Every shot done and none current: nothing is renamed.
    ShotList done{"L", {shotOf("A")}};
    // The list's one shot is done and current is left unset, so there is no shot for the frame to
    // go to.
    done.shots[0].files = {"/s/A.jpg"};
    auto kept = fileToShotList(done, {shoot.touch("5.jpg")}, slates({}));
    EXPECT_EQ(names(kept.files), std::vector<std::string>{"5.jpg"});
    // The list comes back equal, so a frame with no shot is not recorded either.
    EXPECT_EQ(kept.list, done);
}

// Text from a shot list ends up in file names, so the rows try values that would cut a name short,
// hide it, leave it empty or make it too long. In each row the frame must stay visible, keep its
// contents and be recorded in its shot.
TEST(ShotFiling, NamesFromTheListNeverHideAFrame) {
    struct Case {
        const char* what;
        std::string naming;
        Shot shot;
        std::string name;  // what the frame IMG_1.jpg becomes
    };
    const std::string longSku(300, 'x');
    // The NUL row passes a length, since a plain literal would end at "A". Dots at the start of a
    // name become dashes, because a leading dot hides a file, while later dots stay. A template
    // that yields nothing keeps the camera's name. The 300-character SKU is cut to 200 before the
    // extension, so the number goes too.
    for (const Case& c : std::vector<Case>{
             {"a NUL in the SKU", "{sku}_{n}", shotOf(std::string("A\0evil", 6)), "A-evil_01.jpg"},
             {"dots for every field", "{sku}_{colourway}_{angle}_{n}", shotOf("..", "..", ".."), "--_.._.._01.jpg"},
             {"one dot for every field", "{sku}_{colourway}_{angle}_{n}", shotOf(".", ".", "."), "-_._._01.jpg"},
             {"a line break and a tab", "{sku}_{n}", shotOf("A\nB\tC"), "A-B-C_01.jpg"},
             {"a template that names nothing", "{colourway}", shotOf("A"), "IMG_1.jpg"},
             {"a SKU too long for a file name", "{sku}_{n}", shotOf(longSku), std::string(200, 'x') + ".jpg"},
         }) {
        Shoot shoot;
        ShotList list{"L", {c.shot}};
        list.current = list.shots[0].id;
        list.naming = c.naming;
        auto filed = fileToShotList(list, {shoot.touch("IMG_1.jpg")}, slates({}));
        ASSERT_EQ(filed.files.size(), 1u) << c.what;
        EXPECT_EQ(filed.files[0].filename().string(), c.name) << c.what;
        EXPECT_EQ(*readFile(filed.files[0]), "IMG_1.jpg") << c.what;
        // The folder holds this one name, so no second copy or leftover remains under another.
        EXPECT_EQ(test::folderNames(shoot.folder.path()), std::vector<std::string>{c.name}) << c.what;
        EXPECT_EQ(filed.list.shots[0].files, std::vector<std::string>{filed.files[0].string()})
            << c.what << ": filed all the same";
    }
}

// Steps wrap around in both directions: from the first of three shots, -1 leads to the third, and
// 4 leads to index 1, as 4 mod 3 is 1.
TEST(ShotFiling, SteppingAndMarking) {
    ShotList list{"L", {shotOf("A"), shotOf("B"), shotOf("C")}};
    EXPECT_EQ(stepShot(list, 1)->current, list.shots[1].id) << "no current shot counts as the first";
    list.current = list.shots[0].id;
    EXPECT_EQ(stepShot(list, -1)->current, list.shots[2].id);
    EXPECT_EQ(stepShot(list, 4)->current, list.shots[1].id);
    // An empty list has no shot to step to, so the result is empty and must be checked before use.
    EXPECT_FALSE(stepShot(ShotList{}, 1));
    EXPECT_EQ(setCurrentShot(list, std::nullopt).current, std::nullopt);

    // Setting the mark also makes the shot current, so the next frames go to it.
    auto marked = markReshoot(list, list.shots[2].id, true);
    EXPECT_TRUE(marked->shots[2].reshoot);
    EXPECT_EQ(marked->current, list.shots[2].id);
    auto cleared = markReshoot(*marked, list.shots[2].id, false);
    EXPECT_EQ(cleared->current, list.shots[2].id) << "clearing leaves the current shot";
    // An id that is not in the list gives no result instead of an unchanged list.
    EXPECT_FALSE(markReshoot(list, Uuid::random(), true));
}

// A slate photographed as a JPEG: the code drawn big on white, as a phone or card shows it.
void writeSlate(const fs::path& file, ZXing::BarcodeFormat format, const std::string& text) {
    auto matrix = ZXing::MultiFormatWriter(format).setMargin(10).encode(text, 600, format == ZXing::BarcodeFormat::QRCode ? 600 : 200);
    // 200 pixels more each way, with the code drawn at offset 100, leave a white border on all
    // sides. Barcode readers need such a quiet zone to find the edges.
    QImage image(matrix.width() + 200, matrix.height() + 200, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so the white has to be filled in before the dark
    // modules are drawn.
    image.fill(Qt::white);
    for (int y = 0; y < matrix.height(); ++y)
        for (int x = 0; x < matrix.width(); ++x)
            if (matrix.get(x, y)) image.setPixel(x + 100, y + 100, qRgb(20, 20, 20));
    // A fatal gtest assertion can stand only in a function returning void, and it leaves just this
    // function, not the test that called it.
    ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "JPEG", 92));
}

// Uses the real reader on a QR code and a Code 128. The space at the end of the QR text is
// trimmed, as it would otherwise keep the code from equalling a SKU.
TEST(Slate, CodesAreReadFromThePicture) {
    test::TempDir folder;
    writeSlate(folder / "qr.jpg", ZXing::BarcodeFormat::QRCode, "JKT-2001 ");
    writeSlate(folder / "code128.jpg", ZXing::BarcodeFormat::Code128, "AB12");
    QImage blank(400, 300, QImage::Format_RGB32);
    blank.fill(Qt::white);
    blank.save(QString::fromStdString((folder / "blank.jpg").string()), "JPEG");
    EXPECT_EQ(Slate::codes(folder / "qr.jpg"), std::vector<std::string>{"JKT-2001"});
    EXPECT_EQ(Slate::codes(folder / "code128.jpg"), std::vector<std::string>{"AB12"});
    EXPECT_TRUE(Slate::codes(folder / "blank.jpg").empty());
    // A file that does not exist gives no codes, the same as a blank picture, and does not throw.
    EXPECT_TRUE(Slate::codes(folder / "missing.jpg").empty());
}

}  // namespace
}  // namespace shot_filing_test
}  // namespace k58
