// "--chart-test OUT [DEGREES]": the chart finder end to end on a synthetic chart photo, and
// "--write-chart OUT": the test chart picture as a TIFF file.
#include "app/cli.h"
#include "app/debug_image.h"
#include "app/mode_bodies.h"
#include "engine/render_ops.h"
#include "platform/codec.h"
#include "selftest/test_chart.h"
#include "tools/chart_fixture.h"
#include "tools/color_checker.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <QColorSpace>
#include <QImage>
#include <QPainter>

namespace k58::cli {

// Finds the chart in a made photo, prints the figures, then draws the result. OUT must follow the
// flag at index; a DEGREES that does not parse leaves 8.
void chartTestMode(int index) {
    const auto& args = arguments();
    const std::string out = args[std::size_t(index) + 1];
    double degrees = 8;
    if (std::size_t(index) + 2 < args.size())
        if (auto n = parseNumber(args[std::size_t(index) + 2])) degrees = *n;
    const auto shot = ChartFixture::shot(degrees);
    if (!shot) fail("fixture");
    // Only the search is timed; making the photo is finished before the clock starts.
    const auto start = std::chrono::steady_clock::now();
    const auto reading = ColorChecker::find(*shot);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!reading) {
        std::printf("not found\n");
        std::fflush(stdout);
        std::exit(1);
    }
    std::printf("found in %.0f ms; order error %.3f\n", ms, ColorChecker::orderError(reading->colours));
    const auto calibration = ColorChecker::calibrate(*reading);
    std::printf("calibration: %.1f \u2192 %.1f\n", calibration.before, calibration.after);
    std::fflush(stdout);

    auto rendered = Offscreen::render(*shot);
    // The figures are already printed, so a picture that cannot be made ends the run with status 0
    // and without OUT.
    if (!rendered) std::exit(0);
    QImage bitmap = rendered->convertToFormat(QImage::Format_RGB32);
    if (bitmap.colorSpace().isValid()) bitmap.convertToColorSpace(QColorSpace::SRgb);
    if (bitmap.isNull()) std::exit(0);
    {
        // The inner block ends the painter before the bitmap is written.
        QPainter p(&bitmap);
        p.setRenderHint(QPainter::Antialiasing);
        const double w = bitmap.width(), h = bitmap.height();
        for (std::size_t k = 0; k < reading->centers.size(); ++k) {
            p.setPen(QPen(k == 0 ? Qt::red : Qt::white, 4));
            const PointF c = reading->centers[k];
            // Centres are fractions with y upwards, while the bitmap counts rows downwards. On
            // 2000 x 1000 pixels, (0.25, 0.75) gives a box from (486, 236), a ring of radius 14
            // round (500, 250).
            p.drawEllipse(QRectF(c.x * w - 14, (1 - c.y) * h - 14, 28, 28));
        }
    }
    writePNG(bitmap, out);
}

void writeChartMode(int index) {
    const std::string out = arguments()[std::size_t(index) + 1];
    const auto chart = TestChart::draw(3000, 2000);
    if (!chart) fail("chart");
    WriteOptions options;
    options.format = ImageFormat::tiff;
    // A failure to write is turned into the same fatal exit as a chart that could not be drawn,
    // status 1.
    try {
        writeImage(ChartFixture::fromBitmap(*chart), out, options);
    } catch (const std::exception&) {
        fail("chart");
    }
}

}  // namespace k58::cli
