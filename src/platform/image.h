#pragma once
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace k58 {

// Width and height of an image in whole pixels. Images always start at the top-left
// origin (0, 0); pixel (x, y) covers the square [x, x + 1) × [y, y + 1).
struct Extent {
    int width = 0;
    int height = 0;

    bool empty() const { return width <= 0 || height <= 0; }
    std::size_t pixelCount() const { return empty() ? 0 : std::size_t(width) * std::size_t(height); }
    int longEdge() const { return width > height ? width : height; }
    bool operator==(const Extent&) const = default;
};

// Where a span handed to a kernel starts: column and row of its first pixel.
struct SpanStart {
    int x = 0;
    int y = 0;
};

// A colour kernel rewrites a span of `count` RGBA float pixels in place (premultiplied
// alpha). It sees only the pixels of the span, so it may not read any neighbour. Its
// parameters are captured when it is made.
using ColourKernel = std::function<void(float* rgba, std::size_t count)>;

// A colour kernel that also needs to know where its span lies (a vignette, a kernel
// that reads a second image at the same position).
using PlacedKernel = std::function<void(float* rgba, std::size_t count, SpanStart at)>;

// A kernel of two images at the same position: rewrites `rgba` from itself and `other`.
using PairKernel = std::function<void(float* rgba, const float* other, std::size_t count)>;

// The image value: float32 RGBA with premultiplied alpha, in the linear working space,
// over a pixel buffer that copies share. An image may carry a pending chain of colour
// kernels: applying one only appends it, and the chain runs in one parallel pass over
// tiles when pixels are needed (flattened(), a read-back, or any operation that samples
// other positions). Copies are cheap and never see each other's later changes.
class Image {
public:
    Image() = default;
    Image(const Image&) = default;
    Image& operator=(const Image&) = default;
    // A moved-from image is empty.
    Image(Image&& other) noexcept
        : extent_(std::exchange(other.extent_, Extent{})), buffer_(std::move(other.buffer_)),
          chain_(std::move(other.chain_)) {
        other.chain_.clear();
    }
    Image& operator=(Image&& other) noexcept {
        if (this != &other) {
            extent_ = std::exchange(other.extent_, Extent{});
            buffer_ = std::move(other.buffer_);
            chain_ = std::move(other.chain_);
            other.chain_.clear();
        }
        return *this;
    }

    // A black, transparent image of the given size (all four channels 0).
    static Image blank(Extent extent);
    // An image whose pixels are not set, for operations that write every pixel next.
    static Image uninitialised(Extent extent);
    // An image of one colour (r, g, b, a given premultiplied) at the given size.
    static Image constant(Extent extent, float r, float g, float b, float a = 1.0f);
    // Takes width × height × 4 floats in row order, top row first. Throws
    // std::invalid_argument when the count does not match the size.
    static Image fromPixels(Extent extent, std::vector<float> rgba);
    // An image whose pixels `fill` writes (width × height × 4 floats, rows top first) once,
    // when they are first read, on the thread that reads them: for a picture shown from its rows
    // as a render makes them, whose pixels are seldom read after. Every reader sees `fill`'s.
    static Image deferred(Extent extent, std::function<void(float* rgba)> fill);
    // Whether this image's pixels are still to be made by a deferred fill.
    bool pixelsDeferred() const;

    Extent extent() const { return extent_; }
    int width() const { return extent_.width; }
    int height() const { return extent_.height; }
    bool empty() const { return extent_.empty(); }

    // Whether colour kernels are waiting to run.
    bool hasPendingKernels() const { return !chain_.empty(); }
    std::size_t pendingKernelCount() const { return chain_.size(); }

    // This image with `kernel` appended to its pending chain; no pixel is touched yet.
    Image applied(ColourKernel kernel) const;
    Image applied(PlacedKernel kernel) const;
    // This image with a kernel of itself and `other` at the same position appended.
    // `other` is flattened now (its chain runs once) and its buffer is kept alive by the
    // kernel; where `other` is smaller, the pixels outside it see transparent black.
    Image combined(const Image& other, PairKernel kernel) const;

    // The pixels with every pending kernel run: one read and one write over tiles, in
    // parallel. Returns this image itself when nothing is pending. An image handed over
    // (std::move(image).flattened()) whose buffer no other value shares has its chain run
    // in that buffer, so no second full-size buffer is made.
    Image flattened() const&;
    Image flattened() &&;
    // flattened() of an image handed over, made band by band of `rows` rows (the bands in
    // parallel), with `band(y0, y1, px)` shown each band's finished rows [y0, y1) (`px` its
    // first row, width × 4 floats a row) while they are still in the core's cache: for a
    // filter that both needs the flattened pixels and sums them, in one pass over the frame.
    Image flattenedInBands(int rows, const std::function<void(int y0, int y1, const float* px)>& band) &&;

    // Whether no other value shares this image's pixel buffer (an empty image owns none):
    // then flattening it once handed over, and mutableData(), need no new buffer.
    bool ownsBuffer() const { return buffer_ && buffer_.use_count() == 1; }

    // Rows [y0, y1) with every pending kernel run, written to `dst` (width × 4 floats a
    // row): for filters that work band by band and need no full-size copy.
    void flattenRows(int y0, int y1, float* dst) const;
    // Part of rows [y0, y1) with every pending kernel run: from the start of the span that
    // holds column x0 to the end of the one that holds column x1 - 1, so the kernels see the
    // spans they see in a whole row. Written to `dst` (that many columns × 4 floats a row,
    // at most x1 - x0 + 2 × spanPixels); returns the first column and the end.
    std::pair<int, int> flattenColumns(int y0, int y1, int x0, int x1, float* dst) const;
    // The pixels a kernel sees at once, spans starting at multiples of this along each row.
    static constexpr int spanPixels = 256;

    // This image's pending kernels run over `n` pixels of another buffer, taken as the pixels
    // at (x, y) onward along one row: for applying a chain built on this image to a copy of
    // its pixels without flattening it whole.
    void runKernels(float* span, int x, int y, std::size_t n) const;
    // For a filter that runs the chain itself, row by row, in this image's own buffer: the
    // pending chain moved to a pixel-less image (run it with runKernels), this image left
    // with its pixels as they are and nothing pending.
    Image takeChain();
    // Whether both images read one pixel buffer.
    bool sharesPixelsWith(const Image& other) const { return buffer_ && buffer_ == other.buffer_; }

    // Read-only pixels of a flattened image (width × height × 4 floats, rows top
    // first); nullptr for an empty image. Throws std::logic_error when kernels are
    // pending: call flattened() first.
    const float* data() const;
    // The pixels as a new vector (runs the chain when needed).
    std::vector<float> readBack() const;
    // One pixel (runs the chain when needed); (0, 0, 0, 0) outside the image.
    std::array<float, 4> pixel(int x, int y) const;

    // Writable pixels of a flattened image that no other value shares, for operations
    // that fill a new image. Runs a pending chain first (in place when the buffer is this
    // image's alone) and copies the buffer when it is shared.
    float* mutableData();

private:
    // Runs the chain over `dst`, which holds the source pixels or is the source itself.
    void runChain(const float* src, float* dst) const;

    struct Buffer;
    struct Step {
        ColourKernel plain;
        PlacedKernel placed;
    };

    Extent extent_;
    std::shared_ptr<Buffer> buffer_;
    std::vector<Step> chain_;
};

// While one is alive, freed pixel buffers go back to the system instead of into the pool
// that keeps recent ones for the next image of their size, and what the pool held is let go.
// For a render of a picture larger than the whole pool: its band buffers are of sizes that no
// later image asks for, and the pool's memory would sit beside the full-size frame (malloc
// reuses freed memory of those sizes itself). Pauses nest and may overlap across threads.
class BufferPoolPause {
public:
    BufferPoolPause();
    ~BufferPoolPause();
    BufferPoolPause(const BufferPoolPause&) = delete;
    BufferPoolPause& operator=(const BufferPoolPause&) = delete;

    // Whether one frame of this size is more than the pool keeps in all.
    static bool worthwhileFor(Extent extent);
    // What the pool keeps now, in bytes.
    static std::size_t pooledBytes();
};

// Asks for 2 MB pages over the whole 2 MB blocks inside [data, data + bytes), for a large
// buffer about to be filled: first-touch page faults otherwise cost more than filling it.
// Only a hint; a no-op for small buffers, and not asked at all where the system's
// huge-page setting makes advised memory wait for compaction on first touch.
void adviseLargePages(void* data, std::size_t bytes);

// Whether advice for 2 MB pages is taken without stalls under this huge-page defrag
// setting (the text of /sys/kernel/mm/transparent_hugepage/defrag, the mode in force in
// brackets): only "defer" and "never" never compact on an advised fault.
bool largePageAdviceCannotStall(std::string_view defragSetting);

}  // namespace k58
