/*
 * Reads the 24 patches of a ColorChecker from a picture and turns the reading into a colour matrix
 * and cube. Patch centres come from four corners or from a lattice fitted to detected rectangles;
 * both ways try several layouts, sample them and keep the one with the lowest orderError.
 * calibrate then balances the colours on the greys, fits the matrix and fills the cube. Sampled
 * colours are sRGB-encoded, while gains, oklabDifference and the matrix work on linear values.
 * Centres are normalised with y up, whereas pixel rows run down.
 */
#include "tools/color_checker.h"

#include "platform/parallel.h"
#include "platform/rectangles.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace k58::ColorChecker {

namespace {

// calibrate divides lattice indices by 32, one less than this, so that the last index lands on 1;
// the two must change together.
constexpr int cubeSide = 33;
// The largest order error a found chart may have. A chart read right lies well below 0.05;
// grids of like squares that are no chart (tiles, a checkerboard of greys, a calendar)
// score from about 0.15 up, so a looser bound would take them for the chart.
constexpr double acceptedOrderError = 0.12;

double distance(PointF a, PointF b) { return std::hypot(a.x - b.x, a.y - b.y); }

double determinant(const Mat3& a) {
    return a(0, 0) * (a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1)) - a(0, 1) * (a(1, 0) * a(2, 2) - a(1, 2) * a(2, 0)) +
           a(0, 2) * (a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0));
}

}  // namespace

// The chart maker's published sRGB values of the ColorChecker Classic, as 8-bit codes.
const std::array<Vec3, 24>& reference() {
    static const std::array<Vec3, 24> colours = [] {
        constexpr int codes[24][3] = {
            {115, 82, 68},   {194, 150, 130}, {98, 122, 157},  {87, 108, 67},   {133, 128, 177}, {103, 189, 170},
            {214, 126, 44},  {80, 91, 166},   {193, 90, 99},   {94, 60, 108},   {157, 188, 64},  {224, 163, 46},
            {56, 61, 150},   {70, 148, 73},   {175, 54, 60},   {231, 199, 31},  {187, 86, 149},  {8, 133, 161},
            {243, 243, 242}, {200, 200, 200}, {160, 160, 160}, {122, 122, 121}, {85, 85, 85},    {52, 52, 52}};
        std::array<Vec3, 24> out{};
        for (int i = 0; i < 24; ++i)
            for (int c = 0; c < 3; ++c) out[i][c] = codes[i][c] / 255.0;
        return out;
    }();
    return colours;
}

// The curve is mirrored for negative input, so out-of-range values keep their sign and encoded can
// undo it. An encoded 0.5 becomes about 0.214.
double decoded(double e) {
    const double a = std::abs(e);
    const double v = a <= 0.04045 ? a / 12.92 : std::pow((a + 0.055) / 1.055, 2.4);
    return std::copysign(v, e);
}

double encoded(double l) {
    const double a = std::abs(l);
    const double v = a <= 0.0031308 ? 12.92 * a : 1.055 * std::pow(a, 1 / 2.4) - 0.055;
    return std::copysign(v, l);
}

Vec3 decoded(const Vec3& c) { return {decoded(c[0]), decoded(c[1]), decoded(c[2])}; }
Vec3 encoded(const Vec3& c) { return {encoded(c[0]), encoded(c[1]), encoded(c[2])}; }

double oklabDifference(const Vec3& a, const Vec3& b) {
    const Vec3 la = CS::toOKLab(a), lb = CS::toOKLab(b);
    return std::sqrt((la[0] - lb[0]) * (la[0] - lb[0]) + (la[1] - lb[1]) * (la[1] - lb[1]) +
                     (la[2] - lb[2]) * (la[2] - lb[2]));
}

