#pragma once
// The services the window's model holds (its defaults, its scheduler, the engine), for a view
// or a task that needs one of them and nothing else of the core.
#include <memory>

namespace k58 {
class DefaultsStore;
class Engine;
class ModelState;
class Scheduler;
}  // namespace k58

namespace k58::core_calls {

DefaultsStore& defaults(const ModelState& model);
Scheduler& scheduler(const ModelState& model);
const std::shared_ptr<Engine>& engine(const ModelState& model);

}  // namespace k58::core_calls
