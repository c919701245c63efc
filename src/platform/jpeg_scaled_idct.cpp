/*
 * Selects the 5 × 5 and 10 × 10 inverse transforms for the running processor and installs them in
 * a started decompressor. The plain versions share the template bodies but are not among the
 * selector's choices.
 */
#include <cstdio>

#include <jpeglib.h>
#include <jpegint.h>

#include "platform/cpu_dispatch.h"
#include "platform/jpeg_scaled_idct.h"
#include "platform/jpeg_scaled_idct_impl.h"
#include "platform/lanes_plain.h"

namespace k58::detail {

void idct5x5Plain(j_decompress_ptr info, jpeg_component_info* component, JCOEFPTR block, JSAMPARRAY out, JDIMENSION column) {
    scaled_idct_lanes::idct5x5<lanes::Plain8>(info, component, block, out, column);
}

void idct10x10Plain(j_decompress_ptr info, jpeg_component_info* component, JCOEFPTR block, JSAMPARRAY out, JDIMENSION column) {
    scaled_idct_lanes::idct10x10<lanes::Plain8>(info, component, block, out, column);
}

ScaledIdct scaledIdctLanes() {
    if (cpu::runs(cpu::Isa::avx2)) return {&idct5x5Lanes, &idct10x10Lanes};
    return {&jpeg_idct_5x5, &jpeg_idct_10x10};
}

void useScaledIdctLanes(jpeg_decompress_struct& info) {
    if (!info.idct) return;
    const ScaledIdct lanes = scaledIdctLanes();
    for (int c = 0; c < info.num_components && c < MAX_COMPONENTS; ++c) {
        inverse_DCT_method_ptr& method = info.idct->inverse_DCT[c];
        // Matched by pointer for each component, since luma may use 5 × 5 while chroma uses 10 ×
        // 10. Without AVX2 the same pointer is written back.
        if (method == &jpeg_idct_5x5) method = lanes.five;
        else if (method == &jpeg_idct_10x10) method = lanes.ten;
    }
}

}  // namespace k58::detail
