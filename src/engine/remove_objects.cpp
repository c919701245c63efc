#include "engine/remove_objects.h"

#include "edit/edit_settings.h"
#include "engine/inpaint.h"
#include "platform/parallel.h"
#include "platform/vision.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace k58 {

RemoveCache& RemoveCache::shared() {
    static RemoveCache cache;
    return cache;
}

std::optional<std::vector<float>> RemoveCache::get(std::uint64_t key) const {
    std::lock_guard hold(lock_);
    for (const Item& item : items_)
        if (item.key == key) return item.value;
    return std::nullopt;
}

void RemoveCache::set(std::uint64_t key, std::vector<float> value) {
    std::lock_guard hold(lock_);
    for (auto it = items_.begin(); it != items_.end();) {
        if (it->key == key) {
            bytes_ -= it->value.size() * sizeof(float);
            it = items_.erase(it);
        } else {
            ++it;
        }
    }
    bytes_ += value.size() * sizeof(float);
    items_.push_front({key, std::move(value)});
    ++stores_;
    // Eight windows of the largest size would hold most of a gigabyte: the bytes are bounded too.
    while (items_.size() > maxEntries || (items_.size() > 1 && bytes_ > byteLimit)) {
        bytes_ -= items_.back().value.size() * sizeof(float);
        items_.pop_back();
    }
}

std::size_t RemoveCache::size() const {
    std::lock_guard hold(lock_);
    return items_.size();
}

std::uint64_t RemoveCache::stores() const {
    std::lock_guard hold(lock_);
    return stores_;
}

void RemoveCache::clear() {
    std::lock_guard hold(lock_);
    items_.clear();
    bytes_ = 0;
}

namespace RemoveObjects {

namespace {

// One stroke as drawn: its points in picture pixels and its radius in pixels. Values read
// from an edit file are not trusted: non-finite points are dropped, points are kept within a
// picture's width of the picture and the radius within its long edge.
struct Drawn {
    std::vector<PointF> points;
    double radius = 0;
};

std::vector<Drawn> drawnStrokes(const RemoveRegion& region, Extent picture) {
    std::vector<Drawn> out;
    const double L = picture.longEdge();
    for (const auto& stroke : region.strokes) {
        if (stroke.erase || !std::isfinite(stroke.radius)) continue;
        Drawn d;
        d.radius = std::clamp(stroke.radius, 0.0, 1.0) * L;
        for (const Point& p : stroke.points) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
            d.points.push_back({std::clamp(p.x, -1.0, 2.0) * picture.width, std::clamp(p.y, -1.0, 2.0) * picture.height});
        }
        if (!d.points.empty()) out.push_back(std::move(d));
    }
    return out;
}

}  // namespace

std::optional<Window> window(const RemoveRegion& region, Extent picture) {
    if (picture.empty()) return std::nullopt;
    const std::vector<Drawn> strokes = drawnStrokes(region, picture);
    if (strokes.empty()) return std::nullopt;
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const Drawn& d : strokes)
        for (const PointF& p : d.points) {
            x0 = std::min(x0, p.x - d.radius);
            y0 = std::min(y0, p.y - d.radius);
            x1 = std::max(x1, p.x + d.radius);
            y1 = std::max(y1, p.y + d.radius);
        }
    if (!(x1 > 0 && y1 > 0 && x0 < picture.width && y0 < picture.height)) return std::nullopt;
    const double grow = std::max(1.6 * std::max(x1 - x0, y1 - y0), 40.0);
    const double wx0 = std::max(0.0, std::floor(x0 - grow)), wy0 = std::max(0.0, std::floor(y0 - grow));
    const double wx1 = std::min(double(picture.width), std::ceil(x1 + grow));
    const double wy1 = std::min(double(picture.height), std::ceil(y1 + grow));
    if (!(wx1 - wx0 > 16 && wy1 - wy0 > 16)) return std::nullopt;
    Window w;
    w.rect = {int(wx0), int(wy0), int(wx1 - wx0), int(wy1 - wy0)};
    w.scale = std::min(double(maxWindow) / std::max(w.rect.width, w.rect.height), 1.0);
    w.width = std::max(8, int(std::lround(w.rect.width * w.scale)));
    w.height = std::max(8, int(std::lround(w.rect.height * w.scale)));
    return w;
}