// Averages a square of 2 · radius + 1 pixels a side around each centre, cut off at the picture's
// edges. In a 1000 × 800 picture the centre (0.25, 0.75) is column 250, row 200, since y is
// flipped. The result keeps the order and number of the centres.
std::vector<Vec3> sample(const Pixels& px, const std::vector<PointF>& centers, int radius) {
    std::vector<Vec3> out;
    out.reserve(centers.size());
    for (const PointF& c : centers) {
        const int column = int(c.x * px.w), row = int((1 - c.y) * px.h);
        const int r0 = std::max(row - radius, 0), r1 = std::min(row + radius, px.h - 1);
        const int c0 = std::max(column - radius, 0), c1 = std::min(column + radius, px.w - 1);
        Vec3 sum{0, 0, 0};
        long n = 0;
        for (int y = r0; y <= r1; ++y)
            for (int x = c0; x <= c1; ++x) {
                const float* p = &px.px[(std::size_t(y) * px.w + x) * 4];
                for (int k = 0; k < 3; ++k) sum[k] += p[k];
                ++n;
            }
        // A centre outside the picture (which callers avoid) reads as black, not as NaN.
        if (n > 0)
            for (double& v : sum) v /= double(n);
        out.push_back(sum);
    }
    return out;
}

// Per channel, the factor that brings patches 19 to 22, the middle greys, closest to their
// reference by least squares: Σ ref·x / Σ x². Greys at half their reference give a gain of 2.
// White (18) and black (23) take no part, so clipping there does not shift the balance. With fewer
// than 23 colours the gains stay 1.
Vec3 gains(const std::vector<Vec3>& linear) {
    if (linear.size() < 23) return {1, 1, 1};
    Vec3 g{};
    for (int c = 0; c < 3; ++c) {
        double num = 0, den = 0;
        for (int k = 19; k <= 22; ++k) {
            const double ref = decoded(reference()[k][c]);
            num += ref * linear[k][c];
            den += linear[k][c] * linear[k][c];
        }
        // The floor keeps an all-black channel from dividing by zero; its gain becomes 0.
        g[c] = num / std::max(den, 1e-9);
    }
    return g;
}

// Mean OKLab distance to the reference after balancing, so exposure and a plain colour cast count
// little and a wrong patch order counts much. The divisor is 24 whatever the length, so the figure
// is a true mean only for a full set.
double orderError(const std::vector<Vec3>& colours) {
    std::vector<Vec3> lin;
    for (const Vec3& c : colours) lin.push_back(decoded(c));
    const Vec3 g = gains(lin);
    double sum = 0;
    for (std::size_t k = 0; k < std::min<std::size_t>(lin.size(), 24); ++k) {
        const Vec3 bal{g[0] * lin[k][0], g[1] * lin[k][1], g[2] * lin[k][2]};
        sum += oklabDifference(bal, decoded(reference()[k]));
    }
    return sum / 24;
}

// Lists the ways a grid can hold the chart, with the centres put in reference order. Candidates 0
// and 1 are half-turns of each other, as are 2 and 3, which are their mirror images. A grid
// without exactly four rows is read as a chart standing on its side.
std::vector<Candidate> orientations(const std::vector<std::vector<PointF>>& grid) {
    std::vector<Candidate> out;
    if (grid.empty()) return out;
    const bool fourRows = grid.size() == 4;
    const std::size_t rows = grid.size(), cols = grid[0].size();
    for (int candidate = 0; candidate < 4; ++candidate) {
        Candidate c;
        c.label = std::to_string(candidate);
        bool inside = true;
        for (int r = 0; r < 4 && inside; ++r)
            for (int col = 0; col < 6; ++col) {
                int a, b;
                if (fourRows) {
                    // Candidate 1 takes the chart's first patch from grid[3][5], the opposite
                    // corner.
                    const int as[4] = {r, 3 - r, r, 3 - r}, bs[4] = {col, 5 - col, 5 - col, col};
                    a = as[candidate];
                    b = bs[candidate];
                } else {
                    // Here the chart's columns run along the grid's rows: candidate 0 takes patch
                    // (0, 0) from grid[0][3] and patch (0, 5) from grid[5][3].
                    const int as[4] = {col, 5 - col, col, 5 - col}, bs[4] = {3 - r, r, r, 3 - r};
                    a = as[candidate];
                    b = bs[candidate];
                }
                // A grid too small for the chart drops the whole candidate, so a returned one has
                // all 24 centres.
                if (a < 0 || b < 0 || std::size_t(a) >= rows || std::size_t(b) >= cols || grid[a].size() <= std::size_t(b)) {
                    inside = false;
                    break;
                }
                c.centers.push_back(grid[a][b]);
            }
        if (inside) out.push_back(std::move(c));
    }
    return out;
}

