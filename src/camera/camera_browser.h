#pragma once
// The program's window onto cameras on a cable: finds them through a device browser, opens a
// session on each, keeps the state the camera sheet, the Shoot panel and live view show,
// downloads files, fires shutters and runs tethered shooting, where every new file the
// tethering camera reports is saved into the tether folder and handed to a callback. A Sony
// camera in PC Remote is spoken to in PTP by the program itself: connected, its frames
// fetched and its shutter pressed through its vendor operations.
//
// Main thread only. A camera is identified by its key: its unique identifier, else its name,
// else the empty text. Observed fields notify through the change callback.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "camera/camera_device.h"
#include "camera/camera_task.h"
#include "platform/image.h"
#include "platform/tasks.h"

namespace k58 {

class CameraBrowser : public CameraDeviceDelegate, public CameraDeviceBrowser::Delegate {
public:
    struct Progress {
        std::int64_t done = 0;
        std::int64_t total = 0;
        friend bool operator==(const Progress&, const Progress&) = default;
    };

    struct Options {
        // "--no-cameras" was given: no camera is ever looked for.
        bool noCameras = false;
        // The other programs that can hold a camera; by default read from the process table.
        std::function<std::vector<std::string>()> otherCameraApps;
        // How long a PTP request may go unanswered.
        Millis answerLimit = ptpAnswerLimit;
    };

    CameraBrowser(Scheduler& scheduler, std::unique_ptr<CameraDeviceBrowser> platform, Options options);
    CameraBrowser(Scheduler& scheduler, std::unique_ptr<CameraDeviceBrowser> platform)
        : CameraBrowser(scheduler, std::move(platform), Options()) {}
    ~CameraBrowser() override;
    CameraBrowser(const CameraBrowser&) = delete;
    CameraBrowser& operator=(const CameraBrowser&) = delete;

    // ---- Observed state ----
    // The cameras found so far, in order of arrival.
    const std::vector<std::shared_ptr<CameraDevice>>& cameras() const { return cameras_; }
    // Keys of cameras whose list of files is complete; never emptied.
    const std::set<std::string>& ready() const { return ready_; }
    // False once the system refused access to a camera's USB device (a session failed for
    // want of permission), until a session opens again.
    bool authorized() const { return authorized_; }
    // The running downloadAll's progress.
    const std::optional<Progress>& downloading() const { return downloading_; }
    // The camera shooting tethered; at most one.
    const std::shared_ptr<CameraDevice>& tethering() const { return tethering_; }
    // The last session failure sentence; nothing clears it.
    const std::optional<std::string>& message() const { return message_; }
    // Keys of Sony cameras connected in PC Remote.
    const std::set<std::string>& sonyRemote() const { return sonyRemote_; }
    // Key to the Sony connection's status line.
    const std::map<std::string, std::string>& remoteStatus() const { return remoteStatus_; }

    // Called after every change of an observed field.
    void setOnChange(std::function<void()> changed) { changed_ = std::move(changed); }

    // ---- Not observed ----
    // Key to the file keys of the frames already fetched from that Sony camera.
    const std::map<std::string, std::set<std::string>>& fetched() const { return fetched_; }
    // Keys whose Sony frame fetch runs.
    const std::set<std::string>& fetchingFrames() const { return fetchingFrames_; }
    // Called with every tethered frame saved into the tether folder.
    std::function<void(const std::filesystem::path&)> onTetheredFile;
    // Where tethered frames go; kept after stopTethering.
    const std::optional<std::filesystem::path>& tetherFolder() const { return tetherFolder_; }

    // ---- Keys ----
    static std::string key(const CameraDevice& camera);
    // A file's name, "|" and its size in decimal: the short form of the import signature.
    static std::string fileKey(const std::string& name, std::int64_t size);

    // ---- Operations ----
    bool isBrowsing() const;
    // Starts looking for cameras (not with noCameras); again while browsing changes nothing.
    void start();
    // Stops looking and closes every open session; the list stays.
    void stop();
    // Downloads one file of the camera into the folder (made with its parents); `done` gets
    // the saved file, or none on failure, later on the main thread.
    void download(const std::shared_ptr<CameraDevice>& camera, const CameraFile& file, const std::filesystem::path& folder,
                  std::function<void(std::optional<std::filesystem::path>)> done);
    // Downloads every photo and clip of the camera whose file key is not in `skipping`;
    // `finished` gets the files that arrived, in order of arrival, once.
    void downloadAll(const std::shared_ptr<CameraDevice>& camera, const std::set<std::string>& skipping,
                     const std::filesystem::path& folder, std::function<void(std::vector<std::filesystem::path>)> finished);
    // A Sony remote camera, or one whose shutter the program can fire.
    bool canShoot(const CameraDevice& camera) const;
    void takePicture(const std::shared_ptr<CameraDevice>& camera);
    void startTethering(const std::shared_ptr<CameraDevice>& camera, const std::filesystem::path& folder);
    void stopTethering();
    // The camera's files that are photos, raw files or clips, in the camera's order.
    static std::vector<CameraFile> photos(const CameraDevice& camera);

