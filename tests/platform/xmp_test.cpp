/*
 * Feeds XMP packets, typed in or embedded in TIFF, JPEG and HEIC files, through XmpMetadata and
 * checks what can be read back. Changes are mostly checked by serialising and parsing again, so a
 * value has to survive both directions and not just sit in memory. Parsing and reading a file give
 * a value that may be absent, which is why most tests assert it before looking at properties. The
 * last test parses on four threads at once, since namespace registration is shared by the process.
 */
#include "platform/files.h"
#include "platform/jpeg_memory.h"
#include "platform/xmp.h"
#include "support/raw_fixture.h"
#include "support/temp_dir.h"
#include "support/xmp_segments.h"

#include <gtest/gtest.h>

#include <thread>

using namespace k58;
using k58::test::TempDir;
using Items = std::vector<std::string>;

namespace {

// Both parts land in one rdf:Description: attributes become simple properties, while body holds
// nested elements such as bags. A caller may also put further xmlns declarations in attributes, as
// these hold for the whole element wherever they stand in the tag.
std::string packet(const std::string& attributes, const std::string& body = {}) {
    return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
           "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' "
           "xmlns:dc='http://purl.org/dc/elements/1.1/' xmlns:k58test='http://example.com/k58test/1.0/' " +
           attributes + ">" + body + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

}  // namespace

TEST(XmpMetadata, WhatIsSetReadsBackAfterSerialising) {
    XmpMetadata xmp;
    EXPECT_TRUE(xmp.empty());
    xmp.setText("xmp:Rating", "4");
    xmp.setText("xmp:Label", "Red");
    // One item holds a comma and another only markup characters, so joining the items with commas
    // or leaving out XML escaping would change the list that comes back.
    xmp.setBag("dc:subject", {"beach", "sea, sand", "<&>"});
    auto text = xmp.serialise();
    ASSERT_TRUE(text);
    auto back = XmpMetadata::parse(*text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text("xmp:Rating"), "4");
    EXPECT_EQ(back->text("xmp:Label"), "Red");
    EXPECT_EQ(back->textItems("dc:subject"), (Items{"beach", "sea, sand", "<&>"}));
    EXPECT_FALSE(back->text("dc:subject")) << "an array is not a text";
    EXPECT_FALSE(back->textItems("xmp:Rating")) << "a text is not an array";
}

TEST(XmpMetadata, DamagedOrEmptyPacketsDoNotParse) {
    // The list runs from no text at all to well-formed XML with no RDF in it. The last entry is a
    // valid packet cut at 90 characters, which falls inside the rdf namespace URI and leaves its
    // quote open.
    for (std::string bad : std::vector<std::string>{"", "  \n", "<x:xmpmeta <broken", "hello", "<a>b</a>", packet("xmp:Rating='3'").substr(0, 90)})
        EXPECT_FALSE(XmpMetadata::parse(bad)) << bad;
}

TEST(XmpMetadata, ForeignPropertiesSurviveChanges) {
    auto xmp = XmpMetadata::parse(packet("xmp:CreatorTool='Other Editor' k58test:Mood='calm' xmp:Label='Blue'",
                                         "<dc:subject><rdf:Bag><rdf:li>old</rdf:li></rdf:Bag></dc:subject>"));
    ASSERT_TRUE(xmp);
    // One property is added, an attribute and an array are removed, and two others are left alone.
    // The two untouched ones must come through, including k58test:Mood, whose namespace is
    // declared by the packet itself.
    xmp->setText("xmp:Rating", "2");
    xmp->remove("xmp:Label");
    xmp->remove("dc:subject");
    auto back = XmpMetadata::parse(*xmp->serialise());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text("xmp:CreatorTool"), "Other Editor");
    EXPECT_EQ(back->text("k58test:Mood"), "calm");
    EXPECT_EQ(back->text("xmp:Rating"), "2");
    EXPECT_FALSE(back->text("xmp:Label"));
    EXPECT_FALSE(back->textItems("dc:subject"));
}

TEST(XmpMetadata, StructuredItemsGiveTheirValueAndAReplacedBagLosesThem) {
    auto xmp = XmpMetadata::parse(packet(
        "", "<dc:subject><rdf:Bag><rdf:li>a</rdf:li><rdf:li rdf:parseType='Resource'><rdf:value>b</rdf:value>"
            "<k58test:q>z</k58test:q></rdf:li><rdf:li>c</rdf:li></rdf:Bag></dc:subject>"));
    ASSERT_TRUE(xmp);
    // The second item is a structure: its rdf:value "b" is taken as the item's text and the
    // k58test:q beside it is passed over, so the list keeps its length and order.
    EXPECT_EQ(xmp->textItems("dc:subject"), (Items{"a", "b", "c"}));
    xmp->setBag("dc:subject", {"new"});
    auto back = XmpMetadata::parse(*xmp->serialise());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->textItems("dc:subject"), (Items{"new"}));
}

TEST(XmpMetadata, UnknownPrefixesAreIgnored) {
    XmpMetadata xmp;
    // A name whose prefix can't be resolved, or that has no prefix, is dropped without an
    // exception. The object must still count as empty afterwards.
    xmp.setText("nosuchprefix:Thing", "x");
    xmp.setText("noprefix", "x");
    EXPECT_TRUE(xmp.empty());
    EXPECT_FALSE(xmp.text("nosuchprefix:Thing"));
}

