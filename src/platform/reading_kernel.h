#pragma once
// A colour kernel that can read its span from one place and write it to another, so the
// first kernel of a chain reads the source's pixels where they lie instead of from a copy
// made for it. Given to Image::applied as a PlacedKernel (where it runs in place); only
// the image's own passes know to hand it the source.
#include <cstddef>
#include <functional>
#include <utility>

#include "platform/image.h"

namespace k58 {

struct ReadingKernel {
    // Writes `count` pixels to `out` from those at `in` (which may be `out` itself), as the
    // kernel would rewrite them in place.
    std::function<void(const float* in, float* out, std::size_t count)> run;

    void operator()(float* rgba, std::size_t count, SpanStart) const { run(rgba, rgba, count); }
};

}  // namespace k58
