// The tabled log decode and the curves eight pixels at a time, for processors with AVX2; only called where the
// processor has it. Built without fused multiply-adds (see CMakeLists.txt). Other files'
// headers are included before the target is widened; the lane types, made only for files
// built for this width, come after.
#include <immintrin.h>

#include "engine/log_lanes.h"

#pragma GCC target("avx2")

#include "engine/log_lanes_impl.h"
#include "platform/lanes_avx2.h"

namespace k58::detail {

std::size_t logTabled8(float* px, std::size_t count, const LogTablesView& t) {
    return log_lanes::tabled<lanes::Lanes8>(px, count, t);
}

std::size_t logTabledCodes8(float* px, std::size_t count, const LogTablesView& t) {
    return log_lanes::tabledCodes<lanes::Lanes8>(px, count, t);
}

void logCurves8(float* px, std::size_t count, LogProfile profile, const float* m) {
    log_lanes::curves<lanes::Lanes8>(px, count, profile, m);
}

void logTabledGroups8(float* px, std::size_t count, LogProfile profile, const LogTablesView& t) {
    log_lanes::tabledGroups<lanes::Lanes8>(px, count, profile, t);
}

}  // namespace k58::detail
