#pragma once
// Loops GCC vectorises on its own, compiled once for each vector width and run at the width
// the dispatch allows (cpu_dispatch.h), so that QUILLFERN_VECTOR and the width tables reach
// them too. A feature's loops header (in a namespace of its own) holds each loop's body and a
// list of the loops:
//
//     [[gnu::always_inline]] inline void scaleAll(float* __restrict p, int n) { ... }
//     #define K58_SCALE_LOOPS(X) X(void, scale, (float* __restrict p, int n), (p, n), scaleAll)
//     K58_VECTOR_LOOPS_DECLARED(K58_SCALE_LOOPS)
//
// declares a plain, an AVX2 and an AVX-512 copy of each and defines scale(), which runs the
// widest allowed; K58_AVX2_LOOPS_DECLARED makes no AVX-512 copy. The folder's vector_loops.h
// includes the loops headers and names the lists in groups by the options their copies are
// built with; its loop files (vector_loops*.cpp), one a group and width, include it first, so
// that the bodies and every inline function they use stay plain code, then widen the target
// and write K58_VECTOR_GROUP_AT(group, Avx2): each body inlined into a copy built for the
// width. A copy rounds as the plain one does because the build keeps products and sums apart
// (-ffp-contract=off): AVX-512 brings fused multiply-adds.
#include "platform/cpu_dispatch.h"

#define K58_VECTOR_LOOP_DECLARED_(Ret, name, Params, Args, body)                                            \
    Ret name##Plain Params;                                                                               \
    Ret name##Avx2 Params;                                                                                \
    Ret name##Avx512 Params;                                                                              \
    inline Ret name Params {                                                                              \
        return ::k58::cpu::runs(::k58::cpu::Isa::avx512f) ? name##Avx512 Args                              \
               : ::k58::cpu::runs(::k58::cpu::Isa::avx2)  ? name##Avx2 Args                                \
                                                          : name##Plain Args;                              \
    }
#define K58_AVX2_LOOP_DECLARED_(Ret, name, Params, Args, body)                                              \
    Ret name##Plain Params;                                                                               \
    Ret name##Avx2 Params;                                                                                \
    inline Ret name Params { return ::k58::cpu::runs(::k58::cpu::Isa::avx2) ? name##Avx2 Args : name##Plain Args; }
#define K58_VECTOR_LOOPS_DECLARED(list) list(K58_VECTOR_LOOP_DECLARED_)
#define K58_AVX2_LOOPS_DECLARED(list) list(K58_AVX2_LOOP_DECLARED_)

// In a loop file, at the width its target pragma set (Plain, Avx2 or Avx512): that copy of
// each loop of the list.
#define K58_VECTOR_LOOPS_AT(list, Width) list(K58_VECTOR_LOOP_AT_##Width##_)
#define K58_VECTOR_LOOP_AT_Plain_(Ret, name, Params, Args, body) \
    Ret name##Plain Params { return body Args; }
#define K58_VECTOR_LOOP_AT_Avx2_(Ret, name, Params, Args, body) \
    Ret name##Avx2 Params { return body Args; }
#define K58_VECTOR_LOOP_AT_Avx512_(Ret, name, Params, Args, body) \
    Ret name##Avx512 Params { return body Args; }


// A folder's group of lists, each Y(namespace, list, VECTOR or AVX2), at one width: each
// list's copies at that width in its namespace (none at Avx512 of an AVX2 list).
#define K58_VECTOR_GROUP_AT(group, Width) group(K58_VECTOR_GROUP_AT_##Width##_)
#define K58_VECTOR_GROUP_AT_Plain_(ns, list, kind) \
    namespace ns {                                 \
    K58_VECTOR_LOOPS_AT(list, Plain)               \
    }
#define K58_VECTOR_GROUP_AT_Avx2_(ns, list, kind) \
    namespace ns {                                \
    K58_VECTOR_LOOPS_AT(list, Avx2)               \
    }
#define K58_VECTOR_GROUP_AT_Avx512_(ns, list, kind) K58_VECTOR_GROUP_AT_Avx512_##kind(ns, list)
#define K58_VECTOR_GROUP_AT_Avx512_VECTOR(ns, list) \
    namespace ns {                                  \
    K58_VECTOR_LOOPS_AT(list, Avx512)               \
    }
#define K58_VECTOR_GROUP_AT_Avx512_AVX2(ns, list)
