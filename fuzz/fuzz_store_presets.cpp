// Feeds arbitrary bytes to the presets store as "Presets.json": each preset that reads must
// write and read back the same; the rest are left out, never a crash.
#include "edit/presets.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "store_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    k58::fuzz::privateSupport();
    k58::fuzz::put(k58::PresetStore::file(), k58::fuzz::text(data, size));
    for (const auto& preset : k58::PresetStore::load()) {
        const nlohmann::json j = nlohmann::json::parse(toJson(preset).dump());
        if (!(k58::fromJson(j, static_cast<k58::EditPreset*>(nullptr)) == preset)) std::abort();
    }
    return 0;
}
