// Decoded rows into the working space, a band at a time, shrunk by whole pixels as they
// come when a smaller image is asked for; and the memory checks before a decode.
#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>

#include <tbb/parallel_for.h>

#include "platform/codec_internal.h"
#include "platform/error.h"
#include "platform/filters.h"
#include "platform/memory_budget.h"

namespace k58 {

void decodeLimit::throwTooLarge(const std::filesystem::path& path) {
    throw QuillfernError("K-58 can't open \u201c" + path.filename().string() +
                         "\u201d: it is too large for the memory available.");
}

namespace detail {

std::size_t sampleBytes(SampleDepth depth) {
    return depth == SampleDepth::eight ? 1 : depth == SampleDepth::sixteen ? 2 : 4;
}

std::uint64_t fileSizeOf(const std::filesystem::path& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : std::uint64_t(size);
}

void throwTooLarge(const std::filesystem::path& path) { decodeLimit::throwTooLarge(path); }

namespace {
thread_local KeepingStored* keeping = nullptr;
}  // namespace

KeepingStored::KeepingStored(StoredImage& into, std::uint64_t beside)
    : into(into), beside(beside), outer_(std::exchange(keeping, this)) {}
KeepingStored::~KeepingStored() { keeping = outer_; }
KeepingStored* KeepingStored::current() { return keeping; }

std::uint64_t decodeNeeds(std::uint64_t decodeBytes, Extent result) {
    if (const KeepingStored* k = KeepingStored::current())
        return decodeBytes + std::uint64_t(result.pixelCount()) * 8 + k->beside;
    return decodeBytes + std::uint64_t(result.pixelCount()) * 16 * kWorkingCopies;
}

void checkDecodeMemory(const std::filesystem::path& path, std::uint64_t decodeBytes, Extent result) {
    if (!fitsMemoryBudget(decodeNeeds(decodeBytes, result))) throwTooLarge(path);
}

int shrinkFactor(Extent size, std::optional<int> maxLongEdge) {
    if (!maxLongEdge || *maxLongEdge <= 0 || *maxLongEdge >= size.longEdge()) return 1;
    return std::max(1, size.longEdge() / *maxLongEdge);
}

Extent shrunkSize(Extent size, int factor) {
    return {(size.width + factor - 1) / factor, (size.height + factor - 1) / factor};
}

RowSink::RowSink(Extent stored, Extent full, int factor, SampleDepth depth, std::vector<std::uint8_t> icc,
                 std::optional<int> uprightLongEdge)
    : stored_(stored), full_(full), factor_(std::max(factor, 1)), depth_(depth), icc_(std::move(icc)) {
    const std::size_t width = std::size_t(stored.width);
    KeepingStored* k = KeepingStored::current();
    if (k && factor_ == 1 && stored == full && depth != SampleDepth::floating) {
        keep_ = k;
        rowBytes_ = width * 4 * sampleBytes(depth);
        StoredImage& into = k->into;
        into.size = stored;
        into.sixteen = depth == SampleDepth::sixteen;
        into.icc = icc_;
        into.channels = 1;  // widened as rows need more
        // Room for every sample, though only the pages the kept channels fill are touched.
        into.samples.clear();
        into.samples.reserve(rowBytes_ * std::size_t(stored.height));
        adviseLargePages(into.samples.data(), into.samples.capacity());
        row_.resize(rowBytes_);
        return;
    }
    // Bands of about a million pixels keep the colour transform's set-up cost small.
    const std::size_t blocks = std::max<std::size_t>(1, (std::size_t(1) << 20) / (width * factor_));
    bandRows_ = int(std::min<std::size_t>(blocks * factor_, std::size_t(stored.height)));
    rowBytes_ = width * 4 * sampleBytes(depth);
    band_.resize(std::size_t(bandRows_) * rowBytes_);
    if (factor_ > 1) linear_.resize(std::size_t(bandRows_) * width * 4);
    // Read through value_or: GCC tests an empty optional's unset value before its flag here,
    // a jump on an uninitialised value that valgrind reports.
    const int upright = uprightLongEdge.value_or(0);
    if (upright > 0 && upright < full.longEdge() && factor_ == 1) {
        // In the full image's proportions, as finish() would reduce the rows to.
        const Extent target = fitLongEdge(full, upright);
        if (target != stored) {
            // flush() hands the bands in order.
            reduced_ = std::make_unique<LanczosBands>(stored, target, true, workingSpaceStaysFinite(icc_, depth));
            return;
        }
    }
    image_ = Image::uninitialised(shrunkSize(stored, factor_));
    out_ = image_.mutableData();
}

namespace {

// The channels a row of RGBA samples needs: 4 with any alpha short of opaque, else 3 with
// any colour, else 1.
template <class T>
int channelsNeeded(const T* px, std::size_t width, T opaque) {
    int need = 1;
    for (std::size_t x = 0; x < width; ++x, px += 4) {
        if (px[3] != opaque) return 4;
        if (px[0] != px[1] || px[0] != px[2]) need = 3;
    }
    return need;
}

// Rows [0, rows) kept with `from` channels a pixel laid out again with `to` (more), in
// place: from the last sample back, so nothing is overwritten before it is read.
template <class T>
void widen(T* samples, std::size_t rows, std::size_t width, int from, int to, T opaque) {
    for (std::size_t i = rows * width; i-- > 0;) {
        const T* s = samples + i * std::size_t(from);
        T* d = samples + i * std::size_t(to);
        const T r = s[0], g = from >= 3 ? s[1] : s[0], b = from >= 3 ? s[2] : s[0], a = from == 4 ? s[3] : opaque;
        d[0] = r, d[1] = g, d[2] = b;
        if (to == 4) d[3] = a;
    }
}

template <class T>
void pack(const T* px, T* out, std::size_t width, int channels) {
    if (channels == 4) return void(std::memcpy(out, px, width * 4 * sizeof(T)));
    for (std::size_t x = 0; x < width; ++x, px += 4, out += channels)
        for (int c = 0; c < channels; ++c) out[c] = px[c];
}

template <class T>
void keepRowOf(StoredImage& into, const std::uint8_t* rowBytes, std::size_t width, std::size_t rowsKept) {
    const T* px = reinterpret_cast<const T*>(rowBytes);
    const T opaque = T(~T(0));
    const int need = std::max(into.channels, channelsNeeded(px, width, opaque));
    const std::size_t rowSamples = width * std::size_t(need);
    into.samples.resize((rowsKept + 1) * rowSamples * sizeof(T));
    T* base = reinterpret_cast<T*>(into.samples.data());
    if (need > into.channels) widen(base, rowsKept, width, into.channels, need, opaque);
    into.channels = need;
    pack(px, base + rowsKept * rowSamples, width, need);
}

}  // namespace

void RowSink::keepRow() {
    if (done_ == 0 || done_ > stored_.height) return;
    StoredImage& into = keep_->into;
    const std::size_t width = std::size_t(stored_.width), kept = std::size_t(done_ - 1);
    if (into.sixteen)
        keepRowOf<std::uint16_t>(into, row_.data(), width, kept);
    else
        keepRowOf<std::uint8_t>(into, row_.data(), width, kept);
}

void* RowSink::next() {
    if (keep_) {
        // The row asked for last is filled now: kept in as few channels as the rows so far need.
        keepRow();
        ++done_;
        return row_.data();
    }
    if (filled_ == bandRows_) flush();
    return band_.data() + std::size_t(filled_++) * rowBytes_;
}

void RowSink::flush() {
    if (filled_ == 0) return;
    const std::size_t width = std::size_t(stored_.width);
    const std::size_t outWidth = std::size_t(image_.width());
    if (reduced_) {
        Image band = Image::uninitialised({stored_.width, filled_});
        toWorkingSpace(icc_, depth_, band_.data(), band.mutableData(), std::size_t(filled_) * width, width,
                       stored_.pixelCount());
        reduced_->add(band, done_);
    } else if (factor_ == 1) {
        toWorkingSpace(icc_, depth_, band_.data(), out_ + std::size_t(done_) * width * 4, std::size_t(filled_) * width,
                       width, stored_.pixelCount());
    } else {
        toWorkingSpace(icc_, depth_, band_.data(), linear_.data(), std::size_t(filled_) * width, width,
                       stored_.pixelCount());
        const int outRows = (filled_ + factor_ - 1) / factor_;
        const int firstOut = done_ / factor_;
        tbb::parallel_for(0, outRows, [&](int j) {
            const int y0 = j * factor_, y1 = std::min(y0 + factor_, filled_);
            float* dst = out_ + std::size_t(firstOut + j) * outWidth * 4;
            for (std::size_t ox = 0; ox < outWidth; ++ox) {
                const std::size_t x0 = ox * factor_, x1 = std::min(x0 + factor_, width);
                float sum[4] = {0, 0, 0, 0};
                for (int y = y0; y < y1; ++y) {
                    const float* src = linear_.data() + std::size_t(y) * width * 4;
                    for (std::size_t x = x0; x < x1; ++x)
                        for (int c = 0; c < 4; ++c) sum[c] += src[x * 4 + c];
                }
                const float n = float(std::size_t(y1 - y0) * (x1 - x0));
                for (int c = 0; c < 4; ++c) dst[ox * 4 + c] = sum[c] / n;
            }
        });
    }
    done_ += filled_;
    filled_ = 0;
}

Image RowSink::finish(int orientation, std::optional<int> maxLongEdge) {
    if (keep_) {
        keepRow();
        keep_->complete = done_ == stored_.height;
        return Image();
    }
    flush();
    if (done_ != stored_.height) return Image();
    if (reduced_) return reduced_->finished();
    Image image = uprightFromExif(image_, orientation);
    image_ = Image();
    if (!maxLongEdge || *maxLongEdge <= 0 || *maxLongEdge >= full_.longEdge()) return image;
    const bool turned = orientation >= 5 && orientation <= 8;
    const Extent target = fitLongEdge(turned ? Extent{full_.height, full_.width} : full_, *maxLongEdge);
    return target == image.extent() ? image : resampleLanczos(image, target);
}

}  // namespace detail
}  // namespace k58
