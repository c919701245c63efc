// The platform's loops (vector_loops.h), plain code for processors without AVX2.
#include "platform/vector_loops.h"

namespace k58 {
K58_VECTOR_GROUP_AT(K58_PLATFORM_LOOPS, Plain)
}  // namespace k58
