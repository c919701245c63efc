#pragma once
// libjpeg's slow-integer inverse transforms of a JPEG read at five eighths (5 × 5 samples a
// block, and 10 × 10 for chroma stored at half size) eight lanes at a time where AVX2 runs:
// libjpeg has them only one sample at a time. The same samples as libjpeg's own for every
// block; blocks whose values could leave 32 bits are handed to libjpeg's own.
// Include after <cstdio> and <jpeglib.h>.

namespace k58::detail {

using Idct = void (*)(j_decompress_ptr info, jpeg_component_info* component, JCOEFPTR block, JSAMPARRAY out, JDIMENSION column);

// The transforms themselves, as libjpeg calls them, one body a width (jpeg_scaled_idct_impl.h):
// eight lanes of AVX2 (AVX2 only; a block is eight columns, so no wider), and the same body a
// lane at a time, which checks it where AVX2 is not (a decode there takes libjpeg's own,
// about twice as quick as the plain lanes).
void idct5x5Lanes(j_decompress_ptr info, jpeg_component_info* component, JCOEFPTR block, JSAMPARRAY out, JDIMENSION column);
void idct10x10Lanes(j_decompress_ptr info, jpeg_component_info* component, JCOEFPTR block, JSAMPARRAY out, JDIMENSION column);
void idct5x5Plain(j_decompress_ptr info, jpeg_component_info* component, JCOEFPTR block, JSAMPARRAY out, JDIMENSION column);
void idct10x10Plain(j_decompress_ptr info, jpeg_component_info* component, JCOEFPTR block, JSAMPARRAY out, JDIMENSION column);

// The 5 × 5 and 10 × 10 transforms of the widest width that runs (cpu_dispatch.h), else
// libjpeg's own.
struct ScaledIdct {
    Idct five, ten;
};
ScaledIdct scaledIdctLanes();

// After jpeg_start_decompress: libjpeg's 5 × 5 and 10 × 10 transforms swapped for those
// (scaledIdctLanes); the others left as they are.
void useScaledIdctLanes(jpeg_decompress_struct& info);

}  // namespace k58::detail

// libjpeg's own (exported by the library, declared only in its private headers).
extern "C" {
void jpeg_idct_5x5(j_decompress_ptr info, jpeg_component_info* component, JCOEFPTR block, JSAMPARRAY out, JDIMENSION column);
void jpeg_idct_10x10(j_decompress_ptr info, jpeg_component_info* component, JCOEFPTR block, JSAMPARRAY out, JDIMENSION column);
}
