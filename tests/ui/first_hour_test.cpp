// What a photographer meets in the first hour with the window, each in their words: a
// private support folder, the offscreen platform and photos made by our own code.
#include "model/app_model.h"
#include "platform/files.h"
#include "support/photo_writer.h"
#include "ui_fixture.h"
#include "model_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <fstream>
#include <sstream>

namespace k58::test {
namespace {

namespace fs = std::filesystem;

QUrl urlOf(const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }

std::string bytesOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class FirstHour : public ::testing::Test {
protected:
    FirstHour() { ensureApplication(); }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            t.scheduler.settle();
            QCoreApplication::processEvents();
        }
    }
    TestModel t;
    AppModel& model = t.model;
};

TEST_F(FirstHour, AnExportNeverTakesTheCameraJpegsName) {
    // The camera wrote coffee.jpg beside its raw; both are in the library.
    const fs::path shoot = t.dir / "shoot";
    writeDatedJPEG(shoot / "coffee.jpg");
    writeDatedJPEG(shoot / "coffee.png");
    const std::string camera = bytesOf(shoot / "coffee.jpg");
    model.setPhotos({PhotoItem{urlOf(shoot / "coffee.png")}, PhotoItem{urlOf(shoot / "coffee.jpg")}});

    ExportOutput jpeg;
    jpeg.options.format = ExportFormat::jpeg;
    std::optional<ExportDestinationRequest> asked;
    std::optional<fs::path> answer;
    model.chooseExportDestination = [&](const ExportDestinationRequest& r) {
        asked = r;
        return answer;
    };
    EXPECT_FALSE(model.enqueueExport({urlOf(shoot / "coffee.png")}, {jpeg}, "coffee.png", std::nullopt));
    ASSERT_TRUE(asked);
    ASSERT_TRUE(asked->singleFile);
    EXPECT_EQ(asked->startFolder, shoot);
    EXPECT_EQ(asked->proposedName, "coffee 2.jpg") << "the proposed name is free";

    // Choosing the camera's JPEG anyway writes nothing over it, and says why.
    answer = shoot / "coffee.jpg";
    EXPECT_FALSE(model.enqueueExport({urlOf(shoot / "coffee.png")}, {jpeg}, "coffee.png", std::nullopt));
    settle();
    EXPECT_TRUE(model.exportJobs().empty());
    EXPECT_EQ(bytesOf(shoot / "coffee.jpg"), camera);
    EXPECT_NE(model.toast().value_or("").find("coffee.jpg is a photo in your library"), std::string::npos)
        << model.toast().value_or("");

    // A folder export into the shoot's own folder takes a free name too.
    ExportOutput web = jpeg;
    web.options.longEdge = 16;
    ASSERT_TRUE(model.enqueueExport({urlOf(shoot / "coffee.png"), urlOf(shoot / "coffee.jpg")}, {web}, "2 photos",
                                    shoot));
    settle();
    EXPECT_EQ(bytesOf(shoot / "coffee.jpg"), camera);
    EXPECT_TRUE(fs::exists(shoot / "coffee 2.jpg"));
    EXPECT_TRUE(fs::exists(shoot / "coffee 3.jpg"));
}

}  // namespace
}  // namespace k58::test
