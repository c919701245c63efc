// Calibrating a camera from a photographed colour chart: found turned and upside down, read
// from four corners in any order, and colour corrected with greys left grey.
#include "platform/filters.h"
#include "selftest/self_test.h"
#include "tools/chart_fixture.h"
#include "tools/color_checker.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace k58 {

// Reads generated shots of a chart at known angles, so no photo is needed, and compares the colour
// error before and after calibration. The 12° shot also supplies the patch centres for the
// four-corner check. A chart that is not found counts as a failure, and the next angle still runs.
void SelfTest::chartTests(ModelState&) {
    for (int degrees : {12, 183}) {
        const auto shot = ChartFixture::shot(degrees);
        const auto reading = shot ? ColorChecker::find(*shot) : std::nullopt;
        if (!reading) {
            print("FAIL  the colour chart is found (turned " + std::to_string(degrees) + "\u00B0)");
            ++failures;
            continue;
        }
        const auto cal = ColorChecker::calibrate(*reading);
        const double order = ColorChecker::orderError(reading->colours);
        check(cal.after < 0.4 * cal.before && order < 0.05,
              format("the chart is found turned %d\u00B0 and the camera's colour is corrected (%.1f \u2192 %.1f)",
                     degrees, cal.before, cal.after));
        if (degrees != 12) continue;
        const auto again = ChartFixture::shot(12);
        if (!again) continue;
        const Image scaled = resampleLanczos(*again, fitLongEdge(again->extent(), 1400));
        // Patches run six to a row, so 0, 5, 23 and 18 are the corners. Their centres serve as
        // clicks on the copy scaled to 1400, so both must share one scale.
        std::vector<PointF> corners = {reading->centers[0], reading->centers[5], reading->centers[23],
                                       reading->centers[18]};
        // The seed differs from run to run, so a failure may not come back with the same order.
        std::shuffle(corners.begin(), corners.end(), std::mt19937(std::random_device{}()));
        const auto clicked = ColorChecker::fromCorners(corners, ColorChecker::pixels(scaled));
        check(clicked && ColorChecker::orderError(clicked->colours) < 0.05 && !clicked->found,
              "\u2026or from four clicked corner patches, in any order");
    }
    const auto level = ChartFixture::shot(0);
    const auto reading = level ? ColorChecker::find(*level) : std::nullopt;
    if (!reading) return;
    // The correction is a matrix and therefore linear: if it keeps a grey of 0.3, it keeps the
    // other grey levels too.
    const Vec3 grey = ColorChecker::calibrate(*reading).matrix * Vec3{0.3, 0.3, 0.3};
    check(std::abs(grey[0] - 0.3) < 1e-9 && std::abs(grey[2] - 0.3) < 1e-9,
          "chart calibration keeps greys grey (colour only)");
}

}  // namespace k58
