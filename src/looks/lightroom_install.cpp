#include "looks/lightroom_install.h"

#include <cstdlib>
#include <system_error>

#include "colour/lut_builder.h"
#include "edit/prefs.h"
#include "looks/cube_file.h"
#include "looks/look_library.h"
#include "platform/defaults_store.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/uuid.h"

namespace k58::Lightroom {

namespace fs = std::filesystem;

namespace {

// The en dash of generated file names, between spaces.
constexpr std::string_view kDashLightroomInstall = " \u2013 ";

std::optional<fs::path> environmentFolder(const char* variable) {
    const char* value = std::getenv(variable);
    if (!value || !*value) return std::nullopt;
    return fs::path(value);
}

void makeFolder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec))
        throw QuillfernError("Couldn't make the folder " + folder.filename().string() + ": " +
                             (ec ? ec.message() : std::string("something else is there")) + ".");
}

// Copies a folder's folders and regular files (links are left out) into `to`.
void copyTree(const fs::path& from, const fs::path& to) {
    makeFolder(to);
    std::error_code ec;
    for (auto it = fs::directory_iterator(from, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::file_status status = it->symlink_status(ec);
        if (ec) break;
        const fs::path target = to / it->path().filename();
        if (fs::is_directory(status)) copyTree(it->path(), target);
        else if (fs::is_regular_file(status)) {
            fs::copy_file(it->path(), target, ec);
            if (ec) break;
        }
    }
    if (ec) throw QuillfernError("Couldn't copy the Lightroom plugin: " + ec.message() + ".");
}

}  // namespace

std::string safeName(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c == '/') c = '-';
    for (char& c : out)
        if (c == ':' || c == '\0') c = '-';
    if (out == "." || out == "..") out.assign(out.size(), '-');
    return out;
}

fs::path root() {
    if (auto chosen = Prefs::shared().text(rootSetting); chosen && !chosen->empty()) {
        fs::path folder(*chosen);
        if (folder.is_absolute()) return folder;
    }
    return supportDirectory() / "Lightroom";
}

fs::path cameraRawSettings() {
    if (auto folder = environmentFolder("QUILLFERN_CAMERARAW")) return *folder;
    return root() / "Adobe" / "CameraRaw" / "Settings" / "K-58";
}

std::optional<fs::path> formerCameraRawSettings() {
    if (environmentFolder("QUILLFERN_CAMERARAW")) return std::nullopt;
    return root() / "Adobe" / "CameraRaw" / "Settings" / "Quillfern";
}

fs::path modulesFolder() {
    if (auto folder = environmentFolder("QUILLFERN_LRMODULES")) return *folder;
    return root() / "Adobe" / "Lightroom" / "Modules";
}

fs::path install(const Package& package, std::string_view name) {
    const fs::path settings = cameraRawSettings();
    std::error_code ec;
    if (const auto former = formerCameraRawSettings();
        former && fs::is_directory(*former, ec) && !fs::exists(fs::symlink_status(settings, ec))) {
        fs::rename(*former, settings, ec);
        if (ec) logLine("couldn't rename " + former->string() + " to " + settings.filename().string() + ": " + ec.message());
    }
    const std::string group = safeName(package.profileGroup);
    const fs::path profiles = settings / "Lightroom Profiles" / group;
    const fs::path presets = settings / "Lightroom Presets" / group;
    makeFolder(profiles);
    makeFolder(presets);
    const std::string file = safeName(name) + ".xmp";
    writeFileAtomically(profiles / file, package.profile);
    writeFileAtomically(presets / file, package.preset);
    return profiles / file;
}

fs::path exportFolder(const Package& package, std::string_view name, const std::vector<float>& cube, int n,
                      const fs::path& destination) {
    const std::string safe = safeName(name);
    const fs::path folder = destination / safe;
    makeFolder(folder);
    // A cube that leaves the program carries no NaN and nothing outside 0…1.
    std::vector<float> sold = cube;
    LUTBuilder::sanitiseForExport(sold, n);
    LookLibrary::writeCube(sold, n, name, folder / (safe + ".cube"));
    writeFileAtomically(folder / (safe + std::string(kDashLightroomInstall) + "Lightroom profile.xmp"), package.profile);
    writeFileAtomically(folder / (safe + std::string(kDashLightroomInstall) + "Lightroom preset.xmp"), package.preset);
    return folder;
}

std::optional<fs::path> pluginSource() {
    std::vector<fs::path> candidates;
    std::error_code ec;
    const fs::path exe = fs::canonical("/proc/self/exe", ec);
    if (!ec) {
        fs::path folder = exe.parent_path();
        candidates.push_back(folder.parent_path() / "share" / "k58" / pluginName);
        for (int i = 0; i < 6 && !folder.empty(); ++i) {
            candidates.push_back(folder / "resources" / "Lightroom" / pluginName);
            if (folder == folder.parent_path()) break;
            folder = folder.parent_path();
        }
    }
    for (const fs::path& d : LookLibrary::dataFolders())
        if (d.is_absolute()) candidates.push_back(d / "k58" / pluginName);
    for (const fs::path& c : candidates)
        if (fs::is_regular_file(c / "Info.lua", ec)) return c;
    return std::nullopt;
}

fs::path installClassicPlugin(const std::optional<fs::path>& plugin) {
    if (!plugin) throw QuillfernError(noPluginMessage);
    const fs::path modules = modulesFolder();
    makeFolder(modules);
    const fs::path target = modules / pluginName;
    // The new copy is made complete beside the old one, and only then takes its place.
    const fs::path fresh = modules / ("." + std::string(pluginName) + ".k58tmp-" + Uuid::random().text().substr(0, 8));
    std::error_code ec;
    try {
        copyTree(*plugin, fresh);
    } catch (...) {
        fs::remove_all(fresh, ec);
        throw;
    }
    if (fs::exists(fs::symlink_status(target, ec))) {
        fs::remove_all(target, ec);
        if (ec) {
            const std::string reason = ec.message();
            fs::remove_all(fresh, ec);
            throw QuillfernError("Couldn't replace the Lightroom plugin that is there: " + reason + ".");
        }
    }
    fs::rename(fresh, target, ec);
    if (ec) {
        const std::string reason = ec.message();
        fs::remove_all(fresh, ec);
        throw QuillfernError("Couldn't install the Lightroom plugin: " + reason + ".");
    }
    if (const fs::path former = modules / formerPluginName; fs::exists(fs::symlink_status(former, ec))) {
        fs::remove_all(former, ec);
        if (ec) logLine("couldn't remove the earlier Lightroom plugin " + former.string() + ": " + ec.message());
    }
    return target;
}

}  // namespace k58::Lightroom
