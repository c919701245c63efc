// The built-in lens correction of raw development: lensfun's data found by camera and lens,
// and the distortion and vignetting it corrects.
#include "platform/lens_database.h"
#include "platform/remap.h"
#include "support/lens_grid.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace k58;

namespace {

// One body and one lens, calibrated on the body's own frame (crop factor 1, 3:2).
constexpr const char* database = R"(<lensdatabase version="1">
  <mount><name>Test Mount</name></mount>
  <camera>
    <maker>Testmaker</maker>
    <model>Bench Body</model>
    <mount>Test Mount</mount>
    <cropfactor>1.0</cropfactor>
  </camera>
  <lens>
    <maker>Testmaker</maker>
    <model>Testmaker Bench 35mm f/2</model>
    <mount>Test Mount</mount>
    <cropfactor>1.0</cropfactor>
    <calibration>
      <distortion model="poly5" focal="35" k1="-0.08" k2="0.01"/>
      <vignetting model="pa" focal="35" aperture="2" distance="1000" k1="-0.4" k2="0" k3="0"/>
    </calibration>
  </lens>
</lensdatabase>)";

LensIdentity benchLens() { return {"Testmaker", "Bench Body", "Testmaker Bench 35mm f/2", 35, 2}; }

// The grid as the lens would have drawn it: a point at normalised radius r (1 = half the
// shorter side, lensfun's unit for a frame of the calibration's shape) shows the ideal
// picture at the radius ru with ru·(1 + k1·ru² + k2·ru⁴) = r.
Image distortedLikeTheLens(const Image& ideal, double k1, double k2) {
    const double cx = (ideal.width() - 1) / 2.0, cy = (ideal.height() - 1) / 2.0;
    const double unit = std::min(ideal.width(), ideal.height()) / 2.0;
    return remapped(ideal, ideal.extent(), [=](int y, int width, float* pts) {
        for (int x = 0; x < width; ++x) {
            const double dx = (x - cx) / unit, dy = (y - cy) / unit, r = std::hypot(dx, dy);
            double ru = r;
            for (int i = 0; i < 30; ++i) ru = r / (1 + k1 * ru * ru + k2 * std::pow(ru, 4));
            const double s = r > 0 ? ru / r : 1;
            pts[x * 2] = float(cx + dx * s * unit);
            pts[x * 2 + 1] = float(cy + dy * s * unit);
        }
    });
}

}  // namespace

TEST(LensDatabase, FindsTheLensOfItsCameraAndNothingElse) {
    const auto db = LensDatabase::fromXml(database);
    ASSERT_TRUE(db);
    EXPECT_TRUE(db->knows(benchLens()));
    auto other = benchLens();
    other.lens = "Unheard-of 600mm";
    EXPECT_FALSE(db->knows(other));
    EXPECT_FALSE(db->corrected(Image::constant({30, 20}, 0.5f, 0.5f, 0.5f), other));
    other = benchLens();
    other.model = "Other Body";
    EXPECT_FALSE(db->knows(other));
    other = benchLens();
    other.lens.clear();
    EXPECT_FALSE(db->knows(other));
    EXPECT_FALSE(LensDatabase::fromXml("<not lens data"));
}

TEST(LensDatabase, StraightensTheGridItsLensBent) {
    const auto db = LensDatabase::fromXml(database);
    ASSERT_TRUE(db);
    const Image ideal = test::lineGrid({1200, 800}, 80);
    const Image bent = distortedLikeTheLens(ideal, -0.08, 0.01);
    const double before = test::worstBend(bent);
    ASSERT_GT(before, 3.0);
    LensIdentity id = benchLens();
    id.aperture = 0;  // no vignetting without an aperture
    const auto straight = db->corrected(bent, id);
    ASSERT_TRUE(straight);
    EXPECT_EQ(straight->extent(), ideal.extent());
    EXPECT_LT(test::worstBend(*straight), 0.6) << "before " << before;
}

