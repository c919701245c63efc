#include "engine/screen_fit.h"

#include "edit/sub_records.h"
#include "platform/parallel.h"

#include <QColorSpace>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <emmintrin.h>

namespace k58 {

QRect deviceRect(const QRectF& r, double dpr) {
    const int left = int(std::lround(r.left() * dpr)), top = int(std::lround(r.top() * dpr));
    const int right = int(std::lround(r.right() * dpr)), bottom = int(std::lround(r.bottom() * dpr));
    return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

std::optional<QSize> preparedSize(QSize natural, QSize device) {
    if (natural.isEmpty() || device.isEmpty() || natural == device) return std::nullopt;
    if (device.width() > natural.width() || device.height() > natural.height()) return std::nullopt;
    if (2 * device.width() < natural.width() || 2 * device.height() < natural.height()) return std::nullopt;
    return device;
}

QRectF FitPlace::fitted(QSize natural) const {
    if (natural.isEmpty() || area.isEmpty()) return {};
    const Rect r = fitRect({double(natural.width()), double(natural.height())},
                           {{area.x(), area.y()}, {area.width(), area.height()}});
    return {r.origin.x, r.origin.y, r.size.width, r.size.height};
}

QSize FitPlace::prepared(QSize natural) const {
    if (zoomed) return {};
    return preparedSize(natural, deviceRect(fitted(natural), dpr).size()).value_or(QSize());
}

namespace {

// Where an output pixel samples its source along one axis: the pixel before its centre and
// the share (of 256) of the one after.
struct Tap {
    int at = 0, next = 0;
    std::uint32_t share = 0;
};

std::vector<Tap> taps(int from, int to) {
    std::vector<Tap> out(std::size_t(std::max(to, 0)));
    const double step = double(from) / to;
    for (int i = 0; i < to; ++i) {
        const double s = std::clamp((i + 0.5) * step - 0.5, 0.0, double(from - 1));
        const int at = int(s);
        out[std::size_t(i)] = {at, std::min(at + 1, from - 1), std::uint32_t(std::lround((s - at) * 256))};
    }
    return out;
}

// The taps along a row, with each one's weights as the mix takes them (keep four times, then
// share four times, one 16-bit lane a channel), and how many lead whose two pixels lie side
// by side (all but those at the row's end).
struct Along {
    std::vector<Tap> taps;
    std::vector<std::int16_t> weights;
    std::size_t paired = 0;
};

Along along(int from, int to) {
    Along a;
    a.taps = taps(from, to);
    a.weights.resize(a.taps.size() * 8);
    for (std::size_t x = 0; x < a.taps.size(); ++x)
        for (int k = 0; k < 4; ++k) {
            a.weights[x * 8 + std::size_t(k)] = std::int16_t(256 - a.taps[x].share);
            a.weights[x * 8 + 4 + std::size_t(k)] = std::int16_t(a.taps[x].share);
        }
    while (a.paired < a.taps.size() && a.taps[a.paired].next == a.taps[a.paired].at + 1) ++a.paired;
    return a;
}

// Two premultiplied pixels mixed, `share` of 256 of the second, rounded; two channels a step.
inline std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t share) {
    constexpr std::uint32_t kLow = 0x00FF00FFu, kRound = 0x00800080u;
    const std::uint32_t keep = 256 - share;
    const std::uint32_t rb = (((a & kLow) * keep + (b & kLow) * share + kRound) >> 8) & kLow;
    const std::uint32_t ag = (((a >> 8) & kLow) * keep + ((b >> 8) & kLow) * share + kRound) & ~kLow;
    return rb | ag;
}

// Two rows mixed, `share` of 256 of the second: four pixels a step in 16-bit lanes (a byte times
// 256 fits one), the same sums and rounding as mix().
void mixRows(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* out, int n, std::uint32_t share) {
    const __m128i zero = _mm_setzero_si128(), round = _mm_set1_epi16(128);
    const __m128i keep16 = _mm_set1_epi16(short(256 - share)), share16 = _mm_set1_epi16(short(share));
    int x = 0;
    for (; x + 4 <= n; x += 4) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        const __m128i lo = _mm_srli_epi16(
            _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), keep16),
                                        _mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), share16)),
                          round),
            8);
        const __m128i hi = _mm_srli_epi16(
            _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(va, zero), keep16),
                                        _mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), share16)),
                          round),
            8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
    }
    for (; x < n; ++x) out[x] = mix(a[x], b[x], share);
}

