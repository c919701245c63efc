// The TIFF decoder through our codec layer.
#include "fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return k58::fuzz::decodeImage(data, size, ".tif");
}
