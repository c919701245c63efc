/*
 * Retouches faces in a picture: smooths skin, brightens eyes, lightens under the eyes and whitens
 * teeth. Face outlines are drawn as soft grey layers on a small canvas, packed into the channels
 * of two mask images and enlarged to the picture's size; the last set drawn is kept behind a
 * mutex. The picture is then blurred twice, the second blur working on the result of the first,
 * and each pixel is mixed from its colour, both blurs and the masks. One path blurs the whole
 * frame, the other only what the masked box needs, and both share the same per-pixel code. Masks
 * must have the picture's extent, otherwise the picture comes back as it was.
 */
#include "engine/portrait.h"

#include "colour/color_space.h"
#include "engine/mask_coords.h"
#include "engine/vision_masks.h"
#include "platform/blur_plan.h"
#include "platform/filters.h"
#include "platform/parallel.h"
#include "platform/pixel_maths.h"

#include <algorithm>
#include <cmath>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace k58 {

namespace {

struct Bounds {
    double minX = 0, minY = 0, width = 0, height = 0;
    double midX() const { return minX + width / 2; }
};

// No points give a box of zero width, which the callers test before drawing.
Bounds boundsPortrait(const std::vector<Point>& pts) {
    if (pts.empty()) return {};
    double x0 = pts[0].x, x1 = x0, y0 = pts[0].y, y1 = y0;
    for (const Point& p : pts) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

// Draws on one canvas in the faces' own convention (normalised, y up).
class Canvas {
public:
    Canvas(int w, int h) : image_(w, h, QImage::Format_Grayscale8), w_(w), h_(h) {
        image_.fill(0);
        painter_.begin(&image_);
        painter_.setRenderHint(QPainter::Antialiasing);
        painter_.setBrush(Qt::white);
        painter_.setPen(Qt::NoPen);
    }
    // False when the image could not be allocated; layer() asks this before it draws.
    bool ok() const { return !image_.isNull(); }
    QPointF at(Point face) const {
        const Point p = faceToPixel(face, {double(w_), double(h_)});
        return {p.x, p.y};
    }
    // An upright ellipse in the rectangle from (x, y) (normalised, y up, its lower left) of
    // size (w, h).
    void ellipse(double x, double y, double w, double h) {
        // A stroked poly() leaves its white pen set, which would fatten this ellipse.
        painter_.setPen(Qt::NoPen);
        const QPointF lowerLeft = at({x, y});
        // Pixel rows run downwards, so the top of the rectangle is the lower left corner minus the
        // height.
        painter_.drawEllipse(QRectF(lowerLeft.x(), lowerLeft.y() - h * h_, w * w_, h * h_));
    }
    // A closed outline grown about its centroid, filled (non-zero), then stroked when asked.
    void poly(const std::vector<Point>& pts, double grow, double stroke) {
        // Fewer than three points enclose no area, so a missing feature draws nothing.
        if (pts.size() < 3) return;
        double cx = 0, cy = 0;
        for (const Point& p : pts) cx += p.x, cy += p.y;
        cx /= double(pts.size()), cy /= double(pts.size());
        QPainterPath path;
        // With the winding rule, parts where an outline overlaps itself in the same direction stay
        // filled instead of turning into holes.
        path.setFillRule(Qt::WindingFill);
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const QPointF q = at({cx + (pts[i].x - cx) * grow, cy + (pts[i].y - cy) * grow});
            if (i == 0) path.moveTo(q);
            else path.lineTo(q);
        }
        path.closeSubpath();
        painter_.setPen(Qt::NoPen);
        painter_.drawPath(path);
        if (stroke > 0) {
            // The fill is switched off for the outline pass and put back afterwards, since later
            // shapes on this canvas count on a white brush. The stroke is centred on the outline,
            // so a 12 pixel stroke adds 6 pixels outside it.
            painter_.setBrush(Qt::NoBrush);
            painter_.setPen(QPen(Qt::white, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter_.drawPath(path);
            painter_.setBrush(Qt::white);
        }
    }
    // The layer feathered, grey, on the canvas.
    Image finished(double feather) {
        // Painting has to end before the pixels are read, so nothing can be drawn on this canvas
        // afterwards.
        painter_.end();
        Image g = Image::uninitialised({w_, h_});
        float* px = g.mutableData();
        for (int y = 0; y < h_; ++y) {
            // Rows are fetched one by one because QImage pads each to a multiple of four bytes.
            const uchar* row = image_.constScanLine(y);
            for (int x = 0; x < w_; ++x, px += 4) {
                px[0] = px[1] = px[2] = float(row[x]) / 255.0f;
                px[3] = 1;
            }
        }
        return gaussianBlur(g, std::max(feather, 0.5), EdgeMode::clamp).flattened();
    }

private:
    QImage image_;
    QPainter painter_;
    int w_, h_;
};

// Three layers' grey in one image brought to `size` with alpha 1: the resampling works each
// channel alone, so the same values as each layer brought there by itself, and one image the
// size of the picture instead of three.
Image packed(const Image& r, const Image& g, const Image& b, Extent size) {
    // The layers must share one extent, as a single index runs through them; an empty third layer
    // gives a zero channel.
    const Extent e = r.extent();
    Image out = Image::uninitialised(e);
    float* o = out.mutableData();
    const float *pr = r.data(), *pg = g.data(), *pb = b.empty() ? nullptr : b.data();
    for (std::size_t i = 0; i < e.pixelCount(); ++i) {
        o[4 * i] = pr[4 * i];
        o[4 * i + 1] = pg[4 * i];
        o[4 * i + 2] = pb ? pb[4 * i] : 0;
        o[4 * i + 3] = 1;
    }
    if (e == size) return out;
    Image sized = resampleArea(out, size).flattened();
    float* q = sized.mutableData();
    // Sets alpha to exactly 1 again, whatever rounding the resampling brought in.
    for (std::size_t i = 0; i < size.pixelCount(); ++i) q[4 * i + 3] = 1;
    return sized;
}

// Smooth step from 0 at lo to 1 at hi, flat outside; lo and hi must differ. From 25 to 45, x = 35
// gives t = 0.5 and the result 0.5.
inline float smoothPortrait(float lo, float hi, float x) {
    const float t = std::clamp((x - lo) / (hi - lo), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}
inline float luma(const float* c) { return k58::luma(c[0], c[1], c[2]); }
Vec3 okLab(const float* c) { return CS::toOKLab({std::max(c[0], 0.0f), std::max(c[1], 0.0f), std::max(c[2], 0.0f)}); }

// The retouch reads picture and masks with the same pixel index, so their extents have to match
// exactly.
bool fits(const Image& image, const PortraitMasks& m) {
    return !image.empty() && m.a.extent() == image.extent() && m.b.extent() == image.extent();
}

struct Blurs {
    double base, mid;
};
// Both radii follow the face width in pixels: 400 gives 1.6 and 14. The floors take over below 150
// pixels for the base and below about 57 for the mid blur.
Blurs blurs(double faceWidth) { return {std::max(0.004 * faceWidth, 0.6), std::max(0.035 * faceWidth, 2.0)}; }
// How far the exact blur reads each side: its kernel's radius.
int blurReach(double sigma) { return std::max(1, int(std::ceil(sigma * 3.0))); }
// Whether gaussianBlur of a picture of extent `e` is the exact finite kernel at `sigma` as given.
bool exactOn(Extent e, double sigma) { return sigma <= double(e.longEdge()) && blurReduction(e, sigma) == 0; }

// Pixels [x0, x1) × [y0, y1).
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

// Where any mask that moves a pixel is not zero: the face oval, under eyes, teeth and eyes.
Box support(const float* pa, const float* pB, Extent e) {
    const int w = e.width;
    // Each row writes only its own slots, so the rows can run in parallel without a lock. A row
    // that stays at last = -1 has no mask.
    std::vector<int> first(std::size_t(e.height), w), last(std::size_t(e.height), -1);
    parallelFor(std::size_t(e.height), [&](std::size_t y) {
        const float *a = pa + y * std::size_t(w) * 4, *b = pB + y * std::size_t(w) * 4;
        auto on = [&](int x) {
            const std::size_t i = std::size_t(x) * 4;
            // The features channel a[1] is left out because it only lowers the skin weight and
            // cannot change a pixel by itself.
            return a[i] != 0 || b[i] != 0 || b[i + 1] != 0 || b[i + 2] != 0;
        };
        int x0 = 0;
        while (x0 < w && !on(x0)) ++x0;
        // Past this test the row has a masked pixel, so the search from the right needs no bound.
        if (x0 == w) return;
        int x1 = w;
        while (!on(x1 - 1)) --x1;
        first[y] = x0, last[y] = x1 - 1;
    });
    // Starts inside out, so that the first masked row sets all the limits; if there is none it
    // stays empty and the plain empty box is returned.
    Box box{w, e.height, 0, 0};
    for (int y = 0; y < e.height; ++y) {
        if (last[std::size_t(y)] < 0) continue;
        box.x0 = std::min(box.x0, first[std::size_t(y)]), box.x1 = std::max(box.x1, last[std::size_t(y)] + 1);
        box.y0 = std::min(box.y0, y), box.y1 = y + 1;
    }
    return box.empty() ? Box{} : box;
}

// The pixels of a frame `e` whose means in blocks of a `small` reduction, blurred `reach`
// blocks each side and enlarged bilinearly, give the wide blur in `box`; generous by two
// blocks and two pixels each side.
Box readThroughBlocks(Box box, Extent e, Extent small, int reach) {
    auto span = [&](int lo, int hi, int full, int reduced) {
        const double k = double(reduced) / full, back = double(full) / reduced;
        // For pixels 100 to 200 of 1000, reduced to 100 blocks with a reach of 6, the blocks run
        // from 9 - 8 = 1 to 19 + 10 = 29, and the pixels from 8 to 292.
        const int s0 = int(std::floor((lo + 0.5) * k - 0.5)) - reach - 2;
        const int s1 = int(std::floor((hi - 0.5) * k - 0.5)) + 2 + reach + 2;
        return std::pair{std::max(int(std::floor(s0 * back)) - 2, 0), std::min(int(std::ceil(s1 * back)) + 2, full)};
    };
    const auto [x0, x1] = span(box.x0, box.x1, e.width, small.width);
    const auto [y0, y1] = span(box.y0, box.y1, e.height, small.height);
    // The union makes sure the box itself is covered, since the base blur is later cut from the
    // same frame.
    return {std::min(x0, box.x0), std::min(y0, box.y0), std::max(x1, box.x1), std::max(y1, box.y1)};
}

// The pixels of a flattened image in `box`, rows packed.
Image cropped(const Image& flat, Box box) {
    // The box must lie within the image; the copy does no clipping.
    const Extent e{box.x1 - box.x0, box.y1 - box.y0};
    Image part = Image::uninitialised(e);
    float* p = part.mutableData();
    const std::size_t w = std::size_t(flat.width()), row = std::size_t(e.width) * 4;
    for (int y = 0; y < e.height; ++y)
        std::copy_n(flat.data() + (std::size_t(y + box.y0) * w + std::size_t(box.x0)) * 4, row, p + std::size_t(y) * row);
    return part;
}

// The retouch of one pixel, and of one where every mask is zero.
struct Retouch {
    float ax, ay, az, aw, tex;
    // Turns settings in percent into factors; eyes at 50 give 0.425. The texture factor is the
    // share of fine detail put back after smoothing.
    explicit Retouch(const PortraitSettings& s)
        : ax(float(s.smoothing / 100)), ay(float(s.eyes / 100 * 0.85)), az(float(s.underEyes / 100)),
          aw(float(s.teeth / 100)), tex(float(s.texture / 100)) {}

    // Runs smoothing, eyes, under eyes and teeth in that order, each on the colour the step before
    // left. The source is copied before dst is written, so both may be the same pixel; the blurs
    // must not share that memory.
    void pixel(const float* src, const float* pb, const float* pm, const float* pa, const float* pB, float* dst) const {
        const float a = src[3];
        // Fully transparent pixels use a factor of 1 to avoid dividing by zero; the final product
        // with alpha makes them 0.
        const float inv = a > 0 ? 1 / a : 1;
        // Straight colour for the maths; the blurs share the image's alpha.
        float c[3] = {src[0] * inv, src[1] * inv, src[2] * inv};
        const float bs[3] = {pb[0] * inv, pb[1] * inv, pb[2] * inv};
        const float md[3] = {pm[0] * inv, pm[1] * inv, pm[2] * inv};
        const Vec3 lab = okLab(c);
        const double chroma = std::hypot(lab[1], lab[2]);
        const double hue = std::atan2(lab[2], lab[1]) * 180 / M_PI;
        // Full weight within 25 degrees of hue 58, none from 45 degrees on, so hues from 33 to 83
        // count fully. Hues across the -180/180 seam are far beyond the limit, so the difference
        // needs no wrapping.
        const float skinHue = 1 - smoothPortrait(25, 45, float(std::fabs(hue - 58)));
        // Fades out near grey, where hue means little, and again at strong colours above 0.16.
        const float skinChroma = smoothPortrait(0.004f, 0.014f, float(chroma)) * (1 - smoothPortrait(0.16f, 0.24f, float(chroma)));
        // Features such as eyes, brows and lips are taken out of the oval here, so smoothing
        // spares them.
        const float skin = pa[0] * (1 - pa[1]) * skinHue * skinChroma;
        if (ax > 0) {
            const float t = std::clamp(skin * ax, 0.0f, 1.0f);
            // The contrast counted as an edge grows with the strength, from just above 0.1 to 0.4
            // at full smoothing.
            const float edge = 0.1f + 0.3f * ax;
            // The small offset keeps the relative difference bounded where the surroundings are
            // almost black.
            const float ym = luma(md) + 0.02f;
            for (int k = 0; k < 3; ++k) {
                const float d = bs[k] - md[k];
                const float rel = std::fabs(d) / ym;
                const float wgt = std::exp(-(rel * rel) / (edge * edge));
                // A small difference between the blurs gets a weight near 1 and falls back to the
                // wide blur; a large one, an edge, gets a weight near 0 and keeps the fine blur.
                // When rel equals edge the weight is about 0.37. The last term returns the detail
                // the fine blur removed.
                const float sm = bs[k] - d * wgt + (c[k] - bs[k]) * tex;
                c[k] += (sm - c[k]) * t;
            }
        }
        // Taken after smoothing and used by both the eye and the under-eye step, so the lift below
        // does not see the eyes' brightening.
        const float yv = luma(c);
        if (ay > 0) {
            const float t = std::clamp(pB[2] * ay, 0.0f, 1.0f);
            // Pushes the colour away from its grey and then brightens it: luma 0.2 and channel
            // 0.24 give (0.2 + 0.05) * 1.5 = 0.375 at full weight.
            for (float& v : c) v += ((yv + (v - yv) * 1.25f) * 1.5f - v) * t;
        }
        if (az > 0) {
            // Shadows are lifted most: a factor of 1.32 up to luma 0.05, 1.16 at 0.25 and none
            // from 0.45.
            const float lift = 1 + 0.32f * (1 - smoothPortrait(0.05f, 0.45f, yv));
            const float t = std::clamp(pB[0] * az * skinHue, 0.0f, 1.0f);
            for (float& v : c) v += (v * lift - v) * t;
        }
        if (aw > 0) {
            // Worked out again because the earlier steps may have changed the colour.
            const Vec3 lab2 = okLab(c);
            const float l2 = float(lab2[0]), ch2 = float(std::hypot(lab2[1], lab2[2]));
            // Only light, weakly coloured pixels count as teeth, which holds back lips, tongue and
            // dark gaps inside the mouth outline.
            const float like = smoothPortrait(0.35f, 0.55f, l2) * (1 - smoothPortrait(0.09f, 0.14f, ch2));
            const float yy = luma(c);
            const float t = std::clamp(pB[1] * aw * like, 0.0f, 1.0f);
            // Removes three quarters of the colour and adds 8 percent: luma 0.6 and channel 0.4
            // give 0.55 * 1.08 = 0.594 at full weight.
            for (float& v : c) v += ((v + (yy - v) * 0.75f) * 1.08f - v) * t;
        }
        dst[0] = c[0] * a, dst[1] = c[1] * a, dst[2] = c[2] * a, dst[3] = a;
    }

    // Each step that runs adds its change times a weight of zero: the colour as it was, out of
    // its alpha and back, a negative zero made positive.
    void untouched(const float* src, float* dst) const {
        const float a = src[3];
        const float inv = a > 0 ? 1 / a : 1;
        const bool steps = ax > 0 || ay > 0 || az > 0 || aw > 0;
        for (int k = 0; k < 3; ++k) {
            // Dividing by alpha and multiplying back can change the last bit, so a plain copy
            // would not always match what pixel() gives under zero masks.
            float v = src[k] * inv;
            if (steps) v += 0.0f;
            dst[k] = v * a;
        }
        dst[3] = a;
    }
};

struct CacheEntry {
    std::vector<FaceShape> faces;
    Extent size;
    PortraitMasks masks;
};
// Guards cacheLast, which holds a single entry: another set of faces or another size replaces it.
std::mutex cacheLock;
std::optional<CacheEntry> cacheLast;

}  // namespace

namespace Portrait {

bool active(const PortraitSettings& s) { return wantsFaces(s); }

// The widest face in pixels, 0 without faces. This one width sets the blur radii for the whole
// picture, smaller faces included.
double faceWidth(const std::vector<FaceShape>& faces, double width) {
    double w = 0;
    for (const FaceShape& f : faces) w = std::max(w, f.box.size.width);
    return w * width;
}

std::optional<PortraitMasks> masks(const std::vector<FaceShape>& faces, Extent size) {
    if (faces.empty() || size.empty()) return std::nullopt;
    // The canvas has a long edge of at most 1200 and is never larger than the picture: 6000 x 4000
    // is drawn at 1200 x 800.
    const double s = std::min(1200.0 / size.longEdge(), 1.0);
    const int W = int(s * size.width), H = int(s * size.height);
    // Very small or very narrow pictures get no masks.
    if (W < 9 || H < 9) return std::nullopt;
    double widest = 0;
    for (const FaceShape& f : faces) widest = std::max(widest, f.box.size.width);
    // The unit for feathering, 2 percent of the widest face: a face a quarter of a 1200 pixel
    // canvas wide gives 6, so the oval is feathered by 12 and the eyes by 3.
    const double h = 0.02 * W * widest;

    auto layer = [&](double feather, const auto& draw) -> std::optional<Image> {
        Canvas canvas(W, H);
        if (!canvas.ok()) return std::nullopt;
        // All faces share the layer's canvas and are painted in white, so overlapping faces merge
        // instead of adding up. The stroke width follows each face's own size, unlike the feather.
        for (const FaceShape& f : faces) draw(canvas, f, 0.025 * f.box.size.width * W);
        return canvas.finished(feather);
    };
    auto oval = layer(2 * h, [](Canvas& c, const FaceShape& f, double) {
        const double bw = f.box.size.width, bh = f.box.size.height;
        // Reaches 8 percent beyond the box at each side, 5 percent below it and 33 percent above
        // it (1.38 - 0.05 - 1), towards the forehead.
        c.ellipse(f.box.origin.x - 0.08 * bw, f.box.origin.y - 0.05 * bh, 1.16 * bw, 1.38 * bh);
    });
    auto features = layer(h, [](Canvas& c, const FaceShape& f, double sw) {
        for (const auto* eye : {&f.leftEye, &f.rightEye}) c.poly(*eye, 1.6, sw);
        for (const auto* brow : {&f.leftBrow, &f.rightBrow}) c.poly(*brow, 1.3, 2.5 * sw);
        c.poly(f.outerLips, 1.12, sw);
        const Bounds n = boundsPortrait(f.nose);
        // Covers only the lower 45 percent of the nose, as y points up; the bridge stays open to
        // smoothing.
        if (n.width > 0) c.ellipse(n.minX, n.minY, n.width, 0.45 * n.height);
    });
    auto eyes = layer(0.5 * h, [](Canvas& c, const FaceShape& f, double) {
        for (const auto* eye : {&f.leftEye, &f.rightEye}) c.poly(*eye, 1.05, 0);
    });
    auto under = layer(1.5 * h, [](Canvas& c, const FaceShape& f, double) {
        for (const auto* eye : {&f.leftEye, &f.rightEye}) {
            const Bounds b = boundsPortrait(*eye);
            const double ew = b.width;
            // The ellipse spans from 0.55 to 0.13 eye widths below the lowest point of the eye, so
            // its own shape leaves a gap under the lid.
            if (ew > 0) c.ellipse(b.midX() - 0.6 * ew, b.minY - 0.55 * ew, 1.2 * ew, 0.42 * ew);
        }
    });
    auto teeth = layer(0.4 * h, [](Canvas& c, const FaceShape& f, double) { c.poly(f.innerLips, 1, 0); });
    if (!oval || !features || !eyes || !under || !teeth) return std::nullopt;
    // The channel order is a contract with support() and pixel(), which read by index: oval and
    // features in a; under eyes, teeth and eyes in b.
    return PortraitMasks{packed(*oval, *features, Image{}, size), packed(*under, *teeth, *eyes, size)};
}

std::optional<PortraitMasks> cachedMasks(const std::vector<FaceShape>& faces, Extent size) {
    {
        std::lock_guard<std::mutex> hold(cacheLock);
        if (cacheLast && cacheLast->size == size && cacheLast->faces == faces) return cacheLast->masks;
    }
    // Drawn without the lock, so other callers are not held up. Two threads may draw the same
    // masks at once; the later one to finish stays in the cache. A failure is not stored and is
    // tried again next time.
    auto drawn = masks(faces, size);
    if (!drawn) return std::nullopt;
    std::lock_guard<std::mutex> hold(cacheLock);
    cacheLast = CacheEntry{faces, size, *drawn};
    return drawn;
}

// The direct form of the retouch: both blurs cover the full frame and every pixel goes through
// pixel().
Image retouchedWholeFrame(const Image& image, const PortraitSettings& s, const PortraitMasks& m, double fw) {
    if (!fits(image, m)) return image;
    const Image img = image.flattened();
    const Blurs radii = blurs(fw);
    const Image base = gaussianBlur(img, radii.base, EdgeMode::clamp).flattened();
    const Image mid = gaussianBlur(base, radii.mid, EdgeMode::clamp).flattened();
    const Image ma = m.a.flattened(), mb = m.b.flattened();
    const Retouch r(s);
    Image out = Image::uninitialised(img.extent());
    float* o = out.mutableData();
    const float *pi = img.data(), *pb = base.data(), *pm = mid.data(), *pa = ma.data(), *pB = mb.data();
    const int w = img.width();
    parallelFor(std::size_t(img.height()), [&](std::size_t y) {
        for (int x = 0; x < w; ++x) {
            const std::size_t i = (y * std::size_t(w) + std::size_t(x)) * 4;
            r.pixel(pi + i, pb + i, pm + i, pa + i, pB + i, o + i);
        }
    });
    return out;
}

// Gives the same retouch while blurring only around the masks, and changes the picture in its own
// buffer when it is the sole user of it.
Image retouched(Image image, const PortraitSettings& s, const PortraitMasks& m, double fw) {
    if (!fits(image, m)) return image;
    Image img = std::move(image).flattened();
    const Image ma = m.a.flattened(), mb = m.b.flattened();
    const Extent e = img.extent();
    const Box box = support(ma.data(), mb.data(), e);
    const Blurs radii = blurs(fw);
    // The second blur reads the first, so their reaches add up: radii 1.6 and 14 need 5 + 42 = 47
    // pixels around the box.
    const int reach = blurReach(radii.base) + blurReach(radii.mid);
    // Stops at the frame, where the region's clamped edge is the frame's own edge. For an empty
    // box this region means nothing and is not blurred.
    const Box grown{std::max(box.x0 - reach, 0), std::max(box.y0 - reach, 0), std::min(box.x1 + reach, e.width),
                    std::min(box.y1 + reach, e.height)};
    const Extent g{grown.x1 - grown.x0, grown.y1 - grown.y0};
    // A blur that reduces the picture first averages blocks laid from the frame's corner and
    // enlarges by the frame's ratio: on a region its values differ, so it runs on the frame.
    const bool exact = !box.empty() && exactOn(e, radii.base) && exactOn(g, radii.base) && exactOn(e, radii.mid) &&
                       exactOn(g, radii.mid);
    Image base, mid;
    // The blurs are kept for the pixels of `at` only.
    Box at = grown;
    if (exact) {
        // Values near the cut border differ from a full blur, but the margin is wide enough that
        // no pixel of the box depends on them.
        base = gaussianBlur(cropped(img, grown), radii.base, EdgeMode::clamp).flattened();
        mid = gaussianBlur(base, radii.mid, EdgeMode::clamp).flattened();
    } else if (!box.empty()) {
        at = box;
        const int f = blurReduction(e, radii.mid);
        // Rounds up so that a partial last block counts: 1001 pixels in blocks of 8 make 126.
        const Extent small{f > 0 ? (e.width + f - 1) / f : 0, f > 0 ? (e.height + f - 1) / f : 0};
        const double rest = f > 0 ? reducedBlurSigma(radii.mid, f) : 0;
        // The steps are split up only if the blur left for the reduced picture is itself an exact
        // finite kernel; otherwise its reach would not bound what the box reads.
        const bool pieces = f > 0 && radii.mid <= double(e.longEdge()) && rest > 0 && exactOn(small, rest);
        Image frame;
        if (pieces) {
            // The base is read only through the blocks the enlargement reads for the box, grown
            // by the reduced blur's reach: there alone it is worked out (a block and more to spare).
            const Box need = readThroughBlocks(box, e, small, blurReach(rest));
            const Box from{std::max(need.x0 - blurReach(radii.base), 0), std::max(need.y0 - blurReach(radii.base), 0),
                           std::min(need.x1 + blurReach(radii.base), e.width),
                           std::min(need.y1 + blurReach(radii.base), e.height)};
            const Extent fe{from.x1 - from.x0, from.y1 - from.y0};
            if (exactOn(e, radii.base) && exactOn(fe, radii.base)) {
                const Image part = gaussianBlur(cropped(img, from), radii.base, EdgeMode::clamp).flattened();
                // Full frame size keeps the blocks aligned with the frame's corner. Pixels outside
                // the needed region stay blank, and the box does not depend on them.
                frame = Image::blank(e).flattened();
                float* q = frame.mutableData();
                const std::size_t row = std::size_t(need.x1 - need.x0) * 4;
                for (int y = need.y0; y < need.y1; ++y)
                    std::copy_n(part.data() + (std::size_t(y - from.y0) * std::size_t(fe.width) + std::size_t(need.x0 - from.x0)) * 4,
                                row, q + (std::size_t(y) * std::size_t(e.width) + std::size_t(need.x0)) * 4);
            }
        }
        // Reached when the steps cannot be split, or when the base blur is not exact on the frame
        // or the region.
        if (frame.empty()) frame = gaussianBlur(img, radii.base, EdgeMode::clamp).flattened();
        if (pieces) {
            // gaussianBlur's own steps, the frame's base let go once its blocks are averaged.
            const Image reduced = resampleArea(frame, small);
            // The base must be cut out before the frame is released, and the release comes before
            // the enlargement allocates another full frame.
            base = cropped(frame, box);
            frame = Image();
            mid = cropped(enlargedBilinear(gaussianBlur(reduced, rest, EdgeMode::clamp), e).flattened(), box);
        } else {
            mid = cropped(gaussianBlur(frame, radii.mid, EdgeMode::clamp).flattened(), box);
            base = cropped(frame, box);
        }
    }
    // Maps frame positions into the packed blurs. With at starting at (10, 20) and 100 wide, the
    // offset is 2010, and pixel (15, 21) lands at 2115 - 2010 = 105: row 1, column 5.
    const std::size_t stride = std::size_t(at.x1 - at.x0), offset = std::size_t(at.y0) * stride + std::size_t(at.x0);
    const Retouch r(s);
    // Each pixel is read before it is written and the blurs are their own: a picture handed
    // over is retouched in its buffer.
    const bool inPlace = img.ownsBuffer();
    Image out = inPlace ? std::move(img) : Image::uninitialised(e);
    float* o = out.mutableData();
    // After the move img no longer holds the pixels, so the source has to be read through the
    // output pointer.
    const float *pi = inPlace ? o : img.data(), *pa = ma.data(), *pB = mb.data();
    const float *pb = box.empty() ? nullptr : base.data(), *pm = box.empty() ? nullptr : mid.data();
    const int w = e.width;
    parallelFor(std::size_t(e.height), [&](std::size_t y) {
        const bool inRows = int(y) >= box.y0 && int(y) < box.y1;
        // Outside the box's rows both limits are the frame width, so the first loop covers the
        // whole row and the blurs, which may be null, are not touched.
        const int x0 = inRows ? box.x0 : w, x1 = inRows ? box.x1 : w;
        const std::size_t row = y * std::size_t(w);
        for (int x = 0; x < x0; ++x) r.untouched(pi + (row + std::size_t(x)) * 4, o + (row + std::size_t(x)) * 4);
        for (int x = x0; x < x1; ++x) {
            const std::size_t i = (row + std::size_t(x)) * 4;
            const std::size_t j = (y * stride + std::size_t(x) - offset) * 4;
            r.pixel(pi + i, pb + j, pm + j, pa + i, pB + i, o + i);
        }
        for (int x = x1; x < w; ++x) r.untouched(pi + (row + std::size_t(x)) * 4, o + (row + std::size_t(x)) * 4);
    });
    return out;
}

}  // namespace Portrait

}  // namespace k58