// A row resampled along its length: each output pixel mixes the two neighbours its tap names,
// loaded together (they lie side by side but at the row's last pixel). Two output pixels a
// step while their neighbours lie side by side, their weights made once for the row's taps.
void mixAlong(const std::uint32_t* row, const Along& columns, std::uint32_t* out) {
    const __m128i zero = _mm_setzero_si128(), round = _mm_set1_epi16(128);
    const std::size_t n = columns.taps.size();
    const Tap* const at = columns.taps.data();
    const auto* const weights = reinterpret_cast<const __m128i*>(columns.weights.data());
    std::size_t x = 0;
    for (; x + 2 <= columns.paired; x += 2) {
        const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + at[x].at));
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + at[x + 1].at));
        const __m128i wa = _mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), _mm_loadu_si128(weights + x));
        const __m128i wb = _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), _mm_loadu_si128(weights + x + 1));
        // Each pixel's kept part beside its share of the next, summed as one pixel alone sums them.
        const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi64(wa, wb), _mm_unpackhi_epi64(wa, wb)), round);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(_mm_srli_epi16(sum, 8), zero));
    }
    for (; x < n; ++x) {
        const Tap& c = at[x];
        if (c.next != c.at + 1) {
            out[x] = row[c.at];
            continue;
        }
        const __m128i pair = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + c.at)), zero);
        const short keep = short(256 - c.share), share = short(c.share);
        const __m128i weighted = _mm_mullo_epi16(pair, _mm_setr_epi16(keep, keep, keep, keep, share, share, share, share));
        const __m128i sum = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(weighted, _mm_srli_si128(weighted, 8)), round), 8);
        out[x] = std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(sum, zero)));
    }
}

// Rows [y0, y1) of the picture resampled to `out` (its rows `stride` words apart): each row
// mixes the two source rows its tap names, read through source(y).
template <class Source>
void resampleRows(int y0, int y1, int sourceWidth, const std::vector<Tap>& rows, const Along& columns,
                  const Source& source, std::uint32_t* out, std::size_t stride, std::vector<std::uint32_t>& between) {
    // The two rows mixed first (contiguous, four pixels a step), then along the row.
    between.resize(std::size_t(sourceWidth));
    for (int y = y0; y < y1; ++y) {
        const Tap& row = rows[std::size_t(y)];
        const std::uint32_t* upper = source(row.at);
        const std::uint32_t* mixed = upper;
        if (row.share > 0) {
            mixRows(upper, source(row.next), between.data(), sourceWidth, row.share);
            mixed = between.data();
        }
        mixAlong(mixed, columns, out + std::size_t(y - y0) * stride);
    }
}

bool opaqueWords(const std::uint32_t* words, std::size_t n) {
    std::uint32_t all = 0xFF000000u;
    for (std::size_t i = 0; i < n; ++i) all &= words[i];
    return all == 0xFF000000u;
}

constexpr int kResampleBand = 16;  // output rows a task
constexpr int kDrawnBand = 16;     // output rows a task that draws its source rows too

}  // namespace

QImage resampled(const QImage& picture, QSize size) {
    if (picture.isNull() || size.isEmpty()) return {};
    const QImage source = picture.format() == QImage::Format_ARGB32_Premultiplied
                              ? picture
                              : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return {};
    const Along columns = along(source.width(), size.width());
    const std::vector<Tap> rows = taps(source.height(), size.height());
    const int bands = (size.height() + kResampleBand - 1) / kResampleBand;
    const std::size_t stride = std::size_t(out.bytesPerLine()) / 4;
    const auto row = [&](int y) { return reinterpret_cast<const std::uint32_t*>(source.constScanLine(y)); };
    parallelFor(std::size_t(bands), [&](std::size_t band) {
        std::vector<std::uint32_t> between;
        const int y0 = int(band) * kResampleBand, y1 = std::min(size.height(), y0 + kResampleBand);
        resampleRows(y0, y1, source.width(), rows, columns, row, reinterpret_cast<std::uint32_t*>(out.scanLine(y0)),
                     stride, between);
    });
    return out;
}

