#pragma once
// Cameras through libgphoto2: found by polling its autodetection (and, for a folder given as
// a camera, its "Directory Browse" driver), their files listed and downloaded, the shutter
// fired, and tethered frames taken from its event wait. A libgphoto2 camera may not be used
// from two threads at once: every call on one camera goes through that camera's own line of
// work. libgphoto2 offers no PTP pass-through, so these cameras never take the Sony remote
// path (a Sony camera in PC Remote is spoken to by UsbPtpCamera instead).
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "camera/camera_device.h"
#include "camera/camera_worker.h"

namespace k58 {

class GphotoCamera : public CameraDevice {
public:
    // `model` and `port` as libgphoto2's autodetection names them ("Sony Alpha-A7 IV",
    // "usb:001,005"); "Directory Browse" and "disk:/path" for a folder.
    GphotoCamera(Scheduler& scheduler, CameraWorker::Runs runs, std::string model, std::string port);
    ~GphotoCamera() override;

    const std::string& model() const { return model_; }
    const std::string& port() const { return port_; }

    std::string uuid() const override { return "gphoto2:" + port_ + ":" + model_; }
    std::optional<std::string> name() const override { return model_; }
    std::uint16_t usbVendorID() const override { return vendor_; }
    bool canTakePicture() const override { return canCapture_; }
    bool speaksPTP() const override { return false; }
    bool hasOpenSession() const override { return open_; }
    void requestOpenSession() override;
    void requestCloseSession() override;
    std::vector<CameraFile> mediaFiles() const override { return files_; }
    void requestTakePicture() override;
    void requestEnableTethering() override;
    void requestDisableTethering() override;
    void requestDownload(const CameraFile& file, const std::filesystem::path& folder, DownloadDone done) override;
    void sendPTPCommand(std::vector<std::uint8_t> command, std::optional<std::vector<std::uint8_t>> out,
                        PTPDone done) override;

private:
    struct Connection;  // libgphoto2's objects: touched on the line of work only
    void pollEvents();

    Scheduler& scheduler_;
    std::string model_, port_;
    std::uint16_t vendor_ = 0;
    bool canCapture_ = false;
    std::shared_ptr<Connection> connection_;
    std::unique_ptr<CameraWorker> worker_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    bool open_ = false;
    std::vector<CameraFile> files_;
    std::shared_ptr<std::atomic<bool>> tethering_ = std::make_shared<std::atomic<bool>>(false);
};

class GphotoBrowser : public CameraDeviceBrowser {
public:
    struct Options {
        CameraWorker::Runs runs = CameraWorker::Runs::onItsOwnThread;
        // Folders shown as cameras through libgphoto2's directory driver.
        std::vector<std::filesystem::path> folders;
        // How often the autodetection runs while browsing.
        Millis every{2000};
        // Ports another transport has taken ("usb:001,005"); asked on the line of work.
        std::function<bool(const std::string& port)> taken;
        // Without it, only the folders are looked at (no USB autodetection).
        bool usb = true;
        // What the autodetection's answer depends on (the USB devices and the mounts). It runs
        // only when this changes, and once more on the poll after, while a device settles:
        // each run reloads libgphoto2's drivers and its USB driver loses memory every time.
        std::function<std::string()> devices;
        // The autodetection itself: models and their ports.
        std::function<std::vector<std::pair<std::string, std::string>>()> detect;
    };
    GphotoBrowser(Scheduler& scheduler, Options options);
    ~GphotoBrowser() override;

    bool isBrowsing() const override { return browsing_; }
    void start() override;
    void stop() override { browsing_ = false; }

private:
    void poll();
    void found(const std::vector<std::pair<std::string, std::string>>& cameras);

    Scheduler& scheduler_;
    Options options_;
    CameraWorker worker_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    bool browsing_ = false;
    bool polling_ = false;
    std::map<std::string, std::shared_ptr<GphotoCamera>> known_;  // by port and model
    // The last autodetection, and what it was run for; touched only on the line of work.
    struct Detected;
    std::shared_ptr<Detected> detected_;
};

}  // namespace k58