std::vector<std::uint8_t> strokeMask(const RemoveRegion& region, Extent picture, const Window& win, double grow) {
    std::vector<std::uint8_t> out(std::size_t(win.width) * win.height, 0);
    QImage canvas(win.width, win.height, QImage::Format_Grayscale8);
    if (canvas.isNull()) return out;
    canvas.fill(0);
    // The bitmap's own scale per axis, so the mask lies exactly over the rendered window.
    const double sx = double(win.width) / win.rect.width, sy = double(win.height) / win.rect.height;
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        for (const Drawn& d : drawnStrokes(region, picture)) {
            const double r = d.radius * win.scale + grow;
            auto at = [&](PointF p) { return QPointF((p.x - win.rect.x) * sx, (p.y - win.rect.y) * sy); };
            if (d.points.size() == 1) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(Qt::white);
                painter.drawEllipse(at(d.points.front()), r, r);
                continue;
            }
            QPainterPath path(at(d.points.front()));
            for (std::size_t i = 1; i < d.points.size(); ++i) path.lineTo(at(d.points[i]));
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(Qt::white, 2 * r, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPath(path);
        }
    }
    for (int y = 0; y < win.height; ++y) std::copy_n(canvas.constScanLine(y), win.width, out.data() + std::size_t(y) * win.width);
    return out;
}

std::uint64_t key(const std::vector<float>& rgba, const std::vector<std::uint8_t>& hole, int w, int h) {
    constexpr std::uint64_t prime = 0x100000001b3ull;
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (float v : rgba) hash = (hash ^ std::bit_cast<std::uint32_t>(v)) * prime;
    for (std::size_t i = 0; i < hole.size(); ++i)
        if (hole[i]) hash = (hash ^ std::uint64_t(i)) * prime;
    return hash ^ (std::uint64_t(h) << 20) ^ (std::uint64_t(w) << 40);
}

}  // namespace RemoveObjects

bool removeObjectsActive(const EditSettings& settings, bool photo) { return photo && !settings.removals.empty(); }

