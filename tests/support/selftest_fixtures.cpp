#include "selftest_fixtures.h"

#include <cmath>
#include <vector>

#include "dng_writer.h"
#include "platform/codec.h"
#include "platform/image.h"

namespace k58::test {

namespace {

bool inside(double u, double v, double u0, double v0, double u1, double v1) { return u >= u0 && u < u1 && v >= v0 && v < v1; }

}  // namespace

std::array<double, 3> roomScene(double u, double v, int variant) {
    // Light falls from the left: the room darkens a little to the right.
    double light = 1.0 - 0.25 * u;
    std::array<double, 3> c = variant == 0 ? std::array<double, 3>{0.62, 0.58, 0.52} : std::array<double, 3>{0.55, 0.6, 0.58};
    if (v > 0.72) c = variant == 0 ? std::array<double, 3>{0.22, 0.12, 0.06} : std::array<double, 3>{0.12, 0.12, 0.14};
    // A small chart on the wall: six colours in a row.
    static const std::array<std::array<double, 3>, 6> chart{{
        {0.45, 0.06, 0.05}, {0.06, 0.3, 0.08}, {0.04, 0.07, 0.4}, {0.6, 0.45, 0.04}, {0.04, 0.3, 0.35}, {0.35, 0.08, 0.3}}};
    if (inside(u, v, 0.66, 0.14, 0.9, 0.22)) c = chart[std::size_t((u - 0.66) / 0.04) % 6];
    // A grey card with a warm cast.
    if (inside(u, v, 0.08, 0.2, 0.24, 0.42)) c = {0.30, 0.25, 0.18};
    // The person: a head, a neck and a body in a dark blue jumper.
    double du = (u - 0.5) * 1.5, dv = v - 0.3;
    if (du * du + dv * dv < 0.085 * 0.085) c = {0.56, 0.36, 0.25};
    if (inside(u, v, 0.475, 0.36, 0.525, 0.42)) c = {0.5, 0.32, 0.22};
    if (inside(u, v, 0.38, 0.42, 0.62, 0.92)) c = {0.07, 0.09, 0.2};
    for (double& x : c) x *= light;
    return c;
}

void makeSelfTestFolder(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    for (int variant : {0, 1}) {
        // The open photo is larger than the Lab's fitted picture, so its 100 % view has more
        // pixels to show and room to pan; the second stays small.
        const int w = variant == 0 ? 2160 : 720, h = variant == 0 ? 1440 : 480;
        std::vector<float> rgba(std::size_t(w) * h * 4, 1.0f);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                auto c = roomScene((x + 0.5) / w, (y + 0.5) / h, variant);
                for (int i = 0; i < 3; ++i) rgba[(std::size_t(y) * w + x) * 4 + i] = float(c[std::size_t(i)]);
            }
        WriteOptions options;
        options.quality = 0.92;
        writeImage(Image::fromPixels({w, h}, std::move(rgba)), folder / (variant == 0 ? "1-room.jpg" : "3-kitchen.jpg"),
                   options);
    }
    DngSpec raw;
    raw.width = 720;
    raw.height = 480;
    raw.model = "ILCE-7M3";
    raw.scene = [](double u, double v) { return roomScene(u, v); };
    writeDng(folder / "2-room.dng", raw);
}

}  // namespace k58::test
