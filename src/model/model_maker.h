#pragma once
// Making a window model without its class (model_state.h): what it is built on, and an owner
// that deletes it where the class is complete. For a bench or a test that makes its own model
// and then only calls the core's and the features' calls.
#include <functional>
#include <memory>

#include "model/wall_time.h"

class QObject;

namespace k58 {

class DefaultsStore;
class ModelState;
class Scheduler;

// What a model is built on: the scheduler of its background work and delays, and the user
// defaults its window choices live in. The application passes its own; tests pass a
// hand-driven scheduler and a private defaults file.
struct ModelEnvironment {
    Scheduler* scheduler = nullptr;  // none: Scheduler::application()
    DefaultsStore* defaults = nullptr;  // none: Prefs::shared()
    // The wall clock the library's undo steps and the edit commits are timed by; none: the
    // system clock.
    std::function<WallTime()> wallClock;
};

struct ModelDeleter {
    void operator()(ModelState* model) const;
};
using ModelOwner = std::unique_ptr<ModelState, ModelDeleter>;

// A new window model on that environment (ModelState::make).
ModelOwner makeModelState(ModelEnvironment environment = {}, QObject* parent = nullptr);

}  // namespace k58
