#include "packs/promo_job.h"

#include "engine/engine.h"
#include "support/photo_writer.h"
#include "support/temp_dir.h"

#include <QGuiApplication>
#include <QImageReader>
#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using namespace k58;

namespace promo_job_test {
namespace {

void needGui() {
    static int argc = 1;
    static char name[] = "test_packs";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

QUrl url(const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }

std::vector<std::string> names(const PromoResult& r) {
    std::vector<std::string> out;
    for (const auto& p : r.made) out.push_back(p.filename().string());
    return out;
}

}  // namespace

TEST(PromoJob, BaseNames) {
    Look look;
    look.name = "Warm/Film: Summer";
    EXPECT_EQ(promoBaseName(look), "Warm-Film- Summer");
    look.name = " Dusk\t";
    EXPECT_EQ(promoBaseName(look), "Dusk");
    EXPECT_EQ(promoBaseName(std::nullopt), "Edit");
    EXPECT_EQ(promoMessage({{"a"}, {}}), "Made 1 promo file");
    EXPECT_EQ(promoMessage({}), "Made 0 promo files");
}

TEST(PromoJob, SlidesAndPicturesOfTheLoadedSamples) {
    needGui();
    test::TempDir dir;
    test::writeDatedJPEG(dir / "one.jpg", std::nullopt, 240, 160);
    std::ofstream(dir / "broken.jpg") << "\xff\xd8 no";
    test::writeDatedJPEG(dir / "tall.jpg", std::nullopt, 160, 240);
    PromoJob job;
    job.samples = {url(dir / "one.jpg"), url(dir / "broken.jpg"), url(dir / "tall.jpg")};
    job.video = false;
    job.brand = "Ann";
    job.folder = dir / "out";
    fs::create_directories(job.folder);
    static const Engine engine;
    const PromoResult r = makePromo(job, engine);
    EXPECT_EQ(names(r), (std::vector<std::string>{"Edit \u2013 01 cover.jpg", "Edit \u2013 02.jpg",
                                                  "Edit \u2013 before-after 1.jpg", "Edit \u2013 03.jpg",
                                                  "Edit \u2013 before-after 2.jpg"}));
    ASSERT_EQ(r.problems.size(), 1u);  // the photo that does not read
    EXPECT_NE(r.problems[0].find("broken.jpg"), std::string::npos);
    auto sizeOf = [&](const char* name) { return QImageReader(QString::fromStdString((job.folder / name).string())).size(); };
    EXPECT_EQ(sizeOf("Edit \u2013 02.jpg"), QSize(1080, 1350));
    EXPECT_EQ(sizeOf("Edit \u2013 before-after 1.jpg"), QSize(2048, 1365));
    EXPECT_EQ(sizeOf("Edit \u2013 before-after 2.jpg"), QSize(1365, 2048));
}
}  // namespace promo_job_test
