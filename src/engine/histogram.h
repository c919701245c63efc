#pragma once
// Measurements of a rendered image taken on the CPU from a small read-back: the
// histogram beside the photo and the automatic light and white-balance corrections.
// The pixel functions take read-back RGBA floats; the engine wraps them with the
// read-back at the right size and colour space.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace k58 {

class Image;

struct Histogram {
    std::array<float, 64> r{}, g{}, b{};
    double clipHigh = 0;  // share of pixels whose largest channel is above 0.996
    double clipLow = 0;   // share of pixels whose largest channel is below 0.004
    bool operator==(const Histogram&) const = default;
};

struct AutoLight {
    double exposure = 0, highlights = 0, shadows = 0, whites = 0, blacks = 0;
    bool operator==(const AutoLight&) const = default;
};

// Display-encoded RGBA (alpha ignored). A channel that is not a number counts as 0.
Histogram histogramOfPixels(const float* rgba, std::size_t pixelCount);

// The histogram's counts, gathered from display-encoded 8-bit pixels as they are drawn (a
// byte k stands for k / 255), and merged across threads.
struct HistogramCounts {
    std::array<std::size_t, 192> counts{};
    std::size_t high = 0, low = 0, pixels = 0;

    void add(std::uint8_t r, std::uint8_t g, std::uint8_t b);
    // Pixels counted by their bytes: r[k] pixels of red byte k, and so on; top[k] pixels whose
    // largest byte is k. The same counts as adding each pixel.
    void addBytes(const std::uint32_t* r, const std::uint32_t* g, const std::uint32_t* b, const std::uint32_t* top);
    void merge(const HistogramCounts& other);
    Histogram finished() const;
};
// Scene-linear RGBA.
AutoLight autoLightOfPixels(const float* rgba, std::size_t pixelCount, bool isRAW);
// Scene-linear RGBA; (temp, tint) slider values, (0, 0) with too few usable pixels.
std::pair<double, double> autoWhiteBalanceOfPixels(const float* rgba, std::size_t pixelCount, double asShot);

// Measure::liveHistogram of a picture counted from its finished rows as a render shows them
// (FinishedRows), so no pass of its own reads the picture: the same histogram. Each block of
// rows it averages is summed as it comes when its rows come in order; the rows of a block that
// came out of order are kept and summed in order at the end, and only a block some of whose rows
// never came is read from the picture.
class LiveHistogramRows {
public:
    LiveHistogramRows();
    ~LiveHistogramRows();
    LiveHistogramRows(const LiveHistogramRows&) = delete;
    LiveHistogramRows& operator=(const LiveHistogramRows&) = delete;
    // Before the rows of a picture of this extent are shown (again): forgets what was counted.
    void begin(int width, int height);
    // Rows [y0, y1), width × 4 floats a row; from any thread, no row twice after one begin.
    void rows(int y0, int y1, const float* rgba);
    // The histogram of `picture`, the flattened picture whose rows were shown.
    Histogram finished(const Image& picture);

private:
    struct Sums;
    std::unique_ptr<Sums> sums_;
};

// The same of an image, from a read-back of the right size and colour space.
namespace Measure {

// From a 320-pixel Display P3 read-back.
Histogram histogram(const Image& image);
// The same read-back reduced by averaging areas instead of the Lanczos filter: a fraction of
// the cost, for a drag's live frames, whose histogram the settled frame's replaces.
Histogram liveHistogram(const Image& image);
AutoLight autoLight(const Image& image, bool isRAW);
std::pair<double, double> autoWhiteBalance(const Image& image, double asShot);

}  // namespace Measure

}  // namespace k58
