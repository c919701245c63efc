#include "looks/proof_chart.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include <QColorSpace>
#include <QImage>
#include <QPainter>

#include "colour/color_space.h"

namespace k58::ProofChart {

namespace {

constexpr std::array<std::array<double, 3>, 8> skin{{{0.96, 0.84, 0.76},
                                                     {0.92, 0.74, 0.62},
                                                     {0.84, 0.62, 0.48},
                                                     {0.72, 0.50, 0.36},
                                                     {0.58, 0.39, 0.28},
                                                     {0.44, 0.29, 0.21},
                                                     {0.30, 0.20, 0.15},
                                                     {0.86, 0.66, 0.60}}};

constexpr std::array<std::array<int, 3>, 24> checker{{{115, 82, 68},   {194, 150, 130}, {98, 122, 157},  {87, 108, 67},
                                                      {133, 128, 177}, {103, 189, 170}, {214, 126, 44},  {80, 91, 166},
                                                      {193, 90, 99},   {94, 60, 108},   {157, 188, 64},  {224, 163, 46},
                                                      {56, 61, 150},   {70, 148, 73},   {175, 54, 60},   {231, 199, 31},
                                                      {187, 86, 149},  {8, 133, 161},   {243, 243, 242}, {200, 200, 200},
                                                      {160, 160, 160}, {122, 122, 121}, {85, 85, 85},    {52, 52, 52}}};

QColor rgb(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); }

}  // namespace

QImage image(int w, int h) {
    if (w <= 0 || h <= 0) return {};
    QImage img(w, h, QImage::Format_RGBA8888_Premultiplied);
    if (img.isNull()) return {};
    img.setColorSpace(QColorSpace::SRgb);
    QPainter p(&img);
    // Fractional edges are covered partly, as the chart was designed to be drawn.
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    const double W = w, H = h;
    // Bands are given by their distance from the top; our image's origin is the top left.
    auto fill = [&](double x, double top, double width, double height, const QColor& c) {
        p.fillRect(QRectF(x, top, width, height), c);
    };

    fill(0, 0, W, H, rgb(0.18, 0.18, 0.18));

    for (int i = 0; i <= 20; ++i) {
        const double v = i / 20.0;
        fill(W * i / 21, 0, W / 21 + 1, 0.14 * H, rgb(v, v, v));
    }

    const double lightness[3] = {0.45, 0.65, 0.85};
    for (int r = 0; r < 3; ++r) {
        for (int i = 0; i < 48; ++i) {
            const double theta = i / 48.0 * 2 * std::numbers::pi;
            const Vec3 lin = CS::fromOKLab({lightness[r], 0.12 * std::cos(theta), 0.12 * std::sin(theta)});
            const Vec3 enc = CS::toEncoded(lin);
            fill(W * i / 48, (0.1 * r + 0.14) * H, W / 48 + 1, 0.1 * H,
                 rgb(std::clamp(enc[0], 0.0, 1.0), std::clamp(enc[1], 0.0, 1.0), std::clamp(enc[2], 0.0, 1.0)));
        }
    }

    for (int i = 0; i < 8; ++i) fill(0.125 * W * i, 0.44 * H, 0.125 * W + 1, 0.16 * H, rgb(skin[i][0], skin[i][1], skin[i][2]));

    for (int i = 0; i < 24; ++i) {
        const int column = i % 12, row = i / 12;
        fill(W * column / 12 + 2, (0.11 * row + 0.62) * H + 2, W / 12 - 4, 0.11 * H - 4,
             rgb(checker[i][0] / 255.0, checker[i][1] / 255.0, checker[i][2] / 255.0));
    }

    for (int i = 0; i < 256; ++i) {
        const double t = i / 255.0;
        fill(t * W, 0.84 * H, W / 256 + 1, 0.16 * H, rgb(0.05 + 0.93 * t, 0.08 + 0.78 * t, 0.22 + 0.48 * t));
    }
    p.end();
    return img;
}

}  // namespace k58::ProofChart
