#include "selftest_fixtures.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "dng_writer.h"
#include "platform/codec.h"
#include "platform/image.h"

namespace k58::test {

namespace {

bool inside(double u, double v, double u0, double v0, double u1, double v1) { return u >= u0 && u < u1 && v >= v0 && v < v1; }

// The head of a real portrait (tests/fixtures/vision/astronaut.jpg, public domain), for the
// person of the folder's rooms: the face finder, person segmentation and portrait retouching
// need a face a network finds, which a drawn oval is not.
const Image& portraitHead() {
    static const Image head = readImage(std::filesystem::path(K58_SOURCE_DIR) / "tests/fixtures/vision/astronaut.jpg").flattened();
    return head;
}

// The portrait's head over the room's person's (larger than the drawn one: the face finder
// needs about an eighth of the frame's width), or nothing outside it.
std::optional<std::array<double, 3>> headAt(double u, double v) {
    constexpr double radius = 0.13, squeeze = 1.5;
    const double du = (u - 0.5) * squeeze, dv = v - 0.25;
    if (du * du + dv * dv >= radius * radius) return std::nullopt;
    // The head's square in the portrait, 180 px from (135, 10), over the circle's box.
    const double s = (du / radius + 1) / 2, t = (dv / radius + 1) / 2;
    const auto px = portraitHead().pixel(135 + int(s * 179.99), 10 + int(t * 179.99));
    return std::array<double, 3>{px[0], px[1], px[2]};
}

}  // namespace

std::array<double, 3> roomScene(double u, double v, int variant) {
    // Light falls from the left (from the right in the third room): the room darkens a
    // little away from it.
    double light = 1.0 - 0.25 * (variant == 2 ? 1 - u : u);
    static const std::array<std::array<double, 3>, 3> walls{{{0.62, 0.58, 0.52}, {0.55, 0.6, 0.58}, {0.66, 0.55, 0.36}}};
    static const std::array<std::array<double, 3>, 3> floors{{{0.22, 0.12, 0.06}, {0.12, 0.12, 0.14}, {0.3, 0.3, 0.33}}};
    const std::size_t room = std::size_t(std::clamp(variant, 0, 2));
    std::array<double, 3> c = walls[room];
    if (v > 0.72) c = floors[room];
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
                const double u = (x + 0.5) / w, v = (y + 0.5) / h;
                const auto c = headAt(u, v).value_or(roomScene(u, v, variant));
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
    raw.scene = [](double u, double v) { return headAt(u, v).value_or(roomScene(u, v)); };
    writeDng(folder / "2-room.dng", raw);
}

void writeSelfTestReference(const std::filesystem::path& file) {
    constexpr int w = 720, h = 480;
    std::vector<float> rgba(std::size_t(w) * h * 4, 1.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto c = roomScene((x + 0.5) / w, (y + 0.5) / h, 2);
            for (int i = 0; i < 3; ++i) rgba[(std::size_t(y) * w + x) * 4 + i] = float(c[std::size_t(i)]);
        }
    WriteOptions options;
    options.quality = 0.92;
    writeImage(Image::fromPixels({w, h}, std::move(rgba)), file, options);
}

}  // namespace k58::test
