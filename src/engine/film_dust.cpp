/*
 * Draws a repeatable pattern of specks, hairs and scratches and lays it over a picture as light or
 * dark marks. filmDustStage() takes the seed and frame from the source, and filmDust() reduces
 * them with the sliders and the picture's proportions to a key of whole numbers. dustPattern()
 * turns the key into shapes, DustCache draws these as a grey mask and keeps recent ones, and
 * dustApplied() stretches the mask over the picture. Because the key holds proportions and not
 * size, a small and a large rendering with the same key show the same marks in the same places.
 */
#include "engine/film_dust.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "edit/edit_settings.h"
#include "engine/film_maths.h"
#include "engine/film_sampling.h"
#include "engine/source_info.h"
#include "engine/stage_context.h"

namespace k58 {

namespace {

constexpr int kCanvasLongEdge = 2400;

// SplitMix64: each draw advances the state by the golden gamma and mixes a copy of it.
class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t state) : state_(state) {}
    double next() {
        state_ += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z = z ^ (z >> 31);
        // The top 53 bits fill a double's precision exactly, so the result lies in 0…1 and never
        // reaches 1.
        return double(z >> 11) * 0x1.0p-53;
    }

private:
    std::uint64_t state_;
};

// A slider amount as the pattern may use it: whole, within 0…100, 0 for no number.
std::int64_t wholeAmount(double v) {
    if (!std::isfinite(v)) return 0;
    // Rounding lets nearby slider positions share a mask: 49.6 and 50.2 both become 50, and 0.3
    // becomes 0, which draws nothing.
    return std::llround(std::clamp(v, 0.0, 100.0));
}

}  // namespace

DustKey dustKey(double seed, std::optional<int> frame, double dust, double scratches, Extent extent) {
    // The clamp comes before the cast because converting an out-of-range double to an integer is
    // undefined. Its limits also leave room for the frame terms added below.
    const std::int64_t s = std::isfinite(seed) ? std::int64_t(std::clamp(seed, -9.0e15, 9.0e15)) : 0;
    DustKey key;
    key.seed = key.scratchSeed = s;
    if (frame) {
        // Specks and hairs change with every frame, while scratches stay for 12 frames, as the
        // integer division shows: frame 25 adds 197975 to the first seed and 2 to the second.
        key.seed = s + 7919 * std::int64_t(*frame);
        key.scratchSeed = s + std::int64_t(*frame) / 12;
    }
    key.dust = wholeAmount(dust);
    key.scratches = wholeAmount(scratches);
    // The ratio is kept in thousandths, so 6000 × 4000 and 1500 × 1000 both give 1500. A height of
    // 0 gives 0, for which dustPattern() makes no marks.
    key.aspect = extent.height > 0 ? std::llround(1000.0 * extent.width / extent.height) : 0;
    return key;
}

