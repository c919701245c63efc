#include "platform/gain_map_read.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "engine/export_options.h"
#include "engine/hdr_gain.h"
#include "platform/codec.h"
#include "platform/error.h"
#include "platform/jpeg_memory.h"
#include "support/dng_writer.h"
#include "support/file_url.h"
#include "support/temp_dir.h"

using namespace k58;
using Bytes = std::vector<std::uint8_t>;

namespace gain_map_read_test {
namespace {

std::uint32_t be32(const Bytes& d, std::size_t at) {
    return (std::uint32_t(d[at]) << 24) | (std::uint32_t(d[at + 1]) << 16) | (std::uint32_t(d[at + 2]) << 8) | d[at + 3];
}
void putBe32(Bytes& d, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
}

std::size_t find(const Bytes& d, const std::string& s, std::size_t from = 0) {
    const auto it = std::search(d.begin() + std::ptrdiff_t(from), d.end(), s.begin(), s.end());
    return it == d.end() ? std::string::npos : std::size_t(it - d.begin());
}

constexpr Extent kSize{64, 40};

// A mid grey of 0.3 on the left half and `right` on the right.
Image halves(float right) {
    std::vector<float> px(kSize.pixelCount() * 4);
    for (int y = 0; y < kSize.height; ++y)
        for (int x = 0; x < kSize.width; ++x) {
            const float v = x < kSize.width / 2 ? 0.3f : right;
            float* p = &px[(std::size_t(y) * kSize.width + x) * 4];
            p[0] = p[1] = p[2] = v;
            p[3] = 1;
        }
    return Image::fromPixels(kSize, std::move(px));
}

// The finished SDR picture, bright on the right where the scene itself was three times white.
Image sdrPicture() { return halves(0.9f); }
Image sceneLight() { return halves(3.0f); }

// The gain the writers aim at for the scene's highlight.
float highlightGain() {
    float px[4] = {3, 3, 3, 1};
    Kernels::hdrGain(4)(px, 1);
    return px[0];
}

struct Written {
    test::TempDir dir;
    std::filesystem::path jpeg = dir / "hdr.jpg";
    std::filesystem::path heic = dir / "hdr.heic";
    Written() {
        const Image gain = HDRGain::gain(sceneLight(), EditSettings{}, kSize, 2);
        HDRGain::writeUltraHDRJPEG(sdrPicture(), ColourSpace::sRGB, gain, 2, Metadata{}, 0.92, jpeg);
        HDRGain::writeAppleHEIC(sdrPicture(), ColourSpace::sRGB, gain, 2, Metadata{}, 0.92, heic);
    }
};

}  // namespace

TEST(GainMapRead, ExpandingReachesAboveWhereTheSceneDidAndKeepsTheRest) {
    Written w;
    for (const auto& path : {w.jpeg, w.heic}) {
        const Image sdr = readImage(path);
        const auto hdr = HDRGain::readExpandedHDR(path);
        ASSERT_TRUE(hdr) << path;
        ASSERT_EQ(hdr->extent(), kSize);
        const Image flat = hdr->flattened();
        // Clear of the map's softened edge between the halves.
        for (const int y : {4, 20, 35}) {
            EXPECT_NEAR(flat.pixel(8, y)[1], sdr.pixel(8, y)[1], 0.004) << path << " row " << y;
            EXPECT_NEAR(flat.pixel(56, y)[1] / sdr.pixel(56, y)[1], highlightGain(), 0.05) << path << " row " << y;
            EXPECT_GT(flat.pixel(56, y)[1], 1.5f) << path;
            EXPECT_EQ(flat.pixel(56, y)[3], 1.0f);
        }
    }
}

// The Ultra HDR map holds the plain ratio of the two renditions, so a reader that follows the
// file's own values gets the highlight back at the gain the writer meant, within about one of
// the map's 8-bit steps (half a percent at two stops), not a percent brighter still by offsets
// the map never used.
TEST(GainMapRead, UltraHdrHighlightsReadBackAtTheGainWritten) {
    Written w;
    const auto found = HDRGain::findUltraHDRGainMap(test::fileBytes(w.jpeg));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->values.offsetSDR, 0);
    EXPECT_EQ(found->values.offsetHDR, 0);
    EXPECT_EQ(found->values.gamma, 1);
    const Image sdr = readImage(w.jpeg).flattened();
    const Image hdr = HDRGain::readExpandedHDR(w.jpeg)->flattened();
    for (const int y : {4, 20, 35})
        for (const int x : {52, 60})
            EXPECT_NEAR(hdr.pixel(x, y)[1] / (sdr.pixel(x, y)[1] * highlightGain()), 1.0, 0.007) << x << "," << y;
}

