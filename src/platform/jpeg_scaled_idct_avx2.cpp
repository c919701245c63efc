// libjpeg's 5 × 5 and 10 × 10 inverse transforms eight lanes a vector, for processors with
// AVX2; only called where the processor has it. Other files' headers are included before the
// target is widened; the lane types, made only for files built for this width, come after.
#include <immintrin.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "platform/jpeg_scaled_idct.h"

#pragma GCC target("avx2")

#include "platform/jpeg_scaled_idct_impl.h"
#include "platform/lanes_avx2.h"

namespace k58::detail {

void idct5x5Lanes(j_decompress_ptr info, jpeg_component_info* component, JCOEFPTR block, JSAMPARRAY out, JDIMENSION column) {
    scaled_idct_lanes::idct5x5<lanes::Lanes8>(info, component, block, out, column);
}

void idct10x10Lanes(j_decompress_ptr info, jpeg_component_info* component, JCOEFPTR block, JSAMPARRAY out, JDIMENSION column) {
    scaled_idct_lanes::idct10x10<lanes::Lanes8>(info, component, block, out, column);
}

}  // namespace k58::detail
