#pragma once
// The row kernels between a movie's Y'CbCr planes and the working picture's R'G'B', eight
// pixels at a time where the processor allows, each width giving the plain loop's bits.
#include <cstddef>
#include <cstdint>

namespace k58::videorows {

// Y'CbCr codes to R'G'B' (0…1): Y' = (code − yAdd)·yMul, Cb and Cr likewise with cAdd and
// cMul, then red and blue from their chroma and green from what the luma leaves.
struct FromYcbcr {
    float yAdd = 0, yMul = 1, cAdd = 0, cMul = 1;
    float kr = 0.2126f, kb = 0.0722f, kg = 1 - 0.2126f - 0.0722f;
    float rCr = 1, bCb = 1;
    float maxCode = 255;  // of the alpha plane
};

// One row of `w` pixels as 16-bit R'G'B'A (four samples a pixel): luma codes, chroma codes
// already at every pixel (floats), alpha codes or none (opaque).
void toRgba16(const std::uint8_t* luma, const float* cb, const float* cr, const std::uint8_t* alpha, int w,
              const FromYcbcr& k, std::uint16_t* out);
void toRgba16(const std::uint16_t* luma, const float* cb, const float* cr, const std::uint16_t* alpha, int w,
              const FromYcbcr& k, std::uint16_t* out);

// A row of chroma between two of its rows: a + (b − a)·f for each of `n` samples.
void chromaBetween(const std::uint8_t* a, const std::uint8_t* b, int n, float f, float* out);
void chromaBetween(const std::uint16_t* a, const std::uint16_t* b, int n, float f, float* out);
// Chroma of `cw` samples across (sited with the left pixel) at each of `w` pixels: a sample at
// each even pixel, the mean of it and the next (the last, at the edge) at each odd one.
void chromaAcross(const float* half, int cw, int w, float* full);

// One row of `w` opaque pixels of 16-bit R'G'B'A codes (alpha not read) as linear RGBA floats:
// each of R, G and B through `table` (65536 entries), alpha 1.
void opaqueLinear(const std::uint16_t* codes, int w, const float* table, float* out);
// The same row's codes kept as they are, as floats (0…65535), alpha 1: for a frame whose
// linearising through the table is left pending (codesLinearised).
void opaqueCodes(const std::uint16_t* codes, int w, float* out);
// The sRGB curve taken off every 16-bit code value: 65536 entries.
const float* codeLinear();
// R, G and B of `count` pixels of codes (floats 0…65535) through codeLinear(), in place.
void codesLinearised(float* rgba, std::size_t count);

// Premultiplied linear RGBA (four floats a pixel) as display-encoded R', G' and B' rows:
// unpremultiplied, then through `curve` (steps + 2 samples of the sRGB curve from 0 to 1, read
// between samples).
void displayEncoded(const float* rgba, std::size_t count, const float* curve, int steps, float* r, float* g, float* b);

// R'G'B' rows to codes: a luma row (codes of `Sample`) and the row's chroma differences.
struct ToYcbcr {
    float kr = 0.2126f, kg = 1 - 0.2126f - 0.0722f, kb = 0.0722f;
    float yMul = 219, yAdd = 16, cMul = 224, cAdd = 128;
    float cbDiv = 1, crDiv = 1;
    float maxCode = 255;
};
void lumaRow(const float* r, const float* g, const float* b, int w, const ToYcbcr& k, std::uint8_t* y, float* cb,
             float* cr);
void lumaRow(const float* r, const float* g, const float* b, int w, const ToYcbcr& k, std::uint16_t* y, float* cb,
             float* cr);

// One chroma row from `w` differences: halved across ([1 2 1], sited with the left sample) when
// `halve`, and when `below` is given, averaged with that row filtered alike.
void chromaRow(const float* row, const float* below, int w, bool halve, const ToYcbcr& k, std::uint8_t* out);
void chromaRow(const float* row, const float* below, int w, bool halve, const ToYcbcr& k, std::uint16_t* out);

}  // namespace k58::videorows
