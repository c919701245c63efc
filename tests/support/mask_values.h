#pragma once
// A found mask's values laid out for comparing two calls bit for bit.
#include <optional>
#include <vector>

#include "platform/image.h"

namespace k58::test {

// Appends how many values follow, then the mask's width, height and every channel of its
// pixels; an absent mask appends a count of 0.
inline void appendMaskValues(std::vector<float>& out, const std::optional<Image>& mask) {
    if (!mask) {
        out.push_back(0);
        return;
    }
    const Image flat = mask->flattened();
    const std::size_t count = flat.extent().pixelCount() * 4;
    out.insert(out.end(), {float(count + 2), float(flat.width()), float(flat.height())});
    out.insert(out.end(), flat.data(), flat.data() + count);
}

}  // namespace k58::test
