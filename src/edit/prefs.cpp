#include "edit/prefs.h"

#include "platform/defaults_store.h"
#include "platform/files.h"

#include <cstdlib>

namespace k58::Prefs {

DefaultsStore& select(bool supportVariableSet) {
    if (supportVariableSet && isSupportRun()) {
        // Kept for the life of the process, like the standard store.
        static DefaultsStore* own = new DefaultsStore(supportDirectory() / kSupportFile);
        return *own;
    }
    if (supportVariableSet)
        if (DefaultsStore* suite = DefaultsStore::suite(kSupportSuite)) return *suite;
    return DefaultsStore::standard();
}

DefaultsStore& shared() {
    // A function-local static: created exactly once even when first used from two threads.
    static DefaultsStore& store = select(std::getenv("QUILLFERN_SUPPORT") != nullptr);
    return store;
}

}  // namespace k58::Prefs
