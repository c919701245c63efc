#include "edit/prefs.h"
#include "edit/sidecars.h"
#include "platform/codec.h"
#include "platform/defaults_store.h"
#include "platform/files.h"
#include "platform/xmp.h"
#include "support/other_reader.h"
#include "support/photo_writer.h"
#include "support/raw_fixture.h"
#include "support/temp_dir.h"

#include <functional>
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QUrl>
#include <exiv2/exiv2.hpp>

namespace fs = std::filesystem;
using namespace k58;
using k58::test::TempDir;
using Items = std::vector<std::string>;

namespace sidecars_test {
namespace {

QUrl url(const fs::path& p, const char* fragment = nullptr) {
    QUrl u = QUrl::fromLocalFile(QString::fromStdString(p.string()));
    if (fragment) u.setFragment(fragment);
    return u;
}

std::string packet(const std::string& attributes, const std::string& body = {}) {
    return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
           "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' "
           "xmlns:dc='http://purl.org/dc/elements/1.1/' "
           "xmlns:crs='http://ns.adobe.com/camera-raw-settings/1.0/' " +
           attributes + ">" + body + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

PhotoMeta meta(int rating, int flag, Items keywords, std::string label) {
    return PhotoMeta{rating, flag, std::move(keywords), "", std::move(label)};
}

// Read with Exiv2 itself, not through our layer.
Exiv2::XmpData exiv2Read(const fs::path& file) {
    initXmpToolkit();
    std::lock_guard guard(xmpToolkitLock());
    Exiv2::XmpData data;
    EXPECT_EQ(Exiv2::XmpParser::decode(data, readFile(file).value_or("")), 0);
    return data;
}

// Opens the file with Exiv2 itself, lets `edit` change its metadata and writes it back.
void rewriteWithExiv2(const fs::path& file, const std::function<void(Exiv2::Image&)>& edit) {
    initXmpToolkit();
    std::lock_guard guard(xmpToolkitLock());
    auto image = Exiv2::ImageFactory::open(file.string());
    ASSERT_TRUE(image.get());
    image->readMetadata();
    edit(*image);
    image->writeMetadata();
}

struct SwitchGuard {
    ~SwitchGuard() { Prefs::shared().remove("writeSidecars"); }
};

}  // namespace

TEST(Sidecars, AppliesOnlyToRawFilesThatAreNotDngNorVirtualCopies) {
    struct Case { const char* name; const char* fragment; bool applies; };
    for (Case c : {Case{"IMG_0042.CR3", nullptr, true}, {"IMG_0042.arw", nullptr, true}, {"a.NEF", "other", true},
                   {"IMG_0042.DNG", nullptr, false}, {"IMG_0042.dng", nullptr, false}, {"IMG_0042.JPG", nullptr, false},
                   {"IMG_0042", nullptr, false}, {"IMG_0042.CR3", "copy-1", false}, {"IMG_0042.CR3", "copy-0", true}})
        EXPECT_EQ(Sidecars::applies(url(fs::path("/photos") / c.name, c.fragment)), c.applies)
            << c.name << (c.fragment ? std::string("#") + c.fragment : "");
    EXPECT_EQ(Sidecars::file(url("/photos/IMG_0042.ARW")), fs::path("/photos/IMG_0042.xmp"));
    EXPECT_EQ(Sidecars::file(url("/photos/IMG_0042.ARW", "copy-2")), fs::path("/photos/IMG_0042.xmp"));
}

TEST(Sidecars, SwitchIsOnUnlessABoolSaysOff) {
    SwitchGuard restore;
    Prefs::shared().remove("writeSidecars");
    EXPECT_TRUE(Sidecars::enabled());
    Prefs::shared().set("writeSidecars", 0);  // a number is not the switch
    EXPECT_TRUE(Sidecars::enabled());
    Prefs::shared().set("writeSidecars", false);
    EXPECT_FALSE(Sidecars::enabled());
}

TEST(Sidecars, WrittenSidecarReadsBackByExiv2AndByOurReader) {
    TempDir dir;
    auto photo = url(dir / "IMG_0042.CR3");
    writeFileAtomically(dir / "IMG_0042.CR3", "");
    Sidecars::write(photo, meta(3, 1, {"beach", "sunset"}, "green"));
    ASSERT_TRUE(fs::exists(dir / "IMG_0042.xmp"));

    auto data = exiv2Read(dir / "IMG_0042.xmp");
    EXPECT_EQ(data["Xmp.xmp.Rating"].toString(), "3");
    EXPECT_EQ(data["Xmp.xmp.Label"].toString(), "Green");
    auto subject = data.findKey(Exiv2::XmpKey("Xmp.dc.subject"));
    ASSERT_NE(subject, data.end());
    EXPECT_EQ(subject->typeId(), Exiv2::xmpBag);
    ASSERT_EQ(subject->count(), 2);
    EXPECT_EQ(subject->toString(0), "beach");
    EXPECT_EQ(subject->toString(1), "sunset");

    // A pick is not written, so it reads back without a flag.
    EXPECT_EQ(Sidecars::read(photo), meta(3, 0, {"beach", "sunset"}, "green"));
}

TEST(Sidecars, NothingIsWrittenWhenSwitchedOffOrNotApplicable) {
    SwitchGuard restore;
    TempDir dir;
    Prefs::shared().set("writeSidecars", false);
    Sidecars::write(url(dir / "IMG_0042.CR3"), meta(3, 0, {}, ""));
    EXPECT_FALSE(fs::exists(dir / "IMG_0042.xmp"));
    Prefs::shared().remove("writeSidecars");
    for (const char* name : {"a.DNG", "b.JPG"}) Sidecars::write(url(dir / name), meta(3, 0, {}, ""));
    Sidecars::write(url(dir / "c.NEF", "copy-1"), meta(3, 0, {}, ""));
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(Sidecars, RejectIsWrittenAsMinusOneAndKeepsItsStars) {
    TempDir dir;
    auto photo = url(dir / "IMG_0042.ARW");
    writeFileAtomically(dir / "IMG_0042.ARW", "");
    Sidecars::write(photo, meta(4, -1, {}, ""));
    EXPECT_EQ(exiv2Read(dir / "IMG_0042.xmp")["Xmp.xmp.Rating"].toString(), "-1");
    EXPECT_EQ(Sidecars::read(photo), meta(4, -1, {}, ""));
    // Taken back, the reject leaves no stars of its own behind.
    Sidecars::write(photo, meta(2, 0, {}, ""));
    auto data = exiv2Read(dir / "IMG_0042.xmp");
    EXPECT_EQ(data.findKey(Exiv2::XmpKey("Xmp.k58.Rating")), data.end());
    EXPECT_EQ(Sidecars::read(photo), meta(2, 0, {}, ""));
}

TEST(Sidecars, APhotoThatIsNotThereGetsNoSidecarNorFolder) {
    TempDir dir;
    Sidecars::write(url(dir / "Card" / "DCIM" / "IMG_0042.ARW"), meta(4, 0, {}, ""));
    EXPECT_FALSE(fs::exists(dir / "Card"));
}

TEST(Sidecars, OtherEditorsPropertiesSurviveAndClearedMarksAreRemoved) {
    TempDir dir;
    writeFileAtomically(dir / "IMG_0042.ARW", "");
    writeFileAtomically(dir / "IMG_0042.xmp",
                        packet("xmp:CreatorTool='Other Raw Editor' crs:Exposure2012='+0.50' xmp:Label='Red'",
                               "<dc:subject><rdf:Bag><rdf:li>old</rdf:li></rdf:Bag></dc:subject>"));
    Sidecars::write(url(dir / "IMG_0042.ARW"), meta(2, 0, {}, ""));
    auto data = exiv2Read(dir / "IMG_0042.xmp");
    EXPECT_EQ(data["Xmp.xmp.CreatorTool"].toString(), "Other Raw Editor");
    EXPECT_EQ(data["Xmp.crs.Exposure2012"].toString(), "+0.50");
    EXPECT_EQ(data["Xmp.xmp.Rating"].toString(), "2");
    EXPECT_EQ(data.findKey(Exiv2::XmpKey("Xmp.xmp.Label")), data.end());
    EXPECT_EQ(data.findKey(Exiv2::XmpKey("Xmp.dc.subject")), data.end());
}

TEST(Sidecars, ReadingRatingsAndLabels) {
    struct Case { std::string attributes; std::optional<PhotoMeta> expected; };
    const std::vector<Case> cases{
        {"xmp:Rating='7'", meta(5, 0, {}, "")},
        {"xmp:Rating='+2'", meta(2, 0, {}, "")},
        {"xmp:Rating='-3'", meta(0, -1, {}, "")},
        {"xmp:Rating='two'", std::nullopt},
        {"xmp:Rating='2.5'", std::nullopt},
        {"xmp:Rating=''", std::nullopt},
        {"xmp:Rating='0'", std::nullopt},
        {"xmp:Rating='0' xmp:Label='PURPLE'", meta(0, 0, {}, "purple")},
        {"xmp:Rating='1' xmp:Label='Orange'", meta(1, 0, {}, "")},
        {"xmp:Label='Orange'", std::nullopt},
    };
    for (const auto& c : cases) {
        TempDir dir;
        writeFileAtomically(dir / "IMG_0042.xmp", packet(c.attributes));
        EXPECT_EQ(Sidecars::read(url(dir / "IMG_0042.RAF")), c.expected) << c.attributes;
    }
}

TEST(Sidecars, KeywordsComeFromTextItemsInOrder) {
    TempDir dir;
    writeFileAtomically(dir / "IMG_0042.xmp",
                        packet("", "<dc:subject><rdf:Bag><rdf:li>z</rdf:li><rdf:li rdf:parseType='Resource'>"
                                   "<rdf:value>y</rdf:value><xmp:Note>q</xmp:Note></rdf:li><rdf:li>x</rdf:li>"
                                   "</rdf:Bag></dc:subject>"));
    EXPECT_EQ(Sidecars::read(url(dir / "IMG_0042.ORF")), meta(0, 0, {"z", "y", "x"}, ""));
}

// Sidecars as other programs write their bytes: Adobe's packet wrapper with its padding, a
// byte-order mark, Windows line ends, properties as elements or split over descriptions,
// and an old Windows tool's packet in Windows-1252 rather than UTF-8, beside a sidecar and
// inside the photo.
TEST(Sidecars, OtherProgramsFormsOfTheSamePacketReadAlike) {
    const std::string attrs = "xmp:Rating='3' xmp:Label='Green'";
    const std::string bag = "<dc:subject><rdf:Bag><rdf:li>caf\xc3\xa9</rdf:li><rdf:li>dog</rdf:li></rdf:Bag></dc:subject>";
    auto western = [](std::string text) {
        for (std::size_t at; (at = text.find("\xc3\xa9")) != std::string::npos;) text.replace(at, 2, "\xe9");
        return text;
    };
    auto crlf = [](std::string text) {
        for (std::size_t at = 0; (at = text.find("><", at)) != std::string::npos; at += 4) text.replace(at, 2, ">\r\n<");
        return text;
    };
    const std::string plain = packet(attrs, bag);
    struct Case {
        const char* name;
        std::string bytes;
        const char* inPhoto = nullptr;  // the packet is in this photo, not beside it
    };
    const Case cases[] = {
        {"wrapped", "<?xpacket begin='\xef\xbb\xbf' id='W5M0MpCehiHzreSzNTczkc9d'?>\n" + plain + "\n" +
                        std::string(2048, ' ') + "\n<?xpacket end='w'?>"},
        {"bom", "\xef\xbb\xbf" + plain},
        {"declared", "<?xml version='1.0' encoding='UTF-8'?>\n" + plain},
        {"crlf", crlf(plain)},
        {"elements", packet("", "<xmp:Rating>3</xmp:Rating><xmp:Label>Green</xmp:Label>" + bag)},
        {"split", "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                  "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' " + attrs + "/>"
                  "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>" + bag +
                  "</rdf:Description></rdf:RDF></x:xmpmeta>"},
        {"windows", western(plain)},
        {"windows-in-raw", western(plain), "IMG_0042.NEF"},
        {"windows-in-jpeg", western(plain), "IMG_0042.JPG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path photo = dir / (c.inPhoto ? c.inPhoto : "IMG_0042.NEF");
        if (c.inPhoto && photo.extension() == ".JPG") {
            // The packet's bytes as they are in an XMP segment after the JPEG's start.
            writeImage(Image::constant({8, 6}, 0.2f, 0.3f, 0.4f), photo, WriteOptions{});
            std::string jpeg = readFile(photo).value_or("");
            ASSERT_GT(jpeg.size(), 2u);
            const std::string body = std::string("http://ns.adobe.com/xap/1.0/", 29) + c.bytes;
            const std::size_t length = body.size() + 2;
            jpeg.insert(2, "\xff\xe1" + std::string{char(length >> 8), char(length & 0xff)} + body);
            writeFileAtomically(photo, jpeg);
        } else if (c.inPhoto) {
            test::writeTinyTiff(photo, c.bytes);
        } else {
            test::writeTinyTiff(photo);
            writeFileAtomically(dir / "IMG_0042.xmp", c.bytes);
        }
        EXPECT_EQ(Sidecars::read(url(photo)), meta(3, 0, {"caf\xc3\xa9", "dog"}, "green"));
    }
}

TEST(Sidecars, PhotosOwnXmpIsReadWithoutASidecar) {
    TempDir dir;
    test::writeTinyTiff(dir / "IMG_0042.NEF", packet("xmp:Rating='4' xmp:Label='Blue'"));
    test::writeTinyTiff(dir / "IMG_0043.DNG", packet("xmp:Rating='2'"));
    test::writeTinyTiff(dir / "IMG_0044.JPG", packet("xmp:Rating='1'"));
    test::writeTinyTiff(dir / "IMG_0045.NEF");
    EXPECT_EQ(Sidecars::read(url(dir / "IMG_0042.NEF")), meta(4, 0, {}, "blue"));
    EXPECT_EQ(Sidecars::read(url(dir / "IMG_0043.DNG")), meta(2, 0, {}, ""));
    EXPECT_EQ(Sidecars::read(url(dir / "IMG_0044.JPG")), meta(1, 0, {}, ""));
    EXPECT_EQ(Sidecars::read(url(dir / "IMG_0045.NEF")), std::nullopt);
    EXPECT_EQ(Sidecars::read(url(dir / "missing.NEF")), std::nullopt);

    // A virtual copy reads the raw file's own metadata, not the sidecar.
    writeFileAtomically(dir / "IMG_0042.xmp", packet("xmp:Rating='1'"));
    EXPECT_EQ(Sidecars::read(url(dir / "IMG_0042.NEF", "copy-1")), meta(4, 0, {}, "blue"));
    EXPECT_EQ(Sidecars::read(url(dir / "IMG_0042.NEF")), meta(1, 0, {}, ""));
}

// Keywords written only as IPTC, in the character set the file names or in Latin-1 when it
// names none, as older Photoshop and Photo Mechanic leave them; the file's own XMP keywords win.
TEST(Sidecars, KeywordsAPhotoHoldsOnlyAsIptcAreRead) {
    struct Case {
        const char* name;
        std::string xmp;
        bool utf8Named;
        Items iptc;
        std::optional<PhotoMeta> expected;
    };
    const Case cases[] = {
        {"utf8.jpg", "", true, {"harbour", "caf\xc3\xa9"}, meta(0, 0, {"harbour", "caf\xc3\xa9"}, "")},
        {"latin1.jpg", "", false, {"caf\xe9", "Leuven"}, meta(0, 0, {"caf\xc3\xa9", "Leuven"}, "")},
        {"rated.jpg", packet("xmp:Rating='3'"), false, {"street"}, meta(3, 0, {"street"}, "")},
        {"both.jpg", packet("", "<dc:subject><rdf:Bag><rdf:li>from xmp</rdf:li></rdf:Bag></dc:subject>"), false,
         {"from iptc"}, meta(0, 0, {"from xmp"}, "")},
        {"none.jpg", "", false, {}, std::nullopt},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / c.name;
        test::writeTinyTiff(file, c.xmp);
        rewriteWithExiv2(file, [&](Exiv2::Image& image) {
            Exiv2::IptcData iptc;
            if (c.utf8Named) iptc["Iptc.Envelope.CharacterSet"] = "\x1b%G";
            for (const std::string& k : c.iptc) {
                Exiv2::StringValue value(k);
                iptc.add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &value);
            }
            image.setIptcData(iptc);
        });
        EXPECT_EQ(Sidecars::read(url(file)), c.expected);
    }
}

// Stars kept only in the EXIF, as Windows' Explorer and cameras that rate in the body write
// them: Rating, else RatingPercent in Explorer's bands; the file's own XMP rating wins.
TEST(Sidecars, RatingsAPhotoHoldsOnlyInItsExifAreRead) {
    struct Case {
        const char* name;
        std::string xmp;
        std::optional<int> stars, percent;
        std::optional<PhotoMeta> expected;
    };
    const Case cases[] = {
        {"explorer.jpg", "", 4, 75, meta(4, 0, {}, "")},
        {"camera.jpg", "", 2, std::nullopt, meta(2, 0, {}, "")},
        {"percent.jpg", "", std::nullopt, 50, meta(3, 0, {}, "")},
        {"percent1.jpg", "", std::nullopt, 1, meta(1, 0, {}, "")},
        {"percent99.jpg", "", std::nullopt, 99, meta(5, 0, {}, "")},
        {"nonsense.jpg", "", 9, 25, meta(2, 0, {}, "")},
        {"unrated.jpg", "", 0, 0, std::nullopt},
        {"xmp wins.jpg", packet("xmp:Rating='1'"), 5, 99, meta(1, 0, {}, "")},
        {"xmp reject.jpg", packet("xmp:Rating='-1'"), 3, 50, meta(0, -1, {}, "")},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / c.name;
        test::writeTinyTiff(file, c.xmp);
        rewriteWithExiv2(file, [&](Exiv2::Image& image) {
            Exiv2::ExifData& exif = image.exifData();
            if (c.stars) exif["Exif.Image.Rating"] = std::uint16_t(*c.stars);
            if (c.percent) exif["Exif.Image.RatingPercent"] = std::uint16_t(*c.percent);
        });
        EXPECT_EQ(Sidecars::read(url(file)), c.expected);
    }
}

namespace sidecars_test {
namespace {

enum class Digest { none, current, stale };

std::string bigEndian(std::size_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out.push_back(char((value >> (8 * i)) & 0xFF));
    return out;
}

std::string md5Of(const std::string& bytes) {
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())), QCryptographicHash::Md5)
        .toStdString();
}

std::string resource(unsigned id, const std::string& data) {
    std::string r = "8BIM" + bigEndian(id, 2) + std::string(2, '\0') + bigEndian(data.size(), 4) + data;
    if (data.size() & 1) r.push_back('\0');
    return r;
}

// A JPEG with `xmp`, and IPTC `datasets` in a Photoshop segment beside the digest an
// XMP-aware writer leaves of them: of these bytes, or of the ones before an IPTC-only tool
// changed them.
void writeJpegWithIptc(const fs::path& file, const std::string& xmp, const Exiv2::IptcData& datasets, Digest digest) {
    test::writeDatedJPEG(file);
    std::string iptc;
    {
        initXmpToolkit();
        std::lock_guard guard(xmpToolkitLock());
        auto image = Exiv2::ImageFactory::open(file.string());
        ASSERT_TRUE(image.get());
        image->readMetadata();
        image->setXmpPacket(xmp);
        image->writeMetadata();
        const Exiv2::DataBuf encoded = Exiv2::IptcParser::encode(datasets);
        iptc.assign(reinterpret_cast<const char*>(encoded.pData_), std::size_t(encoded.size_));
    }
    std::string resources = resource(0x0404, iptc);
    if (digest != Digest::none) {
        resources += resource(0x0425, md5Of(digest == Digest::current ? iptc : iptc + "\x1c\x02\x19"));
    }
    const std::string body = std::string("Photoshop 3.0\0", 14) + resources;
    std::string bytes = readFile(file).value_or("");
    ASSERT_GE(bytes.size(), 2u);
    bytes.insert(2, "\xFF\xED" + bigEndian(body.size() + 2, 2) + body);
    writeFileAtomically(file, bytes);
}

// The same in a TIFF, which keeps the IPTC and Photoshop's resources in tags of their own.
void writeTiffWithIptc(const fs::path& file, const std::string& xmp, const Exiv2::IptcData& datasets, Digest digest) {
    test::writeTinyTiff(file, xmp);
    initXmpToolkit();
    std::lock_guard guard(xmpToolkitLock());
    for (int pass = 0; pass < 2; ++pass) {
        auto image = Exiv2::ImageFactory::open(file.string());
        ASSERT_TRUE(image.get());
        image->readMetadata();
        if (pass == 0) {
            image->setIptcData(datasets);
        } else {
            const auto tag = image->exifData().findKey(Exiv2::ExifKey("Exif.Image.IPTCNAA"));
            ASSERT_NE(tag, image->exifData().end());
            std::string iptc(tag->size(), '\0');
            tag->copy(reinterpret_cast<Exiv2::byte*>(iptc.data()), image->byteOrder());
            if (digest == Digest::stale) iptc += "\x1c\x02\x19";
            const std::string resources = resource(0x0425, md5Of(iptc));
            Exiv2::DataValue value(reinterpret_cast<const Exiv2::byte*>(resources.data()), long(resources.size()));
            image->exifData()["Exif.Image.ImageResources"] = value;
        }
        image->writeMetadata();
    }
}

Exiv2::IptcData iptcOf(const Items& keywords, const std::string& caption = {}) {
    Exiv2::IptcData iptc;
    iptc["Iptc.Envelope.CharacterSet"] = "\x1b%G";
    for (const std::string& k : keywords) {
        Exiv2::StringValue value(k);
        iptc.add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &value);
    }
    if (!caption.empty()) iptc["Iptc.Application2.Caption"] = caption;
    return iptc;
}

}  // namespace
// digiKam marks a reject only with its pick label: it reads as one, keeps its stars, and a
// reject set or taken back here is what digiKam then reads; a pick label it did not write
// stays off the sidecar, and a sidecar written so still reads as this program's own.
TEST(Sidecars, DigikamsPickLabelIsAReject) {
    SwitchGuard guard;
    Prefs::shared().set("writeSidecars", true);
    struct Case {
        const char* pick;  // digiKam:PickLabel in its sidecar; none: absent
        int flagWritten;
        PhotoMeta read;
        const char* pickAfter;  // none: still absent
    };
    const Case cases[] = {
        {"1", 0, meta(3, -1, {}, ""), "0"},
        {"1", -1, meta(3, -1, {}, ""), "1"},
        {"3", -1, meta(3, 0, {}, ""), "1"},
        {"3", 0, meta(3, 0, {}, ""), "3"},
        {"0", 0, meta(3, 0, {}, ""), "0"},
        {nullptr, -1, meta(3, 0, {}, ""), nullptr},
    };
    TempDir dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pick ? c.pick : "none") + " then " + std::to_string(c.flagWritten));
        const fs::path photo = dir / ("IMG_" + std::to_string(++n) + ".jpg");
        writeFileAtomically(photo, "");
        const fs::path sidecar = photo.string() + ".xmp";
        std::string attributes = "xmlns:digiKam='http://www.digikam.org/ns/1.0/' xmp:Rating='3'";
        if (c.pick) attributes += std::string(" digiKam:PickLabel='") + c.pick + "'";
        writeFileAtomically(sidecar, packet(attributes));
        EXPECT_EQ(Sidecars::read(url(photo)).value_or(PhotoMeta{}), c.read);
        Sidecars::write(url(photo), meta(3, c.flagWritten, {}, ""));
        const auto tags = exiv2Read(sidecar);
        const auto found = tags.findKey(Exiv2::XmpKey("Xmp.digiKam.PickLabel"));
        if (c.pickAfter)
            EXPECT_EQ(found == tags.end() ? "" : found->toString(), c.pickAfter);
        else
            EXPECT_TRUE(found == tags.end());
        const auto back = Sidecars::marksIn(sidecar);
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->asWritten);
        EXPECT_EQ(back->meta.flag, c.flagWritten);
    }
}
}  // namespace sidecars_test

