#include "platform/cpu_dispatch.h"

#include <cpuid.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/vector_width.h"

namespace k58::cpu {
namespace {

// The variable's values, in any case; anything else is ignored, said once, and limits nothing.
TEST(CpuDispatch, TheVariableNamesAWidthOrIsIgnoredWithALine) {
    struct Case {
        const char* value;
        VectorWidth allowed;
        bool said;
    };
    for (const Case& c : {Case{nullptr, VectorWidth::avx512, false}, Case{"", VectorWidth::avx512, false},
                          Case{"scalar", VectorWidth::scalar, false}, Case{"avx2", VectorWidth::avx2, false},
                          Case{"avx512", VectorWidth::avx512, false}, Case{"AVX2", VectorWidth::avx2, false},
                          Case{"Scalar", VectorWidth::scalar, false}, Case{"sse4", VectorWidth::avx512, true},
                          Case{"avx-512", VectorWidth::avx512, true}, Case{" avx2", VectorWidth::avx512, true}}) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        testing::internal::CaptureStderr();
        EXPECT_EQ(widthAllowedBy(c.value), c.allowed);
        const std::string said = testing::internal::GetCapturedStderr();
        if (c.said)
            EXPECT_EQ(said, "K-58: QUILLFERN_VECTOR=\"" + std::string(c.value) + "\" is not scalar, avx2 or avx512: ignored\n");
        else
            EXPECT_EQ(said, "");
    }
}

// Each instruction set runs exactly where the processor has it and the width in force reaches
// its own; a width above the processor's is what the processor has.
TEST(CpuDispatch, ASetRunsWhereTheProcessorHasItAndTheWidthReachesIt) {
    struct Case {
        Isa isa;
        VectorWidth width;  // the narrowest width it runs at
        bool has;           // what the processor says
    };
    __builtin_cpu_init();
    // Read from the feature bits: clang 14's __builtin_cpu_supports does not know "f16c".
    const auto f16c = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        return __get_cpuid(1, &a, &b, &c, &d) && (c & bit_F16C) != 0;
    };
    const bool f = __builtin_cpu_supports("avx512f");
    const Case cases[] = {
        {Isa::avx, VectorWidth::avx2, bool(__builtin_cpu_supports("avx"))},
        {Isa::avx2, VectorWidth::avx2, bool(__builtin_cpu_supports("avx2"))},
        {Isa::avx2Fma, VectorWidth::avx2, __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")},
        {Isa::avxF16c, VectorWidth::avx2, __builtin_cpu_supports("avx") && f16c()},
        {Isa::avx512f, VectorWidth::avx512, f},
        {Isa::avx512fVl, VectorWidth::avx512, f && __builtin_cpu_supports("avx512vl")},
        {Isa::avx512fBw, VectorWidth::avx512, f && __builtin_cpu_supports("avx512bw")},
    };
    const VectorWidth widest = f ? VectorWidth::avx512 : __builtin_cpu_supports("avx2") ? VectorWidth::avx2 : VectorWidth::scalar;
    EXPECT_EQ(processorVectorWidth(), widest);
    for (VectorWidth width : {VectorWidth::scalar, VectorWidth::avx2, VectorWidth::avx512}) {
        const test::ScopedVectorWidth held(width);
        EXPECT_EQ(vectorWidth(), std::min(width, widest)) << widthName(width);
        for (const Case& c : cases)
            EXPECT_EQ(runs(c.isa), c.has && width >= c.width) << widthName(width) << ", set " << int(c.isa);
    }
}

// A forced width holds in every thread until it is put back, and then the processor and the
// variable decide again.
TEST(CpuDispatch, AForcedWidthHoldsInEveryThreadUntilItIsPutBack) {
    const VectorWidth decided = vectorWidth();
    const VectorWidth before = forceVectorWidth(VectorWidth::scalar);
    EXPECT_EQ(vectorWidth(), VectorWidth::scalar);
    bool elsewhere = true;
    std::thread([&] { elsewhere = runs(Isa::avx2) || vectorWidth() != VectorWidth::scalar; }).join();
    EXPECT_FALSE(elsewhere);
    EXPECT_EQ(forceVectorWidth(VectorWidth::avx2), VectorWidth::scalar);
    EXPECT_EQ(vectorWidth(), std::min(VectorWidth::avx2, processorVectorWidth()));
    forceVectorWidth(before);
    EXPECT_EQ(vectorWidth(), decided);
    forceVectorWidth(VectorWidth::scalar);
    unforceVectorWidth();
    EXPECT_EQ(vectorWidth(), std::min(widthAllowedBy(std::getenv("QUILLFERN_VECTOR")), processorVectorWidth()));
    EXPECT_EQ(vectorWidth(), decided);
}

// A test that asks the width, in any thread, is noted; one that does not is not: the narrower
// widths' sanitized runs take only the noted ones.
TEST(CpuDispatch, NotesWhetherTheWidthWasAsked) {
    clearWidthAsked();
    EXPECT_FALSE(widthAsked());
    processorVectorWidth();
    widthName(VectorWidth::avx2);
    EXPECT_FALSE(widthAsked());
    (void)runs(Isa::avx2);
    EXPECT_TRUE(widthAsked());
    clearWidthAsked();
    std::thread([] { (void)vectorWidth(); }).join();
    EXPECT_TRUE(widthAsked());
    clearWidthAsked();
    EXPECT_FALSE(widthAsked());
}

// The width tables' own fixture: its body runs at its width, and a width the processor lacks
// is skipped, not run at a narrower one.
K58_AT_EACH_VECTOR_WIDTH(WidthTableAtEachWidth);

TEST_P(WidthTableAtEachWidth, RunsItsBodyAtItsOwnWidth) {
    EXPECT_EQ(vectorWidth(), width());
    EXPECT_LE(width(), processorVectorWidth());
}

}  // namespace
}  // namespace k58::cpu
