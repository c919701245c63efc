#pragma once
// Shared by the codec sources only.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/codec.h"
#include "platform/decode_limits.h"
#include "platform/icc_internal.h"
#include "platform/lanczos_bands.h"
#include "platform/large_buffer_reuse.h"
#include "platform/metadata_internal.h"

namespace k58::detail {

constexpr std::uint64_t kMaxPixels = decodeLimit::maxPixels;
constexpr int kMaxSide = decodeLimit::maxSide;

[[noreturn]] void throwCannotOpen(const std::filesystem::path& path);

// Throws the can't-open sentence unless the size is positive and within the limits.
void checkDecodeSize(const std::filesystem::path& path, std::uint64_t width, std::uint64_t height);

// Rows of samples as a file stores them (interleaved RGBA, alpha straight, 8 or 16 bits
// or 32-bit floats, rows top first) go into the working space through a RowSink.

std::size_t sampleBytes(SampleDepth depth);
std::uint64_t fileSizeOf(const std::filesystem::path& path);

constexpr int kWorkingCopies = decodeLimit::workingCopies;

// "K-58 can't open “NAME”: it is too large for the memory available."
[[noreturn]] void throwTooLarge(const std::filesystem::path& path);
// The bytes a decode claims: `decodeBytes` for the decoder's own buffers and the working
// copies of a `result`-sized image.
std::uint64_t decodeNeeds(std::uint64_t decodeBytes, Extent result);
// Throws the too-large sentence unless decodeNeeds fits in the memory budget.
void checkDecodeMemory(const std::filesystem::path& path, std::uint64_t decodeBytes, Extent result);

// The whole number of pixels each side of `size` shrinks by while it is read, so that the
// long edge stays at or above `maxLongEdge`; 1 for none.
int shrinkFactor(Extent size, std::optional<int> maxLongEdge);
// Each side divided by the factor, rounded up.
Extent shrunkSize(Extent size, int factor);

// While one is alive, a full-size decode on this thread keeps the file's 8- or 16-bit
// samples whole in `into`, as stored (not turned upright), instead of making a working-space
// image: its RowSink fills them (only the channels the picture uses: a grey or opaque one
// keeps no more than it needs), its memory check counts them (8 bytes a pixel at most) and
// `beside` in place of the working copies, and it returns an empty image.
class KeepingStored {
public:
    KeepingStored(StoredImage& into, std::uint64_t beside);
    ~KeepingStored();
    KeepingStored(const KeepingStored&) = delete;
    KeepingStored& operator=(const KeepingStored&) = delete;
    static KeepingStored* current();

