#pragma once
// A camera browser over the simulated camera, driven by the hand-driven scheduler: nothing
// happens until the test runs the posted work or moves the clock.
#include "camera/camera_browser.h"
#include "camera/simulated_camera.h"
#include "platform/tasks.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace k58::test {

struct CameraRig {
    explicit CameraRig(SimulatedCameraSpec spec = {}, std::vector<std::string> apps = {}) : otherApps(std::move(apps)) {
        auto platform = std::make_unique<SimulatedCameraBrowser>(scheduler);
        usb = platform.get();
        CameraBrowser::Options options;
        options.otherCameraApps = [this] { return otherApps; };
        browser = std::make_unique<CameraBrowser>(scheduler, std::move(platform), options);
        browser->setOnChange([this] { ++changes; });
        if (spec.folder.empty()) spec.folder = frames.path();
        camera = std::make_shared<SimulatedCamera>(scheduler, spec);
    }

    // Plugs the camera in and starts browsing; runs what that sets going, without moving the clock.
    void plugIn() {
        usb->plugIn(camera);
        browser->start();
        run();
    }
    // Runs every posted and worker job until nothing is left (the clock stays).
    void run() { scheduler.settle(); }
    // Moves the clock, running what comes due and the workers.
    void wait(int ms) { scheduler.advance(Millis(ms), true); }

    // Lets every running frame fetch end, moving the clock through its pauses.
    void settleFetch() {
        run();
        for (int i = 0; i < 40 && !browser->fetchingFrames().empty(); ++i) wait(300);
    }

    std::string key() const { return CameraBrowser::key(*camera); }
    std::string status() const {
        auto it = browser->remoteStatus().find(key());
        return it == browser->remoteStatus().end() ? std::string("(none)") : it->second;
    }
    bool connected() const { return browser->sonyRemote().count(key()) > 0; }

    ManualScheduler scheduler;
    TempDir frames;  // what the camera's shutter makes
    TempDir tether;  // where tethered frames go
    std::vector<std::string> otherApps;
    SimulatedCameraBrowser* usb = nullptr;
    std::unique_ptr<CameraBrowser> browser;
    std::shared_ptr<SimulatedCamera> camera;
    int changes = 0;
};

}  // namespace k58::test
