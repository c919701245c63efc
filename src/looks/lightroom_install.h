#pragma once
// Putting a look's Camera Raw profile and preset where Adobe's applications read them, or
// into a folder of the user's choice, and installing the Lightroom Classic plug-in.
//
// Camera Raw and Lightroom do not run on Linux, but their files are plain: they are written
// under a root folder of our own (the setting "lightroom.folder", by default "Lightroom" in
// the support folder) with the folder names Adobe's applications use, "Adobe/CameraRaw/
// Settings/K-58" and "Adobe/Lightroom/Modules", ready to be copied to the Mac or PC
// that runs them (or the root pointed at a synced folder). QUILLFERN_CAMERARAW and
// QUILLFERN_LRMODULES name other destinations outright.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "looks/lightroom_xmp.h"

namespace k58::Lightroom {

// The setting that names the root folder.
inline constexpr const char* rootSetting = "lightroom.folder";

// A look name or group as a file or folder name: every "/" and then every ":" made "-";
// spaces, dots and letter case stay. A name of "." or ".." (which would name the folder
// itself or its parent) has its dots made "-" too, so nothing leaves the folder it is
// written into.
std::string safeName(std::string_view name);

// The root of the Adobe folders: the setting when it names an absolute folder, else the
// support folder's "Lightroom". Evaluated on every call.
std::filesystem::path root();

// The Camera Raw settings folder: QUILLFERN_CAMERARAW as it stands when set, else
// root() / "Adobe/CameraRaw/Settings/K-58".
std::filesystem::path cameraRawSettings();
// The folder earlier versions wrote under root() in its place, named "Quillfern"; none when
// QUILLFERN_CAMERARAW is set.
std::optional<std::filesystem::path> formerCameraRawSettings();

// Lightroom Classic's modules folder: QUILLFERN_LRMODULES when set, else
// root() / "Adobe/Lightroom/Modules".
std::filesystem::path modulesFolder();

// Writes the package's profile and preset, both as safe(name) + ".xmp", into
// "Lightroom Profiles/<safe group>" and "Lightroom Presets/<safe group>" of the settings
// folder (atomically, replacing files of that name). A former settings folder is first
// renamed to the new one when there is no new one yet, so the looks written before stay
// beside the new ones. Returns the profile's path. Throws QuillfernError; a profile
// written before a failing preset stays.
std::filesystem::path install(const Package& package, std::string_view name);

// Writes the look into destination / safe(name): the cube as safe(name) + ".cube" (titled
// with the name as it stands), the profile as safe(name) + " – Lightroom profile.xmp" and
// the preset as safe(name) + " – Lightroom preset.xmp". Returns that folder. Throws
// QuillfernError at the first step that fails; files written before it stay.
std::filesystem::path exportFolder(const Package& package, std::string_view name, const std::vector<float>& cube,
                                   int n, const std::filesystem::path& destination);

// The plug-in's message when this copy carries none.
inline constexpr const char* noPluginMessage = "The Lightroom plugin isn't in this copy of K-58.";
// The plug-in's folder name, and the one earlier versions installed it under.
inline constexpr const char* pluginName = "K-58.lrplugin";
inline constexpr const char* formerPluginName = "Quillfern.lrplugin";

// The plug-in folder among the program's resources: beside the installed looks
// ("share/k58"), in the source tree's "resources/Lightroom", or "k58" in the XDG data
// folders; none when no copy holds an "Info.lua".
std::optional<std::filesystem::path> pluginSource();

// Copies the plug-in into modulesFolder() / "K-58.lrplugin", replacing what is there (a
// folder or a file) only once the new copy is complete, then removes a copy installed
// under the former name (Lightroom would find the plug-in twice). Returns the installed
// folder.
// Throws QuillfernError(noPluginMessage) without creating anything when `plugin` is none.
std::filesystem::path installClassicPlugin(const std::optional<std::filesystem::path>& plugin = pluginSource());

}  // namespace k58::Lightroom