DustPattern dustPattern(const DustKey& key) {
    DustPattern p;
    const double r = double(key.aspect) / 1000;
    int w = 0, h = 0;
    // The longer side gets the full canvas edge: aspect 1500 gives 2400 × 1600, and 667 gives 1600
    // × 2400. An aspect of 0 leaves both sides 0 and ends at the size check.
    if (r >= 1) {
        w = kCanvasLongEdge;
        h = int(std::floor(kCanvasLongEdge / r));
    } else if (r > 0) {
        w = int(std::floor(kCanvasLongEdge * r));
        h = kCanvasLongEdge;
    }
    if (w < 9 || h < 9) return p;
    p.width = w;
    p.height = h;
    const double W = w, H = h;
    // The key is clamped when made; a key built by hand is clamped here too.
    const double dust = double(std::clamp<std::int64_t>(key.dust, 0, 100));
    const double scratches = double(std::clamp<std::int64_t>(key.scratches, 0, 100));

    // The order of the draws is part of the pattern: adding, removing or swapping a call to next()
    // changes the marks that follow for the same seed. Scratches have a generator of their own, so
    // moving the dust slider leaves them in place. Unsigned arithmetic keeps negative seeds well
    // defined.
    SplitMix64 u(std::uint64_t(key.seed) * 2654435761ull + 97);
    // The power keeps low settings sparse: dust 50 gives 197 specks, not 260, and dust 1 gives
    // none.
    p.specks = int(std::floor(520 * std::pow(dust / 100, 1.4)));
    for (int i = 0; i < p.specks; ++i) {
        const double x = W * u.next();
        const double y = H * u.next();
        // Cubing favours small specks: a draw of 0.5 gives 0.125 and so v = 0.95, while the
        // largest come close to 4.1.
        const double c = std::pow(u.next(), 3);
        const double v = 0.5 + 3.6 * c;
        const double grey = 0.55 + 0.45 * u.next();
        const int blobs = u.next() < 0.3 ? 3 : 1;
        for (int b = 0; b < blobs; ++b) {
            const double jx = -v + 2 * v * u.next();
            const double jy = -v + 2 * v * u.next();
            const double rx = v * (0.6 + 0.6 * u.next());
            const double ry = v * (0.5 + 0.6 * u.next());
            // The stored corner is the one with the smallest x and y; as y runs up, that is the
            // lower left, and draw() has to flip the box.
            p.blobs.push_back({x + jx - rx, y + jy - ry, 2 * rx, 2 * ry, grey});
        }
    }
    const int hairs = int(std::floor(16 * dust / 100));
    for (int i = 0; i < hairs; ++i) {
        const double x = W * u.next();
        const double y = H * u.next();
        const double a = 24 + 146 * u.next();
        const double theta = 2 * std::numbers::pi * u.next();
        const double grey = 0.6 + 0.4 * u.next();
        const double lineWidth = 0.7 + 0.8 * u.next();
        const double phi1 = -1.6 + 3.2 * u.next();
        const double phi2 = -1.6 + 3.2 * u.next();
        const double d1 = -a + 2 * a * u.next();
        const double d2 = -a + 2 * a * u.next();
        const DustPattern::Point end{x + a * std::cos(theta), y + a * std::sin(theta)};
        // The first control point lies off the middle of the straight line, bent by phi1 in x and
        // phi2 in y; the second lies within 0.35 a of the end on each axis.
        p.hairs.push_back({{x, y},
                           {x + 0.5 * a * std::cos(theta + phi1), y + 0.5 * a * std::sin(theta + phi2)},
                           {end.x + 0.35 * d1, end.y + 0.35 * d2},
                           end,
                           grey,
                           lineWidth});
    }

    SplitMix64 s(std::uint64_t(key.scratchSeed) * 40503ull + 11);
    // A setting above 0 gives at least one scratch: 1 gives 1, 50 gives 5 and 100 gives 10.
    const int count = int(std::floor((scratches > 0 ? 1 : 0) + 9 * scratches / 100));
    for (int i = 0; i < count; ++i) {
        DustPattern::Scratch scratch;
        double x = 0.04 * W + 0.92 * W * s.next();
        const double y0 = s.next() < 0.6 ? 0 : 0.6 * H * s.next();
        // A scratch starts no higher than 0.6 H and ends at least 0.2 H above its start, so y1
        // stays within the canvas. The second draw on each of these two lines is made only when
        // the first misses 0.6, so the number of draws varies.
        const double y1 = s.next() < 0.6 ? H : (y0 + 0.2 * H) + (H - (y0 + 0.2 * H)) * s.next();
        scratch.grey = 0.3 + 0.45 * s.next();
        scratch.lineWidth = 0.6 + 0.7 * s.next();
        std::vector<DustPattern::Point> piece{{x, y0}};
        double y = y0;
        while (y < y1) {
            y = y + 18 + 42 * s.next();
            x = x - 0.9 + 1.8 * s.next();
            if (s.next() < 0.06) {
                // A break ends the piece at its last point and starts another further up, leaving
                // a gap in the scratch. The moved-from vector is given new contents at once,
                // before it is used again.
                scratch.pieces.push_back(std::move(piece));
                piece = {{x, std::min(y1, y + 6 + 24 * s.next())}};
            } else {
                piece.push_back({x, std::min(y1, y)});
            }
        }
        scratch.pieces.push_back(std::move(piece));
        p.scratches.push_back(std::move(scratch));
    }
    return p;
}

