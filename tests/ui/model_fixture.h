#pragma once
// A window model of a test's own: a private folder, a scheduler the test runs by hand and a
// defaults store in that folder (members in that order, since each needs the one before).
// The model's class is left to the tests that call it (model/model_state.h).
#include <memory>

#include "platform/defaults_store.h"
#include "platform/tasks.h"
#include "support/temp_dir.h"

namespace k58 {
class ModelState;
}

namespace k58::test {

struct TestModel {
    TestModel();
    ~TestModel();
    TestModel(const TestModel&) = delete;
    TestModel& operator=(const TestModel&) = delete;
    TempDir dir;
    ManualScheduler scheduler;
    DefaultsStore defaults{dir / "defaults.json"};
    std::unique_ptr<ModelState> modelOwner;
    ModelState& model;
};

// Deletes a model made by makeModel, in the fixtures' source, which has the model's class.
struct DropModel {
    void operator()(ModelState* model) const;
};
using OwnedModel = std::unique_ptr<ModelState, DropModel>;
// A model on a test's own scheduler and defaults (ModelState::make), for a fixture that keeps
// its folder its own way or makes more than one model.
OwnedModel makeModel(Scheduler* scheduler, DefaultsStore* defaults);

}  // namespace k58::test
