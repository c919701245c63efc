#pragma once
// Checks of baked colour cubes shared by the colour and engine tests.
#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

namespace k58::test {

// The cube holds n³ entries, every colour channel within 0…1 and alpha 1. Use with
// ASSERT_NO_FATAL_FAILURE; stops at the first bad entry.
inline void expectCubeInRange(const std::vector<float>& cube, int n) {
    ASSERT_EQ(cube.size(), 4 * std::size_t(n) * std::size_t(n) * std::size_t(n));
    for (std::size_t i = 0; i < cube.size(); i += 4) {
        for (int c = 0; c < 3; ++c) {
            ASSERT_GE(cube[i + c], 0) << "entry " << i / 4;
            ASSERT_LE(cube[i + c], 1) << "entry " << i / 4;
        }
        ASSERT_EQ(cube[i + 3], 1) << "entry " << i / 4;
    }
}

}  // namespace k58::test
