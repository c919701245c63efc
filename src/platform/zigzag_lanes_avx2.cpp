// Words put in an order sixteen a vector, for processors with AVX2; only called where the
// processor has it. Other files' headers are included before the target is widened; the lane
// types, made only for files built for this width, come after.
#include <immintrin.h>

#include "platform/zigzag_lanes.h"

#pragma GCC target("avx2")

#include "platform/lanes_avx2.h"
#include "platform/zigzag_lanes_impl.h"

namespace k58::detail {

std::uint64_t wordsInOrder16(const std::int16_t* words, const std::uint16_t* order, std::int16_t* out) {
    return zigzag_lanes::wordsInOrder<lanes::Lanes8>(words, order, out);
}

}  // namespace k58::detail
