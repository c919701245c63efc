#pragma once
// Damage the user should hear of, not only read in a log: a store that did not read whole (the
// catalogue, an edit with no good copy, a history, the preferences). Stores report one
// sentence each; the window shows each sentence once. Without a window nothing is shown
// (the store's "K-58: " line says it there).
#include <functional>
#include <string>

namespace k58 {

// Tells the listener, from any thread. Sentences reported before a listener is set are
// kept (the first few) and told when it is set.
void noticeDamage(const std::string& sentence);

// The one listener (the window's), called on the reporting thread; an empty function
// removes it.
void setDamageListener(std::function<void(const std::string&)> listener);

}  // namespace k58
