#include "engine/source_info.h"
#include "engine/histogram.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_open_photo_set.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_photo_source.h"
#include "model/core_calls_view_mode.h"
#include "model/core_calls_zoom.h"
#include "model/core_calls_compare.h"
#include "model/core_calls_photo_view.h"
#include "model/core_calls_display.h"
#include "model/core_calls_window.h"
#include "model_fixture.h"
#include "model/render_model.h"
#include "model/looks_calls.h"
#include "platform/defaults_store.h"
#include "platform/icc.h"
#include "support/run_exe.h"
#include "support/temp_dir.h"
#include "ui/window/main_window.h"
#include "engine/screen_picture.h"
#include "ui/photo/fit_drawing.h"
#include "ui/controls/photo_geometry.h"
#include "ui/photo/photo_stage.h"
#include "ui/photo/screen_colour.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

namespace k58::test {
namespace {

TEST(PhotoGeometry, FitMatViewportAndZoom) {
    EXPECT_EQ(PhotoGeometry::photoArea({1000, 500}, true), (Rect{{90, 45}, {820, 410}}));
    Rect fitted{{90, 100}, {820, 300}};
    Rect mat = PhotoGeometry::matRect(fitted);  // 8 % of 820
    EXPECT_NEAR(mat.origin.x, 24.4, 1e-9);
    EXPECT_NEAR(mat.origin.y, 34.4, 1e-9);
    EXPECT_NEAR(mat.size.width, 951.2, 1e-9);
    EXPECT_EQ(PhotoGeometry::matRect({{30, 100}, {820, 300}}).origin.x, 0);           // the free space beside
    EXPECT_EQ(PhotoGeometry::viewport({50, 600}, 2), (Size{200, 1200}));
    // At 100 % with backing 1 the centre's photo pixel sits at the view's centre.
    Rect p = PhotoGeometry::zoomPicture({800, 600}, {4000, 3000}, {0.5, 0.5}, 1, 1);
    EXPECT_EQ(p, (Rect{{-1600, -1200}, {4000, 3000}}));
    Rect z = RenderModel::zoomRect({4000, 3000}, {800, 600}, {0.5, 0.5});
    EXPECT_EQ(PhotoGeometry::zoomImageTarget({800, 600}, {4000, 3000}, {0.5, 0.5}, 1, 1, z), (Rect{{0, 0}, {800, 600}}));
    // At 200 % on a backing of 2 a photo pixel is one point.
    Rect twice = PhotoGeometry::zoomImageTarget({400, 300}, {4000, 3000}, {0.25, 0.5}, 2, 2,
                                                RenderModel::zoomRect({4000, 3000}, {400, 300}, {0.25, 0.5}));
    EXPECT_EQ(twice, (Rect{{0, 0}, {400, 300}}));
    EXPECT_DOUBLE_EQ(PhotoGeometry::split(-5, 100), 0.02);
    EXPECT_DOUBLE_EQ(PhotoGeometry::split(500, 100), 0.98);
}

// The dominant channel of a pixel: 0 red, 1 green, 2 blue.
int dominant(QRgb c) {
    int r = qRed(c), g = qGreen(c), b = qBlue(c);
    if (r > g + 60 && r > b + 60) return 0;
    if (g > r + 60 && g > b + 60) return 1;
    if (b > r + 60 && b > g + 60) return 2;
    return -1;
}

// The main window on a synthetic photo: red on the left half, blue on the right; its before
// image is green. Written to PNG and read back at points the zoom geometry names.
class WindowPhoto : public ::testing::Test {
protected:
    WindowPhoto() : defaults(dir / "defaults.json"), modelOwner(makeModel(&scheduler, &defaults)) {
        ensureApplication();
        std::vector<float> px(std::size_t(W) * H * 4);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                float* p = &px[(std::size_t(y) * W + x) * 4];
                p[0] = x < W / 2 ? 0.8f : 0.02f;
                p[1] = 0.02f;
                p[2] = x < W / 2 ? 0.02f : 0.8f;
                p[3] = 1;
            }
        core_calls::setPhotos(model, {PhotoItem{QUrl::fromLocalFile((dir / "synthetic.jpg").string().c_str())}});
        core_calls::setCurrentIndex(model, 0);
        SourceInfo info;
        info.pixelSize = {double(W), double(H)};
        core_calls::setInfo(model, info);
        core_calls::setHasPhoto(model, true);
        window = std::make_unique<MainWindow>(model);
        window->resize(1400, 900);
        window->show();
        core_calls::setDisplay(model, std::make_shared<const Image>(Image::fromPixels({W, H}, std::move(px))));
        core_calls::setOriginal(model, std::make_shared<const Image>(Image::constant({W, H}, 0.02f, 0.6f, 0.02f)));
        settle();
    }
    void settle() {
        for (int i = 0; i < 5; ++i) {
            scheduler.settle();
            QCoreApplication::processEvents();
        }
    }
    // The window as a PNG, read back.
    QImage shot(const char* name) {
        settle();
        std::string path = (dir / name).string();
        EXPECT_TRUE(window->grab().save(QString::fromStdString(path), "PNG"));
        QImage back(QString::fromStdString(path));
        EXPECT_FALSE(back.isNull());
        return back.convertToFormat(QImage::Format_RGB32);
    }
    // A point of the photo stage in window pixels.
    QPoint at(QPointF stagePoint, const QImage& png) {
        auto* stage = static_cast<PhotoStage*>(window->photoArea());
        QPointF p = stage->mapTo(window.get(), stagePoint);
        double k = png.width() / double(window->width());
        return QPoint(int(p.x() * k), int(p.y() * k));
    }
    PhotoStage* stage() { return static_cast<PhotoStage*>(window->photoArea()); }

