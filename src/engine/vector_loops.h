#pragma once
// The engine's loops that the compiler vectorises (platform/vector_clones.h), in two groups by the
// options their copies are built with (CMakeLists.txt): the searched group is costed by the full
// vectoriser's model. Each loop file includes this before it widens the target, so that the
// loops' bodies, and every inline function they use, stay plain code wherever else they are
// emitted, and builds one group at one width.
#include "engine/colour_band_loops.h"
#include "engine/film_grain_clip_loops.h"
#include "engine/grain_noise_loops.h"
#include "engine/mask_layers_loops.h"
#include "engine/noise_reduction_loops.h"
#include "engine/particle_field_loops.h"
#include "engine/presence_loops.h"
#include "engine/tone_loops.h"
#include "engine/tone_map_cache_loops.h"
#include "engine/white_balance_loops.h"

#define K58_ENGINE_LOOPS(Y) \
    Y(mask_layers_loops, K58_MASK_LAYERS_LOOPS, AVX2) \
    Y(presence_loops, K58_PRESENCE_LOOPS, VECTOR) \
    Y(tone_loops, K58_TONE_LOOPS, VECTOR) \
    Y(white_balance_loops, K58_WHITE_BALANCE_LOOPS, VECTOR)
#define K58_ENGINE_SEARCHED_LOOPS(Y) \
    Y(colour_band_loops, K58_COLOUR_BAND_LOOPS, AVX2) \
    Y(film_grain_clip_loops, K58_FILM_GRAIN_CLIP_LOOPS, VECTOR) \
    Y(grain_noise_loops, K58_GRAIN_NOISE_LOOPS, VECTOR) \
    Y(noise_reduction_loops, K58_NOISE_REDUCTION_LOOPS, AVX2) \
    Y(particle_field_loops, K58_PARTICLE_FIELD_LOOPS, VECTOR) \
    Y(tone_loops, K58_TONE_STOPS_LOOPS, VECTOR) \
    Y(tone_map_cache_loops, K58_TONE_MAP_CACHE_LOOPS, VECTOR)
