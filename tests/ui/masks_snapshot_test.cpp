// The Masks tab in a real X server: a sample photo with a brush layer and a subject layer,
// snapped with the selected layer's red overlay on and off.
#include "edit/edit_settings.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <fstream>

#include "support/temp_dir.h"

namespace k58::test {
namespace {

// A recipe with a brush layer (one stroke across the middle) and a subject layer.
std::string twoLayers() {
    EditSettings s;
    MaskLayer brush;
    brush.name = "Brush";
    MaskPart stroke(MaskPart::Kind::brush);
    stroke.strokes.push_back({{{0.2, 0.5}, {0.5, 0.5}, {0.8, 0.5}}, 0.08, false});
    brush.parts = {stroke};
    brush.adjust.exposure = 0.5;
    MaskLayer subject;
    subject.name = "Subject";
    subject.parts = {MaskPart(MaskPart::Kind::subject)};
    subject.adjust.exposure = 0.3;
    s.masks = {brush, subject};
    return s.json(true);
}

QImage snap(const std::filesystem::path& dir, bool overlay) {
    const auto support = dir / (overlay ? "on" : "off");
    std::filesystem::create_directories(support);
    // The overlay switch is a remembered preference; "off" starts with it off.
    std::ofstream(support / "defaults.json")
        << "{\"values\":{\"showMaskOverlay\":{\"bool\":" << (overlay ? "true" : "false") << "}},\"version\":1}";
    const std::string png = (support / "masks.png").string();
    auto r = runProgram("env", {"QUILLFERN_SUPPORT=" + support.string(), "QT_QPA_PLATFORM=xcb", "xvfb-run", "-a", "-s",
                                "-screen 0 1920x1200x24", K58_EXE, "--no-restore", "--open",
                                K58_SOURCE_DIR "/samples/sample.jpg", "--settings", (dir / "recipe.json").string(),
                                "--tab", "masks", "--snapshot", png, "--quit", "--wait", "0.2"},
                        120);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return QImage(QString::fromStdString(png));
}

TEST(MasksSnapshot, TheSelectedLayerShowsRedOnlyWithTheOverlayOn) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    TempDir dir;
    std::ofstream(dir / "recipe.json") << twoLayers();
    const QImage on = snap(dir.path(), true), off = snap(dir.path(), false);
    ASSERT_FALSE(on.isNull());
    ASSERT_FALSE(off.isNull());
    ASSERT_EQ(on.size(), off.size());
    // Where the stroke lies the overlay shows red; elsewhere the two agree.
    long redder = 0;
    for (int y = 0; y < on.height(); y += 2)
        for (int x = 0; x < on.width(); x += 2) {
            const QColor a = on.pixelColor(x, y), b = off.pixelColor(x, y);
            if (a.red() - a.green() > b.red() - b.green() + 40) ++redder;
        }
    // The stroke covers about 0.6 × 0.16 of the long edge of a photo some 800 points wide.
    EXPECT_GT(redder, 2000) << "pixels redder with the overlay";
    EXPECT_LT(redder, 60000);
}

}  // namespace
}  // namespace k58::test