    static constexpr int W = 1200, H = 800;
    TempDir dir;
    ManualScheduler scheduler;
    DefaultsStore defaults;
    OwnedModel modelOwner;
    ModelState& model = *modelOwner;
    std::unique_ptr<MainWindow> window;
};

// During a drag previews can arrive faster than they are converted for the screen: each
// finished conversion is still shown (the picture keeps moving), and the newest wins.
// The shadow under the photo fades smoothly from its edge (it was once a flat grey band as
// deep as the drop), reaches no further than its blur, and is the same on both sides.
TEST(PhotoShadow, FadesFromTheEdgeAndIsEvenOnBothSides) {
    const QRectF photo(100, 50, 600, 400);
    for (const qreal dpr : {1.0, 2.0}) {
        QPointF origin;
        const QImage shadow = photoShadow(photo, dpr, origin);
        ASSERT_FALSE(shadow.isNull());
        EXPECT_LT(origin.x(), photo.left() - 40);
        EXPECT_GT(origin.x() + shadow.width() / dpr, photo.right() + 40);
        auto alpha = [&](double x, double y) {
            return qAlpha(shadow.pixel(int((x - origin.x()) * dpr), int((y - origin.y()) * dpr)));
        };
        const double mid = photo.center().x(), bottom = photo.bottom();
        int last = 256;
        for (const double below : {2.0, 12.0, 24.0, 40.0, 60.0}) {
            const int a = alpha(mid, bottom + below);
            EXPECT_LT(a, last) << below << " below, at " << dpr;
            last = a;
        }
        EXPECT_GT(alpha(mid, bottom + 2), 90);
        EXPECT_LT(alpha(mid, bottom + 18) * 10, alpha(mid, bottom + 2) * 8) << "no flat band as deep as the drop";
        EXPECT_LT(alpha(mid, bottom + 75), 4);
        EXPECT_NEAR(alpha(photo.left() - 10, bottom), alpha(photo.right() + 10, bottom), 2);
    }
}

TEST_F(WindowPhoto, APreviewConvertedAfterANewerOneArrivedIsStillShown) {
    auto first = std::make_shared<const Image>(Image::constant({W, H}, 0.8f, 0.02f, 0.02f));
    auto second = std::make_shared<const Image>(Image::constant({W, H}, 0.02f, 0.02f, 0.8f));
    core_calls::setDisplay(model, first);
    core_calls::setDisplay(model, second);
    ASSERT_TRUE(scheduler.runNextWorker());  // the first preview's conversion
    scheduler.runPosted();
    EXPECT_EQ(stage()->pictureSource(), ImageRef(first)) << "the drag's picture moved on";
    settle();
    EXPECT_EQ(stage()->pictureSource(), ImageRef(second));
    EXPECT_EQ(dominant(stage()->picture().pixel(W / 2, H / 2)), 2);
}

// A drag's frames drawn smaller keep the rows drawn at their own size for the next frame; the
// settled picture lets them go, a picture of the photo's size that would stay for nothing.
TEST_F(WindowPhoto, ASettledPictureLetsTheDragsNaturalSizeRowsGo) {
    const std::shared_ptr<PicturePool>& drawn = stage()->drawnPool();
    ASSERT_TRUE(drawn);
    const std::shared_ptr<ScreenRows> rows =
        screenRows([](QSize natural) { return natural / 2; }, nullptr, drawn);
    ASSERT_TRUE(rows->begin({W, H}));
    const std::vector<float> grey(std::size_t(W) * H * 4, 0.5f);
    rows->rows(0, H, grey.data());
    EXPECT_EQ(rows->picture().size(), QSize(W / 2, H / 2));
    EXPECT_EQ(drawn->keptCount(), 1u) << "kept while the drag lasts";
    core_calls::setDisplay(model, std::make_shared<const Image>(Image::constant({W, H}, 0.3f, 0.3f, 0.3f)));
    settle();
    EXPECT_EQ(drawn->keptCount(), 0u);
}

// The stage hands the model where it fits the photo as soon as that changes (a mat, the zoom, a
// resize), so the next render draws its screen picture for the place the stage will draw it.
TEST_F(WindowPhoto, TheStageTellsTheModelWhereItFitsThePhotoAsItChanges) {
    auto place = [this] {
        const ScreenConversion* screen = core_calls::renderModel(model).screen();
        EXPECT_TRUE(screen && screen->profile == screenColours());
        return screen ? screen->place : FitPlace{};
    };
    const FitPlace plain = place();
    EXPECT_FALSE(plain.zoomed);
    EXPECT_EQ(plain.dpr, stage()->devicePixelRatioF());
    EXPECT_EQ(plain.area, QRectF(QPointF(0, 0), QSizeF(stage()->size())));
    core_calls::setMat(model, PhotoMat::white);
    EXPECT_LT(place().area.width(), plain.area.width()) << "inset on its mat, before anything renders";
    core_calls::setMat(model, PhotoMat::none);
    EXPECT_EQ(place(), plain);
    core_calls::setZoom(model, ZoomMode::actual);
    EXPECT_TRUE(place().zoomed);
    core_calls::setZoom(model, ZoomMode::fit);
    window->resize(1200, 800);
    settle();
    EXPECT_EQ(place().area, QRectF(QPointF(0, 0), QSizeF(stage()->size())));
    EXPECT_NE(place(), plain);
}

// Each preview of a drag comes with its histogram and scope picture: those are drawn by the
// scopes, and a repaint of the stage for them would draw the same frame a second time.
TEST_F(WindowPhoto, StageRepaintsOnlyForWhatItDraws) {
    struct Case {
        const char* change;
        std::function<void(ModelState&)> apply;
        bool repaints;
    };
    const std::vector<Case> cases{
        {"histogram", [](ModelState& m) { core_calls::setHistogram(m, Histogram{}); }, false},
        {"scope picture", [](ModelState& m) { core_calls::setScopeImage(m, QImage(8, 8, QImage::Format_RGB32)); }, false},
        {"instant preview", [](ModelState& m) { core_calls::setInstantPreview(m, !core_calls::instantPreview(m)); }, false},
        {"surround", [](ModelState& m) { core_calls::setSurround(m, Surround::grey); }, true},
        {"compare", [](ModelState& m) { core_calls::setCompare(m, true); }, true},
        {"split", [](ModelState& m) { core_calls::setSplit(m, 0.3); }, true},
    };
    settle();
    for (const Case& c : cases) {
        int paints = 0;
        auto counted = QObject::connect(stage(), &PhotoArea::painted, [&paints] { ++paints; });
        c.apply(model);
        settle();
        QObject::disconnect(counted);
        EXPECT_EQ(paints > 0, c.repaints) << c.change;
    }
}

// A fitted preview a little larger than the pixels it covers is resampled to them before it
// is drawn, so a paint copies it as it stands; the corners are still cut round.
TEST_F(WindowPhoto, AFittedPictureIsPreparedAtItsPixelsWithRoundCorners) {
    const QRectF r = stage()->photoRect();
    const QRect device = deviceRect(r, stage()->devicePixelRatioF());
    ASSERT_TRUE(preparedSize({W, H}, device.size())) << "the stage is laid out to shrink the photo a little";
    EXPECT_EQ(stage()->picture().size(), device.size());
    QImage fit = shot("prepared.png");
    const double inset = 0.5 / stage()->devicePixelRatioF();
    EXPECT_NE(dominant(fit.pixel(at(r.topLeft() + QPointF(inset, inset), fit))), 0) << "the corner is cut";
    EXPECT_EQ(dominant(fit.pixel(at(r.topLeft() + QPointF(8, 8), fit))), 0);
    EXPECT_NE(dominant(fit.pixel(at(r.bottomRight() - QPointF(inset, inset), fit))), 2) << "the corner is cut";
    EXPECT_EQ(dominant(fit.pixel(at(r.bottomRight() - QPointF(8, 8), fit))), 2);
    EXPECT_EQ(dominant(fit.pixel(at(QPointF(r.left() + r.width() / 4, r.top() + inset), fit))), 0) << "the top edge is the photo's";
}

// An opaque preview reaches the stage as RGB32, and the shadow below it, laid on the ground
// once for the frames of a drag, is laid anew when the surround changes.
TEST_F(WindowPhoto, TheShadowBelowAnOpaquePhotoFollowsTheSurround) {
    EXPECT_EQ(stage()->picture().format(), QImage::Format_RGB32);
    const qreal dpr = stage()->devicePixelRatioF();
    const QRectF r = stage()->photoRect();
    QPointF origin;
    const QImage shadow = photoShadow(r, dpr, origin);
    for (const Surround s : {Surround::grey, Surround::black, Surround::dark}) {
        core_calls::setSurround(model, s);
        const QImage shot = this->shot("surround.png");
        const QColor ground = surroundColour(s, true);
        for (const double below : {4.0, 20.0, 50.0}) {
            const QPointF point(r.center().x(), r.bottom() + below);
            const int a = qAlpha(shadow.pixel(int((point.x() - origin.x()) * dpr), int((point.y() - origin.y()) * dpr)));
            const QColor got = shot.pixelColor(at(point, shot));
            const auto laid = [a](int g) { return double(g) * (255 - a) / 255; };
            EXPECT_NEAR(got.red(), laid(ground.red()), 1.5) << int(s) << " at " << below;
            EXPECT_NEAR(got.green(), laid(ground.green()), 1.5) << int(s) << " at " << below;
            EXPECT_NEAR(got.blue(), laid(ground.blue()), 1.5) << int(s) << " at " << below;
        }
    }
}

TEST_F(WindowPhoto, FitHundredPercentAndSplit) {
    ASSERT_NE(dynamic_cast<PhotoStage*>(window->photoArea()), nullptr);
    ASSERT_FALSE(stage()->picture().isNull());
    // Fit: the photo fills the fitted rectangle; the surround lies outside it.
    QImage fit = shot("fit.png");
    QRectF r = stage()->photoRect();
    ASSERT_FALSE(r.isEmpty());
    EXPECT_NEAR(r.width() / r.height(), 1.5, 0.01);
    EXPECT_EQ(dominant(fit.pixel(at(r.center() - QPointF(r.width() / 4, 0), fit))), 0);
    EXPECT_EQ(dominant(fit.pixel(at(r.center() + QPointF(r.width() / 4, 0), fit))), 2);
    EXPECT_EQ(dominant(fit.pixel(at(QPointF(r.left() - 4, r.center().y()), fit))), -1);

    // 100 %: a zoom render whose columns left of photo x 600 are green, the rest red; the
    // boundary must fall on the view's centre, one photo pixel per screen pixel.
    const double b = stage()->backing();
    core_calls::setZoom(model, ZoomMode::actual);
    core_calls::setZoomScale(model, 1);
    core_calls::setZoomCenter(model, {0.5, 0.5});
    Size viewport{core_calls::zoomViewport(model).width, core_calls::zoomViewport(model).height};
    Rect z = RenderModel::zoomRect({double(W), double(H)}, viewport, {0.5, 0.5});
    QImage render(int(z.size.width), int(z.size.height), QImage::Format_RGB32);
    for (int y = 0; y < render.height(); ++y)
        for (int x = 0; x < render.width(); ++x)
            render.setPixel(x, y, z.origin.x + x < 600 ? qRgb(20, 200, 20) : qRgb(200, 20, 20));
    core_calls::setZoomImage(model, render);
    core_calls::setZoomImageRect(model, z);
    QImage zoomed = shot("zoom.png");
    QPointF centre(stage()->width() / 2.0, stage()->height() / 2.0);
    EXPECT_EQ(dominant(zoomed.pixel(at(centre - QPointF(1.5 / b, 0), zoomed))), 1);
    EXPECT_EQ(dominant(zoomed.pixel(at(centre + QPointF(0.5 / b, 0), zoomed))), 0);
    EXPECT_EQ(stage()->photoRect().width(), W / b);  // the whole frame at one pixel per pixel

    // Split before/after: the before image (green) left of the split, the edit right of it.
    core_calls::setZoom(model, ZoomMode::fit);
    core_calls::setZoomImage(model, {});
    core_calls::setCompare(model, true);
    core_calls::setCompareLayout(model, CompareLayout::split);
    core_calls::setSplit(model, 0.4);
    QImage split = shot("split.png");
    r = stage()->photoRect();
    EXPECT_EQ(dominant(split.pixel(at(QPointF(r.left() + r.width() * 0.2, r.center().y()), split))), 1);
    EXPECT_EQ(dominant(split.pixel(at(QPointF(r.left() + r.width() * 0.45, r.center().y() + 60), split))), 0);
    EXPECT_EQ(dominant(split.pixel(at(QPointF(r.left() + r.width() * 0.8, r.center().y()), split))), 2);
    // The split line is white at the split.
    QRgb line = split.pixel(at(QPointF(r.left() + r.width() * 0.4, r.top() + 40), split));
    EXPECT_GT(qGray(line), 200);
}

TEST_F(WindowPhoto, StageIsNamedAfterTheEditsLook) {
    EXPECT_EQ(stage()->accessibleName(), "Photo");
    EditSettings s = core_calls::settings(model);
    s.lookID = "no-such-look";
    core_calls::setSettings(model, s);
    EXPECT_EQ(stage()->accessibleName(), "Photo");
    Look look;
    look.id = "my-0000abcd";
    look.name = "Quiet <b>Evening</b>";
    looks_calls::setLooks(model, {look});
    s.lookID = look.id;
    core_calls::setSettings(model, s);
    EXPECT_EQ(stage()->accessibleName(), "Photo with Quiet <b>Evening</b>");
}

// A studio's second screen: a wide-gamut monitor with a profile of its own and twice the
// pixels. The window moved onto it draws the photo in that screen's colours and at its backing
// factor, and back on the first screen as before. The offscreen platform takes its screens from
// a file given when the application starts: the test runs itself again with two.
TEST_F(WindowPhoto, TheWindowMovedToAnotherScreenDrawsInThatScreensColours) {
    if (!std::getenv("K58_TWO_SCREENS")) {
        const std::filesystem::path config = dir / "screens.json";
        std::ofstream(config) << R"({"screens": [)"
                                 R"({"name": "first", "x": 0, "y": 0, "width": 1920, "height": 1200, "logicalDpi": 96, "dpr": 1},)"
                                 R"({"name": "second", "x": 1920, "y": 0, "width": 1920, "height": 1200, "logicalDpi": 96, "dpr": 2}]})";
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        const auto r = runProgram("env", {"K58_TWO_SCREENS=1", "QT_QPA_PLATFORM=offscreen:configfile=" + config.string(), self,
                                          "--gtest_filter=WindowPhoto.TheWindowMovedToAnotherScreenDrawsInThatScreensColours"},
                                  120);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
        return;
    }
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    // The second screen's red and green swapped: a photo's red shows as green there.
    Chromaticities swapped{{0.3127, 0.3290}, {0.300, 0.600}, {0.640, 0.330}, {0.150, 0.060}};
    const double gamma = 1 / 2.2;
    const std::vector<std::uint8_t> icc = profileOfChunks(&gamma, &swapped, false);
    ASSERT_FALSE(icc.empty());
    setScreenProfileSource([&](const QScreen* s) { return s == screens[1] ? icc : std::vector<std::uint8_t>{}; });
    const auto red = [&] { return dominant(stage()->picture().pixel(stage()->picture().width() / 4, stage()->picture().height() / 2)); };
    const auto onScreen = [&](QScreen* s) {
        window->windowHandle()->setScreen(s);
        settle();
    };
    ASSERT_EQ(red(), 0);
    const QString firstTip = stage()->toolTip();

    onScreen(screens[1]);
    EXPECT_EQ(stage()->screen(), screens[1]);
    EXPECT_EQ(red(), 1) << "the left half is red, shown through the second screen's profile";
    EXPECT_EQ(stage()->backing(), 2.0);
    EXPECT_EQ(core_calls::zoomViewport(model),
              PhotoGeometry::viewport({double(stage()->width()), double(stage()->height())}, 2.0));
    EXPECT_NE(stage()->toolTip(), firstTip) << "the tip names the second screen's profile";
    // A new preview is drawn in the second screen's colours too.
    core_calls::setDisplay(model, std::make_shared<const Image>(Image::constant({W, H}, 0.8f, 0.02f, 0.02f)));
    settle();
    EXPECT_EQ(red(), 1);

    onScreen(screens[0]);
    EXPECT_EQ(red(), 0);
    EXPECT_EQ(stage()->backing(), 1.0);
    EXPECT_EQ(stage()->toolTip(), firstTip);
    setScreenProfileSource(nullptr);
}

TEST_F(WindowPhoto, StageReportsItsViewportAndDrags) {
    Size v = core_calls::zoomViewport(model);
    double b = stage()->backing();
    EXPECT_EQ(v, PhotoGeometry::viewport({double(stage()->width()), double(stage()->height())}, b));
    core_calls::setCompare(model, true);
    core_calls::setCompareLayout(model, CompareLayout::split);
    QRectF r = stage()->photoRect();
    QPointF p(r.left() + r.width() * 0.75, r.center().y());
    QMouseEvent press(QEvent::MouseButtonPress, p, stage()->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(stage(), &press);
    EXPECT_NEAR(core_calls::split(model), 0.75, 0.01);
    QPointF out(r.left() - 100, r.center().y());
    QMouseEvent move(QEvent::MouseMove, out, stage()->mapToGlobal(out), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(stage(), &move);
    EXPECT_DOUBLE_EQ(core_calls::split(model), 0.02);
}

}  // namespace
}  // namespace k58::test
