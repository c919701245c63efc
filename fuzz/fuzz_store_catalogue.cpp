// Feeds arbitrary bytes to the reader of "Library.json". It must keep what reads and list
// the rest as problems, never crash; what it kept must write and read back whole and the
// same.
#include "library/catalogue_file.h"

#include <cstdlib>

#include "store_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const k58::Date decodeTime = k58::Date::fromUnixTime(1.7e9);
    k58::CatalogueRead read = k58::readCatalogue(k58::fuzz::text(data, size), decodeTime);
    const std::string written = k58::encodeCatalogue(read.data);
    k58::CatalogueRead again = k58::readCatalogue(written, decodeTime);
    if (!again.problems.empty()) std::abort();
    if (k58::encodeCatalogue(again.data) != written) std::abort();
    return 0;
}
