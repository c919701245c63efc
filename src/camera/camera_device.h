#pragma once
// One camera on a cable, whatever speaks to it: libgphoto2, our own PTP over USB for a Sony
// camera in PC Remote, or the simulated camera. The camera browser sees only this interface.
//
// Requests return at once. What they lead to comes back later: session results, a complete
// catalogue, new files and PTP events through the delegate, always on the main thread (the
// scheduler's); download and PTP completions exactly once each, on any thread. Each
// implementation serialises the calls on one camera itself.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace k58 {

class CameraDevice;

// A file on the camera.
struct CameraFile {
    std::string name;       // as the camera names it: untrusted, never used as a path as it stands
    std::int64_t size = 0;  // bytes
    std::string folder;     // where the camera keeps it (its own path), opaque to the browser
    friend bool operator==(const CameraFile&, const CameraFile&) = default;
};

// Why a session did not open.
struct CameraSessionError {
    std::string description;  // one sentence
    bool permission = false;  // the system refused access to the device (a udev rule is missing)
};

class CameraDeviceDelegate {
public:
    virtual ~CameraDeviceDelegate() = default;
    virtual void deviceDidOpenSession(CameraDevice& device, const std::optional<CameraSessionError>& error) = 0;
    virtual void deviceDidCloseSession(CameraDevice&) {}
    // The list of media files is complete.
    virtual void deviceDidBecomeReady(CameraDevice& device) = 0;
    // The camera added files (a tethered frame).
    virtual void cameraDidAdd(CameraDevice& device, const std::vector<CameraFile>& files) = 0;
    // A PTP event container, as the camera sent it.
    virtual void cameraDidReceivePTPEvent(CameraDevice& device, const std::vector<std::uint8_t>& event) = 0;
};

class CameraDevice : public std::enable_shared_from_this<CameraDevice> {
public:
    virtual ~CameraDevice() = default;

    // Identity: a unique identifier string when the device gives one, else empty.
    virtual std::string uuid() const = 0;
    virtual std::optional<std::string> name() const = 0;
    virtual std::uint16_t usbVendorID() const = 0;
    // The camera fires its shutter on requestTakePicture.
    virtual bool canTakePicture() const = 0;
    // PTP commands reach the camera through sendPTPCommand (libgphoto2 passes none through).
    virtual bool speaksPTP() const { return true; }

    // The delegate told of this camera; main thread. Cleared with nullptr.
    void setDelegate(CameraDeviceDelegate* delegate) { delegate_ = delegate; }
    CameraDeviceDelegate* delegate() const { return delegate_; }

    virtual bool hasOpenSession() const = 0;
    virtual void requestOpenSession() = 0;
    virtual void requestCloseSession() = 0;
    // The files on the camera, once the session is open (complete when the delegate heard
    // that the camera became ready); main thread.
    virtual std::vector<CameraFile> mediaFiles() const = 0;

    virtual void requestTakePicture() = 0;
    virtual void requestEnableTethering() = 0;
    virtual void requestDisableTethering() = 0;

    // Saves the file into `folder` under a free name made from its camera name (never over
    // an existing file; written whole before it is named); `done` gets the saved file, or
    // none and a sentence.
    using DownloadDone = std::function<void(std::optional<std::filesystem::path> saved, std::string error)>;
    virtual void requestDownload(const CameraFile& file, const std::filesystem::path& folder, DownloadDone done) = 0;

    // Sends a PTP command container (with an outgoing data phase when given); `done` gets
    // the incoming data phase and the response container (either empty when missing) and
    // the error, if any. A device that does not speak PTP completes at once with an error.
    using PTPDone = std::function<void(std::vector<std::uint8_t> data, std::vector<std::uint8_t> response,
                                       std::optional<std::string> error)>;
    virtual void sendPTPCommand(std::vector<std::uint8_t> command, std::optional<std::vector<std::uint8_t>> out,
                                PTPDone done) = 0;

private:
    CameraDeviceDelegate* delegate_ = nullptr;
};

// Finds cameras: tells its delegate of cameras found and gone, on the main thread.
class CameraDeviceBrowser {
public:
    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void browserDidAdd(const std::shared_ptr<CameraDevice>& device) = 0;
        virtual void browserDidRemove(const std::shared_ptr<CameraDevice>& device) = 0;
    };

    virtual ~CameraDeviceBrowser() = default;
    void setDelegate(Delegate* delegate) { delegate_ = delegate; }
    Delegate* delegate() const { return delegate_; }
    virtual bool isBrowsing() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;

private:
    Delegate* delegate_ = nullptr;
};

}  // namespace k58
