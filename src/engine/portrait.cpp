#include "engine/portrait.h"

#include "colour/color_space.h"
#include "engine/mask_coords.h"
#include "engine/vision_masks.h"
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
    bool ok() const { return !image_.isNull(); }
    QPointF at(Point face) const {
        const Point p = faceToPixel(face, {double(w_), double(h_)});
        return {p.x, p.y};
    }
    // An upright ellipse in the rectangle from (x, y) (normalised, y up, its lower left) of
    // size (w, h).
    void ellipse(double x, double y, double w, double h) {
        painter_.setPen(Qt::NoPen);
        const QPointF lowerLeft = at({x, y});
        painter_.drawEllipse(QRectF(lowerLeft.x(), lowerLeft.y() - h * h_, w * w_, h * h_));
    }
    // A closed outline grown about its centroid, filled (non-zero), then stroked when asked.
    void poly(const std::vector<Point>& pts, double grow, double stroke) {
        if (pts.size() < 3) return;
        double cx = 0, cy = 0;
        for (const Point& p : pts) cx += p.x, cy += p.y;
        cx /= double(pts.size()), cy /= double(pts.size());
        QPainterPath path;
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
            painter_.setBrush(Qt::NoBrush);
            painter_.setPen(QPen(Qt::white, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter_.drawPath(path);
            painter_.setBrush(Qt::white);
        }
    }
    // The layer feathered and brought to the target size, grey with alpha 1.
    Image finished(double feather, Extent size) {
        painter_.end();
        Image g = Image::uninitialised({w_, h_});
        float* px = g.mutableData();
        for (int y = 0; y < h_; ++y) {
            const uchar* row = image_.constScanLine(y);
            for (int x = 0; x < w_; ++x, px += 4) {
                px[0] = px[1] = px[2] = float(row[x]) / 255.0f;
                px[3] = 1;
            }
        }
        g = gaussianBlur(g, std::max(feather, 0.5), EdgeMode::clamp);
        if (g.extent() != size) g = resampleArea(g, size);
        return g.flattened();
    }

private:
    QImage image_;
    QPainter painter_;
    int w_, h_;
};

Image packed(const Image& r, const Image& g, const Image& b) {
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
    return out;
}

inline float smoothPortrait(float lo, float hi, float x) {
    const float t = std::clamp((x - lo) / (hi - lo), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}
inline float luma(const float* c) { return k58::luma(c[0], c[1], c[2]); }
Vec3 okLab(const float* c) { return CS::toOKLab({std::max(c[0], 0.0f), std::max(c[1], 0.0f), std::max(c[2], 0.0f)}); }

struct CacheEntry {
    std::vector<FaceShape> faces;
    Extent size;
    PortraitMasks masks;
};
std::mutex cacheLock;
std::optional<CacheEntry> cacheLast;

}  // namespace

