#pragma once
// A camera in the program itself, for tests and demonstrations: it answers PTP as a Sony
// camera in PC Remote does (device information listing 0x9201, the connection steps with
// 0x2001, the frame-added event 0xC201 after its shutter fires, the newest frame at
// 0xFFFFC001 and a live-view JPEG at 0xFFFFC002) and serves files from a folder, or, in its
// ordinary mode, behaves as a camera libgphoto2 reads: media files, downloads, a shutter and
// tethered frames. Every answer comes through the scheduler, so a test drives it with the
// hand-driven clock. Any step can be told to refuse, answer without a response, fail or
// never answer.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "camera/camera_device.h"
#include "camera/ptp.h"
#include "platform/image.h"
#include "platform/tasks.h"

namespace k58 {

struct SimulatedCameraSpec {
    std::string uuid = "5D3C2A10-0000-4000-8000-00000000C58A";
    std::optional<std::string> name = std::string("ILCE-7M4");
    std::uint16_t vendor = 0x054C;
    // Answers as a Sony camera in PC Remote: lists 0x9201. Off: an ordinary camera whose
    // device information offers no remote connection.
    bool sonyRemote = true;
    // An ordinary camera's shutter (a Sony in PC Remote fires through 0x9207 alone).
    bool canTakePicture = true;
    // The files it serves: the media files of an ordinary camera, and the frames each
    // shutter release makes (in name order, over and over).
    std::filesystem::path folder;
    // The live-view picture.
    Extent liveSize{960, 640};
};

class SimulatedCamera : public CameraDevice {
public:
    SimulatedCamera(Scheduler& scheduler, SimulatedCameraSpec spec);
    ~SimulatedCamera() override;

    // ---- CameraDevice ----
    std::string uuid() const override { return spec_.uuid; }
    std::optional<std::string> name() const override { return spec_.name; }
    std::uint16_t usbVendorID() const override { return spec_.vendor; }
    bool canTakePicture() const override { return !spec_.sonyRemote && spec_.canTakePicture; }
    bool hasOpenSession() const override { return open_; }
    void requestOpenSession() override;
    void requestCloseSession() override;
    std::vector<CameraFile> mediaFiles() const override;
    void requestTakePicture() override;
    void requestEnableTethering() override { tethering_ = true; }
    void requestDisableTethering() override { tethering_ = false; }
    void requestDownload(const CameraFile& file, const std::filesystem::path& folder, DownloadDone done) override;
    void sendPTPCommand(std::vector<std::uint8_t> command, std::optional<std::vector<std::uint8_t>> out,
                        PTPDone done) override;

    // ---- What a test makes it do ----

    // How one kind of request is answered instead of the usual way.
    struct Answer {
        enum class Kind { refuse, noResponse, error, silent };
        Kind kind = Kind::refuse;
        std::uint16_t code = ptpcode::generalError;  // for refuse
        std::string error;                           // for error (sent with no response)
        static Answer refused(std::uint16_t code) { return {Kind::refuse, code, {}}; }
        static Answer noResponse() { return {Kind::noResponse, 0, {}}; }
        static Answer failed(std::string error) { return {Kind::error, 0, std::move(error)}; }
        static Answer silent() { return {Kind::silent, 0, {}}; }
    };
    // Requests of `op` (with `param` as their first parameter, when given) get `answer`
    // the next `times` times (every time when negative).
    void answer(std::uint16_t op, std::optional<std::uint32_t> param, Answer answer, int times = -1);
    // From now on, every request goes unanswered (the cable was pulled mid-step).
    void stopAnswering() { silent_ = true; }
    // Requests left unanswered so far.
    std::size_t unanswered() const { return unanswered_; }

    // The next session opening fails with this.
    void failSession(CameraSessionError error) { sessionError_ = std::move(error); }
    // Downloads of the file of this camera name fail.
    void failDownload(std::string name) { failing_.push_back(std::move(name)); }

    // A frame waits in the camera's memory (as after a shutter release) and, when `announce`,
    // the camera raises 0xC201.
    void addFrame(std::string name, std::vector<std::uint8_t> bytes, bool announce = true);
    // Raises an event container with these fields.
    void raiseEvent(std::uint16_t code, std::optional<std::uint32_t> param);
    // Frames waiting to be taken.
    std::size_t framesWaiting() const { return frames_.size(); }

    // Every command container received, in order, with the outgoing data it came with.
    struct Received {
        PTP::Command command;
        std::optional<std::vector<std::uint8_t>> out;
    };
    const std::vector<Received>& received() const { return received_; }
    // How many requests of `op` (and `param`, when given) came.
    int count(std::uint16_t op, std::optional<std::uint32_t> param = std::nullopt) const;
    bool tetheringEnabled() const { return tethering_; }

    // The bytes of a live-view object: a header, one JPEG of the picture, and padding.
    static std::vector<std::uint8_t> liveViewObject(const std::vector<std::uint8_t>& jpeg);

private:
    struct Frame {
        std::string name;
        std::filesystem::path file;          // read when taken; or
        std::vector<std::uint8_t> bytes;     // given whole
        std::uint32_t size = 0;
    };
    struct Rule {
        std::uint16_t op;
        std::optional<std::uint32_t> param;
        Answer answer;
        int times;
    };

    void reply(PTPDone done, std::vector<std::uint8_t> data, std::optional<std::uint16_t> code,
               std::optional<std::string> error = std::nullopt);
    static void postReply(Scheduler& scheduler, PTPDone done, std::vector<std::uint8_t> data,
                          std::optional<std::uint16_t> code, std::optional<std::string> error = std::nullopt);
    void answerNormally(const PTP::Command& c, const std::optional<std::vector<std::uint8_t>>& out, PTPDone done);
    std::vector<std::filesystem::path> folderFiles() const;
    // The next file of the folder, in turn.
    std::optional<std::filesystem::path> nextShot();
    void shoot();
    const std::vector<std::uint8_t>& liveJpeg();

    Scheduler& scheduler_;
    SimulatedCameraSpec spec_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    bool open_ = false;
    bool tethering_ = false;
    bool silent_ = false;
    std::size_t unanswered_ = 0;
    std::optional<CameraSessionError> sessionError_;
    std::vector<std::string> failing_;
    std::vector<Rule> rules_;
    std::deque<Frame> frames_;
    std::optional<Frame> lastFrame_;
    std::vector<Received> received_;
    std::size_t shots_ = 0;
    std::vector<std::vector<std::uint8_t>> liveFrames_;
    std::size_t liveIndex_ = 0;
};

// Cameras plugged in by hand: the browser's stand-in for a test or a demonstration.
class SimulatedCameraBrowser : public CameraDeviceBrowser {
public:
    explicit SimulatedCameraBrowser(Scheduler& scheduler) : scheduler_(scheduler) {}
    bool isBrowsing() const override { return browsing_; }
    // Tells the delegate of every camera plugged in.
    void start() override;
    void stop() override { browsing_ = false; }
    // Plugs a camera in: reported at once while browsing, else at the next start.
    void plugIn(std::shared_ptr<CameraDevice> camera);
    // Unplugs it: reported while browsing.
    void unplug(const std::shared_ptr<CameraDevice>& camera);
    const std::vector<std::shared_ptr<CameraDevice>>& plugged() const { return plugged_; }

private:
    void announce(const std::shared_ptr<CameraDevice>& camera);

    Scheduler& scheduler_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    bool browsing_ = false;
    std::vector<std::shared_ptr<CameraDevice>> plugged_;
    std::vector<std::shared_ptr<CameraDevice>> reported_;
};

}  // namespace k58
