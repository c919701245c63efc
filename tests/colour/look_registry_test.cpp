/*
 * Checks that a look registry fills its table from its library at the first lookup, at most once,
 * and that an update replaces the table and takes the place of that fill. The cases hand a
 * counting fake library to the registry and look up ids, judging the result by the look found and
 * by how often the lists were read. The fake must be alive during lookups, because its reading
 * functions point back to it.
 */
#include "colour/look_registry.h"

#include "platform/error.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

using k58::Look;
using k58::LookRegistry;

namespace look_registry_test {
namespace {

Look makeLook(std::string id, std::string name, bool mine = false) {
    Look look;
    look.id = std::move(id);
    look.name = std::move(name);
    look.isMine = mine;
    // A cube of edge 2 has 2 × 2 × 2 = 8 entries of 4 floats, hence the 32 values.
    look.cube = k58::ColourCube(2, std::vector<float>(32, 0.25f));
    return look;
}

// A look library that counts its reads.
struct FakeLibrary {
    std::vector<Look> builtIn{makeLook("portra", "Built-in portrait"), makeLook("velvet", "Velvet")};
    // The id "portra" is in both lists under different names, so the name returned tells which
    // list won.
    std::vector<Look> mine{makeLook("my-0a1b2c3d", "Mine", true), makeLook("portra", "My portrait", true)};
    bool folderMissing = false;
    std::atomic<int> builtInReads{0};
    std::atomic<int> mineReads{0};

    LookRegistry::Library library() {
        return {[this] {
                    // Counted before the throw, so a failed read shows up in the count as well.
                    ++builtInReads;
                    if (folderMissing) throw QuillfernError("Couldn't find the Looks folder.");
                    return builtIn;
                },
                [this] {
                    ++mineReads;
                    return mine;
                }};
    }
};

}  // namespace

TEST(LookRegistry, FirstLookupReadsTheLibraryOnce) {
    FakeLibrary lib;
    LookRegistry registry(lib.library());
    auto found = registry.look("velvet");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "Velvet");
    EXPECT_TRUE(registry.look("my-0a1b2c3d"));
    // A miss after the fill must not read the library again, or the counts below would pass 1.
    EXPECT_FALSE(registry.look("nothing-here"));
    EXPECT_EQ(lib.builtInReads, 1);
    EXPECT_EQ(lib.mineReads, 1);
}

TEST(LookRegistry, BuiltInLooksShadowUserLooksOfTheSameId) {
    FakeLibrary lib;
    LookRegistry registry(lib.library());
    EXPECT_EQ(registry.look("portra")->name, "Built-in portrait");
}

TEST(LookRegistry, UpdateKeepsTheFirstLookOfAnId) {
    FakeLibrary lib;
    LookRegistry registry(lib.library());
    registry.update({makeLook("a", "First"), makeLook("b", "Bee"), makeLook("a", "Second")});
    EXPECT_EQ(registry.look("a")->name, "First");
    EXPECT_EQ(registry.look("b")->name, "Bee");
    EXPECT_FALSE(registry.look("velvet")) << "an update replaces the table";
    EXPECT_EQ(lib.builtInReads, 0);
}

TEST(LookRegistry, AnEmptyUpdateIsNotRefilledByLookups) {
    FakeLibrary lib;
    LookRegistry registry(lib.library());
    registry.update({});
    EXPECT_FALSE(registry.look("velvet"));
    EXPECT_FALSE(registry.look("portra"));
    EXPECT_EQ(lib.builtInReads, 0);
    registry.update({makeLook("velvet", "Velvet again")});
    EXPECT_EQ(registry.look("velvet")->name, "Velvet again");
}

TEST(LookRegistry, MissingLooksFolderFindsNothingNotEvenTheUsersLooks) {
    FakeLibrary lib;
    lib.folderMissing = true;
    LookRegistry registry(lib.library());
    EXPECT_FALSE(registry.look("velvet"));
    EXPECT_FALSE(registry.look("my-0a1b2c3d"));
    EXPECT_EQ(lib.builtInReads, 1) << "the failed fill counts as filled";
    EXPECT_EQ(lib.mineReads, 0);
}

TEST(LookRegistry, AnEmptyBuiltInListStillReadsTheUsersLooks) {
    FakeLibrary lib;
    lib.builtIn.clear();
    LookRegistry registry(lib.library());
    EXPECT_EQ(registry.look("portra")->name, "My portrait");
}

TEST(LookRegistry, WithoutALibraryNothingIsFilledYet) {
    LookRegistry registry;
    EXPECT_FALSE(registry.look("velvet"));
    FakeLibrary lib;
    registry.setLibrary(lib.library());
    EXPECT_TRUE(registry.look("velvet"));
}

TEST(LookRegistry, LookupsAreCopiesSharingTheCube) {
    FakeLibrary lib;
    LookRegistry registry(lib.library());
    auto a = registry.look("velvet");
    // Changes only the caller's copy; if the lookup handed out the stored look, the second lookup
    // would see the new shelf.
    a->shelf = "changed";
    auto b = registry.look("velvet");
    EXPECT_EQ(b->shelf, "");
    EXPECT_EQ(a->cube.values.get(), b->cube.values.get());
}

TEST(LookRegistry, ConcurrentFirstLookupsReadTheLibraryOnce) {
    FakeLibrary lib;
    LookRegistry registry(lib.library());
    std::atomic<int> found{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            // Odd k asks for "velvet", which both the library and the update below contain, so it
            // is found whichever table is in place. "portra" is gone once the update lands.
            for (int k = 0; k < 50; ++k)
                if (registry.look(k % 2 ? "velvet" : "portra")) ++found;
        });
    registry.update({makeLook("velvet", "V")});
    for (auto& t : threads) t.join();
    // Zero reads is right too: if the update lands before the first lookup, no fill is needed.
    EXPECT_LE(lib.builtInReads, 1);
    EXPECT_GT(found, 0);
}
}  // namespace look_registry_test
