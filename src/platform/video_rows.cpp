#include "platform/video_rows.h"

#include "platform/colour_cube_lanes.h"
#include "platform/lane_shuffle.h"
#include "platform/video_rows_loops.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace k58::videorows {

using namespace video_rows_loops;

void toRgba16(const std::uint8_t* luma, const float* cb, const float* cr, const std::uint8_t* alpha, int w,
              const FromYcbcr& k, std::uint16_t* out) {
    toRgbaOf8(luma, cb, cr, alpha, w, k, out);
}
void toRgba16(const std::uint16_t* luma, const float* cb, const float* cr, const std::uint16_t* alpha, int w,
              const FromYcbcr& k, std::uint16_t* out) {
    toRgbaOf16(luma, cb, cr, alpha, w, k, out);
}
void chromaBetween(const std::uint8_t* a, const std::uint8_t* b, int n, float f, float* out) { betweenOf8(a, b, n, f, out); }
void chromaBetween(const std::uint16_t* a, const std::uint16_t* b, int n, float f, float* out) {
    betweenOf16(a, b, n, f, out);
}
void chromaAcross(const float* half, int cw, int w, float* full) { acrossRows(half, cw, w, full); }
void opaqueLinear(const std::uint16_t* codes, int w, const float* table, float* out) {
    opaqueLinearRows(codes, w, table, out);
}
void displayEncoded(const float* rgba, std::size_t count, const float* curve, int steps, float* r, float* g, float* b) {
    // The AVX2 lanes read each pair of neighbouring entries with one load, where the loop's
    // vectors read every entry by itself; the loop does the last few.
    const std::size_t done =
        cpu::runs(cpu::Isa::avx2) ? detail::displayLanes8(rgba, count, curve, steps, r, g, b) : 0;
    encodedRows(rgba + 4 * done, count - done, curve, steps, r + done, g + done, b + done);
}
void lumaRow(const float* r, const float* g, const float* b, int w, const ToYcbcr& k, std::uint8_t* y, float* cb,
             float* cr) {
    lumaOf8(r, g, b, w, k, y, cb, cr);
}
void lumaRow(const float* r, const float* g, const float* b, int w, const ToYcbcr& k, std::uint16_t* y, float* cb,
             float* cr) {
    lumaOf16(r, g, b, w, k, y, cb, cr);
}
void chromaRow(const float* row, const float* below, int w, bool halve, const ToYcbcr& k, std::uint8_t* out) {
    chromaOf8(row, below, w, halve, k, out);
}
void chromaRow(const float* row, const float* below, int w, bool halve, const ToYcbcr& k, std::uint16_t* out) {
    chromaOf16(row, below, w, halve, k, out);
}

}  // namespace k58::videorows