TEST(GainMapRead, TheSdrPictureIsTheOneWrittenWithoutAMap) {
    Written w;
    const auto plain = w.dir / "plain.jpg";
    const auto bytes = jpegData(sdrPicture(), ColourSpace::sRGB, 0.92);
    ASSERT_TRUE(bytes);
    test::writeFileBytes(plain, *bytes);
    EXPECT_EQ(readImage(w.jpeg).readBack(), readImage(plain).readBack());
    const Image heic = readImage(w.heic);
    for (const int x : {8, 56}) EXPECT_NEAR(heic.pixel(x, 20)[1], sdrPicture().pixel(x, 20)[1], 0.02) << x;
    // A file without a map gives none.
    EXPECT_FALSE(HDRGain::readExpandedHDR(plain));
}

TEST(GainMapRead, HeicMapAndMakerValuesAsWritten) {
    Written w;
    const auto apple = HDRGain::readAppleGainMap(test::fileBytes(w.heic));
    ASSERT_TRUE(apple);
    EXPECT_EQ(apple->map.width, 32);
    EXPECT_EQ(apple->map.height, 20);
    ASSERT_TRUE(apple->headroom());
    EXPECT_NEAR(*apple->headroom(), 4.0, 1e-3);
    EXPECT_NEAR(apple->maker.at(33), 1.0, 1e-6);
    EXPECT_NEAR(apple->maker.at(48), 1.0, 1e-6);
}

TEST(GainMapRead, ApplesHeadroomRule) {
    struct Case { double tag33, tag48, stops; };
    for (const Case c : {Case{1, 1, 2.0}, {1, 0.005, 2.65}, {0.5, 0.005, 1.7}, {0.5, 2, 1.399}, {1, 9, 0}})
        EXPECT_NEAR(HDRGain::appleHeadroomStops(c.tag33, c.tag48), c.stops, 1e-9) << c.tag33 << " " << c.tag48;
}

TEST(GainMapRead, ExpansionMaths) {
    const Image sdr = Image::constant({4, 1}, 0.5f, 0.25f, 0.1f);
    const HDRGain::GainBytes map{{0, 255}, 2, 1};
    // Apple: 1 + (H − 1)·m, m linear; the map stretched over the picture, held at its ends.
    const Image apple = HDRGain::expandedByAppleMap(sdr, map, 4).flattened();
    struct Case { int x; float gain; };
    for (const Case c : {Case{0, 1}, {1, 1.75f}, {2, 3.25f}, {3, 4}}) {
        EXPECT_NEAR(apple.pixel(c.x, 0)[0], 0.5f * c.gain, 1e-5) << c.x;
        EXPECT_NEAR(apple.pixel(c.x, 0)[2], 0.1f * c.gain, 1e-5) << c.x;
    }
    // A mid byte is sRGB-encoded: 128 is about 0.216 in linear terms.
    const Image mid = HDRGain::expandedByAppleMap(sdr, {{128}, 1, 1}, 5).flattened();
    EXPECT_NEAR(mid.pixel(2, 0)[0], 0.5f * (1 + 4 * 0.2158f), 1e-3);

    HDRGain::GainMapValues v;
    v.gainMapMax = 2;
    v.capacityMax = 2;
    const Image iso = HDRGain::expandedByISOMap(sdr, {{255}, 1, 1}, v).flattened();
    EXPECT_NEAR(iso.pixel(0, 0)[1], (0.25f + 1.0f / 64) * 4 - 1.0f / 64, 1e-5);
    v.gamma = 2;
    v.gainMapMin = -1;
    v.offsetSDR = v.offsetHDR = 0;
    const Image gamma = HDRGain::expandedByISOMap(sdr, {{64}, 1, 1}, v).flattened();
    const double r = std::sqrt(64.0 / 255.0);
    EXPECT_NEAR(gamma.pixel(0, 0)[0], 0.5 * std::exp2(-1 * (1 - r) + 2 * r), 1e-5);
    // EXIF orientation 6: a stored row of the map stands as a column, its first pixel on top.
    v = {};
    v.gainMapMax = 2;
    v.offsetSDR = v.offsetHDR = 0;
    const Image turned = HDRGain::expandedByISOMap(Image::constant({1, 2}, 0.5f, 0.5f, 0.5f), map, v, 6).flattened();
    EXPECT_NEAR(turned.pixel(0, 0)[0], 0.5f, 1e-5);
    EXPECT_NEAR(turned.pixel(0, 1)[0], 2.0f, 1e-5);
    // A map that does not match its own size leaves the picture as it is.
    EXPECT_EQ(HDRGain::expandedByAppleMap(sdr, {{1, 2, 3}, 2, 1}, 4).readBack(), sdr.readBack());
}

