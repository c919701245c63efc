#pragma once
// RGB profiles of lcms2's making for the tests: an output-class one (a printer profile, which
// no Debian package ships for RGB) and a display-class one.
#include <filesystem>
#include <string>

namespace k58::test {

// An output-class RGB profile with primaries well inside Display P3 and a paper white and ink
// black of its own, with the description.
void writeRgbPrinterProfile(const std::filesystem::path& file, const std::string& description);
// A display-class (monitor) RGB profile with the description.
void writeDisplayProfile(const std::filesystem::path& file, const std::string& description);

}  // namespace k58::test
