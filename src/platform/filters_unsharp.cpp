#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include <emmintrin.h>
#include <immintrin.h>
#include <opencv2/imgproc.hpp>
#include <tbb/task_arena.h>

#include "platform/blur_lanes.h"
#include "platform/blur_plan.h"
#include "platform/cpu_dispatch.h"
#include "platform/filters_internal.h"

namespace k58 {

namespace {

// Rows [y0, y1) of an image `w` pixels wide, their red, green and blue copied three
// floats a pixel: the unsharp mask keeps alpha, so its blur need not carry it (OpenCV
// blurs each channel alike, so three channels give the same values as four). Each pixel is
// moved as four floats, the fourth overwritten by the next: `dst` has a float to spare.
inline void packRows(float* dst, const float* src, int y0, int y1, int w) {
    const std::size_t n = std::size_t(std::max(y1 - y0, 0)) * std::size_t(w);
    src += std::size_t(std::max(y0, 0)) * std::size_t(w) * 4;
    for (std::size_t i = 0; i < n; ++i, dst += 3, src += 4) _mm_storeu_ps(dst, _mm_loadu_ps(src));
}

// The sharpened colour of packed rows written over four-float pixels, alpha left as it is;
// `base` and `blur` are read four floats at a time, so each has a float to spare.
inline void sharpenRows3(float* out, const float* base, const float* blur, std::size_t pixels, float amount) {
    const __m128 k = _mm_set1_ps(amount);
    for (std::size_t i = 0; i < pixels; ++i, out += 4, base += 3, blur += 3) {
        const __m128 b = _mm_loadu_ps(base);
        const float alpha = out[3];
        _mm_storeu_ps(out, _mm_add_ps(b, _mm_mul_ps(k, _mm_sub_ps(b, _mm_loadu_ps(blur)))));
        out[3] = alpha;
    }
}

// As sharpenRows3, into a new buffer: alpha from `alpha`'s four-float pixels.
inline void sharpenRows3(float* out, const float* base, const float* blur, const float* alpha, std::size_t pixels,
                         float amount) {
    const __m128 k = _mm_set1_ps(amount);
    for (std::size_t i = 0; i < pixels; ++i, out += 4, base += 3, blur += 3, alpha += 4) {
        const __m128 b = _mm_loadu_ps(base);
        _mm_storeu_ps(out, _mm_add_ps(b, _mm_mul_ps(k, _mm_sub_ps(b, _mm_loadu_ps(blur)))));
        out[3] = alpha[3];
    }
}

// As sharpenRows3, into a new buffer: alpha from `alpha`, one float a pixel. Each pixel is
// made whole in a register, alpha in its last lane, and written once; into a 16-byte aligned
// buffer past the cache (the frame is larger than the cache, and read next by another pass),
// so its lines are not read in first only to be overwritten. The caller fences the stores
// (streamedStoresDone) before the buffer is handed on.
template <bool kStreamed = true>
inline void sharpenRows3Plane(float* out, const float* base, const float* blur, const float* alpha, std::size_t pixels,
                              float amount) {
    const __m128 k = _mm_set1_ps(amount);
    const __m128 colour = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    auto mixed = [&](std::size_t i, __m128 a) {
        const __m128 b = _mm_loadu_ps(base + 3 * i);
        const __m128 v = _mm_add_ps(b, _mm_mul_ps(k, _mm_sub_ps(b, _mm_loadu_ps(blur + 3 * i))));
        return _mm_or_ps(_mm_and_ps(colour, v), _mm_andnot_ps(colour, a));
    };
    std::size_t i = 0;
    if (kStreamed && (reinterpret_cast<std::uintptr_t>(out) & 15) == 0) {
        for (; i + 4 <= pixels; i += 4) {
            const __m128 a = _mm_loadu_ps(alpha + i);
            _mm_stream_ps(out + 4 * i, mixed(i, _mm_shuffle_ps(a, a, 0x00)));
            _mm_stream_ps(out + 4 * i + 4, mixed(i + 1, _mm_shuffle_ps(a, a, 0x55)));
            _mm_stream_ps(out + 4 * i + 8, mixed(i + 2, _mm_shuffle_ps(a, a, 0xAA)));
            _mm_stream_ps(out + 4 * i + 12, mixed(i + 3, _mm_shuffle_ps(a, a, 0xFF)));
        }
    }
    for (; i < pixels; ++i) _mm_storeu_ps(out + 4 * i, mixed(i, _mm_set1_ps(alpha[i])));
}

// `floats` floats copied to `out` past the cache where it is 16-byte aligned (as
// sharpenRows3Plane streams them); the caller fences the stores.
inline void streamedCopy(float* out, const float* from, std::size_t floats) {
    std::size_t i = 0;
    if ((reinterpret_cast<std::uintptr_t>(out) & 15) == 0)
        for (; i + 4 <= floats; i += 4) _mm_stream_ps(out + i, _mm_loadu_ps(from + i));
    if (i < floats) std::memcpy(out + i, from + i, (floats - i) * sizeof(float));
}

// Rows a band's mix is made in at a time when its finished rows are shown on the way: the
// scratch they are made in stays in the core's own cache until they are shown and copied out.
constexpr int kShownRows = 4;

// Streamed stores made visible before what follows (another thread reading the buffer).
inline void streamedStoresDone() { _mm_sfence(); }

// One finished row of `w` four-float pixels packed three floats a pixel into `dst` (which has
// a float to spare, as packRows's) and its alpha into `alpha`: four pixels at a time.
inline void packRowWithAlpha(float* dst, float* alpha, const float* src, int w) {
    int x = 0;
    for (; x + 4 <= w; x += 4, src += 16, dst += 12) {
        const __m128 p0 = _mm_loadu_ps(src), p1 = _mm_loadu_ps(src + 4), p2 = _mm_loadu_ps(src + 8),
                     p3 = _mm_loadu_ps(src + 12);
        _mm_storeu_ps(dst, p0);
        _mm_storeu_ps(dst + 3, p1);
        _mm_storeu_ps(dst + 6, p2);
        _mm_storeu_ps(dst + 9, p3);
        // (b0 b1 a0 a1) and (b2 b3 a2 a3): their high halves are the four alphas.
        _mm_storeu_ps(alpha + x, _mm_movehl_ps(_mm_unpackhi_ps(p2, p3), _mm_unpackhi_ps(p0, p1)));
    }
    for (; x < w; ++x, src += 4, dst += 3) {
        _mm_storeu_ps(dst, _mm_loadu_ps(src));
        alpha[x] = src[3];
    }
}

// The unsharp mask's blur of packed rows, band by band: the exact lanes (from five taps, with
// clamped edges) or OpenCV's blur of three channels, and the buffers a chunk of rows keeps
// from band to band. Shared by the in-place mask and the one into a new buffer.
struct PackedBandBlur {
    int w, h, radius;
    double sigma;
    cv::Size kernel;
    int border;
    bool lanes;
    cv::Mat kernelTaps;
    const float* kx;
    std::size_t rowFloats;  // a packed row

