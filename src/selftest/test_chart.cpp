/*
 * Paints the test chart with QPainter and keeps a PNG copy in a folder. draw takes margins, gaps
 * and patches as shares of the width, places them from the top edge down and gives the three ramps
 * the height left above the bottom margin. The colour tables hold 0…255 codes, which rgb255 scales
 * to 0…1; hsb colours the hue ramps. url draws only when it finds no chart in the folder.
 */
#include "selftest/test_chart.h"

#include <QPainter>
#include <QSaveFile>
#include <QString>

#include <cmath>

namespace k58::TestChart {

const std::array<std::array<double, 3>, 24> patches{{
    {115, 82, 68}, {194, 150, 130}, {98, 122, 157}, {87, 108, 67}, {133, 128, 177}, {103, 189, 170},
    {214, 126, 44}, {80, 91, 166}, {193, 90, 99}, {94, 60, 108}, {157, 188, 64}, {224, 163, 46},
    {56, 61, 150}, {70, 148, 73}, {175, 54, 60}, {231, 199, 31}, {187, 86, 149}, {8, 133, 161},
    {243, 243, 242}, {200, 200, 200}, {160, 160, 160}, {122, 122, 121}, {85, 85, 85}, {52, 52, 52}}};

const std::array<std::array<double, 3>, 8> skin{{{247, 219, 196}, {234, 192, 165}, {214, 166, 132}, {191, 140, 104},
                                                 {160, 108, 76}, {124, 80, 55}, {92, 58, 40}, {62, 40, 30}}};

namespace {

// Hue, saturation and brightness (0…1) to RGB in the same space.
QColor hsb(double h, double s, double v) {
    // Dropping the whole part makes hue 1 the same red as hue 0. The % 6 below catches a tiny
    // negative hue that rounds up to a full 6.
    h = (h - std::floor(h)) * 6;
    int i = int(h) % 6;
    double f = h - std::floor(h), p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    double r = v, g = t, b = p;
    switch (i) {
        case 0: r = v, g = t, b = p; break;
        case 1: r = q, g = v, b = p; break;
        case 2: r = p, g = v, b = t; break;
        case 3: r = p, g = q, b = v; break;
        case 4: r = t, g = p, b = v; break;
        default: r = v, g = p, b = q; break;
    }
    return QColor::fromRgbF(float(r), float(g), float(b));
}

QColor rgb255(const std::array<double, 3>& c) { return QColor::fromRgbF(float(c[0] / 255), float(c[1] / 255), float(c[2] / 255)); }

}  // namespace

std::optional<QImage> draw(int width, int height) {
    if (width <= 0 || height <= 0) return std::nullopt;
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) return std::nullopt;
    const double W = width, H = height;
    QPainter p(&image);
    // Coordinates below have the origin at the bottom left and y up.
    auto fill = [&](double x, double y, double w, double h, const QColor& c) { p.fillRect(QRectF(x, H - y - h, w, h), c); };
    fill(0, 0, W, H, QColor::fromRgbF(0.16f, 0.16f, 0.16f));
    // At width 3000: e = 120, f = 24, g = 250, h = 225, so the grid ends at 1740, left of the skin
    // column at 1920.
    const double e = 0.04 * W, f = 0.008 * W, g = (0.62 * W - 2 * e - 5 * f) / 6, h = 0.9 * g;
    for (std::size_t i = 0; i < patches.size(); ++i) {
        double c = double(i % 6), r = double(i / 6);
        fill(e + (g + f) * c, H - e - h * (r + 1) - f * r, g, h, rgb255(patches[i]));
    }
    // Eight tones and seven gaps fill the height of the four patch rows: (972 − 168) / 8 = 100.5
    // at width 3000.
    const double m = (4 * h + 3 * f - 7 * f) / 8;
    for (std::size_t k = 0; k < skin.size(); ++k)
        fill(0.64 * W, H - e - m * double(k + 1) - f * double(k), W - 0.64 * W - e, m, rgb255(skin[k]));
    // At 3000 × 2000, top is 812 and b about 214.7, which puts the lowest ramp's bottom edge on
    // the margin at 120.
    const double top = H - e - (4 * h + 3 * f) - 0.8 * e, b = (top - e - 2 * f) / 3;
    for (int x = 0; x < width; ++x) {
        double t = width > 1 ? double(x) / (W - 1) : 0;
        fill(x, top - b, 1, b, QColor::fromRgbF(float(t), float(t), float(t)));
        const std::array<std::pair<int, double>, 2> hues{{{1, 1.0}, {2, 0.45}}};
        for (auto [n, s] : hues) fill(x, top - b * (n + 1) - f * n, 1, b, hsb(t, s, 0.95));
    }
    p.end();
    return image;
}

std::optional<std::filesystem::path> url(const std::filesystem::path& folder) {
    std::filesystem::path file = folder / "chart.png";
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) return file;
    auto image = draw(3000, 2000);
    if (!image) return std::nullopt;
    // QSaveFile puts the file in place at commit, so a failed write leaves no partial chart for
    // the exists test to return later.
    QSaveFile out(QString::fromStdString(file.string()));
    if (!out.open(QIODevice::WriteOnly) || !image->save(&out, "PNG") || !out.commit()) return std::nullopt;
    return file;
}

}  // namespace k58::TestChart