TEST(LensDatabase, BrightensTheCornersItsLensDarkened) {
    const auto db = LensDatabase::fromXml(database);
    ASSERT_TRUE(db);
    const Image wall = Image::constant({600, 400}, 0.3f, 0.3f, 0.3f);
    const auto fixed = db->corrected(wall, benchLens());
    ASSERT_TRUE(fixed);
    const float centre = fixed->pixel(300, 200)[1], corner = fixed->pixel(2, 2)[1];
    EXPECT_NEAR(centre, 0.3f, 0.01f);
    EXPECT_GT(corner, 0.3f * 1.3f);  // about 1 / (1 − 0.4) at the corner
    EXPECT_EQ(fixed->pixel(2, 2)[3], 1.0f);
}

TEST(LensDatabase, TheInstalledDataKnowsACommonLens) {
    const auto& db = LensDatabase::installed();
    EXPECT_TRUE(db.knows({"Canon", "Canon EOS 5D Mark II", "Canon EF 24-105mm f/4L IS USM", 50, 8}));
}

// Cameras by the names their files give: lensfun keys its data by the EXIF names, which the
// raw decoder shortens ("EOS 5D Mark IV" for "Canon EOS 5D Mark IV"); its own searches take
// either, and what is not found says why.
TEST(LensDatabase, FindsCamerasByTheirExifOrDecoderNamesAndSaysWhatItLacks) {
    const auto& db = LensDatabase::installed();
    using R = LensLookup::Result;
    struct Case {
        LensIdentity id;
        R result;
        std::string note;
    };
    auto exif = [](std::string make, std::string model, std::string lens) {
        LensIdentity id;
        id.make = std::move(make), id.model = std::move(model), id.lens = std::move(lens);
        id.focal = 50, id.aperture = 8;
        return id;
    };
    auto decoder = [](std::string make, std::string model, std::string lens) {
        LensIdentity id;
        id.rawMake = std::move(make), id.rawModel = std::move(model), id.rawLens = std::move(lens);
        id.focal = 50, id.aperture = 8;
        return id;
    };
    LensIdentity both = exif("NIKON CORPORATION", "NIKON D850", "");
    both.rawMake = "Nikon", both.rawModel = "D850", both.rawLens = "AF-S Nikkor 24-70mm f/2.8E ED VR";
    const Case cases[] = {
        {exif("Canon", "Canon EOS 5D Mark IV", "Canon EF 24-105mm f/4L IS USM"), R::found, ""},
        {exif("NIKON CORPORATION", "NIKON D850", "AF-S Nikkor 24-70mm f/2.8E ED VR"), R::found, ""},
        // A container whose EXIF the metadata reader cannot open: the decoder's names alone.
        {decoder("Canon", "EOS 5D Mark IV", "EF 24-105mm f/4L IS USM"), R::found, ""},
        {decoder("Nikon", "D850", "AF-S Nikkor 24-70mm f/2.8E ED VR"), R::found, ""},
        {both, R::found, ""},  // the lens only the decoder names
        {exif("Nobody", "Imaginary 1", "Any 50mm"), R::noCamera,
         "K-58 has no lens correction for the Nobody Imaginary 1; the photo is left uncorrected."},
        {exif("Canon", "Canon EOS 5D Mark IV", "Unheard-of 600mm f/11"), R::noLens,
         "K-58 has no lens correction for the Unheard-of 600mm f/11 on the Canon EOS 5D Mark IV; the photo is left "
         "uncorrected."},
        {exif("Canon", "Canon EOS 5D Mark IV", ""), R::noLensRecorded,
         "The photo doesn't say which lens took it, so K-58 can't correct it."},
    };
    for (const Case& c : cases) {
        const LensLookup found = db.lookup(c.id);
        const std::string name = c.id.model.empty() ? c.id.rawModel : c.id.model;
        EXPECT_EQ(found.result, c.result) << name << " " << c.id.lens << c.id.rawLens;
        EXPECT_EQ(found.note(c.id), c.note) << name;
        EXPECT_EQ(db.knows(c.id), c.result == R::found) << name;
        if (c.result == R::found) { EXPECT_FALSE(found.lens.empty()) << name; }
    }
    EXPECT_EQ(LensLookup{}.note({}), "The lens correction database isn't installed, so the photo is left uncorrected.");
}
