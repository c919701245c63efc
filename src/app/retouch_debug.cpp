// "--retouch-debug PHOTO FOLDER [--at X,Y]": a dark speck planted on the photo's proxy, the
// source found for it, and close-ups of the dusty picture, its clone, its heal and the ring
// the heal compares.
#include "app/cli.h"
#include "app/debug_image.h"
#include "app/demo_options.h"
#include "app/mode_bodies.h"
#include "app/photo_run.h"
#include "engine/render_ops.h"
#include "engine/spot_retouch.h"
#include "platform/filters.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <QImage>

namespace k58::cli {

namespace {

// to_chars without a precision writes the fewest digits that read back as the same double, at most
// 24 characters, so the buffer cannot run out. It adds no terminator, so the string's end comes
// from r.ptr.
std::string shortest(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

}  // namespace

void retouchDebugMode(int index) {
    const auto& args = arguments();
    const std::string photo = args[std::size_t(index) + 1], folder = args[std::size_t(index) + 2];
    const Image picture = decodedPhoto(photo, 1400).picture;
    const int W = picture.width(), H = picture.height();
    const double L = std::max(W, H);
    // The spot's place as fractions of the width and the height; --at replaces it only when it
    // gives at least two numbers.
    double x = 0.28, y = 0.36;
    if (auto at = value("--at")) {
        const auto n = numberList(*at);
        if (n.size() >= 2) x = n[0], y = n[1];
    }
    const double cx = x * W, cy = y * H;
    constexpr double radius = 0.0143;

    // The speck: the picture darkened to 0.45 inside a soft disc.
    const double u = L * 0.011, r0 = u * 0.35, r1 = u * 0.85;
    std::vector<float> px = picture.readBack();
    for (int j = 0; j < H; ++j)
        for (int i = 0; i < W; ++i) {
            // Measured from the pixel's centre, hence the added halves.
            const double d = std::hypot(i + 0.5 - cx, j + 0.5 - cy);
            // The mask is 1 up to r0 and falls in a straight line to 0 at r1. On a 1400-pixel long
            // edge r0 is 5.39 and r1 is 13.09, so a pixel 9.24 away gets 0.5 and its colours are
            // multiplied by 0.725.
            const float m = float(std::clamp((r1 - d) / (r1 - r0), 0.0, 1.0));
            // Four floats a pixel, row by row; the loop below darkens three of them and leaves the
            // fourth as it was.
            float* p = &px[(std::size_t(j) * std::size_t(W) + std::size_t(i)) * 4];
            for (int c = 0; c < 3; ++c) p[c] *= 1 - 0.55f * m;
        }
    const Image dusty = Image::fromPixels(picture.extent(), std::move(px));

    const Point source = findSource(dusty, x, y, radius);
    // x and y are fractions of different lengths, so each offset is scaled to pixels before the
    // distance is taken. One radius is 0.0143 of the long edge, about 20 pixels at 1400.
    const double distance = std::hypot((source.x - x) * W, (source.y - y) * H) / (L * radius);
    std::printf("source (%s, %s) distance %s radii\n", shortest(source.x).c_str(), shortest(source.y).c_str(),
                shortest(distance).c_str());
    std::fflush(stdout);

    // Each picture as a square of 0.14 of the long edge round the spot.
    const auto save = [&](const Image& image, const std::string& name) {
        const double side = 0.14 * L;
        // Rounds the near edges down and the far edges up, so the square covers the whole area
        // even when the spot lies between pixels.
        const int left = int(std::floor(cx - side / 2)), top = int(std::floor(cy - side / 2));
        const RectI square{left, top, int(std::ceil(cx + side / 2)) - left, int(std::ceil(cy + side / 2)) - top};
        if (auto shown = Offscreen::render(crop(image, square))) writePNG(*shown, folder + "/" + name + ".png");
    };
    save(dusty, "1-dusty");
    RetouchSpot spot;
    spot.heal = false;
    spot.x = x, spot.y = y, spot.sx = source.x, spot.sy = source.y;
    spot.radius = radius;
    spot.feather = 0.5;
    spot.opacity = 1;
    save(retouch(dusty, {spot}), "2-clone");
    // Only the heal flag changes, so any difference between the second and third pictures comes
    // from healing.
    spot.heal = true;
    save(retouch(dusty, {spot}), "3-heal");
    // The ring runs from just outside the spot to 1.6 radii: about 20.4 to 32 pixels at a
    // 1400-pixel long edge.
    const float inner = float(L * radius * 1.02), outer = float(L * radius * 1.6);
    const Image ring = Image::blank(picture.extent()).applied([=](float* p, std::size_t n, SpanStart at) {
        for (std::size_t k = 0; k < n; ++k, p += 4) {
            // A span starts at the point it is given and runs to the right, so k moves x only.
            const float d = float(std::hypot(at.x + double(k) + 0.5 - cx, at.y + 0.5 - cy));
            const float w = Kernels::spotRing(d, inner, outer);
            p[0] = p[1] = p[2] = p[3] = w;
        }
    });
    save(ring, "4-ring");
    std::exit(0);
}

}  // namespace k58::cli