namespace {

// The window bitmap: the picture's window, brought to the bitmap's size.
Image windowSource(const Image& picture, const RemoveObjects::Window& win) {
    Image w = crop(picture, win.rect);
    if (w.width() != win.width || w.height() != win.height) w = resampleArea(w, {win.width, win.height});
    return w.flattened();
}

// Whether a linear colour is a skin tone (the classic RGB rule on its display values).
bool skinTone(const float* px) {
    // A square root stands in for the display curve: the rule's margins are wider than the difference.
    const auto display = [](float v) { return 255.0f * std::sqrt(std::clamp(v, 0.0f, 1.0f)); };
    const float R = display(px[0]), G = display(px[1]), B = display(px[2]);
    return R > 95 && G > 40 && B > 20 && std::max({R, G, B}) - std::min({R, G, B}) > 15 && std::fabs(R - G) > 15 && R > G &&
           R > B;
}

// The people of the window as flags on its W × H bitmap: each found face's head (hair
// included) and, where the people model runs, their whole figures.
Inpaint::Mask people(const Image& window, int W, int H) {
    Inpaint::Mask out(std::size_t(W) * H, 0);
    // Found on a small copy: the boxes and masks need no more, and a large window costs
    // the face and people finders far more time.
    const Image small = std::max(W, H) > 512 ? resampleArea(window, fitLongEdge({W, H}, 512)) : window;
    const auto faces = vision::findFaces(small);
    if (!faces || faces->empty()) return out;
    for (const vision::Face& f : *faces) {
        const double x0 = (f.box.x - 0.35 * f.box.width) * W, x1 = (f.box.x + 1.35 * f.box.width) * W;
        const double y0 = (f.box.y - 0.6 * f.box.height) * H, y1 = (f.box.y + 1.15 * f.box.height) * H;
        for (int y = std::max(0, int(y0)); y < std::min(H, int(std::ceil(y1))); ++y)
            for (int x = std::max(0, int(x0)); x < std::min(W, int(std::ceil(x1))); ++x) out[std::size_t(y) * W + x] = 1;
    }
    if (auto figures = vision::peopleMask(small, &*faces)) {
        const Image m = figures->extent() == Extent{W, H} ? *figures : resampleArea(*figures, {W, H});
        const std::vector<float> v = m.flattened().readBack();
        for (std::size_t i = 0; i < out.size(); ++i)
            if (v[4 * i] > 0.5f) out[i] = 1;
    }
    return out;
}

// The skin and people the fill must not copy from. A subject is a source only when the hole
// lies on it (a fair share of the ring round the hole is skin, or is a person); otherwise
// only the few pixels continuing its edge along the hole are, and nothing farther.
Inpaint::Mask avoidedSources(const Image& window, const std::vector<float>& rgba, const Inpaint::Mask& hole,
                             const std::vector<float>& distance, int W, int H) {
    const std::size_t n = std::size_t(W) * H;
    const auto [ex, ey] = Inpaint::holeExtent(hole, W, H);
    const float near = std::max(12.0f, 0.15f * float(std::min(ex, ey)));

    // Skin: most of the 7 × 7 block round the pixel is skin-toned.
    Inpaint::Mask toned(n, 0);
    parallelFor(std::size_t(H), [&](std::size_t y) {
        for (std::size_t i = y * W; i < (y + 1) * W; ++i) toned[i] = skinTone(&rgba[4 * i]);
    });
    std::vector<int> integral((std::size_t(W) + 1) * (std::size_t(H) + 1), 0);
    for (int y = 0; y < H; ++y) {
        int run = 0;
        for (int x = 0; x < W; ++x) {
            run += toned[std::size_t(y) * W + x];
            integral[std::size_t(y + 1) * (W + 1) + x + 1] = integral[std::size_t(y) * (W + 1) + x + 1] + run;
        }
    }
    Inpaint::Mask skin(n, 0);
    constexpr int r = 3;
    parallelFor(std::size_t(H), [&](std::size_t row) {
        const int y = int(row);
        for (int x = 0; x < W; ++x) {
            const int x0 = std::max(0, x - r), x1 = std::min(W, x + r + 1), y0 = std::max(0, y - r), y1 = std::min(H, y + r + 1);
            const int count = integral[std::size_t(y1) * (W + 1) + x1] - integral[std::size_t(y0) * (W + 1) + x1] -
                              integral[std::size_t(y1) * (W + 1) + x0] + integral[std::size_t(y0) * (W + 1) + x0];
            skin[std::size_t(y) * W + x] = 2 * count > (x1 - x0) * (y1 - y0);
        }
    });

    // Where no skin shows away from the hole there is no face to find either.
    std::size_t farSkin = 0;
    for (std::size_t i = 0; i < n; ++i) farSkin += skin[i] && distance[i] > near;
    const Inpaint::Mask figures = farSkin * 500 >= n ? people(window, W, H) : Inpaint::Mask(n, 0);
    Inpaint::Mask out(n, 0);
    for (const Inpaint::Mask& subject : {skin, figures}) {
        std::size_t ring = 0, on = 0;
        for (std::size_t i = 0; i < n; ++i)
            if (!hole[i] && distance[i] <= 4) {
                ++ring;
                on += subject[i];
            }
        if (ring == 0 || 10 * on >= 3 * ring) continue;
        for (std::size_t i = 0; i < n; ++i)
            if (subject[i] && !hole[i] && distance[i] > near) out[i] = 1;
    }
    return out;
}

// One region applied in place; false when it leaves the picture as it was.
bool removeRegion(Image& picture, const RemoveRegion& region, std::stop_token stop) {
    using namespace RemoveObjects;
    const Extent E = picture.extent();
    const auto win = window(region, E);
    if (!win) return false;
    const int W = win->width, H = win->height;
    const std::vector<std::uint8_t> holeBytes = strokeMask(region, E, *win, 3);
    Inpaint::Mask hole(holeBytes.size());
    for (std::size_t i = 0; i < hole.size(); ++i) hole[i] = holeBytes[i] >= 128;
    if (std::find(hole.begin(), hole.end(), std::uint8_t(1)) == hole.end()) return false;
    const std::vector<std::uint8_t> blendBytes = strokeMask(region, E, *win, 1);

    Image source = windowSource(picture, *win);
    std::vector<float> bitmap = source.readBack();
    const std::uint64_t k = key(bitmap, hole, W, H);
    if (auto kept = RemoveCache::shared().get(k); kept && kept->size() == bitmap.size()) {
        bitmap = std::move(*kept);
    } else {
        std::vector<float> rgb(std::size_t(W) * H * 3);
        for (std::size_t i = 0, n = std::size_t(W) * H; i < n; ++i)
            for (int c = 0; c < 3; ++c) rgb[3 * i + c] = bitmap[4 * i + c];
        // The sources to avoid (the people finder's network the longest part) are found while
        // the inpainter prepares its pyramid; both read the hole's distances.
        Inpaint::Mask avoid;
        Inpaint::Prepared plan;
        {
            const std::vector<float> distance = Inpaint::distanceOutside(hole, W, H);
            parallelFor(2, [&](std::size_t k) {
                if (k == 0)
                    avoid = avoidedSources(source, bitmap, hole, distance, W, H);
                else
                    plan = Inpaint::prepare(std::move(rgb), W, H, hole, &distance);
            });
        }
        source = Image{};  // the bitmap holds the same values: the fill's peak is lower without it
        const std::vector<float> filled = Inpaint::fill(std::move(plan), RemoveObjects::seed, stop, &avoid);
        if (stop.stop_requested()) return false;  // superseded: nothing half-done is kept
        for (std::size_t i = 0; i < hole.size(); ++i)
            if (hole[i])
                for (int c = 0; c < 3; ++c) bitmap[4 * i + c] = filled[3 * i + c];
        RemoveCache::shared().set(k, bitmap);
    }

    // Only the part the blend mask reaches is carried back (with the blur's and the
    // sampling's reach): a window scaled down from a large photo would otherwise be scaled up
    // whole, twice, to change a small part of it.
    int bx0 = W, by0 = H, bx1 = -1, by1 = -1;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (blendBytes[std::size_t(y) * W + x]) {
                bx0 = std::min(bx0, x);
                bx1 = std::max(bx1, x);
                by0 = std::min(by0, y);
                by1 = std::max(by1, y);
            }
    if (bx1 < 0) return false;
    constexpr int reach = 6;
    const RectI part{std::max(0, bx0 - reach), std::max(0, by0 - reach), 0, 0};
    const RectI bits{part.x, part.y, std::min(W, bx1 + reach + 1) - part.x, std::min(H, by1 + reach + 1) - part.y};
    Image filled = crop(Image::fromPixels({W, H}, std::move(bitmap)), bits);
    std::vector<float> soft(std::size_t(bits.width) * bits.height * 4);
    for (int y = 0; y < bits.height; ++y)
        for (int x = 0; x < bits.width; ++x) {
            const float v = blendBytes[std::size_t(bits.y + y) * W + bits.x + x] / 255.0f;
            float* q = &soft[4 * (std::size_t(y) * bits.width + x)];
            q[0] = q[1] = q[2] = q[3] = v;
        }
    Image mask = gaussianBlur(Image::fromPixels({bits.width, bits.height}, std::move(soft)), 1.2, EdgeMode::transparent);

    // The picture's pixels under that part, and the map from the bitmap into them.
    const double sx = double(W) / win->rect.width, sy = double(H) / win->rect.height;
    RectI dest;
    dest.x = win->rect.x + int(std::floor(bits.x / sx));
    dest.y = win->rect.y + int(std::floor(bits.y / sy));
    dest.width = std::min(win->rect.x + win->rect.width, win->rect.x + int(std::ceil((bits.x + bits.width) / sx))) - dest.x;
    dest.height = std::min(win->rect.y + win->rect.height, win->rect.y + int(std::ceil((bits.y + bits.height) / sy))) - dest.y;
    if (dest.width <= 0 || dest.height <= 0) return false;
    if (sx != 1 || sy != 1) {
        Affine back = Affine::translation(win->rect.x - dest.x, win->rect.y - dest.y)
                          .after(Affine::scale(1 / sx, 1 / sy))
                          .after(Affine::translation(bits.x, bits.y));
        const Extent size{dest.width, dest.height};
        filled = warpAffine(filled, back, size, EdgeMode::clamp);
        mask = warpAffine(mask, back, size, EdgeMode::transparent);
    } else {
        dest.width = bits.width;
        dest.height = bits.height;
    }
    filled = std::move(filled).flattened();
    mask = std::move(mask).flattened();
    const float* b = filled.data();
    const float* m = mask.data();

    float* px = picture.mutableData();
    for (int y = 0; y < dest.height; ++y) {
        float* row = px + (std::size_t(dest.y + y) * E.width + dest.x) * 4;
        const float* brow = b + std::size_t(y) * dest.width * 4;
        const float* mrow = m + std::size_t(y) * dest.width * 4;
        for (int x = 0; x < dest.width; ++x) {
            const float t = std::clamp(mrow[4 * x], 0.0f, 1.0f);
            if (!(t > 0)) continue;
            for (int c = 0; c < 4; ++c) row[4 * x + c] += (brow[4 * x + c] - row[4 * x + c]) * t;
        }
    }
    return true;
}

}  // namespace

Image removeObjects(Image picture, const std::vector<RemoveRegion>& regions, std::stop_token stop) {
    if (regions.empty() || picture.empty()) return picture;
    picture = std::move(picture).flattened();
    for (const RemoveRegion& region : regions) {
        if (stop.stop_requested()) break;
        removeRegion(picture, region, stop);
    }
    return picture;
}

}  // namespace k58