TEST(GainMapRead, XmpValues) {
    const std::string open = "<x:xmpmeta><rdf:RDF><rdf:Description xmlns:hdrgm=\"http://ns.adobe.com/hdr-gain-map/1.0/\"";
    const std::string close = "</rdf:Description></rdf:RDF></x:xmpmeta>";
    struct Case {
        const char* name;
        std::string packet;
        std::optional<HDRGain::GainMapValues> values;
    };
    // The writer's map is a plain ratio: no offsets; a packet that leaves them out takes the
    // format's 1/64.
    HDRGain::GainMapValues ours{0, 2, 1, 0, 0, 0, 2};
    HDRGain::GainMapValues defaults{0, 2, 1, 1.0 / 64, 1.0 / 64, 0, 2};
    HDRGain::GainMapValues elements{0.5, 3, 2, 0, 0.5, 0, 3};
    const Case cases[] = {
        {"our writer's packet", HDRGain::gainMapPacket(2), ours},
        {"defaults", open + " hdrgm:Version=\"1.0\" hdrgm:GainMapMax='2'>" + close, defaults},
        {"elements and a list", open + "><hdrgm:Version>1.0</hdrgm:Version><hdrgm:GainMapMin>0.5</hdrgm:GainMapMin>"
                                       "<hdrgm:GainMapMax><rdf:Seq><rdf:li>3</rdf:li><rdf:li>1</rdf:li></rdf:Seq>"
                                       "</hdrgm:GainMapMax><hdrgm:Gamma>2</hdrgm:Gamma><hdrgm:OffsetSDR>0"
                                       "</hdrgm:OffsetSDR><hdrgm:OffsetHDR> 0.5 </hdrgm:OffsetHDR>" + close,
         elements},
        {"no version", open + " hdrgm:GainMapMax=\"2\">" + close, std::nullopt},
        {"no largest boost", open + " hdrgm:Version=\"1.0\">" + close, std::nullopt},
        {"not a number", open + " hdrgm:Version=\"1.0\" hdrgm:GainMapMax=\"two\">" + close, std::nullopt},
        {"infinite", open + " hdrgm:Version=\"1.0\" hdrgm:GainMapMax=\"inf\">" + close, std::nullopt},
        {"gamma zero", open + " hdrgm:Version=\"1.0\" hdrgm:GainMapMax=\"2\" hdrgm:Gamma=\"0\">" + close, std::nullopt},
        {"HDR base", open + " hdrgm:Version=\"1.0\" hdrgm:GainMapMax=\"2\" hdrgm:BaseRenditionIsHDR=\"True\">" + close,
         std::nullopt},
        {"unclosed value", open + " hdrgm:Version=\"1.0\" hdrgm:GainMapMax=\"2", std::nullopt},
        {"the container's packet", HDRGain::containerPacket(1000), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(HDRGain::gainMapValues(c.packet), c.values) << c.name;
}

namespace {

// The primary's MPF segment as the writer places it: right after the container's APP1.
std::size_t mpfAt(const Bytes& file) { return 4 + ((std::size_t(file[4]) << 8) | file[5]); }

}  // namespace

TEST(GainMapRead, DamagedUltraHdrFilesGiveNoGainMap) {
    Written w;
    const Bytes good = test::fileBytes(w.jpeg);
    const std::size_t i = mpfAt(good);
    ASSERT_EQ(good[i + 1], 0xE2);
    const std::size_t header = i + 8;
    const std::uint32_t size = be32(good, i + 78), offset = be32(good, i + 82);
    const std::size_t start = header + offset;
    const auto found = HDRGain::findUltraHDRGainMap(good);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->offset, start);
    EXPECT_EQ(found->size, size);
    EXPECT_EQ(start + size, good.size());

    auto edited = [&](const std::function<void(Bytes&)>& change) {
        Bytes b = good;
        change(b);
        return b;
    };
    struct Case { const char* name; Bytes file; bool indexReads; };
    const Case cases[] = {
        {"cut inside the gain map", Bytes(good.begin(), good.end() - 10), false},
        {"cut at the end of the primary", Bytes(good.begin(), good.begin() + std::ptrdiff_t(start)), false},
        {"cut inside the index", Bytes(good.begin(), good.begin() + std::ptrdiff_t(i + 40)), false},
        {"offset one byte late", edited([&](Bytes& b) { putBe32(b, i + 82, offset + 1); }), false},
        {"offset past the end", edited([&](Bytes& b) { putBe32(b, i + 82, 0xFFFFFFF0u); }), false},
        {"offset zero", edited([&](Bytes& b) { putBe32(b, i + 82, 0); }), false},
        {"size past the end", edited([&](Bytes& b) { putBe32(b, i + 78, size + 1); }), false},
        {"size near 4 GiB", edited([&](Bytes& b) { putBe32(b, i + 78, 0xFFFFFFFFu); }), false},
        {"entries past the segment", edited([&](Bytes& b) { b[i + 16] = 0xFF; b[i + 17] = 0xFF; }), false},
        {"entry list past the segment", edited([&](Bytes& b) { putBe32(b, i + 50, 0xFFF0); }), false},
        {"first directory past the segment", edited([&](Bytes& b) { putBe32(b, i + 12, 0x7FFFFFFF); }), false},
        {"byte order damaged", edited([&](Bytes& b) { b[i + 8] = 'X'; }), false},
        {"no MPF segment", edited([&](Bytes& b) { b[i + 6] = 'X'; }), false},
        {"container segment runs past the end", edited([&](Bytes& b) { b[4] = 0xFF; b[5] = 0xFF; }), false},
        {"second image is no JPEG", edited([&](Bytes& b) { b[start] = 0; }), false},
        {"gain map without its XMP", edited([&](Bytes& b) { b[find(b, "xap/1.0", start) + 4] = '9'; }), false},
        {"gain map values damaged", edited([&](Bytes& b) { b[find(b, "GainMapMax=\"", start) + 12] = 'x'; }), false},
        // The index and values read, but the map's own scan is cut short.
        {"gain map scan cut short", edited([&](Bytes& b) {
             b.resize(b.size() - 120);
             putBe32(b, i + 78, size - 120);
         }), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HDRGain::findUltraHDRGainMap(c.file).has_value(), c.indexReads) << c.name;
        const auto path = w.dir / "damaged.jpg";
        test::writeFileBytes(path, c.file);
        std::optional<Image> hdr;
        try {
            hdr = HDRGain::readExpandedHDR(path);
        } catch (const QuillfernError&) {
            // A primary cut short is a photo that does not open, as readImage says.
        }
        EXPECT_FALSE(hdr) << c.name;
    }
    // A map larger than its picture is refused before it is decoded.
    const auto smallSdr = jpegData(Image::constant({16, 8}, 0.5f, 0.5f, 0.5f), ColourSpace::sRGB, 0.9);
    const auto bigMap = greyJpegData(Bytes(64 * 32, 200), {64, 32}, 0.9);
    test::writeFileBytes(w.dir / "big.jpg", HDRGain::ultraHDR(*smallSdr, *bigMap, 2));
    EXPECT_TRUE(HDRGain::findUltraHDRGainMap(test::fileBytes(w.dir / "big.jpg")));
    EXPECT_FALSE(HDRGain::readExpandedHDR(w.dir / "big.jpg"));

    // A picture and a map whose headers both claim 65000 × 65000 pixels: the map's few bytes
    // cannot hold that many, so nothing is allocated for it.
    auto claiming = [](Bytes jpeg) {
        for (std::size_t at = 2; at + 9 < jpeg.size(); ++at)
            if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xC0) {
                for (const std::size_t k : {at + 5, at + 7}) {
                    jpeg[k] = 0xFD;
                    jpeg[k + 1] = 0xE8;
                }
                break;
            }
        return jpeg;
    };
    const auto smallMap = greyJpegData(Bytes(8 * 8, 200), {8, 8}, 0.9);
    test::writeFileBytes(w.dir / "claims.jpg", HDRGain::ultraHDR(claiming(*smallSdr), claiming(*smallMap), 2));
    ASSERT_TRUE(HDRGain::findUltraHDRGainMap(test::fileBytes(w.dir / "claims.jpg")));
    EXPECT_FALSE(HDRGain::readExpandedHDR(w.dir / "claims.jpg"));
}

