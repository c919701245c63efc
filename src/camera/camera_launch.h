#pragma once
// Which cameras the program looks for, from its launch options.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/tasks.h"

namespace k58 {

class CameraBrowser;
class CameraDeviceBrowser;

struct CameraLaunch {
    // "--no-cameras": none is ever looked for.
    bool noCameras = false;
    // "--simulated-camera [FOLDER]": one simulated Sony camera in PC Remote is plugged in in
    // place of the USB cable, for a demonstration; its shutter makes the photos of FOLDER in
    // turn (pictures of its own without one) and its live view shows a moving picture.
    std::optional<std::filesystem::path> simulated;
    bool simulatedCamera = false;
};

// The options among the program's arguments; a FOLDER is the argument after
// "--simulated-camera" when that does not start with "--".
CameraLaunch cameraLaunch(const std::vector<std::string>& arguments);

// The device browser the options ask for: the simulated camera, or the USB cable (our own
// PTP for Sony cameras in PC Remote, libgphoto2 for the others).
std::unique_ptr<CameraDeviceBrowser> cameraDeviceBrowser(Scheduler& scheduler, const CameraLaunch& launch);

// A camera browser over that device browser, with "--no-cameras" honoured.
std::unique_ptr<CameraBrowser> makeCameraBrowser(Scheduler& scheduler, const CameraLaunch& launch);

}  // namespace k58
