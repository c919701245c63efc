#pragma once
// A window model of a test's own: a private folder, a scheduler the test runs by hand and a
// defaults store in that folder (members in that order, since each needs the one before).
#include "model/model_state.h"
#include "platform/defaults_store.h"
#include "platform/tasks.h"
#include "support/temp_dir.h"

namespace k58::test {

struct TestModel {
    TempDir dir;
    ManualScheduler scheduler;
    DefaultsStore defaults{dir / "defaults.json"};
    std::unique_ptr<ModelState> modelOwner = ModelState::make(ModelEnvironment{.scheduler = &scheduler, .defaults = &defaults, .wallClock = {}});
    ModelState& model = *modelOwner;
};

}  // namespace k58::test