    // ---- The Sony remote connection ----
    // The handshake after every session opened; marks the camera in sonyRemote on success.
    CameraTask<> connectSonyIfNeeded(std::shared_ptr<CameraDevice> camera);
    // Takes the camera out of sonyRemote and opens its session again a second later.
    void reconnect(const std::shared_ptr<CameraDevice>& camera);
    // Saves every new frame waiting in the camera into the tether folder (at most eight).
    CameraTask<> fetchSonyFrames(std::shared_ptr<CameraDevice> camera, bool waitForNew);
    // Half press, full press, both released.
    CameraTask<> sonyTakePicture(std::shared_ptr<CameraDevice> camera);
    // The live-view picture, decoded; none when no usable frame came.
    CameraTask<std::optional<Image>> sonyLiveFrame(std::shared_ptr<CameraDevice> camera);
    // The scope the browser's own camera work runs in (and anyone's that must end with it).
    CameraScope& scope() { return scope_; }

    // ---- Texts ----
    // "Couldn't open NAME: DESCRIPTION", and, with other programs running, " A and B may be
    // holding it: quit them and try again.".
    static std::string sessionFailure(const std::optional<std::string>& cameraName, const std::string& description,
                                      const std::vector<std::string>& otherApps);
    // The camera sheet's warning of other programs; empty without any.
    static std::string otherAppsWarning(const std::vector<std::string>& otherApps);
    // The refusal shown while authorized is false.
    static const char* const permissionText;
    // The status texts of the Sony connection.
    static const char* const connectingText;
    static const char* const reconnectingText;
    static const char* const connectedText;
    static const char* const noPictureText;

    // ---- CameraDeviceBrowser::Delegate and CameraDeviceDelegate ----
    void browserDidAdd(const std::shared_ptr<CameraDevice>& device) override;
    void browserDidRemove(const std::shared_ptr<CameraDevice>& device) override;
    void deviceDidOpenSession(CameraDevice& device, const std::optional<CameraSessionError>& error) override;
    void deviceDidBecomeReady(CameraDevice& device) override;
    void cameraDidAdd(CameraDevice& device, const std::vector<CameraFile>& files) override;
    void cameraDidReceivePTPEvent(CameraDevice& device, const std::vector<std::uint8_t>& event) override;

private:
    void changed();
    void setStatus(const std::string& key, std::string text);
    std::vector<std::string> otherApps() const;
    // One request with none, one or three parameters (a braced list inside a co_await is a
    // temporary array that GCC 12 can't keep in a coroutine frame).
    PtpRequest request(const std::shared_ptr<CameraDevice>& camera, std::uint16_t op) const;
    PtpRequest request(const std::shared_ptr<CameraDevice>& camera, std::uint16_t op, std::uint32_t param,
                       std::optional<PtpBytes> out = std::nullopt) const;
    PtpRequest request(const std::shared_ptr<CameraDevice>& camera, std::uint16_t op, std::uint32_t a, std::uint32_t b,
                       std::uint32_t c) const;
    CameraTask<bool> press(std::shared_ptr<CameraDevice> camera, std::uint32_t control, bool pressed);
    std::shared_ptr<CameraDevice> shared(CameraDevice& device) const;

    Scheduler& scheduler_;
    std::unique_ptr<CameraDeviceBrowser> platform_;
    Options options_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    std::function<void()> changed_;

    std::vector<std::shared_ptr<CameraDevice>> cameras_;
    std::set<std::string> ready_;
    bool authorized_ = true;
    std::optional<Progress> downloading_;
    std::shared_ptr<CameraDevice> tethering_;
    std::optional<std::string> message_;
    std::set<std::string> sonyRemote_;
    std::map<std::string, std::string> remoteStatus_;
    std::map<std::string, std::set<std::string>> fetched_;
    std::set<std::string> fetchingFrames_;
    std::optional<std::filesystem::path> tetherFolder_;
    // Last: its coroutines end before the fields they use.
    CameraScope scope_;
};

}  // namespace k58
