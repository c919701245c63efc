// Feeds arbitrary bytes to the export presets' store as "Export presets.json": each preset
// that reads must write and read back the same; the rest are left out, never a crash.
#include "export/export_preset.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "store_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = k58::fuzz::privateSupport() / "export" / "Export presets.json";
    k58::fuzz::put(file, k58::fuzz::text(data, size));
    for (const auto& preset : k58::ExportPresetStore::load(file)) {
        const nlohmann::json j = nlohmann::json::parse(toJson(preset).dump());
        if (!(k58::exportPresetFromJson(j) == preset)) std::abort();
    }
    return 0;
}
