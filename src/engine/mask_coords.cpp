/*
 * Turns a point between any two spaces in two steps, through unit points, so each space needs just
 * one case in each switch.
 */
#include "engine/mask_coords.h"

namespace k58 {

namespace {

// A zero divisor gives `a` back instead of an infinity or NaN.
double divided(double a, double b) { return b != 0 ? a / b : a; }

// Every space goes through unit points.
Point toUnit(Point p, PointSpace from, const PointFrame& f) {
    switch (from) {
        case PointSpace::unit: return p;
        case PointSpace::pixel: return {divided(p.x, f.pixels.width), divided(p.y, f.pixels.height)};
        case PointSpace::rowsUp: return {divided(p.x, f.pixels.width), 1 - divided(p.y, f.pixels.height)};
        case PointSpace::face: return {p.x, 1 - p.y};
        case PointSpace::view:
            return {divided(p.x - f.view.origin.x, f.view.size.width), divided(p.y - f.view.origin.y, f.view.size.height)};
    }
    return p;
}

Point fromUnit(Point u, PointSpace to, const PointFrame& f) {
    switch (to) {
        case PointSpace::unit: return u;
        case PointSpace::pixel: return {u.x * f.pixels.width, u.y * f.pixels.height};
        // Flipped before scaling: in 200 rows, unit y 0.25 gives 150, which toUnit takes back as 1
        // − 150/200.
        case PointSpace::rowsUp: return {u.x * f.pixels.width, (1 - u.y) * f.pixels.height};
        case PointSpace::face: return {u.x, 1 - u.y};
        case PointSpace::view: return {f.view.origin.x + u.x * f.view.size.width, f.view.origin.y + u.y * f.view.size.height};
    }
    return u;
}

}  // namespace

Point convertPoint(Point p, PointSpace from, PointSpace to, const PointFrame& frame) {
    // Keeps the exact bits, and a frame of zero width from turning a pixel x of 40 into 40 · 0 =
    // 0.
    if (from == to) return p;
    return fromUnit(toUnit(p, from, frame), to, frame);
}

}  // namespace k58