namespace Portrait {

bool active(const PortraitSettings& s) { return wantsFaces(s); }

double faceWidth(const std::vector<FaceShape>& faces, double width) {
    double w = 0;
    for (const FaceShape& f : faces) w = std::max(w, f.box.size.width);
    return w * width;
}

std::optional<PortraitMasks> masks(const std::vector<FaceShape>& faces, Extent size) {
    if (faces.empty() || size.empty()) return std::nullopt;
    const double s = std::min(1200.0 / size.longEdge(), 1.0);
    const int W = int(s * size.width), H = int(s * size.height);
    if (W < 9 || H < 9) return std::nullopt;
    double widest = 0;
    for (const FaceShape& f : faces) widest = std::max(widest, f.box.size.width);
    const double h = 0.02 * W * widest;

    auto layer = [&](double feather, const auto& draw) -> std::optional<Image> {
        Canvas canvas(W, H);
        if (!canvas.ok()) return std::nullopt;
        for (const FaceShape& f : faces) draw(canvas, f, 0.025 * f.box.size.width * W);
        return canvas.finished(feather, size);
    };
    auto oval = layer(2 * h, [](Canvas& c, const FaceShape& f, double) {
        const double bw = f.box.size.width, bh = f.box.size.height;
        c.ellipse(f.box.origin.x - 0.08 * bw, f.box.origin.y - 0.05 * bh, 1.16 * bw, 1.38 * bh);
    });
    auto features = layer(h, [](Canvas& c, const FaceShape& f, double sw) {
        for (const auto* eye : {&f.leftEye, &f.rightEye}) c.poly(*eye, 1.6, sw);
        for (const auto* brow : {&f.leftBrow, &f.rightBrow}) c.poly(*brow, 1.3, 2.5 * sw);
        c.poly(f.outerLips, 1.12, sw);
        const Bounds n = boundsPortrait(f.nose);
        if (n.width > 0) c.ellipse(n.minX, n.minY, n.width, 0.45 * n.height);
    });
    auto eyes = layer(0.5 * h, [](Canvas& c, const FaceShape& f, double) {
        for (const auto* eye : {&f.leftEye, &f.rightEye}) c.poly(*eye, 1.05, 0);
    });
    auto under = layer(1.5 * h, [](Canvas& c, const FaceShape& f, double) {
        for (const auto* eye : {&f.leftEye, &f.rightEye}) {
            const Bounds b = boundsPortrait(*eye);
            const double ew = b.width;
            if (ew > 0) c.ellipse(b.midX() - 0.6 * ew, b.minY - 0.55 * ew, 1.2 * ew, 0.42 * ew);
        }
    });
    auto teeth = layer(0.4 * h, [](Canvas& c, const FaceShape& f, double) { c.poly(f.innerLips, 1, 0); });
    if (!oval || !features || !eyes || !under || !teeth) return std::nullopt;
    return PortraitMasks{packed(*oval, *features, Image{}), packed(*under, *teeth, *eyes)};
}

std::optional<PortraitMasks> cachedMasks(const std::vector<FaceShape>& faces, Extent size) {
    {
        std::lock_guard<std::mutex> hold(cacheLock);
        if (cacheLast && cacheLast->size == size && cacheLast->faces == faces) return cacheLast->masks;
    }
    auto drawn = masks(faces, size);
    if (!drawn) return std::nullopt;
    std::lock_guard<std::mutex> hold(cacheLock);
    cacheLast = CacheEntry{faces, size, *drawn};
    return drawn;
}

Image retouched(const Image& image, const PortraitSettings& s, const PortraitMasks& m, double fw) {
    if (image.empty() || m.a.extent() != image.extent() || m.b.extent() != image.extent()) return image;
    const Image img = image.flattened();
    const Image base = gaussianBlur(img, std::max(0.004 * fw, 0.6), EdgeMode::clamp).flattened();
    const Image mid = gaussianBlur(base, std::max(0.035 * fw, 2.0), EdgeMode::clamp).flattened();
    const Image ma = m.a.flattened(), mb = m.b.flattened();
    const float ax = float(s.smoothing / 100), ay = float(s.eyes / 100 * 0.85), az = float(s.underEyes / 100),
                aw = float(s.teeth / 100), tex = float(s.texture / 100);
    Image out = Image::uninitialised(img.extent());
    float* o = out.mutableData();
    const float *pi = img.data(), *pb = base.data(), *pm = mid.data(), *pa = ma.data(), *pB = mb.data();
    const int w = img.width();
    parallelFor(std::size_t(img.height()), [&](std::size_t y) {
        for (int x = 0; x < w; ++x) {
            const std::size_t i = (y * std::size_t(w) + std::size_t(x)) * 4;
            const float* src = pi + i;
            const float a = src[3];
            const float inv = a > 0 ? 1 / a : 1;
            // Straight colour for the maths; the blurs share the image's alpha.
            float c[3] = {src[0] * inv, src[1] * inv, src[2] * inv};
            const float bs[3] = {pb[i] * inv, pb[i + 1] * inv, pb[i + 2] * inv};
            const float md[3] = {pm[i] * inv, pm[i + 1] * inv, pm[i + 2] * inv};
            const Vec3 lab = okLab(c);
            const double chroma = std::hypot(lab[1], lab[2]);
            const double hue = std::atan2(lab[2], lab[1]) * 180 / M_PI;
            const float skinHue = 1 - smoothPortrait(25, 45, float(std::fabs(hue - 58)));
            const float skinChroma = smoothPortrait(0.004f, 0.014f, float(chroma)) * (1 - smoothPortrait(0.16f, 0.24f, float(chroma)));
            const float skin = pa[i] * (1 - pa[i + 1]) * skinHue * skinChroma;
            if (ax > 0) {
                const float t = std::clamp(skin * ax, 0.0f, 1.0f);
                const float edge = 0.1f + 0.3f * ax;
                const float ym = luma(md) + 0.02f;
                for (int k = 0; k < 3; ++k) {
                    const float d = bs[k] - md[k];
                    const float rel = std::fabs(d) / ym;
                    const float wgt = std::exp(-(rel * rel) / (edge * edge));
                    const float sm = bs[k] - d * wgt + (c[k] - bs[k]) * tex;
                    c[k] += (sm - c[k]) * t;
                }
            }
            const float yv = luma(c);
            if (ay > 0) {
                const float t = std::clamp(pB[i + 2] * ay, 0.0f, 1.0f);
                for (float& v : c) v += ((yv + (v - yv) * 1.25f) * 1.5f - v) * t;
            }
            if (az > 0) {
                const float lift = 1 + 0.32f * (1 - smoothPortrait(0.05f, 0.45f, yv));
                const float t = std::clamp(pB[i] * az * skinHue, 0.0f, 1.0f);
                for (float& v : c) v += (v * lift - v) * t;
            }
            if (aw > 0) {
                const Vec3 lab2 = okLab(c);
                const float l2 = float(lab2[0]), ch2 = float(std::hypot(lab2[1], lab2[2]));
                const float like = smoothPortrait(0.35f, 0.55f, l2) * (1 - smoothPortrait(0.09f, 0.14f, ch2));
                const float yy = luma(c);
                const float t = std::clamp(pB[i + 1] * aw * like, 0.0f, 1.0f);
                for (float& v : c) v += ((v + (yy - v) * 0.75f) * 1.08f - v) * t;
            }
            float* dst = o + i;
            dst[0] = c[0] * a, dst[1] = c[1] * a, dst[2] = c[2] * a, dst[3] = a;
        }
    });
    return out;
}

}  // namespace Portrait

}  // namespace k58
