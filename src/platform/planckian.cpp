/*
 * Computes x as a cubic in 1/t, then y as a cubic in that x, so any change to x also moves y.
 */
#include "platform/planckian.h"

namespace k58 {

std::array<double, 2> planckianLocusXY(double t) {
    const double t2 = t * t, t3 = t2 * t;
    const double x = t <= 4000.0 ? -2.661239e8 / t3 - 234358.9 / t2 + 877.6956 / t + 0.17991
                                 : -3.0258469e9 / t3 + 2107037.9 / t2 + 222.6347 / t + 0.24039;
    const double x2 = x * x, x3 = x2 * x;
    double y;
    // Bounds belong to the lower piece: 4000 takes the first x cubic and the middle y cubic.
    if (t <= 2222.0)
        y = -1.1063814 * x3 - 1.3481102 * x2 + 2.18555832 * x - 0.20219683;
    else if (t <= 4000.0)
        y = -0.9549476 * x3 - 1.37418593 * x2 + 2.09137015 * x - 0.16748867;
    else
        y = 3.081758 * x3 - 5.8733867 * x2 + 3.75112997 * x - 0.37001483;
    return {x, y};
}

}  // namespace k58