// As the metadata working group has it: the XMP stands unless the IPTC was changed after the
// XMP-aware writer took its digest.
TEST(Sidecars, IptcKeywordsChangedAfterTheXmpWasWrittenWin) {
    using namespace sidecars_test;
    const std::string lr = "xmlns:lr='http://ns.adobe.com/lightroom/1.0/' xmp:Rating='2'";
    const std::string subject = "<dc:subject><rdf:Bag><rdf:li>Paris</rdf:li><rdf:li>Rome</rdf:li></rdf:Bag>"
                                "</dc:subject><lr:hierarchicalSubject><rdf:Bag><rdf:li>Places|France|Paris</rdf:li>"
                                "<rdf:li>Places|Italy|Rome</rdf:li></rdf:Bag></lr:hierarchicalSubject>";
    const std::string longWord(70, 'w');
    struct Case {
        const char* name;
        Digest digest;
        Exiv2::IptcData iptc;
        std::string xmpBody;
        PhotoMeta expected;
    };
    const Case cases[] = {
        {"current.jpg", Digest::current, iptcOf({"harbour"}), subject,
         meta(2, 0, {"Places|France|Paris", "Places|Italy|Rome"}, "")},
        {"undigested.jpg", Digest::none, iptcOf({"harbour"}), subject,
         meta(2, 0, {"Places|France|Paris", "Places|Italy|Rome"}, "")},
        {"edited.jpg", Digest::stale, iptcOf({"Paris", "harbour"}), subject,
         meta(2, 0, {"harbour", "Places|France|Paris"}, "")},
        {"cleared.jpg", Digest::stale, iptcOf({}, "a caption"), subject, meta(2, 0, {}, "")},
        {"cut.jpg", Digest::stale, iptcOf({longWord.substr(0, 64), "sea"}),
         "<dc:subject><rdf:Bag><rdf:li>" + longWord + "</rdf:li></rdf:Bag></dc:subject>",
         meta(2, 0, {longWord, "sea"}, "")},
        {"onlyiptc.jpg", Digest::stale, iptcOf({"harbour"}), "", meta(2, 0, {"harbour"}, "")},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeJpegWithIptc(dir / c.name, packet(lr, c.xmpBody), c.iptc, c.digest);
        EXPECT_EQ(Sidecars::read(url(dir / c.name)), c.expected);
    }
    for (const Digest digest : {Digest::current, Digest::stale}) {
        const fs::path file = dir / (digest == Digest::stale ? "edited.dng" : "current.dng");
        SCOPED_TRACE(file.filename().string());
        writeTiffWithIptc(file, packet(lr, subject), iptcOf({"Paris", "harbour"}), digest);
        const Items expected = digest == Digest::stale ? Items{"harbour", "Places|France|Paris"}
                                                       : Items{"Places|France|Paris", "Places|Italy|Rome"};
        EXPECT_EQ(Sidecars::read(url(file)), meta(2, 0, expected, ""));
    }
}

