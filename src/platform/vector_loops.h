#pragma once
// The platform's loops that the compiler vectorises (platform/vector_clones.h), in two groups by the
// options their copies are built with (CMakeLists.txt): the searched group is costed by the full
// vectoriser's model. Each loop file includes this before it widens the target, so that the
// loops' bodies, and every inline function they use, stay plain code wherever else they are
// emitted, and builds one group at one width.
#include "platform/codec_png_loops.h"
#include "platform/video_rows_loops.h"

#define K58_PLATFORM_LOOPS(Y) \
    Y(videorows::video_rows_loops, K58_VIDEO_ROWS_LOOPS, AVX2)
#define K58_PLATFORM_SEARCHED_LOOPS(Y) \
    Y(codec_png_loops, K58_CODEC_PNG_LOOPS, AVX2)