TEST(GainMapRead, EveryCutAndEveryDamagedIndexByteStaysInBounds) {
    Written w;
    const Bytes good = test::fileBytes(w.jpeg);
    for (std::size_t n = 0; n < good.size(); n += 37)
        EXPECT_FALSE(HDRGain::findUltraHDRGainMap(Bytes(good.begin(), good.begin() + std::ptrdiff_t(n)))) << n;
    const std::size_t i = mpfAt(good);
    for (std::size_t at = i; at < i + 90; ++at)
        for (const std::uint8_t v : {0x00, 0x7F, 0xFF}) {
            Bytes b = good;
            b[at] = v;
            if (const auto f = HDRGain::findUltraHDRGainMap(b)) {
                EXPECT_LE(f->offset + f->size, b.size()) << at;
                EXPECT_EQ(b[f->offset], 0xFF);
            }
        }
    const Bytes heic = test::fileBytes(w.heic);
    for (std::size_t n = 0; n < heic.size(); n += std::max<std::size_t>(heic.size() / 60, 1))
        EXPECT_FALSE(HDRGain::readAppleGainMap(Bytes(heic.begin(), heic.begin() + std::ptrdiff_t(n)))) << n;
}

// Bytes damaged at random in the headers, where the readers follow lengths and offsets;
// under the sanitizers a read out of bounds fails the run.
TEST(GainMapRead, RandomDamageToTheHeadersStaysInBounds) {
    Written w;
    std::uint64_t state = 7;
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return std::size_t(state >> 33);
    };
    struct Case { const char* name; Bytes file; std::size_t region; };
    const Case cases[] = {{"JPEG", test::fileBytes(w.jpeg), 700}, {"HEIC", test::fileBytes(w.heic), 900}};
    for (const Case& c : cases) {
        ASSERT_GT(c.file.size(), c.region) << c.name;
        for (int round = 0; round < 150; ++round) {
            Bytes b = c.file;
            for (std::size_t k = 0, n = 1 + next() % 4; k < n; ++k) b[next() % c.region] = std::uint8_t(next());
            if (c.name[0] == 'J') {
                if (const auto f = HDRGain::findUltraHDRGainMap(b)) {
                    EXPECT_LE(f->offset + f->size, b.size());
                }
                const auto path = w.dir / "random.jpg";
                test::writeFileBytes(path, b);
                try {
                    (void)HDRGain::readExpandedHDR(path);
                } catch (const QuillfernError&) {
                }
            } else if (const auto a = HDRGain::readAppleGainMap(b)) {
                EXPECT_EQ(a->map.data.size(), std::size_t(a->map.width) * std::size_t(a->map.height));
            }
        }
    }
}

