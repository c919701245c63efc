#pragma once
// The two ways photos come from a camera on a cable into the library: an import of what is
// new on the camera, handed to the card import, and tethered shooting into a dated folder
// that the library watches. The window's model starts them; this is the work that needs no
// window.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "library/date.h"

namespace k58 {

class CameraBrowser;
class CameraDevice;

// A new camera import folder's path in the system's temporary folder: "K-58 camera " and the
// first 6 characters of a new UUID (upper-case hexadecimal). Not created here.
std::filesystem::path cameraImportFolder();

// The file keys ("NAME|SIZE") of the photos imported before, from the catalogue's import
// signatures ("NAME|SIZE|CONTENT", or "NAME|SIZE" as earlier versions stored them).
std::set<std::string> cameraSkipSet(const std::vector<std::string>& imported);

// "Nothing new on NAME." ("the camera" without a name).
std::string nothingNewOn(const std::optional<std::string>& cameraName);

// "Couldn't download the new file from NAME." or "Couldn't download any of the N new files
// from NAME." ("the camera" without a name): new files there were, and none arrived.
std::string noneArrivedFrom(const std::optional<std::string>& cameraName, std::size_t wanted);

// "couldn't download N of the M new files from NAME" ("the camera" without a name): a note
// for the card import's own toast when only some new files arrived.
std::string notDownloaded(const std::optional<std::string>& cameraName, std::size_t missed, std::size_t wanted);

// The tether folder: the import destination, "Tethered", and the day as the import's date
// folders name it ("2026-11-30"): one folder, whatever the locale's separators.
std::filesystem::path tetherFolder(const std::filesystem::path& destination, Date day);

// A folder as the user reads it: the home folder as "~".
std::string shownFolder(const std::filesystem::path& folder);

// "Shooting tethered with NAME: frames land in ~/Pictures/K-58/Tethered/2026-11-30".
std::string tetheringToast(const std::optional<std::string>& cameraName, const std::filesystem::path& folder);

// Hands the downloaded files to the card import; the import calls `copied` once it has
// finished with them (copied, failed, cancelled, or refused them all), on the main thread.
// `note` is empty when every new file arrived, else `notDownloaded(...)` for the import's toast.
using CameraImportHandOver = std::function<void(std::vector<std::filesystem::path> files, std::string note,
                                                std::function<void()> copied)>;

// Downloads the camera's photos and clips never imported (by their file keys) into a new
// camera import folder and hands them over; nothing new shows `toast(nothingNewOn(...))`,
// new files of which none arrived `toast(noneArrivedFrom(...))`, and some that did not arrive
// are named in the hand-over's note. The folder is removed once the import has copied the
// files, never while it may still read them, and at once when nothing arrived. Main thread.
void importFromCamera(CameraBrowser& browser, const std::shared_ptr<CameraDevice>& camera,
                      const std::vector<std::string>& imported, CameraImportHandOver handOver,
                      std::function<void(const std::string&)> toast);

}  // namespace k58