    StoredImage& into;
    const std::uint64_t beside;
    bool complete = false;  // every row came

private:
    KeepingStored* outer_;
};

// Takes rows top first, converts them to the working space a band at a time and
// averages each factor × factor block into one pixel, so the full-size image never
// exists when a smaller one is asked for.
class RowSink {
public:
    // `rows` is the size of what comes (a decoder may have scaled already), `full` the
    // stored size of the image. With `uprightLongEdge` (the rows come upright, and finish will
    // be asked for that long edge) the Lanczos reduction takes each band as it is converted,
    // so the full-size picture is never held: the same pixels in less memory.
    RowSink(Extent rows, Extent full, int factor, SampleDepth depth, std::vector<std::uint8_t> icc,
            std::optional<int> uprightLongEdge = std::nullopt);
    // Where the next row's samples go (width × 4 of the depth), filled before the next call.
    void* next();
    // The image made upright by the EXIF orientation, then reduced with a Lanczos filter to
    // the long edge asked for, in the proportions of the full image; empty unless every
    // row came.
    Image finish(int orientation, std::optional<int> maxLongEdge);

private:
    void flush();
    Extent stored_;
    Extent full_;
    int factor_;
    SampleDepth depth_;
    std::vector<std::uint8_t> icc_;
    int bandRows_ = 0, filled_ = 0, done_ = 0;
    std::size_t rowBytes_ = 0;
    std::vector<std::uint8_t> band_;
    std::vector<float> linear_;
    Image image_;
    float* out_ = nullptr;
    std::unique_ptr<LanczosBands> reduced_;  // the reduction made band by band, when asked
    KeepingStored* keep_ = nullptr;  // the samples go whole into keep_->into
    std::vector<std::uint8_t> row_;  // while keeping: the last row asked for, packed on the next
    void keepRow();
};

// Each decoder returns the working-space image, upright, with the long edge `maxLongEdge`
// when given and smaller than the stored one.
Image decodeJpeg(const std::filesystem::path& path, std::optional<int> maxLongEdge);
Image decodePng(const std::filesystem::path& path, std::optional<int> maxLongEdge);
Image decodeTiff(const std::filesystem::path& path, std::optional<int> maxLongEdge);
Image decodeHeic(const std::filesystem::path& path, std::optional<int> maxLongEdge);

std::optional<ImageFileInfo> jpegInfo(const std::filesystem::path& path);
std::optional<ImageFileInfo> pngInfo(const std::filesystem::path& path);
std::optional<ImageFileInfo> tiffInfo(const std::filesystem::path& path);
std::optional<ImageFileInfo> heicInfo(const std::filesystem::path& path);

// Leaves a sample made by resize() unset: an output buffer is written whole by the colour
// conversion on every core, so a pass of zeros on one thread first would only cost time. A
// whole picture's buffer is a batch's (large_buffer_reuse.h), kept for the next file.
template <class T>
struct UnsetSamples : std::allocator<T> {
    static constexpr std::size_t kBatchBytes = std::size_t(4) << 20;
    T* allocate(std::size_t n) {
        return n * sizeof(T) >= kBatchBytes ? static_cast<T*>(takeBatchBytes(n * sizeof(T))) : std::allocator<T>::allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n * sizeof(T) >= kBatchBytes)
            giveBatchBytes(p, n * sizeof(T));
        else
            std::allocator<T>::deallocate(p, n);
    }
    template <class U>
    struct rebind {
        using other = UnsetSamples<U>;
    };
    UnsetSamples() = default;
    template <class U>
    UnsetSamples(const UnsetSamples<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... a) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
};

// Pixels ready to encode: the image converted to the output space.
struct OutputPixels {
    Extent size;
    SampleDepth depth = SampleDepth::eight;
    int bits = 8;  // what the file keeps of each sample: 8, or 10, 12 or 16 from `sixteen`
    std::vector<std::uint8_t, UnsetSamples<std::uint8_t>> eight;     // RGBA
    std::vector<std::uint16_t, UnsetSamples<std::uint16_t>> sixteen;  // RGBA
    bool hasAlpha = false;               // some pixel is not opaque
    const std::vector<std::uint8_t>* icc = nullptr;
    Resolution resolution;  // stated by the TIFF encoder
};

// Each encoder writes a complete file at `path` (a fresh temporary name) and returns
// false when encoding fails; true only when the file was finished. The JPEG encoder
// takes the flattened working-space image and converts it to `space` as it goes; `read`,
// if set, is called once its pixels have all been read.
bool encodeJpeg(const Image& flat, ColourSpace space, const std::filesystem::path& path, double quality,
                const Resolution& resolution, const std::function<void()>& read = {});
// The same from rows made on demand; false also when the rows gave the write up.
bool encodeJpeg(const ImageRows& image, ColourSpace space, const std::filesystem::path& path, double quality,
                const Resolution& resolution);
// PNG carries the EXIF block (TIFF-structured, empty for none) in its eXIf chunk and the
// XMP packet (empty for none) in the iTXt chunk "XML:com.adobe.xmp"; `quick` deflates at the
// fastest level.
bool encodePng(const OutputPixels& pixels, const std::filesystem::path& path, const std::string& exif,
               const std::string& xmp, bool quick = false);
bool encodeTiff(const OutputPixels& pixels, const std::filesystem::path& path);
// The same from the flattened working-space image, converted to `space` a run of strips at a
// time as they are coded (no output copy of the whole picture); RGBA when `hasAlpha`.
bool encodeTiff(const Image& flat, ColourSpace space, bool hasAlpha, const std::filesystem::path& path,
                const Resolution& resolution);
// RGBA half floats from working-space rows, tagged linear sRGB; false when encoding fails or
// the rows gave up (`gaveUp` then set).
bool encodeHalfTiff(const ImageRows& image, const std::filesystem::path& path, bool alpha, const Resolution& resolution,
                    bool& gaveUp);
// HEIC carries its metadata inside the encoder's own structures.
bool encodeHeic(const OutputPixels& pixels, const std::filesystem::path& path, double quality,
                const Metadata& metadata);

}  // namespace k58::detail
