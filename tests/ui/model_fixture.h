#pragma once
// A window model of a test's own: a private folder, a scheduler the test runs by hand and a
// defaults store in that folder (members in that order, since each needs the one before).
#include "model/app_model.h"
#include "platform/defaults_store.h"
#include "platform/tasks.h"
#include "support/temp_dir.h"

namespace k58::test {

struct TestModel {
    TempDir dir;
    ManualScheduler scheduler;
    DefaultsStore defaults{dir / "defaults.json"};
    AppModel model{ModelEnvironment{.scheduler = &scheduler, .defaults = &defaults, .wallClock = {}}};
};

}  // namespace k58::test
