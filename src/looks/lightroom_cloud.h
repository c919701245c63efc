#pragma once
// The hand-off to the Lightroom desktop application, which takes profiles and presets only
// through its own import: the looks' XMP files in one zip, each look also installed for
// Lightroom Classic and Photoshop, and a record of what was written for the sheet that says
// how to import it.
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "colour/look.h"
#include "looks/lightroom_xmp.h"
#include "platform/uuid.h"

namespace k58 {

// A finished hand-off.
struct LightroomHandoff {
    Uuid id = Uuid::random();    // new for every hand-off
    std::string title;           // "My Looks", or the one look's name
    std::string group;           // where the presets appear in Lightroom
    std::filesystem::path zip;
    int count = 0;               // looks in the zip
    friend bool operator==(const LightroomHandoff&, const LightroomHandoff&) = default;
};

namespace Lightroom {

// The title of a hand-off of all the user's looks, and the group of one whose looks are
// filed under several groups.
inline constexpr const char* allLooksTitle = "My Looks";
inline constexpr const char* mixedGroup = "K-58";
// The message of a zip that could not be written.
inline constexpr const char* zipFailedMessage = "Couldn't write the file for Lightroom.";

// Where the zips go: the support folder's "Lightroom imports" in a support or test run
// (QUILLFERN_SUPPORT set), else the user's downloads folder. Evaluated on every call.
std::filesystem::path importFolder();

// The Lightroom desktop application; it does not exist for Linux, so always none.
std::optional<std::filesystem::path> cloudApp();

// The zip's file name for a name: safe(name) + " – K-58 for Lightroom.zip".
std::string zipName(std::string_view name);

// The base names of the files of each look, in order: the safe name, made unique without
// regard to letter case with " 2", " 3"… (each try from the safe name again).
std::vector<std::string> uniqueBaseNames(const std::vector<std::string>& names);

// Writes one zip of every package as base + " – profile.xmp" and base + " – preset.xmp" at
// its top level, into importFolder() / zipName(named), replacing an older one. Returns its
// path. Throws QuillfernError: the folder's error, or zipFailedMessage.
std::filesystem::path importZip(const std::vector<std::pair<Package, std::string>>& packages, std::string_view named);

// The group a hand-off names: the looks' one Lightroom group, or "K-58" when they have
// several (or none).
std::string handoffGroup(const std::vector<Look>& looks);

// Progress of a hand-off: the fraction done and the look just made (one call at a time, from
// the threads that make the looks' tables), then 1 and "Done".
using HandoffProgress = std::function<void(double fraction, const std::string& status)>;

// The hand-off of the given looks (the user's own, in order): each made into a package with
// its Lightroom group, installed (a failed install is passed over: the look still goes in
// the zip and is counted) and zipped as "My Looks". None when there are no looks or the
// stop is requested (nothing is zipped then). Throws the zip's QuillfernError.
std::optional<LightroomHandoff> handOffLooks(const std::vector<Look>& looks, const HandoffProgress& progress = {},
                                             std::stop_token stop = {});

// The hand-off of one package: installed, then zipped under the look's name; count 1.
// Throws the install's or the zip's QuillfernError.
LightroomHandoff handOffPackage(const Package& package, std::string_view name);

}  // namespace Lightroom
}  // namespace k58
