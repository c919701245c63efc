#include "camera/camera_import.h"

#include "camera/camera_browser.h"
#include "platform/uuid.h"

#include <ctime>

namespace k58 {

namespace fs = std::filesystem;

fs::path cameraImportFolder() {
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    if (ec) temp = "/tmp";
    return temp / ("K-58 camera " + Uuid::random().text().substr(0, 6));
}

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

std::string nothingNewOn(const std::optional<std::string>& cameraName) {
    return "Nothing new on " + (cameraName && !cameraName->empty() ? *cameraName : std::string("the camera")) + ".";
}

fs::path tetherFolder(const fs::path& destination, Date day) {
    const std::tm t = day.local();
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &t);
    return destination / "Tethered" / text;
}

std::string tetheringToast(const std::optional<std::string>& cameraName, const fs::path& folder) {
    return "Shooting tethered with " + (cameraName && !cameraName->empty() ? *cameraName : std::string("the camera")) +
           ": frames land in \u201C" + folder.filename().string() + "\u201D";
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
    browser.downloadAll(camera, cameraSkipSet(imported), folder,
                        [name, handOver = std::move(handOver), toast = std::move(toast), remove](std::vector<fs::path> files) {
                            if (files.empty()) {
                                remove();
                                if (toast) toast(nothingNewOn(name));
                                return;
                            }
                            handOver(std::move(files), remove);
                        });
}

}  // namespace k58
