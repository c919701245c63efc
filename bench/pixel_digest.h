#pragma once
// A digest of an image's bits, so a faster kernel can be checked to give the same pixels.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/image.h"

namespace k58::bench {

inline std::string pixelDigest(const Image& flat) {
    const float* p = flat.data();
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < flat.extent().pixelCount() * 4; ++i) {
        std::uint32_t b;
        std::memcpy(&b, p + i, 4);
        h = (h ^ b) * 1099511628211ull;
    }
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

}  // namespace k58::bench
