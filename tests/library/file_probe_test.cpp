/*
 * Checks that asking whether paths exist gives the right answers in the order asked, and that a
 * file system call that hangs holds up neither its caller nor later checks. The same expected list
 * is compared against the blocking call and against checks begun first and waited for later. The
 * long 10s limits leave room for real answers, while the 20ms ones are meant to run out.
 */
#include "library/file_probe.h"

#include "platform/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <future>

using namespace k58;
using namespace std::chrono_literals;

TEST(FileProbe, AnswersForEveryPathInOrder) {
    test::TempDir dir;
    writeFileAtomically(dir / "a.jpg", "x");
    std::vector<std::filesystem::path> paths;
    std::vector<Presence> expected;
    for (int i = 0; i < 300; ++i) {
        // Indices 0, 3, up to 297 repeat the one real file, so 100 of the 300 answers are present
        // and an answer out of place shows up as a mismatch.
        paths.push_back(i % 3 == 0 ? dir / "a.jpg" : dir / ("missing" + std::to_string(i)));
        expected.push_back(i % 3 == 0 ? Presence::present : Presence::absent);
    }
    EXPECT_EQ(probe::presence(paths, 10s), expected);
    // Begun first and read later, with the same answers.
    std::vector<std::string> texts;
    for (const auto& p : paths) texts.push_back(p.string());
    probe::PresenceCheck begun(texts);
    EXPECT_EQ(begun.wait(10s), expected);
    // The first of a shared list, asked about where it lies; a count past its end asks all.
    const auto shared = std::make_shared<const std::vector<std::string>>(texts);
    probe::PresenceCheck first(shared, 100);
    EXPECT_EQ(first.wait(10s), std::vector<Presence>(expected.begin(), expected.begin() + 100));
    // A count of 305 over 300 paths must be cut to the list's length and give 300 answers.
    probe::PresenceCheck past(shared, texts.size() + 5);
    EXPECT_EQ(past.wait(10s), expected);
    EXPECT_TRUE(probe::PresenceCheck(shared, 0).wait(10s).empty());
    EXPECT_TRUE(probe::PresenceCheck(nullptr, 3).wait(10s).empty());
    EXPECT_TRUE(probe::PresenceCheck({}).wait(10s).empty());
    EXPECT_EQ(probe::any(paths, 10s), Presence::present);
    EXPECT_EQ(probe::any({dir / "x", dir / "y"}, 10s), Presence::absent);
    EXPECT_EQ(probe::any({}, 10s), Presence::absent);
    EXPECT_TRUE(probe::presence({}, 10s).empty());
}

TEST(FileProbe, EachKindOfEntryIsAnsweredAsItsTargetIs) {
    test::TempDir dir;
    namespace fs = std::filesystem;
    writeFileAtomically(dir / "a.jpg", "x");
    fs::create_directories(dir / "folder");
    fs::create_symlink(dir / "a.jpg", dir / "link.jpg");
    fs::create_symlink(dir / "folder", dir / "folder link");
    fs::create_symlink(dir / "none.jpg", dir / "dangling.jpg");
    // The link's target is its own name, taken relative to its folder, so following it never
    // reaches a file.
    fs::create_symlink("loop.jpg", dir / "loop.jpg");
    struct Case {
        fs::path path;
        Presence expected;
    };
    // A path that goes on through a regular file, as a.jpg/inside does, counts as absent rather
    // than as an error.
    const Case cases[] = {
        {dir / "a.jpg", Presence::present},          {dir / "folder", Presence::present},
        {dir / "link.jpg", Presence::present},       {dir / "folder link", Presence::present},
        {dir / "dangling.jpg", Presence::absent},    {dir / "loop.jpg", Presence::absent},
        {dir / "none.jpg", Presence::absent},        {dir / "a.jpg" / "inside", Presence::absent},
        {dir / "none" / "a.jpg", Presence::absent},  {dir / "folder" / ".." / "a.jpg", Presence::present},
        {"relative-none.jpg", Presence::absent},     {"/", Presence::present},
    };
    std::vector<fs::path> paths;
    std::vector<Presence> expected;
    for (const Case& c : cases) {
        paths.push_back(c.path);
        expected.push_back(c.expected);
    }
    EXPECT_EQ(probe::presence(paths, 10s), expected);
}

TEST(FileProbe, AStalledCallLeavesTheCallerAndOtherChecksFree) {
    // Stands in for a stat() that a disconnected share never answers.
    std::promise<void> release;
    // Each lambda below copies the shared future, so a helper still waiting after its caller has
    // given up keeps a valid state to wait on.
    std::shared_future<void> stalled = release.get_future().share();
    EXPECT_EQ(probe::within<int>(20ms, [stalled] { stalled.wait(); return 1; }), std::nullopt);
    EXPECT_FALSE(probe::runWithin(20ms, [stalled] { stalled.wait(); }));

    test::TempDir dir;
    writeFileAtomically(dir / "b.jpg", "x");
    EXPECT_EQ(probe::presence({dir / "b.jpg"}, 10s), std::vector{Presence::present}) << "the pool grew past the stalled helpers";
    EXPECT_EQ(probe::within<int>(10s, [] { return 7; }), 7);
    // Lets the stalled lambdas return. It comes last so that they are still blocked while the
    // checks above run.
    release.set_value();
}
