#include "app_fixtures.h"

#include "platform/codec.h"

#include <algorithm>

namespace k58::test {

void writeTestJPEG(const std::filesystem::path& path, int width, int height) {
    std::vector<float> rgba;
    rgba.reserve(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            rgba.push_back(0.05f + 0.7f * float(x) / float(width));
            rgba.push_back(0.1f + 0.5f * float(y) / float(height));
            rgba.push_back(0.3f);
            rgba.push_back(1.0f);
        }
    WriteOptions options;
    options.format = ImageFormat::jpeg;
    options.quality = 0.95;
    writeImage(Image::fromPixels(Extent{width, height}, std::move(rgba)), path, options);
}

double meanLevel(const std::filesystem::path& path) {
    const std::vector<float> px = readImage(path).readBack();
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i + 3 < px.size(); i += 4, n += 3) sum += double(px[i]) + px[i + 1] + px[i + 2];
    return n ? sum / double(n) : 0;
}

}  // namespace k58::test