std::optional<Reading> fromCorners(const std::vector<PointF>& corners, const Pixels& px) {
    if (corners.size() != 4 || px.w <= 0 || px.h <= 0) return std::nullopt;
    PointF mid{0, 0};
    for (const PointF& p : corners) mid.x += p.x / 4, mid.y += p.y / 4;
    std::vector<PointF> sorted = corners;
    // Sorting by angle about the middle puts the corners in ring order, so the order of the clicks
    // does not matter.
    std::stable_sort(sorted.begin(), sorted.end(), [mid](PointF a, PointF b) {
        return std::atan2(a.y - mid.y, a.x - mid.x) < std::atan2(b.y - mid.y, b.x - mid.x);
    });
    std::optional<Reading> best;
    double bestError = 0;
    // Four starting corners in two directions give eight layouts: the four turns and their mirror
    // images.
    for (int s = 0; s < 4; ++s)
        for (int d : {1, -1}) {
            PointF c[4];
            // The remainder of a negative number is negative in C++, hence the added 4: s = 0, d =
            // −1, k = 1 gives −1, then 3.
            for (int k = 0; k < 4; ++k) c[k] = sorted[std::size_t(((s + d * k) % 4 + 4) % 4)];
            Reading r;
            for (int row = 0; row < 4; ++row)
                for (int col = 0; col < 6; ++col) {
                    // The corners are centres of corner patches, so six columns span five steps
                    // and four rows three. Interpolating between the top and bottom edges also
                    // follows a slanted outline.
                    const PointF top{c[0].x + (c[1].x - c[0].x) * col / 5, c[0].y + (c[1].y - c[0].y) * col / 5};
                    const PointF bottom{c[3].x + (c[2].x - c[3].x) * col / 5, c[3].y + (c[2].y - c[3].y) * col / 5};
                    r.centers.push_back({top.x + (bottom.x - top.x) * row / 3, top.y + (bottom.y - top.y) * row / 3});
                }
            // A fifth of the column spacing: a top edge 0.5 long in a picture 1400 wide gives
            // about 28 pixels, which stays inside the patch.
            const int radius = std::max(1, int(distance(c[1], c[0]) / 5 * px.w * 0.2));
            r.colours = sample(px, r.centers, radius);
            const double e = orderError(r.colours);
            if (!best || e < bestError) {
                best = std::move(r);
                bestError = e;
            }
        }
    // The first layout fills best, so it is set here. No error bound applies to given corners;
    // found = false tells this reading from a detected one.
    best->found = false;
    return best;
}

