// The engine's loops (vector_loops.h) built for AVX-512; only called where the
// processor has it.
#include "engine/vector_loops.h"

#pragma GCC target("avx512f")

namespace k58 {
K58_VECTOR_GROUP_AT(K58_ENGINE_LOOPS, Avx512)
}  // namespace k58
