// Words put in an order thirty-two a vector, for processors with AVX-512 and its word
// instructions (BW); only called where the processor has them. Other files' headers are
// included before the target is widened; the lane types, made only for files built for this
// width, come after.
#include <immintrin.h>

#include "platform/zigzag_lanes.h"

#pragma GCC target("avx512f,avx512bw")

#include "platform/lanes_avx512.h"
#include "platform/zigzag_lanes_impl.h"

namespace k58::detail {

std::uint64_t wordsInOrder32(const std::int16_t* words, const std::uint16_t* order, std::int16_t* out) {
    return zigzag_lanes::wordsInOrder<lanes::Lanes16>(words, order, out);
}

}  // namespace k58::detail