QImage resampledFrom(QSize from, QSize size, const SourceRows& draw, bool* opaque, PicturePool* pool) {
    if (from.isEmpty() || size.isEmpty()) return {};
    QImage out = pool ? pool->take(size) : QImage(size, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return {};
    const Along columns = along(from.width(), size.width());
    const std::vector<Tap> rows = taps(from.height(), size.height());
    const int bands = (size.height() + kDrawnBand - 1) / kDrawnBand;
    const std::size_t stride = std::size_t(out.bytesPerLine()) / 4, width = std::size_t(from.width());
    std::atomic<bool> allOpaque{true};
    parallelFor(std::size_t(bands), [&](std::size_t band) {
        // The source rows this band's taps name (the band's own buffer: a draw that runs
        // parallel work may take another band on this thread meanwhile).
        std::vector<std::uint32_t> between;
        const int y0 = int(band) * kDrawnBand, y1 = std::min(size.height(), y0 + kDrawnBand);
        const int s0 = rows[std::size_t(y0)].at, s1 = rows[std::size_t(y1 - 1)].next + 1;
        const std::unique_ptr<std::uint32_t[]> drawn(new std::uint32_t[std::size_t(s1 - s0) * width]);  // all drawn
        draw(s0, s1, drawn.get(), width);
        const auto row = [&](int y) { return drawn.get() + std::size_t(y - s0) * width; };
        std::uint32_t* first = reinterpret_cast<std::uint32_t*>(out.scanLine(y0));
        resampleRows(y0, y1, from.width(), rows, columns, row, first, stride, between);
        if (opaque && allOpaque.load(std::memory_order_relaxed))
            for (int y = y0; y < y1; ++y)
                if (!opaqueWords(first + std::size_t(y - y0) * stride, std::size_t(size.width())))
                    allOpaque.store(false, std::memory_order_relaxed);
    });
    if (opaque) *opaque = allOpaque.load();
    return out;
}

struct RowsResampler::Plan {
    QSize from, size;
    Along columns;
    std::vector<Tap> rows;
    // For each source row, the first output row that may mix it (its tap's row or the one before).
    std::vector<int> firstOut;
    // Each output row's source rows still to come, and whether each source row came.
    std::unique_ptr<std::atomic<int>[]> missing;
    std::unique_ptr<std::atomic<bool>[]> came;
    std::atomic<bool> opaque{true};

    int needs(int i) const {
        const Tap& t = rows[std::size_t(i)];
        return t.share > 0 && t.next != t.at ? 2 : 1;
    }
    bool mixes(int i, int s) const {
        const Tap& t = rows[std::size_t(i)];
        return t.at == s || (t.share > 0 && t.next == s);
    }
};

RowsResampler::RowsResampler(QSize from, QSize size) : plan_(std::make_unique<Plan>()) {
    Plan& p = *plan_;
    p.from = from;
    p.size = size;
    p.columns = along(from.width(), size.width());
    p.rows = taps(from.height(), size.height());
    p.firstOut.assign(std::size_t(std::max(from.height(), 0)), size.height());
    for (int i = size.height() - 1; i >= 0; --i) {
        const Tap& t = p.rows[std::size_t(i)];
        p.firstOut[std::size_t(t.at)] = i;
        if (t.next != t.at) p.firstOut[std::size_t(t.next)] = std::min(p.firstOut[std::size_t(t.next)], i);
    }
    for (int s = from.height() - 2; s >= 0; --s)  // a source row no tap names starts where the next does
        p.firstOut[std::size_t(s)] = std::min(p.firstOut[std::size_t(s)], p.firstOut[std::size_t(s + 1)]);
    p.missing = std::make_unique<std::atomic<int>[]>(std::size_t(std::max(size.height(), 0)));
    p.came = std::make_unique<std::atomic<bool>[]>(std::size_t(std::max(from.height(), 0)));
    begin();
}

RowsResampler::~RowsResampler() = default;

void RowsResampler::begin() {
    Plan& p = *plan_;
    for (int i = 0; i < p.size.height(); ++i) p.missing[std::size_t(i)].store(p.needs(i), std::memory_order_relaxed);
    for (int s = 0; s < p.from.height(); ++s) p.came[std::size_t(s)].store(false, std::memory_order_relaxed);
    p.opaque.store(true, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
}

void RowsResampler::rowsIn(int y0, int y1, const std::uint32_t* source, std::size_t sourceStride, std::uint32_t* out,
                           std::size_t stride) {
    Plan& p = *plan_;
    y0 = std::max(y0, 0);
    y1 = std::min(y1, p.from.height());
    thread_local std::vector<std::uint32_t> between;
    const auto row = [&](int y) { return source + std::size_t(y) * sourceStride; };
    for (int s = y0; s < y1; ++s) {
        if (p.came[std::size_t(s)].exchange(true, std::memory_order_relaxed)) continue;
        // The output rows mixing it follow one another from the first; the last of its sources
        // to come makes each (the count's release and acquire carry the other rows' words).
        for (int i = p.firstOut[std::size_t(s)]; i < p.size.height() && p.rows[std::size_t(i)].at <= s; ++i) {
            if (!p.mixes(i, s) || p.missing[std::size_t(i)].fetch_sub(1, std::memory_order_acq_rel) != 1) continue;
            std::uint32_t* made = out + std::size_t(i) * stride;
            resampleRows(i, i + 1, p.from.width(), p.rows, p.columns, row, made, stride, between);
            if (!opaqueWords(made, std::size_t(p.size.width()))) p.opaque.store(false, std::memory_order_relaxed);
        }
    }
}

bool RowsResampler::opaque() const { return plan_->opaque.load(); }

bool allOpaque(const QImage& picture) {
    if (picture.format() == QImage::Format_RGB32) return true;
    // Formats of one 32-bit word a pixel, its alpha the high byte.
    if (picture.format() != QImage::Format_ARGB32 && picture.format() != QImage::Format_ARGB32_Premultiplied) return false;
    constexpr int kBand = 32;
    const int h = picture.height(), w = picture.width();
    std::atomic<bool> opaque{true};
    parallelFor(std::size_t((h + kBand - 1) / kBand), [&](std::size_t band) {
        const int y0 = int(band) * kBand, y1 = std::min(h, y0 + kBand);
        for (int y = y0; y < y1 && opaque.load(std::memory_order_relaxed); ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(picture.constScanLine(y));
            std::uint32_t all = 0xFF000000u;
            for (int x = 0; x < w; ++x) all &= row[x];
            if (all != 0xFF000000u) opaque.store(false, std::memory_order_relaxed);
        }
    });
    return opaque.load();
}

namespace {
const QString kOpaque = QStringLiteral("k58-opaque");
}

void markOpaque(QImage& picture) { picture.setText(kOpaque, QStringLiteral("1")); }

QImage PicturePool::take(QSize size) {
    {
        const std::lock_guard lock(mutex_);
        // Only the pool holds a picture whose count is 1, and only the pool hands it out: no
        // one can take it up meanwhile. One of another size that nobody holds is let go.
        for (auto it = kept_.begin(); it != kept_.end();) {
            if (!it->isDetached()) {
                ++it;
                continue;
            }
            if (it->size() != size) {
                it = kept_.erase(it);
                continue;
            }
            QImage out = std::move(*it);
            kept_.erase(it);
            // Its own words, not shared: none of these copies it.
            out.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
            if (markedOpaque(out)) out.setText(kOpaque, QString());
            out.setColorSpace(QColorSpace());
            return out;
        }
    }
    return QImage(size, QImage::Format_ARGB32_Premultiplied);
}

void PicturePool::keep(const QImage& picture) {
    if (picture.isNull()) return;
    const std::lock_guard lock(mutex_);
    kept_.push_back(picture);
    if (kept_.size() > most_) kept_.erase(kept_.begin(), kept_.end() - std::ptrdiff_t(most_));
}

void PicturePool::letGo() {
    std::vector<QImage> going;  // freed outside the lock
    {
        const std::lock_guard lock(mutex_);
        going.swap(kept_);
    }
}

std::size_t PicturePool::keptCount() {
    const std::lock_guard lock(mutex_);
    return kept_.size();
}

bool markedOpaque(const QImage& picture) { return !picture.isNull() && picture.text(kOpaque) == QLatin1String("1"); }

QImage opaqueAsRgb32(QImage picture) {
    // Every alpha is 255, so the words read the same as RGB32 (0xffRRGGBB) with or without
    // premultiplying.
    if (markedOpaque(picture) &&
        (picture.format() == QImage::Format_ARGB32_Premultiplied || picture.format() == QImage::Format_ARGB32))
        picture.reinterpretAsFormat(QImage::Format_RGB32);
    return picture;
}

}  // namespace k58