// Finds the chart among detected rectangles: keep those of a common size, derive two lattice steps
// from neighbour distances, index the centres, fit the lattice and test the possible placements by
// colour. Patches that were not detected get their positions from the fit. With A as width over
// height, x · A puts both axes in units of the picture's height, so lengths and angles are true.
std::optional<Reading> findAmong(const std::vector<DetectedRect>& rects, double A, const Pixels& px) {
    struct Patch {
        PointF c;
        double size;
    };
    std::vector<Patch> patches;
    for (const DetectedRect& r : rects)
        patches.push_back({{A * (r.x + r.w / 2), r.y + r.h / 2}, std::sqrt(A * r.w * r.h)});
    if (patches.size() < 8 || px.w <= 0 || px.h <= 0) return std::nullopt;

    // The typical size: the smallest with the most others within a factor of 1.35.
    std::vector<double> sizes;
    for (const Patch& p : patches) sizes.push_back(p.size);
    std::sort(sizes.begin(), sizes.end());
    double a = sizes[0];
    int bestCount = -1;
    // Sizes rise and the comparison is strict, so a tie stays with the smaller one. For 0.05,
    // 0.05, 0.06 and 0.2 the window around 0.05 holds three, and the 0.2 is left out.
    for (double t : sizes) {
        int n = 0;
        for (double u : sizes) n += u > t / 1.35 && u < t * 1.35;
        if (n > bestCount) bestCount = n, a = t;
    }
    std::vector<PointF> kept;
    for (const Patch& p : patches) {
        if (!(p.size > a / 1.35 && p.size < a * 1.35)) continue;
        // Centres closer than half a patch are taken as one patch detected twice; a duplicate
        // would distort the neighbour steps.
        if (std::any_of(kept.begin(), kept.end(), [&](PointF k) { return distance(k, p.c) < a / 2; })) continue;
        kept.push_back(p.c);
    }
    if (kept.size() < 8) return std::nullopt;

    // Nearest-neighbour steps, folded into one half-plane.
    std::vector<PointF> vectors;
    for (const PointF& p : kept) {
        const PointF* nearest = nullptr;
        double nd = 0;
        for (const PointF& q : kept) {
            const double d = distance(p, q);
            // Skips the point itself as well, at distance 0.
            if (d <= a / 2) continue;
            if (!nearest || d < nd) nearest = &q, nd = d;
        }
        if (!nearest) continue;
        PointF v{nearest->x - p.x, nearest->y - p.y};
        // Two neighbours that point at each other yield opposite vectors; folding makes them count
        // as the same step.
        if (v.x < 0 || (v.x == 0 && v.y < 0)) v = {-v.x, -v.y};
        vectors.push_back(v);
    }
    if (vectors.size() < 6) return std::nullopt;
    auto angleOf = [](PointF v) { return std::atan2(v.y, v.x); };
    // Compares directions modulo a half turn: 1.55 and −1.55 differ by 3.10, which leaves about
    // −0.04, so these two near-vertical steps agree.
    auto near = [](double t, double u, double tol) { return std::abs(std::remainder(t - u, M_PI)) < tol; };
    double b = angleOf(vectors[0]);
    bestCount = -1;
    for (const PointF& v : vectors) {
        int n = 0;
        for (const PointF& w : vectors) n += near(angleOf(w), angleOf(v), 0.2);
        if (n > bestCount) bestCount = n, b = angleOf(v);
    }
    // The median keeps a few double steps across undetected patches from stretching the pitch.
    auto medianLength = [&](double angle, double tol) -> std::optional<double> {
        std::vector<double> lengths;
        for (const PointF& v : vectors)
            if (near(angleOf(v), angle, tol)) lengths.push_back(std::hypot(v.x, v.y));
        if (lengths.empty()) return std::nullopt;
        std::sort(lengths.begin(), lengths.end());
        return lengths[lengths.size() / 2];
    };
    // Never empty, because b is the angle of one of the vectors.
    const double p1 = *medianLength(b, 0.2);
    const PointF e2{-std::sin(b), std::cos(b)};
    // If no neighbour step runs across b, the chart is assumed to have equal pitch both ways.
    const double p2 = medianLength(angleOf(e2), 0.25).value_or(p1);
    const PointF u1{p1 * std::cos(b), p1 * std::sin(b)}, u2{p2 * e2.x, p2 * e2.y};

    // The lattice about the centre nearest the mean.
    PointF mean{0, 0};
    for (const PointF& k : kept) mean.x += k.x / double(kept.size()), mean.y += k.y / double(kept.size());
    // Starting from a patch near the middle keeps the indices small, so an error in the pitch adds
    // up over fewer steps.
    PointF origin = kept[0];
    for (const PointF& k : kept)
        if (distance(k, mean) < distance(origin, mean)) origin = k;
    const double det = u1.x * u2.y - u2.x * u1.y;
    if (std::abs(det) < 1e-12) return std::nullopt;
    struct LatticePoint {
        int i, j;
        PointF c;
    };
    std::vector<LatticePoint> lattice;
    for (const PointF& k : kept) {
        const double dx = k.x - origin.x, dy = k.y - origin.y;
        // Solves k − origin = q1 · u1 + q2 · u2 by Cramer's rule. Coordinates (1.95, −0.1) become
        // index (2, 0), while 2.4 is too far from a whole number and the point is dropped.
        const double q1 = (dx * u2.y - u2.x * dy) / det, q2 = (u1.x * dy - dx * u1.y) / det;
        const double i = std::round(q1), j = std::round(q2);
        if (std::abs(q1 - i) < 0.3 && std::abs(q2 - j) < 0.3) lattice.push_back({int(i), int(j), k});
    }
    if (lattice.size() < 8) return std::nullopt;
    int minI = lattice[0].i, maxI = minI, minJ = lattice[0].j, maxJ = minJ;
    for (const auto& l : lattice) {
        minI = std::min(minI, l.i), maxI = std::max(maxI, l.i);
        minJ = std::min(minJ, l.j), maxJ = std::max(maxJ, l.j);
    }
    const int spanI = maxI - minI + 1, spanJ = maxJ - minJ + 1;
    std::vector<std::pair<int, int>> layouts;  // (cols along i, rows along j)
    // A lattice spanning at most 4 both ways fits upright and sideways, so both layouts are tried
    // and the colours decide.
    if (spanI <= 6 && spanJ <= 4) layouts.push_back({6, 4});
    if (spanI <= 4 && spanJ <= 6) layouts.push_back({4, 6});
    if (layouts.empty()) return std::nullopt;

    // position = P·i + Q·j + R by least squares.
    double sii = 0, sij = 0, si = 0, sjj = 0, sj = 0, n = double(lattice.size());
    // Sums for the normal equations, with one matrix shared by x and y. Fitting over all lattice
    // points evens out the jitter of single rectangles.
    double rx[3] = {0, 0, 0}, ry[3] = {0, 0, 0};
    for (const auto& l : lattice) {
        sii += l.i * l.i, sij += l.i * l.j, si += l.i, sjj += l.j * l.j, sj += l.j;
        rx[0] += l.i * l.c.x, rx[1] += l.j * l.c.x, rx[2] += l.c.x;
        ry[0] += l.i * l.c.y, ry[1] += l.j * l.c.y, ry[2] += l.c.y;
    }
    const Mat3 normal = Mat3::fromRows({sii, sij, si}, {sij, sjj, sj}, {si, sj, n});
    const double d = determinant(normal);
    // Points on a single line leave the fit undetermined; written this way, the test also turns
    // away NaN.
    if (!(std::abs(d) > 1e-9)) return std::nullopt;
    const Mat3 inv = normal.inverse();
    const Vec3 fx = inv * Vec3{rx[0], rx[1], rx[2]}, fy = inv * Vec3{ry[0], ry[1], ry[2]};
    // Dividing by A returns x to the normalised range that sample expects.
    auto fitted = [&](int i, int j) { return PointF{(fx[0] * i + fx[1] * j + fx[2]) / A, fy[0] * i + fy[1] * j + fy[2]}; };

    const int radius = std::max(1, int(a * px.h * 0.18));
    std::optional<Reading> best;
    double bestError = 0;
    // Slides the layout over each position that still covers all indexed points. With indices −2
    // to 2 and six columns, i0 is −3 or −2.
    for (auto [cols, rows] : layouts)
        for (int i0 = maxI - cols + 1; i0 <= minI; ++i0)
            for (int j0 = maxJ - rows + 1; j0 <= minJ; ++j0) {
                auto grid = std::vector<std::vector<PointF>>(std::size_t(rows));
                for (int l = 0; l < rows; ++l)
                    for (int k = 0; k < cols; ++k) grid[std::size_t(l)].push_back(fitted(i0 + k, j0 + l));
                for (Candidate& c : orientations(grid)) {
                    // An extrapolated patch can lie outside the picture, where sample would return
                    // black or a cut-off average, so such placements are skipped.
                    const bool inside = std::all_of(c.centers.begin(), c.centers.end(), [](PointF p) {
                        return p.x > 0.005 && p.x < 0.995 && p.y > 0.005 && p.y < 0.995;
                    });
                    if (!inside) continue;
                    auto colours = sample(px, c.centers, radius);
                    const double e = orderError(colours);
                    // A NaN stored as the first best would never be replaced, since no comparison
                    // with it holds.
                    if (!std::isfinite(e)) continue;
                    if (!best || e < bestError) {
                        best = Reading{std::move(c.centers), std::move(colours), true};
                        bestError = e;
                    }
                }
            }
    // The best placement is still only the least bad one; the bound decides whether it is a chart
    // at all.
    if (!best || !(bestError < acceptedOrderError)) return std::nullopt;
    return best;
}

