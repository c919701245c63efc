// An Ultra HDR JPEG keeps the rights and contact details an export writes as XMP.
#include "engine/export_metadata.h"
#include "engine/hdr_gain.h"
#include "export/metadata_template.h"
#include "platform/defaults_store.h"
#include "platform/files.h"
#include "platform/metadata.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace k58 {
namespace {

using test::TempDir;

TEST(UltraHDRMetadata, TheContainerPacketCarriesThePrimarysXMP) {
    TempDir dir;
    ExportMetadata m;
    m.creator = "Ada";
    m.usage = "Web use only";
    m.website = "https://example.com";
    m.email = "ada@example.com";
    m.keywords = {"harbour"};
    Metadata properties;
    m.apply(properties);
    const Image sdr = Image::constant(Extent{64, 48}, 0.4f, 0.3f, 0.2f, 1);
    const Image gain = Image::constant(Extent{64, 48}, 2, 2, 2, 1);
    const auto file = dir / "hdr.jpg";
    HDRGain::writeUltraHDRJPEG(sdr, ColourSpace::sRGB, gain, 2, properties, 0.9, file);

    const Metadata back = readMetadata(file);
    EXPECT_NE(back.text("Xmp.xmpRights.UsageTerms").value_or("").find("Web use only"), std::string::npos);
    EXPECT_EQ(back.text("Xmp.iptc.CreatorContactInfo/Iptc4xmpCore:CiUrlWork").value_or(""), "https://example.com");
    EXPECT_EQ(back.text("Xmp.iptc.CreatorContactInfo/Iptc4xmpCore:CiEmailWork").value_or(""), "ada@example.com");
    EXPECT_EQ(back.text("Iptc.Application2.Byline").value_or(""), "Ada");
    const std::string bytes = *readFile(file);
    EXPECT_NE(bytes.find("Item:Semantic=\"GainMap\""), std::string::npos) << "the container directory stays";

    // Without XMP to carry the packet is the container's alone.
    EXPECT_EQ(HDRGain::containerPacket(10, ""), HDRGain::containerPacket(10));
}

TEST(MetadataTemplate, StoredStrictlyAndTurnedIntoOnePhotosMetadata) {
    TempDir dir;
    DefaultsStore defaults(dir / "defaults.json");
    EXPECT_EQ(MetadataTemplate::load(defaults), MetadataTemplate());
    MetadataTemplate t;
    t.enabled = true;
    t.creator = "Ada";
    t.copyright = "\u00a9 {year} Ada, {year}";
    t.usage = "Prints only";
    t.save(defaults);
    EXPECT_EQ(MetadataTemplate::load(defaults), t);
    const std::string partial = R"({"enabled":true,"creator":"x"})";
    defaults.set("export.metadata", DefaultsData(partial.begin(), partial.end()));
    EXPECT_EQ(MetadataTemplate::load(defaults), MetadataTemplate());

    PhotoMeta meta;
    meta.keywords = {"a"};
    meta.caption = "Harbour";
    meta.rating = 4;
    meta.flag = -1;
    meta.label = "blue";
    const auto taken = Date::fromLocal(2019, 6, 1);
    const auto now = *Date::fromLocal(2026, 12, 1);
    auto on = exportMetadataFor(t, meta, taken, now);
    ASSERT_TRUE(on);
    EXPECT_EQ(on->copyright, "\u00a9 2019 Ada, 2019");
    EXPECT_EQ(on->keywords, std::vector<std::string>{"a"});
    EXPECT_EQ(on->rating, 4) << "the photo's marks go with its keywords";
    EXPECT_EQ(on->flag, -1);
    EXPECT_EQ(on->label, "Blue") << "as xmp:Label names it";
    EXPECT_EQ(exportMetadataFor(t, meta, std::nullopt, now)->copyright, "\u00a9 2026 Ada, 2026");
    t.keywordsAndCaption = false;
    EXPECT_TRUE(exportMetadataFor(t, meta, taken, now)->caption.empty());
    EXPECT_EQ(exportMetadataFor(t, meta, taken, now)->rating, 0);
    EXPECT_EQ(exportMetadataFor(t, meta, taken, now)->label, "");
    MetadataTemplate off;
    EXPECT_EQ(exportMetadataFor(off, meta, taken, now)->caption, "Harbour") << "the catalogue's keywords and caption";
    EXPECT_FALSE(exportMetadataFor(off, std::nullopt, taken, now)) << "a photo never marked: nothing to write";
    const auto cleared = exportMetadataFor(off, PhotoMeta{}, taken, now);
    ASSERT_TRUE(cleared) << "a photo whose marks were all cleared: they are cleared in the file too";
    EXPECT_TRUE(cleared->catalogueMarks);
    EXPECT_FALSE(exportMetadataFor(t, PhotoMeta{}, taken, now)->catalogueMarks)
        << "without the photo's own words its marks are not written either";
}

}  // namespace
}  // namespace k58
