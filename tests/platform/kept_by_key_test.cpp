/*
 * Checks a store of bounded size that runs the maker for a key it does not hold, hands back the
 * kept value otherwise, and drops the least recently used key when full. Values handed out must
 * outlive their place in the store.
 */
#include "platform/kept_by_key.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace k58::test {
namespace {

TEST(KeptByKey, MakesEachKeyOnceAndDropsTheLeastRecentlyUsed) {
    KeptByKey<std::pair<int, int>, std::string> kept(2);
    std::vector<std::pair<int, int>> made;
    auto get = [&](int a, int b) {
        return kept.findOrMake({a, b}, [&] {
            // Recorded only when the maker runs, so growth of this list tells a made value from a
            // kept one.
            made.push_back({a, b});
            return std::to_string(a) + "x" + std::to_string(b);
        });
    };
    struct Case {
        int a, b;
        std::string value;
        bool makes;
    };
    // (1,2) and (2,1) are different keys; using (1,2) again keeps it past (2,1).
    const std::vector<Case> cases = {
        {1, 2, "1x2", true}, {1, 2, "1x2", false}, {2, 1, "2x1", true}, {1, 2, "1x2", false},
        {3, 3, "3x3", true},  // the capacity of two: (2,1), used least recently, goes
        {1, 2, "1x2", false}, {2, 1, "2x1", true},
    };
    // The cases share one store, so their order matters. Dropping by age instead of by use would
    // lose (1,2) at case 4, and case 5 would make it again.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::size_t before = made.size();
        EXPECT_EQ(*get(c.a, c.b), c.value) << "case " << i;
        EXPECT_EQ(made.size() - before, c.makes ? 1u : 0u) << "case " << i;
        EXPECT_LE(kept.size(), 2u);
    }
}

TEST(KeptByKey, AValueStaysValidAfterItIsDropped) {
    KeptByKey<int, std::vector<int>> kept(1);
    auto first = kept.findOrMake(1, [] { return std::vector<int>(1000, 7); });
    // With a capacity of one, this second key pushes out the first, leaving the caller's handle to
    // keep the 1,000 numbers alive.
    kept.findOrMake(2, [] { return std::vector<int>(10, 1); });
    ASSERT_EQ(first->size(), 1000u);
    EXPECT_EQ(first->back(), 7);
}

}  // namespace
}  // namespace k58::test
