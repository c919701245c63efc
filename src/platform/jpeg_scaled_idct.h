#pragma once
// libjpeg's slow-integer inverse transforms of a JPEG read at five eighths (5 × 5 samples a
// block, and 10 × 10 for chroma stored at half size) eight lanes at a time where AVX2 runs:
// libjpeg has them only one sample at a time. The same samples as libjpeg's own for every
// block; blocks whose values could leave 32 bits are handed to libjpeg's own.
// Include after <cstdio> and <jpeglib.h>.

namespace k58::detail {

// After jpeg_start_decompress: libjpeg's 5 × 5 and 10 × 10 transforms swapped for these where
// they may run (cpu_dispatch.h); the others left as they are.
void useScaledIdctLanes(jpeg_decompress_struct& info);

// The transforms themselves, as libjpeg calls them (AVX2 only).
void idct5x5Lanes(j_decompress_ptr info, jpeg_component_info* component, JCOEFPTR block, JSAMPARRAY out, JDIMENSION column);
void idct10x10Lanes(j_decompress_ptr info, jpeg_component_info* component, JCOEFPTR block, JSAMPARRAY out, JDIMENSION column);

}  // namespace k58::detail

// libjpeg's own (exported by the library, declared only in its private headers).
extern "C" {
void jpeg_idct_5x5(j_decompress_ptr info, jpeg_component_info* component, JCOEFPTR block, JSAMPARRAY out, JDIMENSION column);
void jpeg_idct_10x10(j_decompress_ptr info, jpeg_component_info* component, JCOEFPTR block, JSAMPARRAY out, JDIMENSION column);
}
