#include "edit/prefs.h"

#include "platform/defaults_store.h"

#include <cstdlib>

namespace k58::Prefs {

DefaultsStore& select(bool supportVariableSet) {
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
