#pragma once
// The one holder of the program's remembered choices.
namespace k58 {

class DefaultsStore;

namespace Prefs {

// The defaults of the process. A support or test run (QUILLFERN_SUPPORT set) neither reads nor
// overwrites the user's settings: it keeps its own file inside the support folder it uses at
// the time of the call, so one run with its own folder never changes the next (an
// empty value, which names no folder, uses a suite beside the standard file); the standard
// defaults otherwise. Views reach them through the model (ModelState::defaults()).
DefaultsStore& shared();

// The choice shared() makes, for a given state of the variable.
DefaultsStore& select(bool supportVariableSet);

// The file a support run keeps in its support folder, and the suite used while
// QUILLFERN_SUPPORT is set but empty.
inline constexpr const char* kSupportFile = "defaults.json";
inline constexpr const char* kSupportSuite = "defaults.selftest";

}  // namespace Prefs
}  // namespace k58
