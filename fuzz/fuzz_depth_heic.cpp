// The depth reader of HEIC files (the depth image stored with a photo).
#include "fuzz_input_file.h"
#include "platform/vision.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto path = k58::fuzz::inputFile(data, size, ".heic");
    if (auto map = k58::vision::readDepth(path)) (void)k58::vision::depthMaskFrom(*map, {64, 48});
    return 0;
}
