// The pictures of a look pack are drawn in sRGB and say so with the profile every other export
// carries, so a browser or a viewer that manages colour shows them as drawn.
#include "packs/look_pack.h"
#include "packs/promo.h"

#include "engine/engine.h"
#include "platform/icc.h"
#include "support/other_reader.h"
#include "support/photo_writer.h"
#include "support/temp_dir.h"

#include <QColorSpace>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace k58;

namespace pack_pictures_profile_test {
namespace {

void needGui() {
    static int argc = 1;
    static char name[] = "test_packs";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

// The profile a JPEG carries, as Qt's own reader finds it.
std::vector<std::uint8_t> profileOf(const fs::path& file) {
    QImageReader reader(QString::fromStdString(file.string()));
    const QByteArray icc = reader.read().colorSpace().iccProfile();
    return std::vector<std::uint8_t>(icc.begin(), icc.end());
}

std::vector<fs::path> jpegsIn(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file() && e.path().extension() == ".jpg") out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

Look warmLook() {
    Look l;
    l.id = "w";
    l.name = "Warm";
    std::vector<float> cube;
    for (int b = 0; b < 3; ++b)
        for (int g = 0; g < 3; ++g)
            for (int r = 0; r < 3; ++r) cube.insert(cube.end(), {std::min(1.0f, r / 2.0f * 1.1f), g / 2.0f, b / 2.0f * 0.9f, 1.0f});
    l.cube = ColourCube(3, cube);
    return l;
}

}  // namespace

TEST(PackPictures, AJpegSaysItIsSrgbWithTheProfileOfEveryExport) {
    needGui();
    test::TempDir dir;
    QImage drawn(64, 48, QImage::Format_ARGB32_Premultiplied);  // drawn with no colour space of its own
    drawn.fill(QColor(200, 120, 40));
    QImage tagged = drawn;
    tagged.setColorSpace(QColorSpace(QColorSpace::SRgb));
    for (const auto& [picture, name] : {std::pair{drawn, "drawn.jpg"}, std::pair{tagged, "tagged.jpg"}}) {
        Promo::writeJPEG(picture, dir / name, 0.9);
        EXPECT_EQ(profileOf(dir / name), iccProfile(ColourSpace::sRGB)) << name;
    }
    if (!test::haveExiftool()) GTEST_SKIP() << "exiftool is not installed: the profile was read back by Qt only";
    EXPECT_EQ(test::exiftool({"-s3", "-ICC_Profile:ProfileDescription"}, dir / "drawn.jpg"), "sRGB IEC61966-2.1\n");
    EXPECT_EQ(test::exiftoolWarnings(dir / "drawn.jpg"), "");
}

TEST(PackPictures, EveryPreviewPromoAndCoverCarriesTheProfile) {
    needGui();
    test::TempDir dir;
    test::writeDatedJPEG(dir / "sample.jpg", std::nullopt, 240, 160);
    LookPack::Inputs in;
    in.looks = {warmLook()};
    in.samples = {QUrl::fromLocalFile(QString::fromStdString((dir / "sample.jpg").string()))};
    in.options.name = "Pack";
    in.options.lightroom = in.options.cube = in.options.captureOne = in.options.dctl = in.options.videoLog =
        in.options.sliderVideo = in.options.zip = in.options.cameraMatched = false;
    in.options.previews = in.options.promo = true;
    fs::create_directories(dir / "out");
    const Engine engine;
    const auto report = LookPack::build(in, engine, dir / "out", [](double, const std::string&) {});
    const std::vector<fs::path> pictures = jpegsIn(report.folder);
    ASSERT_GE(pictures.size(), 4u) << "previews, promo pictures and the cover";
    for (const fs::path& p : pictures) EXPECT_EQ(profileOf(p), iccProfile(ColourSpace::sRGB)) << p;
    if (!test::haveExiftool()) GTEST_SKIP() << "exiftool is not installed: the profiles were read back by Qt only";
    for (const fs::path& p : pictures)
        EXPECT_EQ(test::exiftool({"-s3", "-ICC_Profile:ProfileDescription"}, p), "sRGB IEC61966-2.1\n") << p;
}

}  // namespace pack_pictures_profile_test
