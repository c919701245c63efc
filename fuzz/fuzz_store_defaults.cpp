// Feeds arbitrary bytes to the user defaults' reader as a defaults file: it reads or starts
// from none, never crashes, and every value it kept can be asked for as any kind.
#include "platform/defaults_store.h"

#include "store_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = k58::fuzz::privateSupport() / "defaults" / "defaults.json";
    k58::fuzz::put(file, k58::fuzz::text(data, size));
    k58::DefaultsStore store(file);
    for (const char* key : {"", "a", "key", "values", "version"}) {
        (void)store.object(key);
        (void)store.date(key);
        (void)store.dictionary(key);
    }
    return 0;
}
