// The raw decoder through our codec layer: the facts, a half-size and a full development.
// Damaged input must end in our error, never in a crash or unbounded memory.
#include "fuzz_input_file.h"
#include "platform/codec.h"

#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto path = k58::fuzz::inputFile(data, size, ".dng");
    if (!k58::readRawInfo(path)) return 0;
    for (std::optional<int> edge : {std::optional<int>(8), std::optional<int>()}) {
        k58::RawDecodeOptions options;
        options.maxLongEdge = edge;
        try {
            k58::readRaw(path, options);
        } catch (const std::exception&) {
        }
    }
    return 0;
}
