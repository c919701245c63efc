// XMP packets as sidecars carry them: parsed, read, and written back out.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/xmp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto xmp = k58::XmpMetadata::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!xmp) return 0;
    xmp->text("xmp:Rating");
    xmp->textItems("dc:subject");
    xmp->serialise();
    return 0;
}