std::shared_ptr<const DustMask> DustCache::draw(const DustKey& key) {
    const DustPattern p = dustPattern(key);
    if (p.width < 9 || p.height < 9) return nullptr;
    QImage canvas(p.width, p.height, QImage::Format_Grayscale8);
    if (canvas.isNull()) return nullptr;
    // A new QImage has uninitialised pixels, and whatever is not 0 would show up as dust.
    canvas.fill(0);
    {
        // The inner block ends the painter before the canvas's bytes are copied.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        // The pattern's y runs up from the bottom; the canvas's rows run down from the top.
        const double H = p.height;
        auto at = [H](DustPattern::Point q) { return QPointF(q.x, H - q.y); };
        auto grey = [](double g) { return QColor::fromRgbF(float(g), float(g), float(g)); };
        painter.setPen(Qt::NoPen);
        for (const auto& b : p.blobs) {
            painter.setBrush(grey(b.grey));
            // QRectF wants the top left corner, which after the flip comes from the box's upper
            // edge, y + height.
            painter.drawEllipse(QRectF(b.x, H - (b.y + b.height), b.width, b.height));
        }
        painter.setBrush(Qt::NoBrush);
        auto pen = [&](double g, double width) {
            QPen line(grey(g), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            painter.setPen(line);
        };
        for (const auto& hair : p.hairs) {
            pen(hair.grey, hair.lineWidth);
            QPainterPath path(at(hair.from));
            path.cubicTo(at(hair.control1), at(hair.control2), at(hair.to));
            painter.drawPath(path);
        }
        for (const auto& scratch : p.scratches) {
            pen(scratch.grey, scratch.lineWidth);
            for (const auto& piece : scratch.pieces) {
                if (piece.size() < 2) continue;
                QPainterPath path(at(piece.front()));
                for (std::size_t i = 1; i < piece.size(); ++i) path.lineTo(at(piece[i]));
                painter.drawPath(path);
            }
        }
    }
    auto mask = std::make_shared<DustMask>();
    mask->width = p.width;
    mask->height = p.height;
    mask->grey.resize(std::size_t(p.width) * std::size_t(p.height));
    // Rows are copied one by one because QImage pads its scan lines to a multiple of four bytes,
    // while the mask is packed: a width of 1601 takes 1604 bytes in the canvas.
    for (int y = 0; y < p.height; ++y)
        std::memcpy(mask->grey.data() + std::size_t(y) * std::size_t(p.width), canvas.constScanLine(y),
                    std::size_t(p.width));
    return mask;
}

std::shared_ptr<const DustMask> DustCache::mask(const DustKey& key) {
    {
        std::lock_guard guard(lock_);
        for (const auto& [k, m] : items_)
            if (k == key) return m;
    }
    // Drawing happens outside the lock so that a slow draw does not hold up other threads. Threads
    // that miss the same key together each draw it and get equal masks.
    std::shared_ptr<const DustMask> drawn = draw(key);
    if (!drawn) return nullptr;
    std::lock_guard guard(lock_);
    items_.insert(items_.begin(), {key, drawn});
    // New masks go in at the front and a hit does not move its entry, so the one dropped is the
    // oldest drawn, not the least recently used. Callers still holding it keep it alive through
    // the shared pointer.
    if (items_.size() > capacity) items_.pop_back();
    return drawn;
}

std::size_t DustCache::size() const {
    std::lock_guard guard(lock_);
    return items_.size();
}

bool DustCache::contains(const DustKey& key) const {
    std::lock_guard guard(lock_);
    return std::any_of(items_.begin(), items_.end(), [&](const auto& item) { return item.first == key; });
}

Image filmDust(const Image& image, const EditSettings& settings, double seed, std::optional<int> frame,
               DustCache* cache) {
    if (image.width() <= 8 || image.height() <= 8) return image;
    const DustKey key = dustKey(seed, frame, settings.dust, settings.scratches, image.extent());
    std::shared_ptr<const DustMask> mask = cache ? cache->mask(key) : DustCache::draw(key);
    if (!mask) return image;

    // The light setting is not part of the key, since light and dark marks use the same mask.
    return dustApplied(image, std::move(mask), settings.dustLight);
}

namespace {

// The pixels a clear run checks at once.
constexpr std::size_t kClearRun = 32;

// Whether n mask bytes are all 0, eight at a time.
bool allClear(const std::uint8_t* bytes, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        // Copying the bytes into a word avoids a misaligned read, as the start can be any mask
        // column.
        std::memcpy(&word, bytes + i, 8);
        if (word) return false;
    }
    for (; i < n; ++i)
        if (bytes[i]) return false;
    return true;
}

}  // namespace

