// The edit-group and geometry maths the workflow group starts with: which recipe keys each
// edit group moves, and the point mapping, keystone and straightening the crop tools use.
#include <cmath>
#include <set>

#include <QImage>
#include <QPainter>
#include <nlohmann/json.hpp>

#include "edit/edit_group.h"
#include "edit/edit_settings.h"
#include "edit/mask_layer.h"
#include "engine/engine.h"
#include "engine/geometry.h"
#include "engine/horizon.h"
#include "engine/point_mapping.h"
#include "engine/render_ops.h"
#include "platform/filters.h"
#include "selftest/self_test.h"

namespace k58 {

namespace {

// The standard sRGB decoding: linear below 0.04045, a power curve above, so 0.5 becomes about
// 0.214. The painted bitmap holds encoded values and goes through this before it becomes an Image.
double srgbToLinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

// The slope of the horizon in degrees: where the ground starts a quarter and three quarters
// across a 600-pixel read-back; 99 when it cannot be read.
double slope(const Image& image) {
    auto pixels = Offscreen::pixels(image, 600, PixelSpace::sRGB);
    if (!pixels) return 99;
    const int W = pixels->width, H = pixels->height;
    auto edge = [&](int c) {
        // Scans down from the top for the first pixel with blue under half: the sky's blue is 0.85
        // and the ground's 0.35. A column without ground gives H.
        for (int y = 0; y < H; ++y)
            if (pixels->rgba[(std::size_t(y) * W + c) * 4 + 2] < 0.5f) return y;
        return H;
    };
    int a = edge(W / 4), b = edge(3 * W / 4);
    // Rows count downward, so a ground that starts higher on the right gives a positive slope. At
    // 600 pixels the columns are 150 and 450, and a 6° tilt puts their edges about 31 rows apart.
    return std::atan2(double(a - b), double(3 * W / 4 - W / 4)) * 180 / 3.141592653589793;
}

}  // namespace

void SelfTest::groupMaths() {
    // 1: the fourteen key lists partition the recipe's JSON keys.
    {
        EditSettings s;
        // Both are filled in so that their keys are sure to be in the JSON the groups are compared
        // with.
        s.lookID = "x";
        s.cameraMatch = "x";
        std::set<std::string> jsonKeys;
        // Parsing without exceptions returns a discarded value on bad input; that is no object, so
        // the key set stays empty and the check fails.
        auto parsed = nlohmann::json::parse(s.json(false), nullptr, false);
        if (parsed.is_object())
            for (auto it = parsed.begin(); it != parsed.end(); ++it) jsonKeys.insert(it.key());
        std::vector<std::string> joined;
        for (EditGroup g : allCases<EditGroup>())
            for (std::string_view k : keys(g)) joined.emplace_back(k);
        std::set<std::string> joinedSet(joined.begin(), joined.end());
        // Equal sets rule out missing and unknown keys. The size comparison finds a key listed
        // twice: a, b, b has three entries but two distinct ones.
        check(joinedSet == jsonKeys && joined.size() == joinedSet.size(),
              "every part of an edit belongs to exactly one group (" + std::to_string(jsonKeys.size()) + " keys)");
    }
    // 2: merging moves only the chosen groups.
    EditSettings target;
    // The source differs from the target in a look, exposure and grain, so a group that moves
    // uninvited shows up.
    EditSettings source;
    source.lookID = "x";
    source.exposure = 1;
    source.grain = 60;
    {
        EditSettings merged = merging(target, source, {EditGroup::light}, false);
        check(merged.exposure == 1 && !merged.lookID && merged.grain == target.grain,
              "merging takes only the chosen groups");
    }
    // 3: stacking appends mask layers.
    {
        MaskLayer a, b;
        a.name = "A";
        a.parts = {MaskPart(MaskPart::Kind::sky)};
        b.name = "B";
        b.parts = {MaskPart(MaskPart::Kind::subject)};
        EditSettings t, s2;
        t.masks = {a};
        s2.masks = {b};
        // The last argument asks for stacking, giving one layer from each side; replacing would
        // leave one.
        EditSettings merged = merging(t, s2, {EditGroup::masks}, true);
        check(merged.masks.size() == 2, "stacking adds masks instead of replacing them");
    }
}

void SelfTest::geometryMaths(const Engine&) {
    const Size source{3000, 2000};
    // 1: to the picture and back under every transform at once.
    {
        // Each transform has a value other than its default, so an inverse that undoes them in the
        // wrong order cannot bring the points back.
        CropSettings m;
        m.rect = {{0.1, 0.12}, {0.75, 0.7}};
        m.angle = 4;
        m.quarterTurns = 1;
        m.flipped = true;
        m.vertical = 40;
        m.horizontal = -25;
        double worst = 0;
        for (Point p : {Point{0.3, 0.4}, Point{0.6, 0.25}, Point{0.5, 0.7}, Point{0.45, 0.5}}) {
            Point v = viewPoint(p, source, m);
            Point back = sourcePoint(v, source, m);
            worst = std::max(worst, std::hypot(back.x - p.x, back.y - p.y));
        }
        // The points are fractions of the picture, so the limit is about 0.003 of a pixel across
        // 3000.
        check(worst < 0.000001, format("perspective, straighten, turns and flip map points both ways (error %.1e)", worst));
    }
    // 2: the keystone homography at the corners.
    {
        auto quad = Geometry::perspectiveQuad(source, 40, -25);
        // Clockwise from the top left, the order of the quad's corners, because they are paired by
        // index.
        const std::array<PointF, 4> corners{PointF{0, 0}, PointF{3000, 0}, PointF{3000, 2000}, PointF{0, 2000}};
        std::array<PointF, 4> to;
        for (std::size_t i = 0; i < 4; ++i) to[i] = {quad[i].x, quad[i].y};
        Homography h = Homography::fromQuad(corners, to);
        double worst = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            PointF p = h.apply(corners[i]);
            worst = std::max(worst, std::hypot(p.x - to[i].x, p.y - to[i].y));
        }
        check(worst < 0.000001, "the keystone homography is exact at the corners");
    }
    // 3: the corrected picture has the size the crop works with.
    {
        CropSettings k;
        k.vertical = 50;
        Image grey = Image::constant({3000, 2000}, 0.5f, 0.5f, 0.5f);
        // Straightening by 0 is kept so that the image goes through the same two steps as the
        // frames calculated below.
        Image corrected = Geometry::straighten(Geometry::perspective(grey, k), 0);
        Rect frame = Geometry::perspectiveFrame(source, 50, 0);
        Rect expected = Geometry::straightenedFrame(frame.size, 0);
        // Two pixels of slack allow for image sizes being whole numbers while the frame's are not.
        bool ok = std::abs(corrected.width() - expected.size.width) <= 2 &&
                  std::abs(corrected.height() - expected.size.height) <= 2;
        check(ok, "the corrected picture is the size the crop works with (" + std::to_string(corrected.width()) + " × " +
                      std::to_string(corrected.height()) + ")");
    }
    // 4, 5: a horizon through the centre, tilted by 6° (rising to the right).
    QImage bitmap(1200, 800, QImage::Format_RGB32);
    // A null image has no pixels to paint or read, so the horizon checks are left out.
    if (bitmap.isNull()) return;
    {
        // The inner block ends the painter before the bitmap's rows are read.
        QPainter p(&bitmap);
        p.fillRect(bitmap.rect(), QColor::fromRgbF(0.45f, 0.62f, 0.85f));
        p.translate(600, 400);
        p.rotate(-6);  // anticlockwise on screen
        // In the turned coordinates the ground starts at the centre line. The picture's corners
        // are about 721 pixels from the centre, so reaching 1500 leaves none of them uncovered.
        p.fillRect(QRectF(-1500, 0, 3000, 1500), QColor::fromRgbF(0.12f, 0.25f, 0.35f));
    }
    std::vector<float> rgba(std::size_t(1200) * 800 * 4, 1.0f);
    for (int y = 0; y < 800; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(bitmap.constScanLine(y));
        for (int x = 0; x < 1200; ++x) {
            float* px = &rgba[(std::size_t(y) * 1200 + x) * 4];
            px[0] = float(srgbToLinear(qRed(row[x]) / 255.0));
            px[1] = float(srgbToLinear(qGreen(row[x]) / 255.0));
            px[2] = float(srgbToLinear(qBlue(row[x]) / 255.0));
        }
    }
    const Image horizon = Image::fromPixels({1200, 800}, std::move(rgba));
    auto tilt = horizonTilt(horizon);
    if (!tilt) {
        check(false, "auto-level finds a tilted horizon");
        return;
    }
    // Either sign is accepted here; the next check settles the direction, since straightening the
    // wrong way would turn 6° into about 12°.
    check(std::abs(std::abs(*tilt) - 6) < 2, format("auto-level finds a 6° horizon (%.1f°)", *tilt));
    double before = slope(horizon), after = slope(Geometry::straighten(horizon, *tilt));
    check(std::abs(before) > 4 && std::abs(after) < 1,
          format("…and straightening by it levels the horizon (%.1f° → %.1f°)", before, after));
}

}  // namespace k58