    PackedBandBlur(int width, int height, int r, double s, EdgeMode edges, bool fiveTaps = true)
        : w(width), h(height), radius(r), sigma(s), kernel(2 * r + 1, 2 * r + 1), border(detail::borderFor(edges)),
          lanes(exactLanes(width, height, r, fiveTaps) && edges == EdgeMode::clamp && detail::exactBlurLanes()),
          kernelTaps(lanes ? cv::getGaussianKernel(2 * r + 1, s, CV_32F) : cv::Mat()),
          kx(lanes ? kernelTaps.ptr<float>() : nullptr), rowFloats(std::size_t(width) * 3) {}

    // From five taps (five in OpenCV's own order, when `fiveTaps`); a picture one pixel across
    // or tall OpenCV blurs only the other way, so it stays with OpenCV.
    static bool exactLanes(int width, int height, int r, bool fiveTaps) {
        return r > 2 || (fiveTaps && r == 2 && width > 1 && height > 1);
    }

    // A chunk's buffers: pooled, of four floats a pixel, so the packed rows have room to spare.
    struct Scratch {
        Image window, band, passedRows;
        float* rows;
        float* blurred;
        float* passed;  // with the lanes, the row pass of the rows `window` holds
        std::vector<float> padded;
        std::vector<const float*> taps;
    };
    Scratch scratch(int bandRows) const {
        Scratch s{Image::uninitialised({w, bandRows + 2 * radius}), Image::uninitialised({w, bandRows}),
                  lanes ? Image::uninitialised({w, bandRows + 2 * radius}) : Image(), nullptr, nullptr, nullptr,
                  std::vector<float>(lanes ? std::size_t(w + 2 * radius) * 3 + detail::kAlignedSpare + 16 : 0),
                  std::vector<const float*>(std::size_t(2 * radius + 1))};
        s.rows = s.window.mutableData();
        s.blurred = s.band.mutableData();
        s.passed = lanes ? s.passedRows.mutableData() : nullptr;
        return s;
    }

    // Rows [b0, b1) blurred into `s.blurred`, from the window's rows [first, last); with the
    // lanes, the rows from `from` on are passed across first (those above it were passed for
    // an earlier band and moved up).
    void blurBand(Scratch& s, int first, int from, int last, int b0, int b1) const {
        if (lanes) {
            passRows(s, first, from, last);
            for (int y = b0; y < b1; ++y) blurColumnRow(s, first, y, s.blurred + std::size_t(y - b0) * rowFloats);
        } else {
            // A view of the band inside its window: OpenCV reads the halo rows from the parent
            // and extrapolates only at the image's true edges.
            const cv::Mat source(last - first, w, CV_32FC3, s.rows);
            cv::Mat blurView(b1 - b0, w, CV_32FC3, s.blurred);
            cv::GaussianBlur(source.rowRange(b0 - first, b1 - first), blurView, kernel, sigma, sigma, border);
        }
    }

