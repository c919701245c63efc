/*
 * Repairs spots in a picture, shows dust, and searches for a good source for a spot. placeOf turns
 * a spot's fractions into pixels and drops spots that would do nothing; applySpot then draws one
 * spot on a canvas, in list order, so a later spot sees what earlier ones left. The search works
 * on a shrunken log-colour bitmap around the spot: planSearch lays it out, searchSourceBox tells
 * which picture pixels it reads, and searchOn scores the candidates. findSourceAfter joins the two
 * halves by first replaying just those earlier spots that can affect the pixels the search reads.
 */
#include "engine/spot_retouch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <optional>

#include "platform/filters.h"
#include "platform/pixel_maths.h"

namespace k58 {

namespace Kernels {

float smoothstep(float e0, float e1, float v) {
    // Equal or reversed edges make a hard step instead of a division by zero. spotBlend relies on
    // this when the feather is 0 and inner equals r: full strength below r, nothing from r on.
    if (!(e1 > e0)) return v < e0 ? 0.0f : 1.0f;
    const float t = std::clamp((v - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// The floor at 0 keeps both blurs in the soften branch from going negative, so the denominator in
// spotSoften stays at 0.002 or more.
float lumaOnly(float r, float g, float b) { return std::max(luma(r, g, b), 0.0f); }

// Rises from 0.92 r0 to r0, stays at 1 up to r1 and is gone at 1.08 r1. With the 1.02 r and 1.35 r
// that applySpot passes, the ring runs from about 0.94 to 1.46 spot radii.
float spotRing(float d, float r0, float r1) {
    return smoothstep(0.92f * r0, r0, d) * (1.0f - smoothstep(r1, 1.08f * r1, d));
}

// The gain that takes the source's surroundings to the target's. The 0.03 calms the ratio in
// near-black areas: 0.27 against 0.22 gives 0.30 / 0.25 = 1.2. The clamp stops a strong mismatch
// from blowing out or blacking the copied texture.
float spotHeal(float dest, float src) { return std::clamp((dest + 0.03f) / (src + 0.03f), 0.6f, 1.6f); }

// Above 1 where fine detail is darker than its broad surroundings and below 1 where it is lighter,
// so multiplying by it evens out blemishes of either kind.
float spotSoften(float smallBlur, float largeBlur) {
    return std::clamp((largeBlur + 0.002f) / (smallBlur + 0.002f), 0.4f, 2.5f);
}

float spotBlend(float d, float r, float inner, float opacity) { return (1.0f - smoothstep(inner, r, d)) * opacity; }

// Compares logarithms, so a speck counts by its ratio to the surroundings and lighter or darker
// makes no difference. A log difference up to 0.25 / gain shows black and one from 1 / gain on
// shows white.
float dust(float grey, float blurred, float gain) {
    // Negative greys (colours outside the working gamut) would have no logarithm.
    const float v = std::fabs(std::log(std::max(grey, 0.0f) + 0.01f) - std::log(std::max(blurred, 0.0f) + 0.01f)) * gain;
    return smoothstep(0.25f, 1.0f, v);
}

}  // namespace Kernels

namespace {

struct BoxSpotRetouch {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // [x0, x1) × [y0, y1)
    // Tests for reversed edges as well as equal ones, because intersect of two separate boxes
    // yields an end before its start.
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
};

BoxSpotRetouch intersect(const BoxSpotRetouch& a, const BoxSpotRetouch& b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}
// The bounding box of both. An empty box is passed over first, since its leftover coordinates
// would otherwise stretch the result.
BoxSpotRetouch unite(const BoxSpotRetouch& a, const BoxSpotRetouch& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// A coordinate range computed in doubles, held to [lo, hi] before it becomes an int.
int clampedInt(double v, int lo, int hi) {
    // Written as a negated comparison so that NaN lands on lo and never reaches the conversion to
    // int, which is undefined for values out of range.
    if (!(v > lo)) return lo;
    if (!(v < hi)) return hi;
    return int(v);
}

// A rectangle of a picture of size fullW × fullH, over pixels it owns or over the picture's
// own; reads outside the picture take the nearest edge pixel, which the rectangle must hold.
struct CanvasSpotRetouch {
    float* data = nullptr;    // the pixel at (box.x0, box.y0)
    std::size_t stride = 0;   // floats from one row to the next
    BoxSpotRetouch box;
    int fullW = 0, fullH = 0;
    std::unique_ptr<float[]> owned;  // left uninitialised: every float is copied in

    float* at(int x, int y) { return data + std::size_t(y - box.y0) * stride + std::size_t(x - box.x0) * 4; }
    const float* clampedAt(int x, int y) const {
        x = std::clamp(x, 0, fullW - 1);
        y = std::clamp(y, 0, fullH - 1);
        return data + std::size_t(y - box.y0) * stride + std::size_t(x - box.x0) * 4;
    }
};

// A copy of the part of the flattened picture inside `box`, to draw on.
CanvasSpotRetouch copyOf(const Image& flat, const BoxSpotRetouch& box) {
    CanvasSpotRetouch c;
    c.box = box;
    c.fullW = flat.width();
    c.fullH = flat.height();
    c.stride = std::size_t(box.width()) * 4;
    c.owned.reset(new float[c.stride * std::size_t(box.height())]);
    // The pointer goes to the heap block and not into the struct, so it stays valid when the
    // canvas is moved out of this function.
    c.data = c.owned.get();
    const float* src = flat.data();
    for (int y = box.y0; y < box.y1; ++y)
        std::copy_n(src + (std::size_t(y) * std::size_t(flat.width()) + std::size_t(box.x0)) * 4, c.stride, c.at(box.x0, y));
    return c;
}

// The whole picture's own pixels, for reading (or writing, when the caller owns them).
CanvasSpotRetouch wholeOf(float* px, Extent e) {
    // Leaves `owned` empty, so the picture behind px must outlive the canvas.
    CanvasSpotRetouch c;
    c.box = {0, 0, e.width, e.height};
    c.fullW = e.width;
    c.fullH = e.height;
    c.stride = std::size_t(e.width) * 4;
    c.data = px;
    return c;
}

// Where one spot works, in pixels of a W × H picture (origin top left).
struct SpotPlace {
    double r = 0, cx = 0, cy = 0;
    int offX = 0, offY = 0;  // target minus source, whole pixels
    BoxSpotRetouch window;              // the 4.8-radius square, clipped to the picture
    // The pixels the moved source reads, held inside the picture.
    BoxSpotRetouch sourceWindow() const {
        return window.empty() ? BoxSpotRetouch{} : BoxSpotRetouch{window.x0 - offX, window.y0 - offY, window.x1 - offX, window.y1 - offY};
    }
};

bool finite(const RetouchSpot& s) {
    for (double v : {s.x, s.y, s.sx, s.sy, s.radius, s.feather, s.opacity})
        if (!std::isfinite(v)) return false;
    return true;
}

// Radius is a fraction of the long edge, while x and y are fractions of width and height. In a
// 4000 × 3000 picture a radius of 0.01 gives r = 40 and a reach of 96, so a window about 192
// pixels square. Spots under 0.75 pixels, fully transparent or wholly outside the picture give
// none.
std::optional<SpotPlace> placeOf(const RetouchSpot& s, int W, int H) {
    if (!finite(s) || s.opacity <= 0 || s.radius <= 0) return std::nullopt;
    const double L = std::max(W, H);
    // A radius beyond the long edge does nothing more than one of it: the window covers all.
    const double r = L * std::min(s.radius, 1.0);
    if (r < 0.75) return std::nullopt;
    SpotPlace p;
    p.r = r;
    p.cx = s.x * W;
    p.cy = s.y * H;
    const double reach = 2.4 * r;
    // The bounds one pixel outside the picture keep the conversion to int in range, yet let a
    // window that lies wholly outside come out empty after the intersection.
    p.window = intersect({clampedInt(std::floor(p.cx - reach), -1, W + 1), clampedInt(std::floor(p.cy - reach), -1, H + 1),
                          clampedInt(std::ceil(p.cx + reach), -1, W + 1), clampedInt(std::ceil(p.cy + reach), -1, H + 1)},
                         {0, 0, W, H});
    if (p.window.empty()) return std::nullopt;
    // Beyond a picture and a window away every source pixel is the same edge pixel.
    const double far = 2.0 * (W + H) + 8;
    p.offX = int(std::clamp(std::round(p.cx - s.sx * W), -far, far));
    p.offY = int(std::clamp(std::round(p.cy - s.sy * H), -far, far));
    return p;
}

// The picture's pixels inside `box` held to the picture, and never empty.
BoxSpotRetouch heldInside(const BoxSpotRetouch& b, int W, int H) {
    // A box wholly outside becomes the strip of edge pixels nearest to it, which are the ones
    // clampedAt falls back on: columns -10 to -5 become column 0 alone. A canvas cut to this box
    // can therefore serve those reads.
    BoxSpotRetouch out{std::clamp(b.x0, 0, W - 1), std::clamp(b.y0, 0, H - 1), std::clamp(b.x1, 1, W), std::clamp(b.y1, 1, H)};
    if (out.x1 <= out.x0) out.x1 = out.x0 + 1;
    if (out.y1 <= out.y0) out.y1 = out.y0 + 1;
    return out;
}

std::vector<float> blurred(std::vector<float> px, const BoxSpotRetouch& b, double sigma, EdgeMode edges) {
    const Image img = Image::fromPixels({b.width(), b.height()}, std::move(px));
    return gaussianBlur(img, sigma, edges).readBack();
}

// The canvas must hold the window and the source window after heldInside. Target and source are
// both copied to D and M before the first write, so a source that overlaps its own target still
// reads unretouched pixels.
void applySpot(CanvasSpotRetouch& cv, const RetouchSpot& s, const SpotPlace& p) {
    const BoxSpotRetouch& A = p.window;
    const int w = A.width(), h = A.height();
    const std::size_t n = std::size_t(w) * std::size_t(h);
    const float r = float(p.r);
    std::vector<float> D(n * 4), M(n * 4), dist(n);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const std::size_t k = std::size_t(j) * std::size_t(w) + std::size_t(i);
            const int x = A.x0 + i, y = A.y0 + j;
            std::copy_n(cv.at(x, y), 4, &D[k * 4]);
            std::copy_n(cv.clampedAt(x - p.offX, y - p.offY), 4, &M[k * 4]);
            // Measured from pixel centres, hence the 0.5, since cx and cy count from the picture's
            // corner.
            dist[k] = float(std::hypot(x + 0.5 - p.cx, y + 0.5 - p.cy));
        }

    std::vector<float> F;
    if (s.soften) {
        std::vector<float> Y(n * 4);
        for (std::size_t k = 0; k < n; ++k) {
            const float y = Kernels::lumaOnly(D[k * 4], D[k * 4 + 1], D[k * 4 + 2]);
            Y[k * 4] = Y[k * 4 + 1] = Y[k * 4 + 2] = y;
            Y[k * 4 + 3] = 1;
        }
        // The fine blur passes Y by copy because the broad one below still needs it and takes it
        // by move. With r = 40 the two sigmas are 1.4 and 18 pixels; the minimums keep them apart
        // on tiny spots.
        const auto ys = blurred(Y, A, std::max(0.035 * p.r, 0.8), EdgeMode::clamp);
        const auto yl = blurred(std::move(Y), A, std::max(0.45 * p.r, 3.0), EdgeMode::clamp);
        F = D;
        for (std::size_t k = 0; k < n; ++k) {
            const float g = Kernels::spotSoften(ys[k * 4], yl[k * 4]);
            // All three channels get the same factor, which changes brightness and keeps the
            // colour ratios. Alpha is left alone.
            for (int c = 0; c < 3; ++c) F[k * 4 + c] *= g;
        }
    } else if (s.heal) {
        // Ring-weighted colours round the target and round the source; the ring's own blur
        // rides in the alpha of both, so the averages divide out. Outside the window counts
        // as transparent black.
        std::vector<float> bd(n * 4), bs(n * 4);
        for (std::size_t k = 0; k < n; ++k) {
            const float ring = Kernels::spotRing(dist[k], 1.02f * r, 1.35f * r);
            for (int c = 0; c < 3; ++c) {
                bd[k * 4 + c] = D[k * 4 + c] * ring;
                bs[k * 4 + c] = M[k * 4 + c] * ring;
            }
            bd[k * 4 + 3] = bs[k * 4 + 3] = ring;
        }
        // Wide enough to carry the ring's colour inwards to the middle of the spot, where the ring
        // itself has no weight: 18 pixels for r = 40.
        const double sigma = std::max(0.45 * p.r, 1.5);
        bd = blurred(std::move(bd), A, sigma, EdgeMode::transparent);
        bs = blurred(std::move(bs), A, sigma, EdgeMode::transparent);
        F = M;
        for (std::size_t k = 0; k < n; ++k) {
            // Dividing by the blurred ring weight turns the sums into averages: 0.12 at weight 0.4
            // is a colour of 0.3. The floor avoids a division by zero where hardly any of the ring
            // reaches.
            const float wgt = std::max(bd[k * 4 + 3], 0.00001f);
            for (int c = 0; c < 3; ++c)
                F[k * 4 + c] *= Kernels::spotHeal(bd[k * 4 + c] / wgt, bs[k * 4 + c] / wgt);
        }
    } else {
        F = std::move(M);
    }

    // The radius up to which the spot works at full opacity. Feather 0.5 with r = 40 gives 40 × (1
    // - 0.425) = 23; feather 1 still leaves a core of 0.15 r.
    const float inner = s.feather <= 0 ? r : float(p.r * (1.0 - 0.85 * std::min(s.feather, 1.0)));
    const float opacity = float(s.opacity);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const std::size_t k = std::size_t(j) * std::size_t(w) + std::size_t(i);
            const float a = Kernels::spotBlend(dist[k], r, inner, opacity);
            // From r outwards the weight is exactly 0, so these pixels keep their values bit for
            // bit. The rest of the window serves just the ring and the blurs.
            if (a == 0.0f) continue;
            const float* d = &D[k * 4];
            float* out = cv.at(A.x0 + i, A.y0 + j);
            // The blended window has the base's alpha and lies over the picture.
            const float over = 1.0f - d[3];
            for (int c = 0; c < 3; ++c) out[c] = d[c] + (F[k * 4 + c] - d[c]) * a + out[c] * over;
            out[3] = d[3] + out[3] * over;
        }
}

// ---- the source search ----

struct SearchPlan {
    // k is the scale from picture to search bitmap, at most 1, and rho is the spot's radius at
    // that scale, at least 2.
    double k = 1, rho = 2;
    double W1 = 0, H1 = 0;  // the scaled picture's size
    double cx = 0, cy = 0;  // the spot's centre in the scaled picture, y upwards
    int minX = 0, minY = 0, w = 0, h = 0;  // the window, y upwards
    int taps = 1;                          // samples a side averaged into one search pixel
    Point fallback;
};

// Shrinks the picture so that the spot's radius is about 7 pixels, which keeps the cost of the
// search much the same for large and small spots. In a 4000 × 3000 picture, radius 0.01 is 40
// pixels, so k = 0.175, the scaled width is 700 and the window reaches 52.5 pixels each way.
SearchPlan planSearch(int W0, int H0, double x, double y, double radius) {
    SearchPlan s;
    const double L = std::max(W0, H0);
    const double p = radius * L;
    const double side = x > 0.5 ? -1.0 : 1.0;
    // Three radii sideways, towards the half with more room. It is set before the checks so that
    // an early return carries it too; such a return leaves w and h at 0, which the later steps
    // take as nothing to search.
    s.fallback = {x + side * 3 * radius * L / std::max(W0, 1), y};
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(p) || W0 <= 0 || H0 <= 0) return s;
    if (p > 0.5) s.k = std::min(7.0 / p, 1.0);
    s.W1 = W0 * s.k;
    s.H1 = H0 * s.k;
    s.rho = std::max(s.k * p, 2.0);
    s.cx = s.W1 * x;
    s.cy = s.H1 * (1 - y);
    const double reach = 7.5 * s.rho;
    const int wMax = int(std::ceil(s.W1)), hMax = int(std::ceil(s.H1));
    const int x0 = clampedInt(std::floor(s.cx - reach), 0, wMax), x1 = clampedInt(std::ceil(s.cx + reach), 0, wMax);
    const int y0 = clampedInt(std::floor(s.cy - reach), 0, hMax), y1 = clampedInt(std::ceil(s.cy + reach), 0, hMax);
    s.minX = x0;
    s.minY = y0;
    s.w = x1 - x0;
    s.h = y1 - y0;
    s.taps = std::clamp(int(std::ceil(1 / s.k)), 1, 4);
    return s;
}

// The source pixels the search bitmap reads, with a margin for the bilinear taps.
BoxSpotRetouch searchSourceBox(const SearchPlan& s, int W0, int H0) {
    if (s.w < 5 || s.h < 5) return {};
    const double left = s.minX / s.k, right = (s.minX + s.w) / s.k;
    // The window counts y upwards and the picture downwards, so the window's upper end, minY + h,
    // gives the top row.
    const double top = s.H1 / s.k - (s.minY + s.h) / s.k, bottom = s.H1 / s.k - s.minY / s.k;
    return heldInside({int(std::floor(left)) - 2, int(std::floor(top)) - 2, int(std::ceil(right)) + 2,
                       int(std::ceil(bottom)) + 2},
                      W0, H0);
}

// The search bitmap as log colours: w × h, row j counted from the window's bottom.
std::vector<std::array<float, 3>> searchSamples(const SearchPlan& s, const CanvasSpotRetouch& cv) {
    std::vector<std::array<float, 3>> out(std::size_t(s.w) * std::size_t(s.h));
    const double step = 1.0 / s.k;
    for (int j = 0; j < s.h; ++j)
        for (int i = 0; i < s.w; ++i) {
            const double u = (s.minX + i + 0.5) / s.k;
            const double v = (s.H1 - (s.minY + j + 0.5)) / s.k;
            std::array<double, 3> sum{0, 0, 0};
            for (int b = 0; b < s.taps; ++b)
                for (int a = 0; a < s.taps; ++a) {
                    // Spreads the taps evenly over the area one search pixel covers; the last 0.5
                    // moves from corner-based positions to pixel indices. With k = 0.25 and 4
                    // taps, the first search pixel has u = 2 and reads at 0, 1, 2 and 3.
                    const double fx = u + ((a + 0.5) / s.taps - 0.5) * step - 0.5;
                    const double fy = v + ((b + 0.5) / s.taps - 0.5) * step - 0.5;
                    const double fx0 = std::floor(fx), fy0 = std::floor(fy);
                    const int px = int(fx0), py = int(fy0);
                    const double tx = fx - fx0, ty = fy - fy0;
                    const float* p00 = cv.clampedAt(px, py);
                    const float* p10 = cv.clampedAt(px + 1, py);
                    const float* p01 = cv.clampedAt(px, py + 1);
                    const float* p11 = cv.clampedAt(px + 1, py + 1);
                    for (int c = 0; c < 3; ++c)
                        sum[c] += (p00[c] * (1 - tx) + p10[c] * tx) * (1 - ty) + (p01[c] * (1 - tx) + p11[c] * tx) * ty;
                }
            auto& l = out[std::size_t(j) * std::size_t(s.w) + std::size_t(i)];
            const double n = double(s.taps) * s.taps;
            // In logarithms a distance between colours stands for a ratio, so dark and bright
            // areas are judged alike. The 0.01 keeps black finite.
            for (int c = 0; c < 3; ++c) l[c] = std::log(std::max(float(sum[c] / n), 0.0f) + 0.01f);
        }
    return out;
}

using Lab3 = std::array<float, 3>;
float length(const Lab3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
Lab3 minus(const Lab3& a, const Lab3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// Compares the ring around the spot with the ring around each candidate, because the spot's own
// disc holds the blemish and says nothing about what belongs there. The lowest score wins; with
// too little to compare, or no candidate left, the fallback is returned.
Point searchOn(const SearchPlan& s, const CanvasSpotRetouch& cv) {
    if (s.w < 5 || s.h < 5) return s.fallback;
    const auto px = searchSamples(s, cv);
    const int w = s.w, h = s.h;
    const auto inside = [w, h](int i, int j) { return i >= 0 && i < w && j >= 0 && j < h; };
    const auto sample = [&px, w](int i, int j) -> const Lab3& { return px[std::size_t(j) * std::size_t(w) + std::size_t(i)]; };
    const int ox = int(std::round(s.cx - s.minX)), oy = int(std::round(s.cy - s.minY));

    struct Offset {
        int dx, dy;
    };
    std::vector<Offset> disc, ring;
    // For rho = 7 this is 11: the disc takes offsets up to 7 and the ring those beyond it up to
    // 11.2.
    const int u = int(1.6 * std::ceil(s.rho));
    for (int dy = -u; dy <= u; ++dy)
        for (int dx = -u; dx <= u; ++dx) {
            const double d = std::sqrt(double(dx * dx + dy * dy));
            if (d <= s.rho) disc.push_back({dx, dy});
            else if (d <= 1.6 * s.rho) ring.push_back({dx, dy});
        }
    if (disc.empty() || ring.empty()) return s.fallback;

    std::vector<Lab3> around;
    for (const auto& o : ring)
        if (inside(ox + o.dx, oy + o.dy)) around.push_back(sample(ox + o.dx, oy + o.dy));
    // Near a corner of the picture much of the ring is cut off; with half of it or less there is
    // no sound reference.
    if (around.size() <= ring.size() / 2) return s.fallback;
    Lab3 mut{0, 0, 0};
    for (const auto& l : around)
        for (int c = 0; c < 3; ++c) mut[c] += l[c];
    for (float& v : mut) v /= float(around.size());
    float deltaT = 0;
    for (const auto& l : around) deltaT += length(minus(l, mut));
    deltaT /= float(around.size());
    // The limit for a normal deviation grows with the surroundings' own spread, so rough texture
    // tolerates more than a smooth sky.
    const float tau = 1.5f * deltaT;
    const std::size_t q = ring.size() * 3 / 4;

    // Distances in spot radii. 2.2 exceeds the two disc radii together, so a source stays off the
    // blemish, and 5.6 plus the ring's 1.6 stays within the window's reach of 7.5.
    constexpr double factors[] = {2.2, 2.7, 3.3, 4.0, 4.8, 5.6};
    std::optional<float> best;
    int bestX = 0, bestY = 0;
    for (double f : factors)
        for (int a = 0; a < 24; ++a) {
            // 24 directions 15 degrees apart; the turn by distance keeps candidates of successive
            // circles from lining up on the same rays.
            const double theta = 2 * M_PI * a / 24 + 0.37 * f;
            const int gx = int(std::round(s.rho * f * std::cos(theta)));
            const int gy = int(std::round(s.rho * f * std::sin(theta)));
            const int X = ox + gx, Y = oy + gy;
            std::size_t m = 0;
            float Z = 0;
            Lab3 S{0, 0, 0};
            for (const auto& o : ring) {
                // Rings are compared point by point, so an offset counts just when it lies inside
                // the window at both places. More than three quarters of them must remain.
                if (!inside(X + o.dx, Y + o.dy) || !inside(ox + o.dx, oy + o.dy)) continue;
                const Lab3& lc = sample(X + o.dx, Y + o.dy);
                ++m;
                Z += length(minus(lc, sample(ox + o.dx, oy + o.dy)));
                for (int c = 0; c < 3; ++c) S[c] += lc[c];
            }
            if (m <= q) continue;
            bool whole = true;
            for (const auto& o : disc)
                if (!inside(X + o.dx, Y + o.dy)) {
                    whole = false;
                    break;
                }
            // The ring may be cut a little, but the disc is what gets copied, so all of it must be
            // inside.
            if (!whole) continue;
            Lab3 mud{0, 0, 0};
            for (const auto& o : disc)
                for (int c = 0; c < 3; ++c) mud[c] += sample(X + o.dx, Y + o.dy)[c];
            for (float& v : mud) v /= float(disc.size());
            float deltaD = 0, excess = 0;
            for (const auto& o : disc) {
                const Lab3& l = sample(X + o.dx, Y + o.dy);
                deltaD += length(minus(l, mud));
                // Counts only what deviates beyond tau from the target's surroundings, so an
                // object or a speck inside the candidate is penalised while ordinary grain is not.
                excess += std::max(length(minus(l, mut)) - tau, 0.0f);
            }
            deltaD /= float(disc.size());
            const float fm = float(m);
            const Lab3 meanRing{S[0] / fm, S[1] / fm, S[2] / fm};
            // The distance term is small, 0.0204 more at 5.6 radii than at 2.2, and so decides
            // just between near equals. On an exact tie the earlier, nearer candidate stays, as
            // the comparison is strict.
            const float score = Z / fm + 1.5f * length(minus(meanRing, mut)) + 0.8f * length(minus(mud, mut)) +
                                0.5f * std::fabs(deltaD - deltaT) + 2.5f * excess / float(disc.size()) +
                                0.006f * float(f);
            if (!best || score < *best) {
                best = score;
                bestX = gx;
                bestY = gy;
            }
        }
    if (!best) return s.fallback;
    // Adds the whole-pixel offset to the unrounded centre, so rounding of ox and oy does not shift
    // the result, then goes back to fractions with y downwards.
    return {(s.cx + bestX) / s.W1, 1 - (s.cy + bestY) / s.H1};
}

}  // namespace

Image retouch(const Image& image, const std::vector<RetouchSpot>& spots) {
    const int W = image.width(), H = image.height();
    if (image.empty()) return image;
    // Holds pointers into `spots`, which stay valid for the length of the call. When no spot can
    // be placed the picture goes back without being flattened.
    std::vector<std::pair<const RetouchSpot*, SpotPlace>> placed;
    for (const auto& s : spots)
        if (auto p = placeOf(s, W, H)) placed.emplace_back(&s, *p);
    if (placed.empty()) return image;
    // One copy of the picture (none when it was handed over alone), drawn on in place.
    Image out = image.flattened();
    CanvasSpotRetouch cv = wholeOf(out.mutableData(), out.extent());
    for (const auto& [s, p] : placed) applySpot(cv, *s, p);
    return out;
}

Image dustView(const Image& image, double level) {
    if (image.empty()) return image;
    // Level 0 gives a gain of 1.5 and level 100 gives 11.5, so a higher level shows fainter
    // specks.
    const float gain = float(level / 100 * 10 + 1.5);
    if (!std::isfinite(gain)) return image;
    // Saturation 0 with the colour-controls weights.
    const Image grey = image.applied([](float* p, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i, p += 4) {
            const float y = 0.2125f * p[0] + 0.7154f * p[1] + 0.0721f * p[2];
            p[0] = p[1] = p[2] = y;
        }
    });
    // Grows with the picture so that the view looks alike at different sizes: 10 pixels for a long
    // edge of 2600, and 4 from 1040 down.
    const double sigma = std::max(image.extent().longEdge() / 260.0, 4.0);
    const Image blur = gaussianBlur(grey, sigma, EdgeMode::clamp);
    // Reading the green channel is enough, since the grey step made the three equal.
    return grey.combined(blur, [gain](float* p, const float* b, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i, p += 4, b += 4) {
            const float v = Kernels::dust(p[1], b[1], gain);
            p[0] = p[1] = p[2] = v;
            p[3] = 1;
        }
    });
}

Point findSource(const Image& image, double x, double y, double radius) {
    return findSourceAfter(image, {}, x, y, radius);
}

// Searches the picture as it looks after `spots`, so a source is judged by its retouched pixels,
// but redraws only the part that matters.
Point findSourceAfter(const Image& image, const std::vector<RetouchSpot>& spots, double x, double y, double radius) {
    const int W = image.width(), H = image.height();
    const SearchPlan plan = planSearch(W, H, x, y, radius);
    BoxSpotRetouch need = searchSourceBox(plan, W, H);
    if (need.empty()) return plan.fallback;
    // Going back from the last spot: one whose window meets what is needed adds its window
    // and its source to what is needed.
    std::vector<std::optional<SpotPlace>> used(spots.size());
    // Backwards, because a spot's input is made by the spots before it. What it adds to the need
    // concerns that input alone, so a later spot already passed over can stay out even if the
    // grown box now touches it.
    for (std::size_t i = spots.size(); i-- > 0;) {
        auto p = placeOf(spots[i], W, H);
        if (!p || intersect(p->window, need).empty()) continue;
        need = unite(unite(need, p->window), heldInside(p->sourceWindow(), W, H));
        used[i] = p;
    }
    const Image flat = image.flattened();
    if (std::none_of(used.begin(), used.end(), [](const auto& u) { return u.has_value(); }))
        return searchOn(plan, wholeOf(const_cast<float*>(flat.data()), flat.extent()));  // read only
    // `need` now holds the search area and the windows and held sources of the used spots, so
    // every read and write below stays inside this copy.
    CanvasSpotRetouch cv = copyOf(flat, need);
    // Forwards again, in the order retouch() uses, or overlapping spots would give other pixels
    // than the finished picture.
    for (std::size_t i = 0; i < spots.size(); ++i)
        if (used[i]) applySpot(cv, spots[i], *used[i]);
    return searchOn(plan, cv);
}

}  // namespace k58
