#include "support/vector_width.h"

namespace k58::test {

const char* widthTitle(cpu::VectorWidth width) {
    switch (width) {
    case cpu::VectorWidth::scalar: return "scalar";
    case cpu::VectorWidth::avx2: return "AVX2";
    case cpu::VectorWidth::avx512: return "AVX-512";
    }
    return "scalar";
}

std::string widthParamName(const testing::TestParamInfo<cpu::VectorWidth>& info) {
    return cpu::widthName(info.param);
}

void AtEachVectorWidth::SetUp() {
    if (width() > cpu::processorVectorWidth())
        GTEST_SKIP() << widthTitle(width()) << " not on this processor: skipped";
    before_ = cpu::forceVectorWidth(width());
    held_ = true;
}

void AtEachVectorWidth::TearDown() {
    if (held_) cpu::forceVectorWidth(before_);
}

}  // namespace k58::test
