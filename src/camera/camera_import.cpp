/*
 * Carries out a camera import and words the messages and folder names that imports and tethered
 * shooting show. importFromCamera builds a skip set from the stored signatures, counts what is
 * new, and downloads it into a temporary folder of its own. The number of files that arrive then
 * decides between a toast and a hand-over. Ownership of the cleanup follows the same split: it
 * runs here when nothing arrived, otherwise the receiver of the files gets it.
 */
#include "camera/camera_import.h"

#include "camera/camera_browser.h"
#include "platform/uuid.h"

#include <cstdlib>
#include <ctime>

namespace k58 {

namespace fs = std::filesystem;

fs::path cameraImportFolder() {
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    if (ec) temp = "/tmp";
    return temp / ("K-58 camera " + Uuid::random().text().substr(0, 6));
}

// Cuts each signature before its second bar: "DSC1.ARW|100|ab" has bars at 8 and 12, so the key is
// its first 12 characters, "DSC1.ARW|100". With one bar the second find gives npos and substr
// keeps the whole text; with none the entry is skipped.
std::set<std::string> cameraSkipSet(const std::vector<std::string>& imported) {
    std::set<std::string> keys;
    for (const std::string& signature : imported) {
        const std::size_t first = signature.find('|');
        if (first == std::string::npos) continue;
        const std::size_t second = signature.find('|', first + 1);
        keys.insert(signature.substr(0, second));
    }
    return keys;
}

namespace {
std::string cameraCalled(const std::optional<std::string>& cameraName) {
    return cameraName && !cameraName->empty() ? *cameraName : std::string("the camera");
}
}  // namespace

std::string nothingNewOn(const std::optional<std::string>& cameraName) {
    return "Nothing new on " + cameraCalled(cameraName) + ".";
}

std::string noneArrivedFrom(const std::optional<std::string>& cameraName, std::size_t wanted) {
    const std::string from = cameraCalled(cameraName);
    if (wanted == 1) return "Couldn't download the new file from " + from + ".";
    return "Couldn't download any of the " + std::to_string(wanted) + " new files from " + from + ".";
}

std::string notDownloaded(const std::optional<std::string>& cameraName, std::size_t missed, std::size_t wanted) {
    return "couldn't download " + std::to_string(missed) + " of the " + std::to_string(wanted) + " new files from " +
           cameraCalled(cameraName);
}

fs::path tetherFolder(const fs::path& destination, Date day) {
    // The day is taken in local time, so the folder changes at the user's midnight.
    const std::tm t = day.local();
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &t);
    return destination / "Tethered" / text;
}

std::string shownFolder(const fs::path& folder) {
    const std::string path = folder.lexically_normal().string();
    const char* home = std::getenv("HOME");
    if (!home || !*home) return path;
    // Normalising keeps a trailing slash, which would defeat the test for a slash just after the
    // home path.
    std::string h = fs::path(home).lexically_normal().string();
    while (h.size() > 1 && h.back() == '/') h.pop_back();
    // The slash must follow the prefix directly: with the home "/home/ann", "/home/anna/x" stays
    // as it is, while "/home/ann/x" becomes "~/x". A home of "/" shortens nothing.
    if (h.size() > 1 && path.size() > h.size() && path.compare(0, h.size(), h) == 0 && path[h.size()] == '/')
        return "~" + path.substr(h.size());
    return path;
}

std::string tetheringToast(const std::optional<std::string>& cameraName, const fs::path& folder) {
    // The whole path: the day's folder alone does not say where to find it again.
    return "Shooting tethered with " + cameraCalled(cameraName) +
           ": frames land in " + shownFolder(folder);
}

void importFromCamera(CameraBrowser& browser, const std::shared_ptr<CameraDevice>& camera,
                      const std::vector<std::string>& imported, CameraImportHandOver handOver,
                      std::function<void(const std::string&)> toast) {
    const fs::path folder = cameraImportFolder();
    const std::optional<std::string> name = camera->name();
    // The folder is ours alone: what a failed download left is removed with it.
    auto remove = [folder] {
        std::error_code ec;
        fs::remove_all(folder, ec);
    };
    // The count and the download use the same set, so `wanted` is comparable with the number of
    // files that arrive.
    const std::set<std::string> skipping = cameraSkipSet(imported);
    std::size_t wanted = 0;
    for (const CameraFile& f : CameraBrowser::photos(*camera)) wanted += !skipping.count(CameraBrowser::fileKey(f.name, f.size));
    browser.downloadAll(camera, skipping, folder,
                        [name, wanted, handOver = std::move(handOver), toast = std::move(toast), remove](std::vector<fs::path> files) {
                            if (files.empty()) {
                                // No one else receives `remove` on this path, so the folder has to
                                // go here.
                                remove();
                                // A camera unplugged mid-import is not one with nothing new:
                                // told so, the user might clear a card that was never copied.
                                if (toast) toast(wanted == 0 ? nothingNewOn(name) : noneArrivedFrom(name, wanted));
                                return;
                            }
                            // Said in the import's own toast, so one toast does not replace the other
                            // and a card with files never copied is not taken for a copied one.
                            const std::size_t missed = wanted > files.size() ? wanted - files.size() : 0;
                            std::string note = missed ? notDownloaded(name, missed, wanted) : std::string();
                            // `remove` is passed on uncalled, because the files are still to be
                            // read from the folder.
                            handOver(std::move(files), std::move(note), remove);
                        });
}

}  // namespace k58
