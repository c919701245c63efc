#pragma once
// One row of tone's edge-preserving upsample many full pixels at a time (upsample_lanes_avx2.cpp,
// upsample_lanes_avx512.cpp), one body for every width (upsample_lanes_impl.h): each lane
// picks its small pixels from the row's table by its column and works its pixel as the scalar
// loop in tone_luminance.cpp does, so every width gives the same bits.
#include <cstddef>

#include "platform/cpu_dispatch.h"

namespace k58::detail {

// What a row reads (tone_luminance.cpp's UpsampleRow and its table). Taps are 4 × 4.
struct UpsampleLanesRow {
    const float* table;       // [tap][column] of the guide, then of the map, then [column] of the fallback
    std::size_t stride;       // of a tap's columns, padded by sixteen
    const float* guide;       // the full guide row
    const float* colWeight[4];  // [tap][x], padded by sixteen
    const int* colCell;       // [x], padded as colWeight
    float rowWeight[4];
    int width;
    float invL;   // the settled weights' scale
    float invL2;  // invL·log₂e, for the quick weights
};

using UpsampleRowLanes = void (*)(const UpsampleLanesRow& r, float* dst);
void upsampleRowQuick8(const UpsampleLanesRow& r, float* dst);   // AVX2 only
void upsampleRowRuns8(const UpsampleLanesRow& r, float* dst);    // AVX2 only: by runs of one small column
void upsampleRow16(const UpsampleLanesRow& r, float* dst);       // AVX-512 only
void upsampleRowQuick16(const UpsampleLanesRow& r, float* dst);  // AVX-512 only

// The kernel of the widest width that runs (cpu_dispatch.h); null: the caller's plain loop over
// runs of one small column. `quick`: a live frame's cheaper weights. On eight lanes the settled
// weights go by runs too: the map is an eighth of the picture's size, so its runs fill eight
// lanes, and there that is the faster; the quick ones are faster by the table.
inline UpsampleRowLanes upsampleRowLanes(bool quick) {
    if (cpu::runs(cpu::Isa::avx512f)) return quick ? upsampleRowQuick16 : upsampleRow16;
    if (cpu::runs(cpu::Isa::avx2)) return quick ? upsampleRowQuick8 : upsampleRowRuns8;
    return nullptr;
}

}  // namespace k58::detail
