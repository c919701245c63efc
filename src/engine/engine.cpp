#include "engine/engine.h"

namespace k58 {

std::atomic<bool> Engine::interactive_{false};

Engine::Engine() = default;

bool Engine::interactive() { return interactive_.load(std::memory_order_relaxed); }
void Engine::setInteractive(bool value) { interactive_.store(value, std::memory_order_relaxed); }

}  // namespace k58
