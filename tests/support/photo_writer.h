#pragma once
// Small photos with the metadata a test needs, written through our own codecs.
#include <filesystem>
#include <optional>
#include <string>

namespace k58::test {

// A width × height JPEG with a gradient; `taken` ("yyyy:MM:dd HH:mm:ss") as its EXIF
// capture time, and a camera make and model when given.
void writeDatedJPEG(const std::filesystem::path& path, const std::optional<std::string>& taken = std::nullopt,
                    int width = 40, int height = 30, const std::string& make = {}, const std::string& model = {});

}  // namespace k58::test
