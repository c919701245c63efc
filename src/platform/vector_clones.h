#pragma once
// Loops GCC vectorises on its own, compiled once for each vector width and run at the width
// the dispatch allows (cpu_dispatch.h): GCC's target_clones, chosen by the program instead of
// by the loader, so that QUILLFERN_VECTOR and the width tables reach them too.
//
//     [[gnu::always_inline]] inline void scaleAll(float* __restrict p, int n) { ... }
//     K58_VECTOR_CLONES(void, scale, (float* __restrict p, int n), (p, n), scaleAll)
//
// defines scale() over an AVX-512, an AVX2 and a plain copy of scaleAll; K58_AVX2_CLONES
// makes no AVX-512 copy. Attributes after the body's name (optimize(...)) go on every copy.
// A copy rounds as the plain one does because the build keeps products and sums apart
// (-ffp-contract=off): AVX-512 brings fused multiply-adds.
#include "platform/cpu_dispatch.h"

#define K58_VECTOR_CLONES(Ret, name, Params, Args, body, ...)                                                     \
    __attribute__((target("avx512f") __VA_OPT__(, ) __VA_ARGS__)) static Ret name##Avx512 Params {                 \
        return body Args;                                                                                          \
    }                                                                                                              \
    K58_AVX2_CLONES(Ret, name##Upto2, Params, Args, body __VA_OPT__(, ) __VA_ARGS__)                              \
    Ret name Params {                                                                                              \
        return ::k58::cpu::runs(::k58::cpu::Isa::avx512f) ? name##Avx512 Args : name##Upto2 Args;                 \
    }

#define K58_AVX2_CLONES(Ret, name, Params, Args, body, ...)                                                       \
    __attribute__((target("avx2") __VA_OPT__(, ) __VA_ARGS__)) static Ret name##Avx2 Params { return body Args; } \
    __VA_OPT__(__attribute__((__VA_ARGS__))) static Ret name##Plain Params { return body Args; }                  \
    Ret name Params { return ::k58::cpu::runs(::k58::cpu::Isa::avx2) ? name##Avx2 Args : name##Plain Args; }
