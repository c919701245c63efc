#pragma once
// Export presets: named lists of outputs, each output a file per photo with its options,
// subfolder, file-name template and watermark. Five built-ins are made in code; the user's
// own live in "Export presets.json" in the support folder.
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/export_options.h"
#include "engine/watermark.h"
#include "platform/uuid.h"

namespace k58 {

struct ExportOutput {
    Uuid id = Uuid::random();
    ExportOptions options;
    std::string subfolder;
    std::string naming = "{name}";
    Watermark watermark;

    // "JPEG, sRGB (web), 2048 px, sharpened for screen → Web/".
    std::string summary() const;
    // The same for a clip, which takes only the codec, size and subfolder: "ProRes 422, full size".
    std::string clipSummary() const;
    bool operator==(const ExportOutput&) const = default;
};

struct ExportPreset {
    Uuid id = Uuid::random();
    std::string name;
    std::vector<ExportOutput> outputs;
    bool builtIn = false;

    // Instagram, Web, Print, Client proofs, Full size + web; built afresh at every call.
    static std::vector<ExportPreset> builtIns();
    bool operator==(const ExportPreset&) const = default;
};

nlohmann::json toJson(const ExportOutput& output);
nlohmann::json toJson(const ExportPreset& preset);
// Strict: every key present with its type (throws jsonread::JsonDecodeError).
ExportOutput exportOutputFromJson(const nlohmann::json& value);
ExportPreset exportPresetFromJson(const nlohmann::json& value);

// "Export presets.json": the user's presets only, compact.
struct ExportPresetStore {
    static std::filesystem::path file();
    // The presets of the file in its order. Read entry by entry, so one damaged preset loses
    // only itself (each logged); a missing or unreadable file gives none.
    static std::vector<ExportPreset> load(const std::filesystem::path& file = ExportPresetStore::file());
    // Writes the presets that are not built in. A file that did not read whole is set aside
    // as "Export presets.json (damaged)" first, so nothing the user made is lost. Failures are
    // logged, never thrown.
    static void save(const std::vector<ExportPreset>& presets,
                     const std::filesystem::path& file = ExportPresetStore::file());
    // The built-ins followed by the user's presets.
    static std::vector<ExportPreset> all(const std::filesystem::path& file = ExportPresetStore::file());
};

// The preset a name picks: the first whose name equals it ignoring case, else (when
// `containing`) the first whose name contains it ignoring case; none otherwise.
const ExportPreset* findPreset(const std::vector<ExportPreset>& presets, const std::string& name, bool containing);

// The presets' names for a message that refuses a name: "Instagram, Web, Print".
std::string presetNames(const std::vector<ExportPreset>& presets);

}  // namespace k58
