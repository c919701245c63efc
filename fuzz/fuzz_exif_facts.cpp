// The EXIF facts reader over arbitrary TIFF-structured blocks.
#include "platform/exif_facts.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    k58::exifFactsOfTiff(data, size);
    return 0;
}
