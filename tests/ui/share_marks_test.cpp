// A shared photo carries what the catalogue says of it now, as every export does: the source
// file's own marks never come back in its place. Read back with Exiv2 (our metadata reader)
// and our XMP reader.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "library/photo_item.h"
#include "model/catalogue_model.h"
#include "model/core_calls_messages.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_photo_list_set.h"
#include "model/photos_model.h"
#include "model_fixture.h"
#include "platform/codec.h"
#include "platform/metadata.h"
#include "platform/xmp.h"
#include "support/file_url.h"
#include "ui/window/share.h"
#include "ui_fixture.h"

namespace k58::test {
namespace {

namespace fs = std::filesystem;

TEST(Share, TheSharedFileCarriesTheCataloguesMarksOverTheSources) {
    ensureApplication();
    TestModel t;
    // Another program left 3 stars and the keyword Paris in the photo.
    const fs::path source = t.dir / "paris.jpg";
    {
        WriteOptions o;
        o.metadata.setText("Exif.Image.Rating", "3");
        o.metadata.setText("Xmp.xmp.Rating", "3");
        o.metadata.appendText("Xmp.dc.subject", "Paris");
        o.metadata.appendText("Iptc.Application2.Keywords", "Paris");
        writeImage(Image::constant({40, 30}, 0.3f, 0.4f, 0.5f), source, o);
    }
    core_calls::setPhotos(t.model, {PhotoItem{urlOf(source)}});
    core_calls::photosModel(t.model).select(0);
    t.scheduler.settle();
    ASSERT_TRUE(core_calls::hasPhoto(t.model));
    core_calls::catalogueModel(t.model).setRating(1);
    ASSERT_TRUE(core_calls::catalogueModel(t.model).addKeyword("Lyon"));
    t.scheduler.settle();

    std::optional<fs::path> shared;
    shareCurrent(t.model, [&](const fs::path& file) { shared = file; });
    t.scheduler.settle();
    ASSERT_TRUE(shared) << core_calls::toast(t.model).value_or("");
    const Metadata m = readMetadata(*shared);
    EXPECT_EQ(m.text("Xmp.xmp.Rating"), "1");
    EXPECT_EQ(m.text("Exif.Image.Rating"), "1") << "Windows' stars say the same";
    const std::optional<XmpMetadata> xmp = XmpMetadata::fromImageFile(*shared);
    ASSERT_TRUE(xmp);
    EXPECT_EQ(xmp->textItems("dc:subject"), std::optional(std::vector<std::string>{"Lyon"}));
}

}  // namespace
}  // namespace k58::test
