#include "support/photo_writer.h"

#include "platform/codec.h"
#include "platform/metadata.h"

#include <vector>

namespace k58::test {

void writeDatedJPEG(const std::filesystem::path& path, const std::optional<std::string>& taken, int width, int height,
                    const std::string& make, const std::string& model) {
    std::vector<float> rgba;
    rgba.reserve(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            rgba.push_back(0.1f + 0.6f * float(x) / float(width));
            rgba.push_back(0.2f + 0.4f * float(y) / float(height));
            rgba.push_back(0.3f);
            rgba.push_back(1.0f);
        }
    WriteOptions options;
    options.format = ImageFormat::jpeg;
    options.quality = 0.9;
    if (taken) options.metadata.setText("Exif.Photo.DateTimeOriginal", *taken);
    if (!make.empty()) options.metadata.setText("Exif.Image.Make", make);
    if (!model.empty()) options.metadata.setText("Exif.Image.Model", model);
    std::filesystem::create_directories(path.parent_path());
    writeImage(Image::fromPixels(Extent{width, height}, std::move(rgba)), path, options);
}

}  // namespace k58::test
