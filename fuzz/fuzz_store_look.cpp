// Feeds arbitrary bytes to the reader of a saved look's "look.json" (with a small valid
// table beside it) through the listing of the user's looks: never a crash, only looks
// that read or none, and what reads writes and reads back the same.
#include "looks/cube_file.h"
#include "looks/look_library.h"

#include <cstdlib>
#include <new>
#include <nlohmann/json.hpp>
#include <vector>

#include "store_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    k58::fuzz::privateSupport();
    const auto folder = k58::LookLibrary::myLooksDirectory() / "Fuzzed";
    static const bool cubes = [&] {
        std::vector<float> values;
        for (int b = 0; b < 2; ++b)
            for (int g = 0; g < 2; ++g)
                for (int r = 0; r < 2; ++r) values.insert(values.end(), {float(r), float(g), float(b), 1.0f});
        k58::LookLibrary::writeCube(values, 2, "Fuzz", folder / "look.cube");
        k58::LookLibrary::writeCube(values, 2, "Fuzz", folder / "base.cube");
        return true;
    }();
    (void)cubes;
    k58::fuzz::put(folder / "look.json", k58::fuzz::text(data, size));
    std::vector<k58::Look> looks;
    try {
        looks = k58::LookLibrary::mine();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        // A look folder that does not read is the listing's to report.
    }
    for (const auto& look : looks) {
        const auto entry = k58::LookLibrary::entry(look);
        if (!entry) std::abort();
        const nlohmann::json j = nlohmann::json::parse(toJson(*entry).dump());
        if (!(k58::LookLibrary::fromJson(j, static_cast<k58::LookLibrary::SavedEntry*>(nullptr)) == *entry))
            std::abort();
    }
    return 0;
}