TEST(XmpMetadata, ReadsTheXmpInsideAnImageFile) {
    TempDir dir;
    test::writeTinyTiff(dir / "IMG_0001.NEF", packet("xmp:Rating='5'"));
    auto xmp = XmpMetadata::fromImageFile(dir / "IMG_0001.NEF");
    ASSERT_TRUE(xmp);
    EXPECT_EQ(xmp->text("xmp:Rating"), "5");

    // A readable image without a rating gives metadata that lacks the property. That differs from
    // the junk and missing files below, which give no metadata at all, so callers can tell the two
    // apart.
    test::writeTinyTiff(dir / "plain.tif");
    auto none = XmpMetadata::fromImageFile(dir / "plain.tif");
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->text("xmp:Rating"));

    // The extension promises a raw file but the bytes are plain text, so the result has to depend
    // on the content.
    writeFileAtomically(dir / "junk.NEF", "not an image at all");
    EXPECT_FALSE(XmpMetadata::fromImageFile(dir / "junk.NEF"));
    EXPECT_FALSE(XmpMetadata::fromImageFile(dir / "missing.NEF"));
}

// A packet too large for one JPEG segment goes on in extended XMP (Adobe's writers, ExifTool):
// what was moved there is read, under the GUID the standard packet names and no other, and
// the standard packet's own properties stay as they are.
TEST(XmpMetadata, ReadsTheExtendedXmpOfAJpeg) {
    TempDir dir;
    const std::string guid = "7A5C44D54C69470C47F4F754F4ABF674";
    const std::string keywords = "<dc:subject><rdf:Bag><rdf:li>東京</rdf:li><rdf:li>Москва</rdf:li></rdf:Bag></dc:subject>";
    // Builds a standard packet that names the given GUID as its extension. Its rating of 4 is what
    // each case expects, even where the extended packet says 1.
    const auto named = [](const std::string& g) {
        return packet("xmp:Rating='4' xmlns:xmpNote='http://ns.adobe.com/xmp/note/' xmpNote:HasExtendedXMP='" + g + "'");
    };
    struct Case {
        const char* name;
        std::string standard, extended, extendedGuid;
        // No value means that dc:subject must be absent from the result, which is the outcome when
        // the extension is not named, has another GUID or is missing.
        std::optional<Items> subject;
    };
    // First a packet that declares no xmpNote prefix, before any packet of the process does.
    const Case cases[] = {
        {"not named", packet("xmp:Rating='4'"), packet("", keywords), guid, std::nullopt},
        {"named", named(guid), packet("xmp:Rating='1'", keywords), guid, Items{"東京", "Москва"}},
        {"another GUID's", named(guid), packet("", keywords), "00000000000000000000000000000000", std::nullopt},
        {"none there", named(guid), "", guid, std::nullopt},
    };
    // The picture is encoded once and copied for each case, so the cases differ only in their XMP.
    const auto jpeg = *jpegData(Image::constant({16, 16}, 0.5f, 0.5f, 0.5f), ColourSpace::sRGB, 0.9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file =
            test::jpegWithXmp(std::vector<std::uint8_t>(jpeg.begin(), jpeg.end()), c.standard, c.extended, c.extendedGuid);
        // Each case overwrites the same photo.jpg, so a result remembered by path from the case
        // before would show up as a wrong subject.
        writeFileAtomically(dir / "photo.jpg", std::string(file.begin(), file.end()));
        const auto xmp = XmpMetadata::fromImageFile(dir / "photo.jpg");
        ASSERT_TRUE(xmp);
        EXPECT_EQ(xmp->text("xmp:Rating"), "4");
        EXPECT_EQ(xmp->textItems("dc:subject"), c.subject);
    }
}

// A HEIC as this program's export writes it (and Lightroom's, a phone's editor's), read by the
// first metadata call of the process: its rating and keyword are inside.
TEST(XmpMetadata, ReadsTheXmpInsideAHeic) {
    const auto xmp = XmpMetadata::fromImageFile(std::filesystem::path(K58_SOURCE_DIR) / "tests/fixtures/metadata/rated.heic");
    ASSERT_TRUE(xmp);
    EXPECT_EQ(xmp->text("xmp:Rating"), "3");
    EXPECT_EQ(xmp->textItems("dc:subject"), std::vector<std::string>{"harbour"});
}

TEST(XmpMetadata, ParsingOnManyThreadsAtOnce) {
    // New namespaces register with the toolkit as packets are read; that must be safe.
    std::vector<std::thread> threads;
    // The threads only count successes and the main thread does the checking once they are done.
    std::atomic<int> good{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &good] {
            for (int i = 0; i < 20; ++i) {
                // Thread and round both go into the URI and the prefix, so thread 2 in round 7
                // brings t2x7 with its own namespace. No two packets share one, and each parse has
                // something new to register.
                std::string ns = "http://example.com/thread" + std::to_string(t) + "/" + std::to_string(i) + "/";
                std::string p = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/"
                                "22-rdf-syntax-ns#'><rdf:Description rdf:about='' xmlns:t" + std::to_string(t) + "x" +
                                std::to_string(i) + "='" + ns + "' t" + std::to_string(t) + "x" + std::to_string(i) +
                                ":V='1'/></rdf:RDF></x:xmpmeta>";
                // Counts only when the packet both parses and serialises, so a failure in either
                // leaves the total short.
                if (auto x = XmpMetadata::parse(p); x && x->serialise()) ++good;
            }
        });
    // The threads hold a reference to the counter, so all must be joined before it is read and
    // goes out of scope.
    for (auto& th : threads) th.join();
    // Four threads of 20 rounds each make 80.
    EXPECT_EQ(good.load(), 80);
}