Image dustApplied(const Image& image, std::shared_ptr<const DustMask> mask, bool light) {
    if (image.empty() || !mask || mask->width < 2 || mask->height < 2 ||
        mask->grey.size() < std::size_t(mask->width) * std::size_t(mask->height))
        return image;
    // The mask stretched over the picture, read bilinearly: column weights once, rows per span.
    const int W = image.width(), H = image.height(), mw = mask->width, mh = mask->height;
    auto columns = std::make_shared<const std::vector<film::Tap>>(film::bilinearTaps(0, W, double(mw) / W, mw));
    auto rows = std::make_shared<const std::vector<film::Tap>>(film::bilinearTaps(0, H, double(mh) / H, mh));
    return image.applied(PlacedKernel([mask, columns, rows, light, mw](float* px, std::size_t n, SpanStart at) {
        // The tables are indexed by position in the picture, not in the span, so the result does
        // not depend on how the picture is split into spans. A span lies in one row, so one row
        // weight serves all of it.
        const film::Tap r = (*rows)[std::size_t(at.y)];
        const std::uint8_t* top = mask->grey.data() + std::size_t(r.lo) * std::size_t(mw);
        const std::uint8_t* bottom = mask->grey.data() + std::size_t(r.hi) * std::size_t(mw);
        for (std::size_t i = 0; i < n; ++i, px += 4) {
            // Most of a dust mask is clear: a run of pixels whose mask bytes are all 0 is
            // left as it is, as the loop below leaves each of them.
            if (i % kClearRun == 0) {
                const std::size_t last = std::min(n, i + kClearRun) - 1;
                // The run reads mask columns from its first pixel's lower tap to its last pixel's
                // upper one, so both mask rows must be clear over that whole stretch before it can
                // be skipped.
                const int lo = (*columns)[std::size_t(at.x) + i].lo, hi = (*columns)[std::size_t(at.x) + last].hi;
                if (allClear(top + lo, std::size_t(hi - lo + 1)) && allClear(bottom + lo, std::size_t(hi - lo + 1))) {
                    // The loop's own step adds the final pixel: from i = 0 with last = 31, px
                    // moves 31 pixels here and one more there, and the next check falls at 32.
                    px += (last - i) * 4;
                    i = last;
                    continue;
                }
            }
            const film::Tap c = (*columns)[std::size_t(at.x) + i];
            const float upper = film::mix(top[c.lo], top[c.hi], c.f);
            const float lower = film::mix(bottom[c.lo], bottom[c.hi], c.f);
            const float a = film::clamp01(film::mix(upper, lower, r.f) * (1.0f / 255));
            if (a <= 0) continue;
            if (light) {
                // Scaling the grey by alpha keeps the colour premultiplied, so transparent places
                // stay empty; alpha itself is unchanged.
                const float g = 0.93f * px[3];  // premultiplied light grey
                for (int k = 0; k < 3; ++k) px[k] = film::mix(px[k], g, a);
            } else {
                // A full mask value leaves 0.12 of the colour, and a byte of 128 leaves about
                // 0.56.
                const float keep = 1 - 0.88f * a;
                for (int k = 0; k < 3; ++k) px[k] *= keep;
            }
        }
    }));
}

bool filmDustActive(const EditSettings& settings) { return settings.dust > 0 || settings.scratches > 0; }

Image filmDustStage(const Image& image, const EditSettings& settings, const StageContext& context) {
    const SourceInfo* info = context.info;
    const double seed = info ? info->seed : 0;
    // A still passes no frame, so its pattern rests on the seed alone and stays the same from one
    // rendering to the next.
    const std::optional<int> frame = info && info->isVideo ? std::optional<int>(info->frame) : std::nullopt;
    return filmDust(image, settings, seed, frame, context.dust);
}

}  // namespace k58