TEST(GainMapRead, HeicWithoutTheMapsTypeOrMakerValuesGivesNone) {
    Written w;
    Bytes other = test::fileBytes(w.heic);
    const std::size_t urn = find(other, "aux:hdrgainmap");
    ASSERT_NE(urn, std::string::npos);
    other[urn + 4] = 'X';
    EXPECT_FALSE(HDRGain::readAppleGainMap(other));

    // The map without Apple's maker note: found, but without a headroom to expand by.
    const Image gain = HDRGain::gain(sceneLight(), EditSettings{}, kSize, 2);
    const HDRGain::GainBytes map = HDRGain::bytes(gain.applied(Kernels::gainToApple(4)), 0.5);
    Bytes file;
    ASSERT_TRUE(HDRGain::encodeAppleHEIC(sdrPicture(), ColourSpace::sRGB, map, 2, {}, Metadata{}, 0.9, file));
    const auto read = HDRGain::readAppleGainMap(file);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->maker.empty());
    EXPECT_FALSE(read->headroom());
    test::writeFileBytes(w.dir / "nomaker.heic", file);
    EXPECT_FALSE(HDRGain::readExpandedHDR(w.dir / "nomaker.heic"));
}

namespace {

// An EXIF block as libheif keeps it: a four-byte offset, then a TIFF structure whose IFD0
// points to an EXIF IFD holding `note` as the maker note.
Bytes exifWithNote(const Bytes& note, bool little) {
    Bytes t;
    auto u16 = [&](std::uint32_t v) {
        if (little) t.insert(t.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
        else t.insert(t.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
    };
    auto u32 = [&](std::uint32_t v) {
        if (little) { u16(v & 0xFFFF); u16(v >> 16); } else { u16(v >> 16); u16(v & 0xFFFF); }
    };
    const std::uint8_t order = little ? 'I' : 'M';
    t.insert(t.end(), {order, order});
    u16(42);
    u32(8);
    u16(1);  // IFD0 at 8: the EXIF pointer
    u16(0x8769); u16(4); u32(1); u32(26);
    u32(0);
    u16(1);  // EXIF IFD at 26: the maker note at 44
    u16(0x927C); u16(7); u32(std::uint32_t(note.size())); u32(44);
    u32(0);
    t.insert(t.end(), note.begin(), note.end());
    t.insert(t.begin(), 4, 0);
    return t;
}

// Apple's note with two signed rationals, tags 33 and 48, offsets from the note's start.
Bytes appleNote(std::uint32_t valuesAt, std::uint16_t count = 2) {
    Bytes n{'A', 'p', 'p', 'l', 'e', ' ', 'i', 'O', 'S', 0, 0, 1, 'M', 'M', 0, std::uint8_t(count)};
    auto entry = [&](std::uint16_t tag, std::uint32_t at) {
        n.insert(n.end(), {std::uint8_t(tag >> 8), std::uint8_t(tag), 0, 10, 0, 0, 0, 1});
        n.insert(n.end(), {std::uint8_t(at >> 24), std::uint8_t(at >> 16), std::uint8_t(at >> 8), std::uint8_t(at)});
    };
    entry(33, valuesAt);
    entry(48, valuesAt + 8);
    n.insert(n.end(), {0, 0, 0, 0});
    n.insert(n.end(), {0, 0, 0, 3, 0, 0, 0, 2});  // 1.5
    n.insert(n.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 4});  // −0.25
    return n;
}

}  // namespace

TEST(GainMapRead, MakerValuesFromDamagedExif) {
    using Values = std::map<int, double>;
    const Values both{{33, 1.5}, {48, -0.25}};
    struct Case { const char* name; Bytes exif; Values values; };
    Bytes cut = exifWithNote(appleNote(44), false);
    cut.resize(cut.size() - 6);
    Bytes notApple = exifWithNote(appleNote(44), true);
    notApple[4 + 44] = 'X';
    const Case cases[] = {
        {"big-endian", exifWithNote(appleNote(44), false), both},
        {"little-endian", exifWithNote(appleNote(44), true), both},
        {"second value past the note", exifWithNote(appleNote(52), false), {{33, -0.25}}},
        {"values far outside", exifWithNote(appleNote(0xFFFFFF00u), false), {}},
        {"entry count past the note", exifWithNote(appleNote(44, 200), false), {}},
        {"cut short", cut, {}},
        {"another maker", notApple, {}},
        {"empty", Bytes{}, {}},
        {"offset prefix past the end", Bytes{0xFF, 0xFF, 0xFF, 0xFF, 'M', 'M', 0, 42}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(HDRGain::appleMakerValues(c.exif.data(), c.exif.size()), c.values) << c.name;
}

namespace {

float brightestGreen(const Image& image) {
    const std::vector<float> px = image.readBack();
    float best = 0;
    for (std::size_t i = 1; i < px.size(); i += 4) best = std::max(best, px[i]);
    return best;
}

}  // namespace

// A raw photo's exposure is applied after its development, beneath the raw curve; the gain
// map must still see it, as the SDR rendering does.
TEST(GainMapRead, ARawPhotosExposureReachesItsGainMap) {
    test::TempDir dir;
    test::DngSpec spec;
    spec.width = 96;
    spec.height = 64;
    test::writeDng(dir / "raw.dng", spec);
    struct Case { double exposure; float least, most; };
    // The brightest quadrant has a luma under 0.5: no highlight at 0 EV, about 1.3 at +1.5 EV,
    // which the writer's roll-off gives a gain of about 1.3.
    for (const Case c : {Case{0, 0.99f, 1.02f}, {1.5, 1.2f, 1.5f}}) {
        for (const ExportFormat format : {ExportFormat::jpeg, ExportFormat::heic}) {
            EditSettings settings;
            settings.exposure = c.exposure;
            ExportOptions o;
            o.format = format;
            o.hdr = true;
            o.hdrStops = 2;
            const auto out = dir / (std::string("hdr.") + ext(format));
            ASSERT_TRUE(Engine().exportPhoto(test::urlOf(dir / "raw.dng"), settings, nullptr, o, out));
            const auto hdr = HDRGain::readExpandedHDR(out);
            ASSERT_TRUE(hdr) << ext(format);
            const float ratio = brightestGreen(*hdr) / brightestGreen(readImage(out));
            EXPECT_GE(ratio, c.least) << ext(format) << " at " << c.exposure << " EV";
            EXPECT_LE(ratio, c.most) << ext(format) << " at " << c.exposure << " EV";
        }
    }
}
}  // namespace gain_map_read_test
