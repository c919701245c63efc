// The platform's loops (vector_loops.h) built for AVX2; only called where the
// processor has it.
#include "platform/vector_loops.h"

#pragma GCC target("avx2")

namespace k58 {
K58_VECTOR_GROUP_AT(K58_PLATFORM_LOOPS, Avx2)
}  // namespace k58