Calibration calibrate(const Reading& reading) {
    Calibration out;
    std::vector<Vec3> lin;
    for (const Vec3& c : reading.colours) lin.push_back(decoded(c));
    // Pads a short reading with black, and cuts a long one, so the fixed loops below stay in
    // range.
    lin.resize(24, Vec3{0, 0, 0});
    const Vec3 g = gains(lin);
    std::vector<Vec3> bal, ref;
    for (int k = 0; k < 24; ++k) {
        // The gains serve the fit and the error figures alone; the cube carries just the matrix,
        // not the exposure or white balance of the chart photo.
        bal.push_back({g[0] * lin[k][0], g[1] * lin[k][1], g[2] * lin[k][2]});
        ref.push_back(decoded(reference()[k]));
    }
    Vec3 rows[3];
    // Fits one matrix row to the 18 coloured patches under the rule that its entries sum to 1.
    // Replacing the third entry by 1 − a − b leaves two unknowns in differences from blue, a 2 × 2
    // system. The rule keeps neutrals neutral: a grey of 0.5 in all channels stays 0.5.
    for (int i = 0; i < 3; ++i) {
        double sxx = 0, sxy = 0, syy = 0, tx = 0, ty = 0;
        for (int k = 0; k < 18; ++k) {
            const double hx = bal[k][0] - bal[k][2], hy = bal[k][1] - bal[k][2], t = ref[k][i] - bal[k][2];
            sxx += hx * hx, sxy += hx * hy, syy += hy * hy, tx += t * hx, ty += t * hy;
        }
        const double det = sxx * syy - sxy * sxy;
        // The identity row, kept when the colours are too alike to solve for the matrix.
        double a = i == 0 ? 1 : 0, b = i == 1 ? 1 : 0;
        if (std::abs(det) > 1e-12 && std::isfinite(det)) {
            a = (tx * syy - ty * sxy) / det;
            b = (sxx * ty - sxy * tx) / det;
        }
        rows[i] = {a, b, 1 - a - b};
    }
    out.matrix = Mat3::fromRows(rows[0], rows[1], rows[2]);
    const Mat3 M = out.matrix;

    out.cube.resize(std::size_t(cubeSide) * cubeSide * cubeSide * 4);
    // Each blue slice writes its own range of the cube, which was sized beforehand, so the
    // parallel calls need no lock.
    parallelFor(cubeSide, [&](std::size_t blue) {
        for (int green = 0; green < cubeSide; ++green)
            for (int red = 0; red < cubeSide; ++red) {
                const Vec3 lat{red / 32.0, green / 32.0, double(blue) / 32.0};
                const Vec3 m = M * decoded(lat);
                // Red runs fastest, then green, then blue, at four floats per entry: a step in
                // green moves 132 floats, one in blue 4356.
                float* e = &out.cube[((blue * cubeSide + green) * cubeSide + red) * 4];
                for (int c = 0; c < 3; ++c) e[c] = float(std::clamp(encoded(std::max(m[c], 0.0)), 0.0, 1.0));
                e[3] = 1;
            }
    });
    double before = 0, after = 0;
    for (int k = 0; k < 24; ++k) {
        // Both figures start from balanced colours, so their difference shows what the matrix
        // adds. They average all 24 patches, greys included, in hundredths of an OKLab unit.
        before += 100 * oklabDifference(bal[k], ref[k]);
        after += 100 * oklabDifference(M * bal[k], ref[k]);
    }
    out.before = before / 24;
    out.after = after / 24;
    return out;
}

}  // namespace k58::ColorChecker
