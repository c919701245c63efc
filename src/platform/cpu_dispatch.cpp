#include "platform/cpu_dispatch.h"

#include <cpuid.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <string>

#include "platform/log.h"

namespace k58::cpu {

namespace {

constexpr unsigned bit(Isa isa) { return 1u << unsigned(isa); }

// The sets kernels may use at a width: its own and the narrower ones'.
constexpr unsigned setsUpTo(VectorWidth width) {
    constexpr unsigned wide = bit(Isa::avx) | bit(Isa::avx2) | bit(Isa::avx2Fma) | bit(Isa::avxF16c);
    constexpr unsigned widest = bit(Isa::avx512f) | bit(Isa::avx512fVl) | bit(Isa::avx512fBw);
    return width == VectorWidth::scalar ? 0u : width == VectorWidth::avx2 ? wide : wide | widest;
}

struct Processor {
    unsigned sets = 0;
    VectorWidth widest = VectorWidth::scalar;
};

// F16C as the processor's feature bits give it: clang 14's __builtin_cpu_supports does not
// know the name. Its instructions are VEX-coded, so they need AVX's support as well.
bool hasF16c() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(1, &a, &b, &c, &d) && (c & bit_F16C) != 0;
}

// The only place that asks the processor (libgcc checks that the system saves the wide
// registers too).
Processor probe() {
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2"), avx512f = __builtin_cpu_supports("avx512f");
    Processor p;
    const auto add = [&](Isa isa, bool has) {
        if (has) p.sets |= bit(isa);
    };
    add(Isa::avx, __builtin_cpu_supports("avx"));
    add(Isa::avx2, avx2);
    add(Isa::avx2Fma, avx2 && __builtin_cpu_supports("fma"));
    add(Isa::avxF16c, __builtin_cpu_supports("avx") && hasF16c());
    add(Isa::avx512f, avx512f);
    add(Isa::avx512fVl, avx512f && __builtin_cpu_supports("avx512vl"));
    add(Isa::avx512fBw, avx512f && __builtin_cpu_supports("avx512bw"));
    p.widest = avx512f ? VectorWidth::avx512 : avx2 ? VectorWidth::avx2 : VectorWidth::scalar;
    return p;
}

const Processor& processor() {
    static const Processor p = probe();
    return p;
}

// What QUILLFERN_VECTOR allows, read once.
VectorWidth decided() {
    static const VectorWidth width = widthAllowedBy(std::getenv("QUILLFERN_VECTOR"));
    return width;
}

constexpr int kDecided = -1;
std::atomic<int> forced{kDecided};
std::atomic<bool> asked{false};

// The most kernels may use: what was decided, or what a test forces.
VectorWidth limit() {
    // Read before written, so that threads asking once a row share the line unchanged.
    if (!asked.load(std::memory_order_relaxed)) asked.store(true, std::memory_order_relaxed);
    const int f = forced.load(std::memory_order_relaxed);
    return f == kDecided ? decided() : VectorWidth(f);
}

}  // namespace

bool runs(Isa isa) { return (processor().sets & setsUpTo(limit()) & bit(isa)) != 0; }

VectorWidth vectorWidth() { return std::min(limit(), processor().widest); }

VectorWidth processorVectorWidth() { return processor().widest; }

const char* widthName(VectorWidth width) {
    switch (width) {
    case VectorWidth::scalar: return "scalar";
    case VectorWidth::avx2: return "avx2";
    case VectorWidth::avx512: return "avx512";
    }
    return "scalar";
}

VectorWidth widthAllowedBy(const char* value) {
    if (!value || !*value) return VectorWidth::avx512;
    std::string name(value);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (VectorWidth width : {VectorWidth::scalar, VectorWidth::avx2, VectorWidth::avx512})
        if (name == widthName(width)) return width;
    logLine("QUILLFERN_VECTOR=\"" + std::string(value) + "\" is not scalar, avx2 or avx512: ignored");
    return VectorWidth::avx512;
}

VectorWidth forceVectorWidth(VectorWidth width) {
    const VectorWidth before = limit();
    forced.store(int(width), std::memory_order_relaxed);
    return before;
}

void unforceVectorWidth() { forced.store(kDecided, std::memory_order_relaxed); }

bool widthAsked() { return asked.load(std::memory_order_relaxed); }

void clearWidthAsked() { asked.store(false, std::memory_order_relaxed); }

}  // namespace k58::cpu