    // With the lanes, the row pass of the window's rows [from, last), the window's first row `first`.
    void passRows(Scratch& s, int first, int from, int last) const {
        float* padded = detail::alignedRow(s.padded);
        for (int y = from; y < last; ++y) {
            const float* row = s.rows + std::size_t(y - first) * rowFloats;
            float* passed = s.passed + std::size_t(y - first) * rowFloats;
            if (!detail::wideBlurLanes()) {
                detail::blurRow(row, w, 3, kx, radius, padded, passed);
                continue;
            }
            detail::padRow(row, w, 3, radius, padded);
            detail::blurRow3(padded, int(rowFloats), kx, 2 * radius + 1, passed);
        }
    }

    // With the lanes, row y's column pass of the passed rows into `dst`.
    void blurColumnRow(Scratch& s, int first, int y, float* dst) const {
        for (int k = -radius; k <= radius; ++k)
            s.taps[std::size_t(k + radius)] = s.passed + std::size_t(std::clamp(y + k, 0, h - 1) - first) * rowFloats;
        detail::blurColumn(s.taps.data() + radius, kx + radius, radius, int(rowFloats), dst);
    }
};

// The rows [top − radius, top + radius) about the top edge of each chunk of `rows` rows but
// the first: what a chunk's neighbour reads of it, finished before any chunk writes.
struct ChunkSeams {
    int rows, radius, h;
    int start(int chunk) const { return std::max(0, chunk * rows - radius); }
    int end(int chunk) const { return std::min(h, chunk * rows + radius); }
};

// Output rows [y, y + step) (step 1 or 4) of a rolling mask: `rows` the passed rows from
// `radius` above the first to `radius` below the last, `base[o]` and `out[o]` row o's pixels.
inline void rollingMix(const detail::RollingLanes& lanes, const PackedBandBlur& blur, int step, const float* const* rows,
                       float amount, const float* const* base, float* const* out) {
    const float* const* at = rows + blur.radius;
    if (step == 4) lanes.columnMix4(at, blur.kx + blur.radius, blur.radius, blur.w, amount, base, out);
    else lanes.columnMix(at, blur.kx + blur.radius, blur.radius, blur.w, amount, base[0], out[0]);
}

// Floats a rolling mask's padded row takes.
inline std::size_t rollingPadded(const PackedBandBlur& blur) {
    return std::size_t(blur.w + 2 * blur.radius) * 3 + detail::kAlignedSpare + 16;
}

// Finished rows a rolling mask into a new buffer keeps: those of the four output rows it
// mixes next (in place) and the `radius` below them it has passed. Fewer than the passed
// rows' ring, so that a wide preview's rings stay in the core's own cache.
inline int finishedRing(const PackedBandBlur& blur) { return blur.radius + 4; }

// A chunk's buffers for the rolling mask, pooled and not cleared (a frame's chunks would
// clear several megabytes): the ring of passed rows, the padded row, and for the mask into a
// new buffer, a ring of finished rows (with work pending) or else four rows of output.
struct RollingScratch {
    Image ringRows, paddedRow, finishedRows, shownRows;
    float *ring, *padded, *finished, *shown;
    RollingScratch(const PackedBandBlur& blur, int rows, bool pending, bool into = true)
        : ringRows(Image::uninitialised({blur.w, rows + 1})),
          paddedRow(Image::uninitialised({int(rollingPadded(blur) + 15) / 4 + 1, 1})),
          finishedRows(pending ? Image::uninitialised({blur.w, finishedRing(blur)}) : Image()),
          shownRows(into && !pending ? Image::uninitialised({blur.w, 4}) : Image()), ring(ringRows.mutableData()),
          padded(reinterpret_cast<float*>((reinterpret_cast<std::uintptr_t>(paddedRow.mutableData()) + 63) & ~std::uintptr_t(63))),
          finished(pending ? finishedRows.mutableData() : nullptr), shown(into && !pending ? shownRows.mutableData() : nullptr) {}
};

// unsharpInPlace with the exact lanes, row by row: each row of a chunk is finished, packed
// straight into the padded row and passed across into a ring of the 2 · radius + 1 passed
// rows the column pass reads, and each output row's column sums are mixed into its pixels as
// they are made, so no band of packed, passed or blurred rows is written and read back. The
// rows either side of a chunk's edge are finished and passed before any chunk writes. The
// same row pass, column sums and mix as band by band.
Image unsharpRolling(Image image, float amount, const PackedBandBlur& blur, int chunkRows, const WrittenRows& written) {
    const int w = blur.w, h = blur.h, radius = blur.radius, taps = 2 * radius + 1;
    const detail::RollingLanes lanes = detail::RollingLanes::inForce();
    const Image chain = image.takeChain();
    const bool pending = chain.hasPendingKernels();
    float* px = image.mutableData();  // nothing pending and not shared: no copy
    const std::size_t rowFloats = blur.rowFloats, pixelRow = std::size_t(w) * 4;
    const std::size_t paddedFloats = rollingPadded(blur);
    // A row finished in place, then packed, padded and passed across into `out`.
    auto passRow = [&](int y, float* padded, float* out) {
        float* row = px + std::size_t(y) * pixelRow;
        if (pending) chain.runKernels(row, 0, y, std::size_t(w));
        lanes.packPad(row, w, radius, padded);
        lanes.rowPass(padded, int(rowFloats), blur.kx, taps, out);
    };
    const int chunks = (h + chunkRows - 1) / chunkRows;
    // The passed rows [y - radius, y + radius) around the top edge y of each chunk but the first.
    std::vector<std::vector<float>> seams(static_cast<std::size_t>(chunks));
    const ChunkSeams around{chunkRows, radius, h};
    tbb::parallel_for(1, chunks, [&](int chunk) {
        std::vector<float>& seam = seams[std::size_t(chunk)];
        seam.resize(std::size_t(around.end(chunk) - around.start(chunk)) * rowFloats + 8);
        std::vector<float> padded(paddedFloats);
        for (int y = around.start(chunk); y < around.end(chunk); ++y)
            passRow(y, detail::alignedRow(padded), seam.data() + std::size_t(y - around.start(chunk)) * rowFloats);
    });
    tbb::parallel_for(0, chunks, [&](int chunk) {
        pauseBetweenTiles();
        const int y0 = chunk * chunkRows, y1 = std::min(h, y0 + chunkRows);
        const bool above = chunk > 0, below = chunk + 1 < chunks;
        // The rows this chunk passes itself; the others are in the seams.
        const int ringFrom = above ? around.end(chunk) : y0, ringTo = below ? around.start(chunk + 1) : y1;
        // Four output rows at a time read the passed rows from `radius` above the first to
        // `radius` below the fourth.
        const int ringRows = taps + 3;
        RollingScratch scratch(blur, ringRows, false, false);
        float* const ring = scratch.ring;
        std::vector<const float*> rows(static_cast<std::size_t>(ringRows));
        auto passed = [&](int y) -> const float* {
            if (above && y < around.end(chunk)) return seams[std::size_t(chunk)].data() + std::size_t(y - around.start(chunk)) * rowFloats;
            if (below && y >= around.start(chunk + 1))
                return seams[std::size_t(chunk + 1)].data() + std::size_t(y - around.start(chunk + 1)) * rowFloats;
            return ring + std::size_t(y % ringRows) * rowFloats;
        };
        int next = ringFrom;
        for (int y = y0, step = 0; y < y1; y += step) {
            step = y1 - y >= 4 ? 4 : 1;
            // A ring slot is taken over by a row `ringRows` below, once no later output row reads it.
            for (const int need = std::min(ringTo, y + radius + step); next < need; ++next)
                passRow(next, scratch.padded, ring + std::size_t(next % ringRows) * rowFloats);
            for (int k = -radius; k < radius + step; ++k) rows[std::size_t(k + radius)] = passed(std::clamp(y + k, 0, h - 1));
            float* out[4];
            for (int o = 0; o < 4; ++o) out[o] = px + std::size_t(y + std::min(o, step - 1)) * pixelRow;
            rollingMix(lanes, blur, step, rows.data(), amount, out, out);
            if (written) written(y, y + step, out[0]);
        }
    });
    return image;
}

// unsharpRolling of a picture another value holds, into a new buffer: each row the ring takes
// is read from the picture where it stands, or with work pending finished into a ring of its
// own (the base the mix reads `radius` rows later), and each few output rows are mixed there
// (or into scratch) while in the core's cache, shown there, then streamed out. Nothing of the
// picture is overwritten. With work pending, the rows about each chunk's edge are finished and
// passed once for both chunks that read them, by whichever comes to them first: the picture's
// work is most of a frame's, and its chunks are only a few times taller than those rows.
// Written to `dst` (the picture's size), or with none only shown.
void unsharpRollingRows(const Image& image, float amount, const PackedBandBlur& blur, int chunkRows,
                        const WrittenRows& written, float* dst) {
    const int w = blur.w, h = blur.h, radius = blur.radius, taps = 2 * radius + 1;
    const detail::RollingLanes lanes = detail::RollingLanes::inForce();
    const bool pending = image.hasPendingKernels();
    const float* flat = pending ? nullptr : image.data();
    const std::size_t rowFloats = blur.rowFloats, pixelRow = std::size_t(w) * 4;
    const int chunks = (h + chunkRows - 1) / chunkRows;
    // The rows [start, end) about the top of each chunk but the first, finished (four floats a
    // pixel) and then passed (three) in a pooled buffer of their own.
    const ChunkSeams around{chunkRows, radius, h};
    const bool seamed = pending && chunks > 1;
    auto seamRows = [&](int seam) { return around.end(seam) - around.start(seam); };
    auto newSeam = [&](int seam) { return Image::uninitialised({w, 2 * seamRows(seam) + 1}); };
    std::vector<Image> seams(seamed ? std::size_t(chunks) : 0);
    std::vector<float*> seamAt(seams.size());
    // 0 not begun, 1 being made, 2 made: a chunk that finds a seam being made makes its own copy
    // (the same values) instead of waiting.
    std::vector<std::atomic<int>> seamState(seams.size());
    for (int seam = 1; seam < int(seams.size()); ++seam) {
        seams[std::size_t(seam)] = newSeam(seam);
        seamAt[std::size_t(seam)] = seams[std::size_t(seam)].mutableData();
        seamState[std::size_t(seam)].store(0, std::memory_order_relaxed);
    }
    auto seamFinished = [&](float* at, int seam, int y) { return at + std::size_t(y - around.start(seam)) * pixelRow; };
    auto seamPassed = [&](float* at, int seam, int y) {
        return at + std::size_t(seamRows(seam)) * pixelRow + std::size_t(y - around.start(seam)) * rowFloats;
    };
    auto makeSeam = [&](float* at, int seam, float* padded) {
        for (int y = around.start(seam); y < around.end(seam); ++y) {
            float* finished = seamFinished(at, seam, y);
            image.flattenRows(y, y + 1, finished);
            lanes.packPad(finished, w, radius, padded);
            lanes.rowPass(padded, int(rowFloats), blur.kx, taps, seamPassed(at, seam, y));
        }
    };
    tbb::parallel_for(0, chunks, [&](int chunk) {
        pauseBetweenTiles();
        const int y0 = chunk * chunkRows, y1 = std::min(h, y0 + chunkRows);
        const bool above = seamed && chunk > 0, below = seamed && chunk + 1 < chunks;
        const int ringRows = taps + 3;
        RollingScratch scratch(blur, ringRows, pending);
        float* const ring = scratch.ring;
        float* const shown = scratch.shown;
        // The seams this chunk reads, shared or its own copies; the bottom one once it comes to it.
        Image ownTop, ownBottom;
        auto claim = [&](int seam, Image& own) -> float* {
            std::atomic<int>& state = seamState[std::size_t(seam)];
            int was = state.load(std::memory_order_acquire);
            if (was == 0 && state.compare_exchange_strong(was, 1, std::memory_order_acquire)) {
                makeSeam(seamAt[std::size_t(seam)], seam, scratch.padded);
                state.store(2, std::memory_order_release);
                return seamAt[std::size_t(seam)];
            }
            if (was == 2) return seamAt[std::size_t(seam)];
            own = newSeam(seam);
            makeSeam(own.mutableData(), seam, scratch.padded);
            return own.mutableData();
        };
        float* const top = above ? claim(chunk, ownTop) : nullptr;
        float* bottom = nullptr;
        // The rows this chunk passes itself; with seams, the others are there.
        const int ringFrom = above ? around.end(chunk) : std::max(0, y0 - radius);
        const int ringTo = below ? around.start(chunk + 1) : h;
        std::vector<const float*> rows(static_cast<std::size_t>(ringRows));
        auto passed = [&](int y) -> const float* {
            if (above && y < around.end(chunk)) return seamPassed(top, chunk, y);
            if (below && y >= around.start(chunk + 1)) return seamPassed(bottom, chunk + 1, y);
            return ring + std::size_t(y % ringRows) * rowFloats;
        };
        const int finishedRows = finishedRing(blur);
        auto finishedRow = [&](int y) {
            if (above && y < around.end(chunk)) return seamFinished(top, chunk, y);
            if (below && y >= around.start(chunk + 1)) return seamFinished(bottom, chunk + 1, y);
            return scratch.finished + std::size_t(y % finishedRows) * pixelRow;
        };
        auto base = [&](int y) -> const float* { return pending ? finishedRow(y) : flat + std::size_t(y) * pixelRow; };
        int next = ringFrom;
        for (int y = y0, step = 0; y < y1; y += step) {
            step = y1 - y >= 4 ? 4 : 1;
            for (const int need = std::min(ringTo, y + radius + step); next < need; ++next) {
                if (pending) image.flattenRows(next, next + 1, finishedRow(next));
                lanes.packPad(base(next), w, radius, scratch.padded);
                lanes.rowPass(scratch.padded, int(rowFloats), blur.kx, taps, ring + std::size_t(next % ringRows) * rowFloats);
            }
            if (below && !bottom && y + radius + step > around.start(chunk + 1)) bottom = claim(chunk + 1, ownBottom);
            for (int k = -radius; k < radius + step; ++k) rows[std::size_t(k + radius)] = passed(std::clamp(y + k, 0, h - 1));
            const float* from[4];
            float* out[4];
            // Finished rows are mixed where they are (each is the base of one chunk's mix alone, and
            // no later row reads it again); rows of the picture itself into scratch.
            for (int o = 0; o < 4; ++o) {
                const int r = y + std::min(o, step - 1);
                from[o] = base(r);
                out[o] = pending ? finishedRow(r) : shown + std::size_t(r - y) * pixelRow;
            }
            rollingMix(lanes, blur, step, rows.data(), amount, from, out);
            // Shown and streamed out in the runs that lie one after another where they were mixed.
            for (int r = y, n = 0; r < y + step; r += n) {
                n = 1;
                while (r + n < y + step && out[r + n - y] == out[r + n - 1 - y] + pixelRow) ++n;
                const float* mixed = out[r - y];
                if (written) written(r, r + n, mixed);
                if (dst) streamedCopy(dst + std::size_t(r) * pixelRow, mixed, std::size_t(n) * pixelRow);
            }
        }
        streamedStoresDone();
    });
}

Image unsharpRollingInto(const Image& image, float amount, const PackedBandBlur& blur, int chunkRows,
                         const WrittenRows& written) {
    auto target = detail::makeTarget(image.extent());
    unsharpRollingRows(image, amount, blur, chunkRows, written, target.image.mutableData());
    return target.image;
}

// The unsharp mask written over the pixels it is made from, its pending chain run there
// row by row as the rows are first read (no pass of its own). Each chunk of rows works down
// band by band and keeps the unsharpened rows above its band that the blur still reads;
// the rows either side of a chunk's edge, which a neighbour may overwrite first, are
// finished and copied before any chunk writes. Same bands, same blur and the same sums as
// with a new buffer. `observe`, when given, sees each band's finished rows packed.
Image unsharpInPlace(Image image, double sigma, float amount, int radius, int chunkRows, int bandRows,
                     EdgeMode edges, const PackedBandObserver& observe, const WrittenRows& written) {
    const int w = image.width(), h = image.height();
    // Band by band (for an observer), OpenCV's five-tap blur is quicker than the lanes: they
    // take five taps only where the rows are rolled through.
    const PackedBandBlur blur(w, h, radius, sigma, edges, !observe);
    if (blur.lanes && !observe) return unsharpRolling(std::move(image), amount, blur, chunkRows, written);
    const Image chain = image.takeChain();
    const bool pending = chain.hasPendingKernels();
    float* px = image.mutableData();  // nothing pending and not shared: no copy
    auto finish = [&](int y0, int y1) {
        if (pending)
            for (int y = y0; y < y1; ++y) chain.runKernels(px + std::size_t(y) * std::size_t(w) * 4, 0, y, std::size_t(w));
    };
    const int chunks = (h + chunkRows - 1) / chunkRows;
    const std::size_t rowFloats = blur.rowFloats;
    // Rows [y - radius, y + radius) around the top edge y of each chunk but the first.
    std::vector<std::vector<float>> seams(static_cast<std::size_t>(chunks));
    const ChunkSeams around{chunkRows, radius, h};
    tbb::parallel_for(1, chunks, [&](int chunk) {
        std::vector<float>& seam = seams[std::size_t(chunk)];
        seam.resize(std::size_t(around.end(chunk) - around.start(chunk)) * rowFloats + 1);
        finish(around.start(chunk), around.end(chunk));
        packRows(seam.data(), px, around.start(chunk), around.end(chunk), w);
    });
    tbb::parallel_for(0, chunks, [&](int chunk) {
        pauseBetweenTiles();
        const int y0 = chunk * chunkRows, y1 = std::min(h, y0 + chunkRows);
        // Rows the seams finished: the chunk's first `radius` and the next chunk's last.
        int finished = chunk > 0 ? std::min(y1, around.end(chunk)) : y0;
        const int finishEnd = chunk + 1 < chunks ? around.start(chunk + 1) : y1;
        PackedBandBlur::Scratch scratch = blur.scratch(bandRows);
        float* const rows = scratch.rows;
        int held0 = 0, held1 = 0;  // the rows `window` holds
        for (int b0 = y0; b0 < y1; b0 += bandRows) {
            const int b1 = std::min(y1, b0 + bandRows);
            const int s0 = std::max(0, b0 - radius), s1 = std::min(h, b1 + radius);
            // Rows above the band: already overwritten, so from the last window or the seam.
            if (b0 > y0) {
                std::memmove(rows, rows + std::size_t(s0 - held0) * rowFloats,
                             std::size_t(b0 - s0) * rowFloats * sizeof(float));
            } else if (s0 < b0) {
                const std::vector<float>& seam = seams[std::size_t(chunk)];
                std::memcpy(rows, seam.data(), std::size_t(b0 - s0) * rowFloats * sizeof(float));
            }
            // The band and what follows inside the chunk are still as they were.
            const int inside = std::min(s1, y1);
            if (finished < std::min(inside, finishEnd)) {
                finish(finished, std::min(inside, finishEnd));
                finished = std::min(inside, finishEnd);
            }
            packRows(rows + std::size_t(b0 - s0) * rowFloats, px, b0, inside, w);
            // Rows below the chunk, from the next chunk's seam.
            if (s1 > y1) {
                const std::vector<float>& seam = seams[std::size_t(chunk + 1)];
                const std::size_t skip = std::size_t(y1 - around.start(chunk + 1)) * rowFloats;
                std::memcpy(rows + std::size_t(y1 - s0) * rowFloats, seam.data() + skip,
                            std::size_t(s1 - y1) * rowFloats * sizeof(float));
            }
            if (observe) observe(b0, b1, rows + std::size_t(b0 - s0) * rowFloats);
            // Rows the last band passed are moved up; only the new ones are passed.
            int from = s0;
            if (blur.lanes && b0 > y0 && held1 > s0) {
                std::memmove(scratch.passed, scratch.passed + std::size_t(s0 - held0) * rowFloats,
                             std::size_t(held1 - s0) * rowFloats * sizeof(float));
                from = held1;
            }
            blur.blurBand(scratch, s0, from, s1, b0, b1);
            held0 = s0, held1 = s1;
            sharpenRows3(px + std::size_t(b0) * w * 4, rows + std::size_t(b0 - s0) * rowFloats, scratch.blurred,
                         std::size_t(b1 - b0) * w, amount);
            if (written) written(b0, b1, px + std::size_t(b0) * w * 4);
        }
    });
    return image;
}

}  // namespace

namespace {

// Rows a chunk and a band of the exact unsharp mask take, as multiples of `align`.
struct UnsharpBands {
    int radius, chunkRows, bandRows;
};

UnsharpBands unsharpBands(Extent e, double sigma, int align) {
    const int radius = std::max(1, int(std::ceil(sigma * 3.0)));  // as exactGaussian
    // A chunk of rows runs the chain once over itself and `radius` rows each side (the
    // only work done twice), then blurs and mixes in short bands that stay in cache.
    const int concurrency = std::max(1, tbb::this_task_arena::max_concurrency());
    int chunkRows = std::max({(e.height + 2 * concurrency - 1) / (2 * concurrency), 8 * radius, 16});
    int bandRows = std::min(chunkRows, std::max({4 * radius, 32, int((1 << 20) / (std::size_t(e.width) * 16))}));
    align = std::max(align, 1);
    chunkRows = (chunkRows + align - 1) / align * align;
    bandRows = (bandRows + align - 1) / align * align;
    return {radius, chunkRows, bandRows};
}

bool exactUnsharp(Extent e, double sigma) {
    const int f = int(sigma / 3.0);
    return sigma > 0 && !(sigma > kPyramidSigma && f >= 2 && e.width >= 2 * f && e.height >= 2 * f);
}

}  // namespace

bool unsharpMaskedObserved(Image& image, double sigma, float amount, EdgeMode edges, int align,
                           const PackedBandObserver& observe) {
    if (image.empty() || !image.ownsBuffer() || !exactUnsharp(image.extent(), sigma)) return false;
    const UnsharpBands b = unsharpBands(image.extent(), sigma, align);
    image = unsharpInPlace(std::move(image), sigma, amount, b.radius, b.chunkRows, b.bandRows, edges, observe, {});
    return true;
}

Image unsharpMasked(Image image, double sigma, float amount, EdgeMode edges) {
    return unsharpMaskedShown(std::move(image), sigma, amount, edges, {});
}

Image unsharpMaskedShown(Image image, double sigma, float amount, EdgeMode edges, const WrittenRows& written,
                         bool pixelsLater) {
    if (image.empty()) return image;
    if (!exactUnsharp(image.extent(), sigma)) {
        // No blur, or a wide one on a reduced copy: combine with the whole blur.
        const Image base = std::move(image).flattened();
        return base.combined(gaussianBlur(base, sigma, edges), [amount](float* px, const float* blur, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i, px += 4, blur += 4)
                for (int c = 0; c < 3; ++c) px[c] += amount * (px[c] - blur[c]);
        });
    }
    const int w = image.width(), h = image.height();
    // Named, not bound: clang 14 cannot capture a structured binding in a lambda.
    const UnsharpBands bands = unsharpBands(image.extent(), sigma, 1);
    const int radius = bands.radius, chunkRows = bands.chunkRows;
    int bandRows = bands.bandRows;
    // A picture nothing else holds is sharpened in its own buffer, its chain run there.
    if (image.ownsBuffer())
        return unsharpInPlace(std::move(image), sigma, amount, radius, chunkRows, bandRows, edges, {}, written);

