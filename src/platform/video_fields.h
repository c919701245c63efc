#pragma once
// An interlaced frame holds two fields a field's time apart, woven row by row: whatever
// moves between them combs. A frame is shown, graded and exported as the earlier field's
// moment: rows of the later field that comb against the earlier field's rows either side are
// made again from those rows; where nothing moved they stay, with their detail.
#include <cstddef>
#include <cstdint>

namespace k58::videofields {

// One plane of `width` × `height` samples of `bits` bits (8 for bytes, up to 16 for 16-bit
// samples); `laterRow` is the parity of the later field's rows (1 when the top field comes
// first). Strides are in bytes. Only rows y0 to y1 (not included) are written, so that bands of
// a plane can go at once; source and destination do not overlap.
void unweave(const std::uint8_t* src, std::ptrdiff_t srcStride, std::uint8_t* dst, std::ptrdiff_t dstStride,
             int width, int height, int laterRow, int y0, int y1);
void unweave(const std::uint16_t* src, std::ptrdiff_t srcStride, std::uint16_t* dst, std::ptrdiff_t dstStride,
             int width, int height, int laterRow, int bits, int y0, int y1);

}  // namespace k58::videofields
