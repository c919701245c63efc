// The self-test's shot-list and shared-project groups on a model of their own: the shot-list
// group passes all its checks and leaves no list open; the project group is silent without a
// reference photo.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/model_maker.h"
#include "model/projects_calls.h"
#include "platform/defaults_store.h"
#include "platform/tasks.h"
#include "selftest/self_test.h"
#include "support/temp_dir.h"

namespace k58 {
namespace {

// The model is handed plain pointers to the scheduler and the defaults, so both are declared
// before it: members are destroyed in reverse, and the model goes first.
struct ProjectGroups : ::testing::Test {
    test::TempDir dir;
    ManualScheduler scheduler;
    std::unique_ptr<DefaultsStore> defaults = std::make_unique<DefaultsStore>(dir / "defaults.json");
    ModelOwner model = makeModelState(ModelEnvironment{&scheduler, defaults.get()});
    std::vector<std::string> lines;

    void SetUp() override {
        SelfTest::prepare(*model, {"k58"});
        SelfTest::setOutput([this](const std::string& line) { lines.push_back(line); });
    }
    // The output function holds `this`; replacing it here keeps it from outliving the fixture and
    // writing to destroyed lines.
    void TearDown() override { SelfTest::setOutput({}); }
};

TEST_F(ProjectGroups, TheShotListGroupPassesAndLeavesNoListOpen) {
    SelfTest::shotListTests(*model, dir.path());
    // Stops the test on a wrong count, because lines[2] is read below.
    ASSERT_EQ(lines.size(), 6u);
    for (const std::string& line : lines) EXPECT_EQ(line.rfind("PASS  shot list: ", 0), 0u) << line;
    EXPECT_EQ(lines[2], "PASS  shot list: a RAW+JPEG pair is filed under one name, then it moves on "
                        "(AB123_Navy_front_01.jpg, AB123_Navy_front_01.tif)");
    EXPECT_FALSE(projects_calls::shotListOpen(*model));
    EXPECT_FALSE(defaults->text("shotlist.active"));
}

TEST_F(ProjectGroups, TheProjectGroupIsSilentWithoutAReference) {
    bool done = false;
    // The model and the flag come in as parameters because the closure is gone after this
    // statement, while the coroutine may still be suspended.
    auto task = [](ModelState& m, const std::filesystem::path& f, bool& d) -> Task {
        co_await SelfTest::projectTests(m, f);
        d = true;
    }(*model, dir.path(), done);
    std::move(task).start();
    // At most 100 steps of 10 ms, one second of the scheduler's time, so a task that keeps waiting
    // fails the check on `done` instead of hanging the test.
    for (int i = 0; i < 100 && !done; ++i) scheduler.advance(Millis(10));
    EXPECT_TRUE(done);
    EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace k58
