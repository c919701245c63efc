#pragma once
// The wall clock's time, as the model stamps its undo steps and the edit's commits.
#include <chrono>

namespace k58 {

using WallTime = std::chrono::system_clock::time_point;

}  // namespace k58
