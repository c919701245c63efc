#pragma once
// Colour conversions between file pixels and the working space, for the codec sources.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/icc.h"

namespace k58::detail {

// Interleaved RGBA samples of 8 or 16 bits, or 32-bit floats (alpha straight, not
// premultiplied).
enum class SampleDepth { eight, sixteen, floating };

// Converts `count` RGBA pixels encoded in the colour space of `profile` (sRGB when the
// profile is empty, unreadable or neither RGB nor grey; for float samples, linear sRGB) into
// working-space floats (a grey profile reads the first of grey pixels' equal channels): linear sRGB primaries, unbounded, alpha premultiplied. Rows in
// parallel. `imagePixels` is the whole picture's count when the pixels come band by band:
// its size, not the band's, decides whether 16-bit samples are worth tabulating.
void toWorkingSpace(const std::vector<std::uint8_t>& profile, SampleDepth depth, const void* src, float* dst,
                    std::size_t count, std::size_t rowPixels, std::size_t imagePixels = 0);

// Whether toWorkingSpace of any integer samples of `depth` in `profile` gives only finite
// values: samples read through the sRGB table or a profile's finite 8-bit tables. A profile
// that transforms 16-bit samples directly, or float samples, may give a NaN or infinity.
bool workingSpaceStaysFinite(const std::vector<std::uint8_t>& profile, SampleDepth depth);

// The reverse for writing: working-space floats (premultiplied) to `space`, clamped,
// as RGBA 8- or 16-bit samples with straight alpha (not float).
void fromWorkingSpace(ColourSpace space, SampleDepth depth, const float* src, void* dst, std::size_t count,
                      std::size_t rowPixels);

// That conversion set up once, for an encoder that converts rows as it goes; safe to use
// from several threads at once.
class OutputConversion {
public:
    OutputConversion(ColourSpace space, SampleDepth depth);
    ~OutputConversion();
    OutputConversion(const OutputConversion&) = delete;
    OutputConversion& operator=(const OutputConversion&) = delete;
    // `pixels` RGBA pixels of one row (or several rows one after another), on this thread.
    void convertRow(const float* src, void* dst, std::size_t pixels) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace k58::detail
