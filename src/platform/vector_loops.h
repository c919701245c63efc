#pragma once
// The platform's loops that the compiler vectorises (platform/vector_clones.h), one group built
// with the options of its copies (CMakeLists.txt): it is costed by the full vectoriser's model.
// Each loop file includes this before it widens the target, so that the
// loops' bodies, and every inline function they use, stay plain code wherever else they are
// emitted, and builds one group at one width.
#include "platform/codec_png_loops.h"

#define K58_PLATFORM_SEARCHED_LOOPS(Y) \
    Y(codec_png_loops, K58_CODEC_PNG_LOOPS, AVX2)
