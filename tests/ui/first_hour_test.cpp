// What a photographer meets in the first hour with the window, each in their words: a
// private support folder, the offscreen platform and photos made by our own code.
#include "library/cull_actions.h"
#include "library/culler.h"
#include "menu_host_fixture.h"
#include "model/app_model.h"
#include "model_fixture.h"
#include "platform/files.h"
#include "support/photo_writer.h"
#include "ui/library/grid_cell.h"
#include "ui/library/library_grid_model.h"
#include "ui/menu_bar.h"
#include "ui/strip/photo_strip.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenuBar>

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

TEST_F(FirstHour, ADamagedPhotoSaysWhyAndTheKeysStillMoveOn) {
    const fs::path shoot = t.dir / "shoot";
    writeDatedJPEG(shoot / "a.jpg");
    writeFileAtomically(shoot / "empty.jpg", "");
    writeDatedJPEG(shoot / "b.jpg");
    {  // a JPEG cut off half-way
        std::string whole = bytesOf(shoot / "a.jpg");
        writeFileAtomically(shoot / "cut.jpg", whole.substr(0, whole.size() / 2));
    }
    writeFileAtomically(shoot / "notes.dng", "not a raw file at all");
    const std::vector<std::string> names{"a.jpg", "empty.jpg", "b.jpg", "cut.jpg", "notes.dng"};
    std::vector<PhotoItem> items;
    for (const auto& n : names) items.push_back(PhotoItem{urlOf(shoot / n)});
    model.setPhotos(items);

    // Each tile of a damaged file gets its badge and says why on hover.
    for (const auto& n : names) model.wantThumb(urlOf(shoot / n));
    settle();
    LibraryGridModel grid(model);
    PhotoStripModel strip(model);
    strip.reload();
    struct {
        const char* name;
        const char* reason;  // empty: a sound photo
    } cases[] = {{"a.jpg", ""}, {"empty.jpg", "empty"}, {"cut.jpg", "cut short"}, {"notes.dng", "isn't a raw file"}};
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        const QUrl url = urlOf(shoot / c.name);
        const int row = *grid.rowOf(url);
        const QString tip = grid.data(grid.index(row), Qt::ToolTipRole).toString();
        if (!*c.reason) {
            EXPECT_FALSE(model.unreadable().count(url));
            EXPECT_TRUE(tip.isEmpty());
            continue;
        }
        ASSERT_TRUE(model.unreadable().count(url));
        EXPECT_TRUE(tip.contains("can't be read")) << tip.toStdString();
        EXPECT_TRUE(tip.contains(c.reason)) << tip.toStdString();
        EXPECT_TRUE(strip.data(strip.index(strip.rowOf(row)), Qt::ToolTipRole).toString().contains(c.reason));
    }

    // Opening one shows the reason where the photo would be, and Left, Right and G still work.
    QMainWindow window;
    FakeHost host;
    MenuBarBinder menus(model, host, window.menuBar());
    model.select(1);
    settle();
    EXPECT_FALSE(model.hasPhoto());
    ASSERT_TRUE(model.errorMessage());
    EXPECT_NE(model.errorMessage()->find("empty"), std::string::npos) << *model.errorMessage();
    for (const char* path : {"Photo \u203a Next Photo", "Photo \u203a Previous Photo", "Photo \u203a Show Grid"}) {
        QAction* a = menus.action(path);
        ASSERT_NE(a, nullptr) << path;
        EXPECT_TRUE(a->isEnabled()) << path;
    }
    menus.action("Photo \u203a Next Photo")->trigger();
    settle();
    EXPECT_EQ(model.currentIndex(), 2);
    EXPECT_TRUE(model.hasPhoto());
    EXPECT_FALSE(model.errorMessage());
}

TEST_F(FirstHour, OpeningADamagedPhotoFromTheCommandLineStillShowsTheWindow) {
    writeFileAtomically(t.dir / "empty.jpg", "");
    const std::string png = (t.dir / "window.png").string();
    auto r = runK58({"--open", (t.dir / "empty.jpg").string(), "--snapshot", png, "--quit", "--wait", "0.2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(png)) << r.out;
}

TEST_F(FirstHour, CullingGivesADamagedPhotoNoBlurryBadgeAndNoGroup) {
    // Two frames of a burst with a damaged one between them, all taken the same second.
    CullProbe sharp{.sharpness = 0.02, .taken = Date{100}};
    CullProbe damaged{.unreadable = true};
    damaged.taken = Date{100};
    const auto r = Culler::organise({sharp, damaged, sharp});
    ASSERT_EQ(r.size(), 3u);
    EXPECT_TRUE(r[1].unreadable);
    EXPECT_FALSE(r[1].blurry);
    EXPECT_FALSE(r[1].best);
    EXPECT_EQ(r[1].stackSize, 1);
    EXPECT_NE(r[1].stack, r[0].stack);
    EXPECT_NE(r[1].stack, r[2].stack);
    EXPECT_TRUE(cullBadges(r[1]).empty());
    EXPECT_EQ(cullSummary(r), "2 groups \u00b7 0 blurry \u00b7 0 with eyes closed \u00b7 1 can't be read");
}

}  // namespace
}  // namespace k58::test
