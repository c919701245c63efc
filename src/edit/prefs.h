#pragma once
// The one holder of the program's remembered choices.
namespace k58 {

class DefaultsStore;

namespace Prefs {

// The defaults of the process, chosen once on first use: a suite of its own for support and
// test runs (QUILLFERN_SUPPORT set, even to an empty value), so such a run neither reads nor
// overwrites the user's settings; the standard defaults otherwise. The few view switches
// that the views keep themselves ("showPanelTips", "lookListStyle", "lookSection.*",
// "shootSetupOpen") go to DefaultsStore::standard() directly, in every run.
DefaultsStore& shared();

// The choice shared() makes, for a given state of the variable.
DefaultsStore& select(bool supportVariableSet);

// Name of the suite used while QUILLFERN_SUPPORT is set.
inline constexpr const char* kSupportSuite = "defaults.selftest";

}  // namespace Prefs
}  // namespace k58
