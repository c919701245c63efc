// The EXIF, IPTC and XMP reader over whole files of any kind (Exiv2 behind our layer):
// what it reads must come back as text without a crash.
#include "fuzz_input_file.h"
#include "platform/metadata.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto path = k58::fuzz::inputFile(data, size, ".jpg");
    const k58::Metadata metadata = k58::readMetadata(path);
    for (const auto& key : metadata.keys()) metadata.text(key);
    metadata.orientation();
    return 0;
}
