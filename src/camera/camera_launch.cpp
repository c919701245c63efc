/*
 * Reads the camera options from the arguments and builds the browser they ask for. The simulated
 * camera replaces the system browser altogether, while noCameras is only passed on as an option of
 * the CameraBrowser built on top.
 */
#include "camera/camera_launch.h"

#include "camera/camera_browser.h"
#include "camera/simulated_camera.h"
#include "camera/usb_ptp_camera.h"

namespace k58 {

CameraLaunch cameraLaunch(const std::vector<std::string>& arguments) {
    CameraLaunch launch;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--no-cameras") launch.noCameras = true;
        if (arguments[i] != "--simulated-camera") continue;
        launch.simulatedCamera = true;
        // In "--simulated-camera --no-cameras" the second word is no folder, and the next turn of
        // the loop reads it as an option. When the option is repeated, the last folder given
        // stays.
        if (i + 1 < arguments.size() && arguments[i + 1].rfind("--", 0) != 0) launch.simulated = arguments[i + 1];
    }
    return launch;
}

std::unique_ptr<CameraDeviceBrowser> cameraDeviceBrowser(Scheduler& scheduler, const CameraLaunch& launch) {
    if (!launch.simulatedCamera) return std::make_unique<SystemCameraBrowser>(scheduler);
    auto browser = std::make_unique<SimulatedCameraBrowser>(scheduler);
    SimulatedCameraSpec spec;
    spec.name = std::string("ILCE-7M4 (simulated)");
    if (launch.simulated) spec.folder = *launch.simulated;
    browser->plugIn(std::make_shared<SimulatedCamera>(scheduler, spec));
    return browser;
}

std::unique_ptr<CameraBrowser> makeCameraBrowser(Scheduler& scheduler, const CameraLaunch& launch) {
    CameraBrowser::Options options;
    options.noCameras = launch.noCameras;
    return std::make_unique<CameraBrowser>(scheduler, cameraDeviceBrowser(scheduler, launch), options);
}

}  // namespace k58
