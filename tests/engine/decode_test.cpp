/*
 * Checks decoding against small pictures the tests make themselves: a gradient written as a JPEG,
 * DNGs built from a spec, and files that are broken on purpose. The first tests cover the facts
 * read from a file's name and metadata, the later ones the pixels that decoding, proxies and
 * scaling return. Tests that need files write them into their own TempDir first and then go
 * through a file URL. The exposure test also runs the engine, because the decode key and the edit
 * settings have to agree on which of them applies exposure.
 */
#include "edit/edit_keys.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "platform/codec.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/metadata.h"
#include "support/file_url.h"
#include "support/dng_writer.h"
#include "support/temp_dir.h"

#include <QUrl>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace k58;
using k58::test::TempDir;

namespace decode_test {
namespace {
using k58::test::urlOf;

// Red rises with x and green with y, both stopping short of 1: at width 40 the last column has red
// 39/40 = 0.975. Blue and alpha are constant.
Image gradient(int w, int h) {
    std::vector<float> px(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
            p[0] = float(x) / float(w);
            p[1] = float(y) / float(h);
            p[2] = 0.25f;
            p[3] = 1;
        }
    return Image::fromPixels({w, h}, std::move(px));
}
}  // namespace

TEST(SourceInfo, SeedIsTheFileNameHash) {
    EXPECT_EQ(SourceInfo::seedOf(""), 805);
    EXPECT_EQ(SourceInfo::seedOf("DSC00001.ARW"), SourceInfo::seedOf("DSC00001.ARW"));
    // Letters outside ASCII count as themselves and are not folded to a plain spelling before
    // hashing.
    EXPECT_NE(SourceInfo::seedOf("Größe.jpg"), SourceInfo::seedOf("Grosse.jpg"));
    QUrl copy = urlOf("/photos/a.jpg");
    // The fragment tells copies of one photo apart. It must reach neither the seed nor the stored
    // URL, so a copy gets the same seed as its original.
    copy.setFragment("copy-2");
    EXPECT_EQ(SourceInfo::read(copy).seed, SourceInfo::seedOf("a.jpg"));
    EXPECT_EQ(SourceInfo::read(copy).url, urlOf("/photos/a.jpg"));
}

TEST(SourceInfo, CameraLineFromMetadata) {
    Metadata md;
    EXPECT_EQ(SourceInfo::cameraLine(md), "");
    ASSERT_TRUE(md.setText("Exif.Image.Model", "  Vela X1  "));
    EXPECT_EQ(SourceInfo::cameraLine(md), "Vela X1");
    md.setText("Exif.Photo.LensModel", "35mm F1.4");
    // Metadata holds fractions, and the line rounds them: 354/10 = 35.4 becomes 35 mm and 283/100
    // = 2.83 becomes ƒ/2.8.
    md.setText("Exif.Photo.FocalLength", "354/10");
    md.setText("Exif.Photo.FNumber", "283/100");
    md.setText("Exif.Photo.ExposureTime", "1/250");
    md.setText("Exif.Photo.ISOSpeedRatings", "200");
    EXPECT_EQ(SourceInfo::cameraLine(md), "Vela X1 · 35mm F1.4 · 35 mm · ƒ/2.8 · 1/250 s · ISO 200");
    // An exposure longer than a second is shown as a decimal, 5/2 as 2.5 s, and a whole aperture
    // drops its decimal, 8/1 as ƒ/8.
    md.setText("Exif.Photo.ExposureTime", "5/2");
    md.setText("Exif.Photo.FNumber", "8/1");
    EXPECT_EQ(SourceInfo::cameraLine(md), "Vela X1 · 35mm F1.4 · 35 mm · ƒ/8 · 2.5 s · ISO 200");
}

TEST(SourceInfo, OrdinaryPhotoAndRawFacts) {
    TempDir dir;
    WriteOptions o;
    o.metadata.setText("Exif.Image.Model", " Vela X1 ");
    writeImage(gradient(40, 30), dir / "p.jpg", o);
    SourceInfo jpg = SourceInfo::read(urlOf(dir / "p.jpg"));
    EXPECT_FALSE(jpg.isRAW);
    EXPECT_EQ(jpg.pixelSize, (Size{40, 30}));
    EXPECT_EQ(jpg.model, "Vela X1");
    EXPECT_EQ(jpg.asShotKelvin, 5500);

    test::DngSpec spec;
    // Orientation 6 is a quarter turn, so width and height swap between the stored and the upright
    // picture.
    spec.orientation = 6;
    test::writeDng(dir / "r.dng", spec);
    SourceInfo raw = SourceInfo::read(urlOf(dir / "r.dng"));
    EXPECT_TRUE(raw.isRAW);
    EXPECT_EQ(raw.pixelSize, (Size{48, 64}));  // turned upright
    EXPECT_FALSE(raw.isHDR);

    // A raw name the decoder cannot open keeps the defaults.
    writeFileAtomically(dir / "broken.NEF", "not a raw file");
    SourceInfo broken = SourceInfo::read(urlOf(dir / "broken.NEF"));
    // The content is plain text, so only the file's name can have marked it as raw.
    EXPECT_TRUE(broken.isRAW);
    EXPECT_EQ(broken.asShotKelvin, 5500);
    EXPECT_EQ(broken.pixelSize, (Size{0, 0}));
}

TEST(Decode, FailuresNameTheFile) {
    TempDir dir;
    writeFileAtomically(dir / "notes.dng", "this is text");
    writeImage(gradient(32, 24), dir / "whole.jpg", WriteOptions{});
    auto bytes = *readFile(dir / "whole.jpg");
    // The first third keeps the start of a valid JPEG but not all its picture data, so a partly
    // decoded picture has to count as a failure too.
    writeFileAtomically(dir / "cut.jpg", bytes.substr(0, bytes.size() / 3));
    writeFileAtomically(dir / "empty.png", "");
    const char* names[] = {"missing.jpg", "notes.dng", "cut.jpg", "empty.png"};
    for (const char* name : names) {
        try {
            Decoding::decode(urlOf(dir / name), std::nullopt, DecodeKey{});
            // This records the failure without leaving the test, so the remaining names are still
            // tried.
            ADD_FAILURE() << name << " decoded";
        } catch (const QuillfernError& e) {
            // The message quotes the bare file name in curly quotes, without the folder.
            EXPECT_EQ(e.message(), std::string("K-58 can't open \u201C") + name + "\u201D.") << name;
        }
    }
}

TEST(Decode, RawDevelopsUprightAndProxiesScale) {
    TempDir dir;
    test::DngSpec spec;
    spec.orientation = 6;
    test::writeDng(dir / "r.dng", spec);
    Image full = Decoding::decode(urlOf(dir / "r.dng"), std::nullopt, DecodeKey{});
    EXPECT_EQ(full.extent(), (Extent{48, 64}));
    Image proxy = Decoding::makeProxy(urlOf(dir / "r.dng"), 32, DecodeKey{});
    // The upright picture is 48 by 64, so a long edge of 32 halves it.
    EXPECT_EQ(proxy.extent().longEdge(), 32);
    // The proxy's pixels are already worked out, with no kernel left to run at each later use.
    EXPECT_FALSE(proxy.hasPendingKernels());
    // Brighter decode exposure doubles linear light.
    DecodeKey brighter;
    // Exposure counts in stops, so 1 means a factor of two; green is compared at one pixel inside
    // the picture.
    brighter.exposure = 1;
    Image bright = Decoding::decode(urlOf(dir / "r.dng"), std::nullopt, brighter);
    auto a = full.pixel(10, 50), b = bright.pixel(10, 50);
    EXPECT_NEAR(b[1] / a[1], 2.0, 0.05);
    // Scaling never enlarges: 1000 is more than the long edge of 64, so the size stays.
    EXPECT_EQ(Decoding::scaled(full, 1000).extent(), full.extent());
}

// A raw photo's exposure is the engine's: on a picture developed at 0 it gives what
// developing the raw with that exposure gives, within one 8-bit code, so the picture
// does not change when a drag ends.
TEST(Decode, RawExposureInTheEngineMatchesDevelopingWithIt) {
    TempDir dir;
    test::DngSpec spec;
    spec.width = 96;
    spec.height = 64;
    spec.scene = [](double u, double v) {  // every level from deep shadow to highlights
        return std::array<double, 3>{0.002 + 0.9 * u * u, 0.01 + 0.7 * u * v, 0.3 * (1 - v) + 0.05};
    };
    test::writeDng(dir / "r.dng", spec);
    const QUrl url = urlOf(dir / "r.dng");
    const SourceInfo info = SourceInfo::read(url);
    ASSERT_TRUE(info.isRAW);
    const Engine engine;
    // The largest difference of two pictures in 8-bit display-encoded codes, unrounded.
    auto largestDifference = [](const Image& a, const Image& b) {
        // Clamping comes first, so two values above 1 count as equal. The sRGB curve then spreads
        // the shadows: linear 0.5 gives about 187.5 of 255.
        auto encoded = [](float v) {
            v = std::clamp(v, 0.0f, 1.0f);
            return 255 * (v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1 / 2.4f) - 0.055f);
        };
        const std::vector<float> pa = a.readBack(), pb = b.readBack();
        float most = 0;
        // The loop runs to the first picture's size and indexes both, so the two must have the
        // same extent.
        for (std::size_t i = 0; i < pa.size(); ++i) most = std::max(most, std::abs(encoded(pa[i]) - encoded(pb[i])));
        return most;
    };
    EditSettings plain;
    // With these effects at zero, exposure is the only edit set here that differs between rounds.
    plain.sharpening = plain.grain = plain.halation = plain.vignette = 0;
    const DecodeKey atZero = plain.decodeKey(true);
    const Image developedAtZero = Decoding::decode(url, std::nullopt, atZero);
    for (double exposure : {-2.0, -0.35, 0.6, 1.5, 3.0}) {
        EditSettings s = plain;
        s.exposure = exposure;
        ASSERT_EQ(s.decodeKey(true), atZero) << "exposure never asks for a new development";
        DecodeKey withExposure = atZero;
        // Set by hand, since the settings' own key leaves exposure out.
        withExposure.exposure = exposure;
        const Image developed = Decoding::decode(url, std::nullopt, withExposure);
        const Image byDecoder = engine.process(developed, s, Cubes{}, info, withExposure, {}).value();
        // Both calls ask for the same exposure, and the key says how much the pixels already
        // carry. At 1.5 the first picture has nothing left to add, while this one, developed at 0,
        // needs all 1.5.
        const Image byEngine = engine.process(developedAtZero, s, Cubes{}, info, atZero, {}).value();
        EXPECT_LT(largestDifference(byDecoder, byEngine), 1) << "exposure " << exposure;
    }
}

