// The searched group of the engine's loops (vector_loops.h), plain code for processors without AVX2.
#include "engine/vector_loops.h"

namespace k58 {
K58_VECTOR_GROUP_AT(K58_ENGINE_SEARCHED_LOOPS, Plain)
}  // namespace k58
