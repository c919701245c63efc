#include <cstdio>

#include <jpeglib.h>
#include <jpegint.h>

#include "platform/cpu_dispatch.h"
#include "platform/jpeg_scaled_idct.h"

namespace k58::detail {

void useScaledIdctLanes(jpeg_decompress_struct& info) {
    if (!info.idct || !cpu::runs(cpu::Isa::avx2)) return;
    for (int c = 0; c < info.num_components && c < MAX_COMPONENTS; ++c) {
        inverse_DCT_method_ptr& method = info.idct->inverse_DCT[c];
        if (method == &jpeg_idct_5x5) method = &idct5x5Lanes;
        else if (method == &jpeg_idct_10x10) method = &idct10x10Lanes;
    }
}

}  // namespace k58::detail