// An opaque picture scaled for the preview stays opaque to the bit, so the kernels' quick
// path for opaque pixels applies, as it does scaled plainly; one whose alphas are a few
// millionths off 1 is made opaque; colours are the filter's, and a partial alpha is kept.
TEST(Decode, ScaledOpaqueKeepsAnOpaquePictureOpaque) {
    const Image opaque = gradient(600, 400);
    struct Case {
        double longEdge;
        float alpha;  // of every source pixel
    };
    for (const Case c : {Case{403, 1.0f}, Case{215, 1.0f}, Case{403, 0.9999996f}, Case{403, 0.5f}}) {
        SCOPED_TRACE(c.longEdge);
        // Colour is multiplied along with alpha because pixels are premultiplied.
        const Image source = c.alpha == 1 ? opaque : opaque.applied([a = c.alpha](float* px, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i, px += 4)
                for (int k = 0; k < 4; ++k) px[k] *= a;
        });
        const std::vector<float> plain = Decoding::scaled(source, c.longEdge).readBack();
        const std::vector<float> kept = Decoding::scaledOpaque(source, c.longEdge).readBack();
        ASSERT_EQ(plain.size(), kept.size());
        std::size_t offOne = 0, wrong = 0;
        for (std::size_t i = 0; i < kept.size(); i += 4) {
            offOne += plain[i + 3] != 1;
            // Colours must equal the plain filter's exactly, so making alpha 1 may not rescale
            // them.
            for (int k = 0; k < 3; ++k) wrong += kept[i + k] != plain[i + k];
            // 0.9999996 falls on this side and must come out as exactly 1; 0.5 takes the other
            // branch and may drift by 0.00001.
            if (c.alpha > 0.99999f) wrong += kept[i + 3] != 1;
            else wrong += std::abs(kept[i + 3] - c.alpha) > 1e-5f;
        }
        EXPECT_EQ(wrong, 0u);
        if (c.alpha == 1) {
            EXPECT_EQ(offOne, 0u) << "the plain filter rounds an opaque picture's alpha off 1";
        }
    }
}
}  // namespace decode_test
