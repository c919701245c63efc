#include "retail/ghost.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "platform/error.h"
#include "platform/file_url.h"
#include "platform/filters.h"
#include "retail/product_mask.h"

namespace k58::Ghost {

namespace {

float hermite(float e0, float e1, float v) {
    const float t = std::clamp((v - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// An image of the ellipse's values over `extent` (grey, alpha 1).
Image ellipseImage(Extent extent, double cx, double cy, double rx, double ry, double feather) {
    return Image::uninitialised(extent).applied(PlacedKernel([=](float* px, std::size_t n, SpanStart at) {
        for (std::size_t i = 0; i < n; ++i) {
            const float v = ellipse(at.x + double(i) + 0.5, at.y + 0.5, cx, cy, rx, ry, feather);
            px[4 * i] = px[4 * i + 1] = px[4 * i + 2] = v;
            px[4 * i + 3] = 1;
        }
    }));
}

// a × b, or a × (1 − b), of the red channels clamped to 0…1, as grey.
Image multiplied(const Image& a, const Image& b, bool invertB) {
    return a.combined(b, [invertB](float* px, const float* other, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            const float x = std::clamp(px[4 * i], 0.0f, 1.0f), y = std::clamp(other[4 * i], 0.0f, 1.0f);
            const float v = x * (invertB ? 1 - y : y);
            px[4 * i] = px[4 * i + 1] = px[4 * i + 2] = v;
            px[4 * i + 3] = 1;
        }
    });
}

Image larger(const Image& a, const Image& b) {
    return a.combined(b, [](float* px, const float* other, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            const float v = std::max(px[4 * i], other[4 * i]);
            px[4 * i] = px[4 * i + 1] = px[4 * i + 2] = v;
            px[4 * i + 3] = 1;
        }
    });
}

std::string stemOf(const QUrl& url) {
    return pathOfUrl(url.adjusted(QUrl::RemoveFragment)).stem().string();
}

}  // namespace

float ellipse(double x, double y, double cx, double cy, double rx, double ry, double feather) {
    const double dx = (x - cx) / std::max(rx, 1.0), dy = (y - cy) / std::max(ry, 1.0);
    const double d = std::sqrt(dx * dx + dy * dy);
    return 1 - hermite(float(1 - feather), 1.0f, float(d));
}

Prepared prepare(const Image& front, std::optional<Image> frontMask, const Image& inside, std::optional<Image> insideMask) {
    if (!frontMask) throw QuillfernError("K-58 couldn't find the garment in the front shot.");
    if (!insideMask) throw QuillfernError("K-58 couldn't find the garment in the inside shot.");
    Prepared p;
    p.front = front.flattened();
    p.inside = inside.flattened();
    p.frontMask = (frontMask->extent() == p.front.extent() ? *frontMask : resampleLanczos(*frontMask, p.front.extent())).flattened();
    p.insideMask =
        (insideMask->extent() == p.inside.extent() ? *insideMask : resampleLanczos(*insideMask, p.inside.extent())).flattened();
    p.insideBox = Retail::productBox(p.inside, &p.insideMask, Retail::paper(p.inside, &p.insideMask));
    return p;
}

Prepared prepare(const Image& front, const Image& inside) {
    auto frontMask = retailSubjectMask(front);
    if (!frontMask) throw QuillfernError("K-58 couldn't find the garment in the front shot.");
    return prepare(front, std::move(frontMask), inside, retailSubjectMask(inside));
}

GhostParams guess(const Prepared& s) {
    const double W = std::max(s.front.width(), 1), H = std::max(s.front.height(), 1);
    const ProductBox box = Retail::productBox(s.front, &s.frontMask, {1, 1, 1});
    GhostParams g;
    g.cx = box.midX() / W;
    g.rx = 0.16 * box.width / W;
    g.ry = 0.45 * g.rx * W / H;
    g.cy = box.y / H + 1.1 * g.ry;
    return g;
}

Image composite(const Prepared& s, const GhostParams& g) {
    const Extent frame = s.front.extent();
    if (frame.empty()) return Image();
    const double W = frame.width, H = frame.height;
    const double cx = g.cx * W, cy = g.cy * H, rx = g.rx * W, ry = g.ry * H;
    const Image opening = ellipseImage(frame, cx, cy, rx, ry, 0.12);
    const ProductBox& b = s.insideBox;
    const double scale = 2 * std::max(rx, 1.0) * 1.08 * g.scale / std::max(b.width, 1.0);
    const double tx = cx - scale * b.midX() + g.dx * W;
    const double ty = cy - 0.9 * ry - scale * b.y + g.dy * H;
    const float keep = float(1 - g.shade);
    const Image shaded = colourMatrix(placedScaled(s.inside, scale, tx, ty, frame), {keep, 0, 0, 0}, {0, keep, 0, 0},
                                      {0, 0, keep, 0}, {0, 0, 0, 1}, {0, 0, 0, 0});
    const Image insideMask = placedScaled(s.insideMask, scale, tx, ty, frame);
    const Image white = Image::constant(frame, 1, 1, 1, 1);
    const Image mayShow = larger(opening, s.frontMask);
    const Image insideShows = multiplied(insideMask, mayShow, false);
    const Image frontShows = multiplied(s.frontMask, opening, true);
    const Image layer = blendWithMask(shaded, white, insideShows);
    return blendWithMask(s.front, layer, frontShows);
}

Image withGuide(const Image& picture, const GhostParams& g) {
    const Extent frame = picture.extent();
    if (frame.empty()) return picture;
    const double W = frame.width, H = frame.height;
    const double cx = g.cx * W, cy = g.cy * H, rx = g.rx * W, ry = g.ry * H;
    const Image ring = multiplied(ellipseImage(frame, cx, cy, rx + 2, ry + 2, 0.02), ellipseImage(frame, cx, cy, rx, ry, 0.02), true);
    return blendWithMask(Image::constant(frame, 1, 0.2f, 0.25f, 1), picture, ring);
}

ShotChoice firstShots(const std::vector<QUrl>& photos, const std::vector<QUrl>& selection, const std::optional<QUrl>& open,
                      const std::vector<QUrl>& candidates) {
    const std::set<QUrl> chosen(selection.begin(), selection.end());
    std::vector<QUrl> selected;
    for (const auto& u : photos)
        if (chosen.contains(u)) selected.push_back(u);
    ShotChoice c;
    c.front = selected.empty() ? open : std::optional<QUrl>(selected[0]);
    if (selected.size() >= 2) {
        c.inside = selected[1];
    } else {
        for (const auto& u : candidates)
            if (!c.front || u != *c.front) {
                c.inside = u;
                break;
            }
    }
    return c;
}

std::string ghostFileName(const QUrl& front) { return stemOf(front) + "-ghost.tif"; }

std::string ghostCaption(const QUrl& front, const QUrl& inside) {
    return "Ghost mannequin composite of " + front.adjusted(QUrl::RemoveFragment).fileName().toStdString() + " and " +
           inside.adjusted(QUrl::RemoveFragment).fileName().toStdString();
}

std::vector<std::string> ghostKeywords() { return {"ghost mannequin", "composite"}; }

}  // namespace k58::Ghost