    // Only red, green and blue are blurred, packed as the in-place path packs them.
    const PackedBandBlur blur(w, h, radius, sigma, edges);
    if (blur.lanes && written && pixelsLater) {
        unsharpRollingRows(image, amount, blur, chunkRows, written, nullptr);
        // The same mask made again, from the same picture and in the same chunks, once read.
        return Image::deferred(image.extent(), [image, amount, blur, chunkRows](float* px) {
            unsharpRollingRows(image, amount, blur, chunkRows, {}, px);
        });
    }
    if (blur.lanes) return unsharpRollingInto(image, amount, blur, chunkRows, written);
    auto target = detail::makeTarget(image.extent());
    float* out = target.image.mutableData();
    const bool pending = image.hasPendingKernels();
    const float* flat = pending ? nullptr : image.data();
    const std::size_t rowFloats = blur.rowFloats;
    tbb::parallel_for(0, (h + chunkRows - 1) / chunkRows, [&](int chunk) {
        pauseBetweenTiles();
        const int y0 = chunk * chunkRows, y1 = std::min(h, y0 + chunkRows);
        // With work pending, each row the window takes is finished into a row of scratch while
        // still in the core's cache, packed from there, and its alpha kept beside the packed rows
        // for the mix: no chunk of finished rows is written and read back, and the new buffer is
        // written once, by the mix.
        std::vector<float> finished(pending ? std::size_t(w) * 4 : 0);
        std::vector<float> shown(pending && written ? std::size_t(kShownRows) * w * 4 : 0);
        const int windowRows = bandRows + 2 * radius;
        // A pooled buffer of four floats a pixel, a quarter of the window's rows tall: one float
        // for each of the window's pixels.
        Image alphaWindow = pending ? Image::uninitialised({w, (windowRows + 3) / 4}) : Image();
        float* const alphas = pending ? alphaWindow.mutableData() : nullptr;
        auto take = [&](float* to, float* alphaTo, int from, int last) {
            if (!pending) {
                packRows(to, flat, from, last, w);
                return;
            }
            for (int y = from; y < last; ++y, to += rowFloats, alphaTo += w) {
                image.flattenRows(y, y + 1, finished.data());
                packRowWithAlpha(to, alphaTo, finished.data(), w);
            }
        };
        PackedBandBlur::Scratch band = blur.scratch(bandRows);
        float* const rows = band.rows;
        int held0 = 0, held1 = 0;  // the rows `window` holds
        for (int b0 = y0; b0 < y1; b0 += bandRows) {
            const int b1 = std::min(y1, b0 + bandRows);
            const int w0 = std::max(0, b0 - radius), w1 = std::min(h, b1 + radius);
            int from = w0;
            if (b0 > y0 && held1 > w0) {
                const std::size_t skip = std::size_t(w0 - held0) * rowFloats, n = std::size_t(held1 - w0) * rowFloats;
                std::memmove(rows, rows + skip, n * sizeof(float));
                if (pending)
                    std::memmove(alphas, alphas + std::size_t(w0 - held0) * w, std::size_t(held1 - w0) * w * sizeof(float));
                from = held1;
            }
            take(rows + std::size_t(from - w0) * rowFloats, pending ? alphas + std::size_t(from - w0) * w : nullptr, from,
                 w1);
            held0 = w0, held1 = w1;
            // The mix of rows [r0, r1), their blur in `blurred`.
            auto mix = [&](int r0, int r1, const float* blurred) {
                float* mixed = out + std::size_t(r0) * w * 4;
                const float* base = rows + std::size_t(r0 - w0) * rowFloats;
                const std::size_t pixels = std::size_t(r1 - r0) * w;
                if (pending && written) {
                    // Made a few rows at a time in scratch, shown there, then streamed out as
                    // the mix alone streams them: the same values, read back from the core's cache.
                    for (int r = r0; r < r1; r += kShownRows) {
                        const int n = std::min(kShownRows, r1 - r);
                        const std::size_t at = std::size_t(r - r0), count = std::size_t(n) * w;
                        sharpenRows3Plane<false>(shown.data(), base + at * rowFloats, blurred + at * rowFloats,
                                                 alphas + std::size_t(r - w0) * w, count, amount);
                        written(r, r + n, shown.data());
                        streamedCopy(mixed + at * w * 4, shown.data(), count * 4);
                    }
                    return;
                }
                if (pending) sharpenRows3Plane(mixed, base, blurred, alphas + std::size_t(r0 - w0) * w, pixels, amount);
                else sharpenRows3(mixed, base, blurred, flat + std::size_t(r0) * w * 4, pixels, amount);
                if (written) written(r0, r1, mixed);
            };
            blur.blurBand(band, w0, from, w1, b0, b1);
            mix(b0, b1, band.blurred);
        }
        streamedStoresDone();
    });
    return target.image;
}

}  // namespace k58