TEST(Sidecars, DamagedSidecarIsIgnoredAndKeptAsideWhenWrittenOver) {
    TempDir dir;
    test::writeTinyTiff(dir / "IMG_0042.NEF", packet("xmp:Rating='4'"));
    for (std::string bad : {"<x:xmpmeta <broken", "", "\xff\xfe garbage"}) {
        writeFileAtomically(dir / "IMG_0042.xmp", bad);
        EXPECT_EQ(Sidecars::read(url(dir / "IMG_0042.NEF")), meta(4, 0, {}, "")) << "falls back to the photo";
    }
    writeFileAtomically(dir / "IMG_0042.xmp", "<x:xmpmeta <broken");
    Sidecars::write(url(dir / "IMG_0042.NEF"), meta(2, 0, {}, ""));
    EXPECT_EQ(readFile(dir / "IMG_0042.xmp (damaged)"), "<x:xmpmeta <broken");
    EXPECT_EQ(Sidecars::read(url(dir / "IMG_0042.NEF")), meta(2, 0, {}, ""));
}

TEST(Sidecars, FailedWriteLeavesWhatIsThere) {
    TempDir dir;
    // Something that is not a file stands where the sidecar would go: the write fails quietly.
    writeFileAtomically(dir / "IMG_0042.NEF", "");
    fs::create_directories(dir / "IMG_0042.xmp");
    writeFileAtomically(dir / "IMG_0042.xmp" / "keep", "x");
    Sidecars::write(url(dir / "IMG_0042.NEF"), meta(5, 0, {}, ""));
    EXPECT_TRUE(fs::is_directory(dir / "IMG_0042.xmp"));
    EXPECT_EQ(readFile(dir / "IMG_0042.xmp" / "keep"), "x");
}

TEST(Sidecars, ImportOnlyAddsPhotosTheCatalogueDoesNotKnow) {
    TempDir dir;
    writeFileAtomically(dir / "A.NEF", "");
    writeFileAtomically(dir / "A.xmp", packet("xmp:Rating='3'"));
    writeFileAtomically(dir / "B.NEF", "");
    writeFileAtomically(dir / "B.xmp", packet("xmp:Rating='4'"));
    writeFileAtomically(dir / "C.NEF", "");  // nothing to find
    std::string knownKey = (dir / "B.NEF").string();
    auto found = Sidecars::importable({url(dir / "A.NEF"), url(dir / "B.NEF"), url(dir / "C.NEF"), url(dir / "A.NEF")},
                                      [&](const std::string& key) { return key == knownKey; });
    ASSERT_EQ(found.size(), 1u) << "the known photo is skipped, the repeated one taken once";
    EXPECT_EQ(found[0].first, (dir / "A.NEF").string());
    EXPECT_EQ(found[0].second, meta(3, 0, {}, ""));
    EXPECT_TRUE(Sidecars::importable({url(dir / "C.NEF")}, [](const std::string&) { return false; }).empty());
}

// A sidecar as darktable 4 writes it beside "IMG_0001.NEF": the whole file name plus ".xmp".
std::string darktableSidecar(int rating) {
    return "<x:xmpmeta xmlns:x='adobe:ns:meta/' x:xmptk='XMP Core 4.4.0-Exiv2'><rdf:RDF "
           "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
           "xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmlns:xmpMM='http://ns.adobe.com/xap/1.0/mm/' "
           "xmlns:dc='http://purl.org/dc/elements/1.1/' xmlns:lr='http://ns.adobe.com/lightroom/1.0/' "
           "xmlns:darktable='http://darktable.sf.net/' xmp:Rating='" +
           std::to_string(rating) +
           "' xmpMM:DerivedFrom='IMG_0001.NEF' darktable:xmp_version='5' darktable:history_end='1'>"
           "<dc:subject><rdf:Bag><rdf:li>Lisbon</rdf:li><rdf:li>street</rdf:li></rdf:Bag></dc:subject>"
           "<lr:hierarchicalSubject><rdf:Bag><rdf:li>places|Portugal|Lisbon</rdf:li></rdf:Bag>"
           "</lr:hierarchicalSubject><darktable:history><rdf:Seq/></darktable:history>"
           "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

TEST(Sidecars, DarktableAndDigikamSidecarsNamedAfterTheWholeFileAreRead) {
    TempDir dir;
    writeFileAtomically(dir / "IMG_0001.NEF.xmp", darktableSidecar(3));
    EXPECT_EQ(Sidecars::read(url(dir / "IMG_0001.NEF")), meta(3, 0, {"street", "places|Portugal|Lisbon"}, ""))
        << "the hierarchy whole, its last level not twice";
    // Ours wins when both are there: it is the one this program keeps up to date.
    writeFileAtomically(dir / "IMG_0001.xmp", packet("xmp:Rating='5'"));
    EXPECT_EQ(Sidecars::read(url(dir / "IMG_0001.NEF")), meta(5, 0, {}, ""));
    // Another raw file of the same name does not read the NEF's.
    EXPECT_EQ(Sidecars::read(url(dir / "IMG_0002.NEF")), std::nullopt);
}

// darktable reads only the hierarchy when there is one: a flat keyword left out of it is lost.
TEST(Sidecars, EveryKeywordGoesWholeIntoLightroomsHierarchyAndByItsLastLevelIntoSubject) {
    SwitchGuard guard;
    Prefs::shared().set("writeSidecars", true);
    TempDir dir;
    writeFileAtomically(dir / "IMG_0001.NEF", "");
    const QUrl photo = url(dir / "IMG_0001.NEF");
    Sidecars::write(photo, meta(2, 0, {"beach", "Family|Ana", "People|Ana"}, ""));
    const Exiv2::XmpData written = exiv2Read(dir / "IMG_0001.xmp");
    const auto subject = written.findKey(Exiv2::XmpKey("Xmp.dc.subject"));
    ASSERT_NE(subject, written.end());
    EXPECT_EQ(subject->toString(), "beach, Ana");
    const auto hierarchy = written.findKey(Exiv2::XmpKey("Xmp.lr.hierarchicalSubject"));
    ASSERT_NE(hierarchy, written.end());
    EXPECT_EQ(hierarchy->toString(), "beach, Family|Ana, People|Ana");
    EXPECT_EQ(Sidecars::read(photo), meta(2, 0, {"beach", "Family|Ana", "People|Ana"}, ""));

    // Flat keywords alone are one-level paths too; without keywords both lists go.
    Sidecars::write(photo, meta(2, 0, {"beach", "\u00c9t\u00e9"}, ""));
    const Exiv2::XmpData plain = exiv2Read(dir / "IMG_0001.xmp");
    ASSERT_NE(plain.findKey(Exiv2::XmpKey("Xmp.lr.hierarchicalSubject")), plain.end());
    EXPECT_EQ(plain.findKey(Exiv2::XmpKey("Xmp.lr.hierarchicalSubject"))->toString(), "beach, \u00c9t\u00e9");
    Sidecars::write(photo, meta(2, 0, {}, ""));
    const Exiv2::XmpData none = exiv2Read(dir / "IMG_0001.xmp");
    EXPECT_EQ(none.findKey(Exiv2::XmpKey("Xmp.lr.hierarchicalSubject")), none.end());
    EXPECT_EQ(none.findKey(Exiv2::XmpKey("Xmp.dc.subject")), none.end());
}

// Lightroom also lists the levels above a keyword in dc:subject ("Lyon", "France", "Travel"
// beside "Travel|France|Lyon"): they are the hierarchy's, not keywords of their own.
TEST(Sidecars, LevelsOfAHierarchyListedInSubjectAreNotKeywordsOfTheirOwn) {
    TempDir dir;
    writeFileAtomically(dir / "IMG_0001.xmp",
                        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                        "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' "
                        "xmlns:lr='http://ns.adobe.com/lightroom/1.0/'><dc:subject><rdf:Bag><rdf:li>Lyon</rdf:li>"
                        "<rdf:li>France</rdf:li><rdf:li>Travel</rdf:li><rdf:li>market</rdf:li></rdf:Bag></dc:subject>"
                        "<lr:hierarchicalSubject><rdf:Bag><rdf:li>Travel|France|Lyon</rdf:li></rdf:Bag>"
                        "</lr:hierarchicalSubject></rdf:Description></rdf:RDF></x:xmpmeta>");
    EXPECT_EQ(Sidecars::read(url(dir / "IMG_0001.NEF")), meta(0, 0, {"market", "Travel|France|Lyon"}, ""));
}

TEST(Sidecars, LongSidecarNamesTheWholeFile) {
    EXPECT_EQ(Sidecars::longFile(url("/photos/DSC_0002.NEF")), fs::path("/photos/DSC_0002.NEF.xmp"));
    EXPECT_EQ(Sidecars::longFile(url("/photos/IMG.jpg")), fs::path("/photos/IMG.jpg.xmp"));
    EXPECT_EQ(Sidecars::longFile(url("/photos/DSC_0002.NEF", "copy-1")), std::nullopt);
}

// darktable's colour labels are a list of numbers of its own (0 red … 4 purple), read over
// xmp:Label as darktable reads them; its own "darktable|…" tags are no keywords; and a JPEG's
// "IMG.jpg.xmp" is read as a raw file's is.
TEST(Sidecars, DarktablesColourLabelsTagsAndJpegSidecarsAreRead) {
    TempDir dir;
    auto dt = [](const std::string& labels, const std::string& extra = {}) {
        return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
               "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' "
               "xmlns:dc='http://purl.org/dc/elements/1.1/' xmlns:lr='http://ns.adobe.com/lightroom/1.0/' "
               "xmlns:darktable='http://darktable.sf.net/' xmp:Rating='2' " + extra + ">" + labels +
               "<lr:hierarchicalSubject><rdf:Bag><rdf:li>darktable|format|nef</rdf:li><rdf:li>places|Lisbon</rdf:li>"
               "</rdf:Bag></lr:hierarchicalSubject></rdf:Description></rdf:RDF></x:xmpmeta>";
    };
    auto seq = [](std::vector<int> n) {
        std::string out = "<darktable:colorlabels><rdf:Seq>";
        for (int v : n) out += "<rdf:li>" + std::to_string(v) + "</rdf:li>";
        return out + "</rdf:Seq></darktable:colorlabels>";
    };
    struct Case {
        std::string packet;
        std::string label;
    };
    const Case cases[] = {
        {dt(seq({3})), "blue"},
        {dt(seq({4, 0})), "purple"},                   // the first of several
        {dt(seq({0}), "xmp:Label='Green'"), "red"},     // darktable's list wins
        {dt("", "xmp:Label='Green'"), "green"},          // no list: xmp:Label
        {dt(seq({9})), ""},
    };
    for (const Case& c : cases) {
        writeFileAtomically(dir / "DSC_0002.NEF.xmp", c.packet);
        EXPECT_EQ(Sidecars::read(url(dir / "DSC_0002.NEF")), meta(2, 0, {"places|Lisbon"}, c.label)) << c.packet;
    }
    writeFileAtomically(dir / "IMG.jpg", "");
    writeFileAtomically(dir / "IMG.jpg.xmp", dt(seq({1})));
    EXPECT_EQ(Sidecars::read(url(dir / "IMG.jpg")), meta(2, 0, {"places|Lisbon"}, "yellow"));
}

// Our marks go into darktable's sidecar too, where it keeps one, in the form darktable reads
// (xmp:Rating, its colour-label list, dc:subject), leaving its history and own tags; each
// sidecar is marked as written, so our own write is never taken for another program's change.
TEST(Sidecars, MarksGoIntoDarktablesSidecarAndOurWriteIsKnownAsOurs) {
    SwitchGuard guard;
    Prefs::shared().set("writeSidecars", true);
    TempDir dir;
    writeFileAtomically(dir / "IMG_0001.NEF", "");
    writeFileAtomically(dir / "IMG_0001.NEF.xmp", darktableSidecar(1));
    const QUrl photo = url(dir / "IMG_0001.NEF");
    Sidecars::write(photo, meta(4, 0, {"harbour"}, "blue"));
    const Exiv2::XmpData dt = exiv2Read(dir / "IMG_0001.NEF.xmp");
    EXPECT_EQ(dt.findKey(Exiv2::XmpKey("Xmp.xmp.Rating"))->toString(), "4");
    EXPECT_EQ(dt.findKey(Exiv2::XmpKey("Xmp.xmp.Label"))->toString(), "Blue");
    const auto labels = dt.findKey(Exiv2::XmpKey("Xmp.darktable.colorlabels"));
    ASSERT_NE(labels, dt.end());
    EXPECT_EQ(labels->toString(), "3");
    EXPECT_EQ(dt.findKey(Exiv2::XmpKey("Xmp.dc.subject"))->toString(), "harbour");
    EXPECT_EQ(dt.findKey(Exiv2::XmpKey("Xmp.darktable.xmp_version"))->toString(), "5") << "darktable's own stays";
    EXPECT_NE(dt.findKey(Exiv2::XmpKey("Xmp.darktable.history_end")), dt.end());
    EXPECT_EQ(Sidecars::read(photo), meta(4, 0, {"harbour"}, "blue"));
    EXPECT_FALSE(fs::exists(dir / "IMG_0001.xmp")) << "one sidecar a photo: darktable's, which it reads back";
    const auto marks = Sidecars::marksIn(dir / "IMG_0001.NEF.xmp");
    ASSERT_TRUE(marks);
    EXPECT_TRUE(marks->asWritten);
    // Another program changes the rating and keeps what it does not know, our digest too:
    // the file no longer holds what we wrote.
    auto other = XmpMetadata::parse(*readFile(dir / "IMG_0001.NEF.xmp"));
    ASSERT_TRUE(other);
    other->setText("xmp:Rating", "2");
    writeFileAtomically(dir / "IMG_0001.NEF.xmp", *other->serialise());
    const auto changed = Sidecars::marksIn(dir / "IMG_0001.NEF.xmp");
    ASSERT_TRUE(changed);
    EXPECT_FALSE(changed->asWritten);
    EXPECT_EQ(changed->meta.rating, 2);
    // Without darktable's sidecar none is made for it.
    writeFileAtomically(dir / "IMG_0003.NEF", "");
    Sidecars::write(url(dir / "IMG_0003.NEF"), meta(1, 0, {}, ""));
    EXPECT_TRUE(fs::exists(dir / "IMG_0003.xmp"));
    EXPECT_FALSE(fs::exists(dir / "IMG_0003.NEF.xmp"));
}

// One sidecar a photo: darktable's and digiKam's "NAME.EXT.xmp" where one is there (they read
// it back), else the name Lightroom and Camera Raw read, for raw files. A sidecar of the other
// name is left as it was, never made, and the kept one is the one looked at for changes.
TEST(Sidecars, OneSidecarAPhotoTheOneItsOtherToolReads) {
    SwitchGuard guard;
    Prefs::shared().set("writeSidecars", true);
    struct Case {
        const char* photo;
        std::vector<std::string> there;
        const char* kept;
    };
    const Case cases[] = {
        {"DSC_0002.NEF", {}, "DSC_0002.xmp"},
        {"DSC_0002.NEF", {"DSC_0002.xmp"}, "DSC_0002.xmp"},  // Lightroom's
        {"DSC_0002.NEF", {"DSC_0002.NEF.xmp"}, "DSC_0002.NEF.xmp"},
        {"DSC_0002.NEF", {"DSC_0002.xmp", "DSC_0002.NEF.xmp"}, "DSC_0002.NEF.xmp"},
        {"IMG_0003.dng", {}, nullptr},
        {"IMG_0003.dng", {"IMG_0003.dng.xmp"}, "IMG_0003.dng.xmp"},
        {"IMG_0004.jpg", {}, nullptr},
        {"IMG_0004.jpg", {"IMG_0004.jpg.xmp"}, "IMG_0004.jpg.xmp"},
    };
    const std::string stale = packet("xmp:Rating='5'");
    for (const Case& c : cases) {
        TempDir dir;
        SCOPED_TRACE(std::string(c.photo) + " beside " + std::to_string(c.there.size()) + " sidecars");
        writeFileAtomically(dir / c.photo, "");
        for (const std::string& f : c.there) writeFileAtomically(dir / f, stale);
        const QUrl photo = url(dir / c.photo);
        Sidecars::write(photo, meta(2, 0, {"harbour"}, ""));
        EXPECT_EQ(Sidecars::kept(photo), c.kept ? std::optional<fs::path>(dir / c.kept) : std::nullopt);
        std::vector<std::string> expected{c.photo};
        expected.insert(expected.end(), c.there.begin(), c.there.end());
        if (c.kept && std::find(expected.begin(), expected.end(), c.kept) == expected.end()) expected.push_back(c.kept);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(test::folderNames(dir.path()), expected) << "no other sidecar is made";
        for (const std::string& f : c.there)
            if (!c.kept || f != c.kept) {
                EXPECT_EQ(readFile(dir / f), stale) << f << " is left alone";
            }
        if (!c.kept) continue;
        EXPECT_EQ(exiv2Read(dir / c.kept)["Xmp.xmp.Rating"].toString(), "2");
        ASSERT_TRUE(Sidecars::stamp(photo));
        EXPECT_EQ(Sidecars::stamp(photo)->file, dir / c.kept);
    }
}

// darktable reads back the marks written into the sidecar it made itself, the flat keywords
// beside a hierarchy included, while a stale sidecar of the other name stays as it was.
TEST(Sidecars, DarktableReadsTheMarksWrittenIntoItsOwnSidecar) {
    if (!test::haveDarktable()) GTEST_SKIP() << "darktable-cli is not installed";
    SwitchGuard guard;
    Prefs::shared().set("writeSidecars", true);
    TempDir dir;
    test::writeDatedJPEG(dir / "IMG_0005.jpg", "2026:01:02 03:04:05", 64, 48);
    const auto made = test::darktableSidecarFor(dir / "IMG_0005.jpg");
    ASSERT_TRUE(made) << "darktable made no sidecar";
    ASSERT_TRUE(XmpMetadata::parse(readFile(*made).value_or(""))->text("darktable:xmp_version")) << "darktable's own";

    // The same sidecar beside a raw file, with a stale one of the other name.
    writeFileAtomically(dir / "DSC_0002.NEF", "");
    fs::copy_file(*made, dir / "DSC_0002.NEF.xmp");
    const std::string stale = packet("xmp:Rating='5'");
    writeFileAtomically(dir / "DSC_0002.xmp", stale);
    Sidecars::write(url(dir / "DSC_0002.NEF"), meta(2, 0, {"Places|Alps", "Snow", "\u00c9t\u00e9"}, "blue"));
    EXPECT_EQ(readFile(dir / "DSC_0002.xmp"), stale);
    auto seen = test::darktableImport(dir / "IMG_0005.jpg", dir / "DSC_0002.NEF.xmp");
    ASSERT_TRUE(seen.ok) << seen.log;
    EXPECT_EQ(seen.rating, 2);
    std::sort(seen.tags.begin(), seen.tags.end());
    EXPECT_EQ(seen.tags, (Items{"Alps", "Places", "Snow", "\u00c9t\u00e9"}));

    // A JPEG's marks go into darktable's sidecar of it.
    Sidecars::write(url(dir / "IMG_0005.jpg"), meta(4, 0, {"harbour"}, ""));
    EXPECT_EQ(Sidecars::kept(url(dir / "IMG_0005.jpg")), *made);
    seen = test::darktableImport(dir / "IMG_0005.jpg", *made);
    ASSERT_TRUE(seen.ok) << seen.log;
    EXPECT_EQ(seen.rating, 4);
    EXPECT_EQ(seen.tags, Items{"harbour"});
}

// digiKam reads its own tag list over the others: where its sidecar has one, it says what the
// others say, its levels parted by "/".
TEST(Sidecars, DigikamsTagListIsKeptTheSame) {
    SwitchGuard guard;
    Prefs::shared().set("writeSidecars", true);
    TempDir dir;
    writeFileAtomically(dir / "IMG_0006.jpg", "");
    const fs::path sidecar = dir / "IMG_0006.jpg.xmp";
    const bool byExiftool = test::haveExiftool();
    if (byExiftool) {
        // Written to a sidecar that is not there yet, exiftool makes it.
        test::exiftool({"-q", "-XMP-digiKam:TagsList=Places/France/Paris",
                        "-XMP-lr:HierarchicalSubject=Places|France|Paris", "-XMP-dc:Subject=Paris"},
                       sidecar);
    } else {
        writeFileAtomically(sidecar, packet("xmlns:digiKam='http://www.digikam.org/ns/1.0/'",
                                            "<digiKam:TagsList><rdf:Seq><rdf:li>Places/France/Paris</rdf:li></rdf:Seq>"
                                            "</digiKam:TagsList>"));
    }
    ASSERT_TRUE(fs::exists(sidecar));
    Sidecars::write(url(dir / "IMG_0006.jpg"), meta(1, 0, {"Travel|France|Lyon", "market"}, ""));
    EXPECT_EQ(exiv2Read(sidecar)["Xmp.digiKam.TagsList"].toString(), "Travel/France/Lyon, market");
    EXPECT_EQ(exiv2Read(sidecar)["Xmp.lr.hierarchicalSubject"].toString(), "Travel|France|Lyon, market");
    if (!byExiftool) GTEST_SKIP() << "exiftool is not installed: the sidecar was ours and read back by Exiv2 only";
    EXPECT_EQ(test::exiftool({"-s3", "-XMP-digiKam:TagsList"}, sidecar), "Travel/France/Lyon, market\n");
    EXPECT_EQ(test::exiftool({"-s3", "-XMP-dc:Subject"}, sidecar), "Lyon, market\n");
}
}  // namespace sidecars_test
