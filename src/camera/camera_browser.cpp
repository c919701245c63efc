/*
 * Keeps the list of attached cameras and their state on the main thread and runs the work on them.
 * The platform browser reports arrivals, each new camera is asked for a session, and an opened
 * session starts connectSonyIfNeeded. Success there puts the camera's key in sonyRemote_, and that
 * set decides whether shooting and tethering go through PTP coroutines or through the device's own
 * requests. Fields are changed first and announced through changed() afterwards. Download and
 * timer callbacks can outlive the browser and test life_ before using it, while the browser's own
 * coroutines are spawned in scope_.
 */
#include "camera/camera_browser.h"

#include "camera/camera_apps.h"
#include "camera/camera_files.h"
#include "camera/live_jpeg.h"
#include "camera/sony.h"
#include "library/photo_library.h"
#include "platform/error.h"

#include <algorithm>

namespace k58 {

namespace fs = std::filesystem;

const char* const CameraBrowser::permissionText =
    "K-58 isn't allowed to use the camera's USB connection. Add a udev rule that gives you access to it "
    "(a line such as SUBSYSTEM==\"usb\", ATTR{idVendor}==\"054c\", TAG+=\"uaccess\" in "
    "/etc/udev/rules.d/70-camera.rules, with your camera's vendor id), then unplug the camera and plug it in again.";
const char* const CameraBrowser::connectingText = "Connecting\u2026";
const char* const CameraBrowser::reconnectingText = "Reconnecting\u2026";
const char* const CameraBrowser::connectedText =
    "Connected. Shoot on the camera or press Take Picture. (Frames come to K-58 when the camera\u2019s Still Img. "
    "Save Dest. is PC+Camera or PC Only.)";
const char* const CameraBrowser::noPictureText =
    "The camera didn't take the picture. Check its focus mode and that it isn't showing a menu.";

namespace {

// A reply's reason as the status lines give it: the code, or "no answer".
std::string codeOrNoAnswer(const PtpReply& reply) { return reply.response ? PTP::hex(*reply.response) : "no answer"; }

}  // namespace

CameraBrowser::CameraBrowser(Scheduler& scheduler, std::unique_ptr<CameraDeviceBrowser> platform, Options options)
    : scheduler_(scheduler), platform_(std::move(platform)), options_(std::move(options)), scope_(scheduler) {}

// Unhooks this object so that no later report reaches it once destroyed. A camera whose delegate
// is someone else by now keeps that delegate.
CameraBrowser::~CameraBrowser() {
    if (platform_) platform_->setDelegate(nullptr);
    for (const auto& camera : cameras_)
        if (camera->delegate() == this) camera->setDelegate(nullptr);
}

void CameraBrowser::changed() {
    if (changed_) changed_();
}

void CameraBrowser::setStatus(const std::string& key, std::string text) {
    remoteStatus_[key] = std::move(text);
    changed();
}

std::vector<std::string> CameraBrowser::otherApps() const {
    return options_.otherCameraApps ? options_.otherCameraApps() : otherCameraApps();
}

std::string CameraBrowser::key(const CameraDevice& camera) {
    std::string id = camera.uuid();
    if (!id.empty()) return id;
    return camera.name().value_or("");
}

std::string CameraBrowser::fileKey(const std::string& name, std::int64_t size) { return name + "|" + std::to_string(size); }

// Turns the reference a delegate call gives into an owner, which a coroutine needs to keep the
// camera alive between its steps. The fallback covers a camera that isn't in the list;
// shared_from_this works only on an object already held by a shared_ptr.
std::shared_ptr<CameraDevice> CameraBrowser::shared(CameraDevice& device) const {
    for (const auto& camera : cameras_)
        if (camera.get() == &device) return camera;
    return device.shared_from_this();
}

// The three overloads differ in the parameters they pack; each adds the answer limit from the
// options, so that no caller has to remember it.
PtpRequest CameraBrowser::request(const std::shared_ptr<CameraDevice>& camera, std::uint16_t op) const {
    return ptpRequest(camera, op, {}, std::nullopt, options_.answerLimit);
}

PtpRequest CameraBrowser::request(const std::shared_ptr<CameraDevice>& camera, std::uint16_t op, std::uint32_t param,
                                  std::optional<PtpBytes> out) const {
    return ptpRequest(camera, op, {param}, std::move(out), options_.answerLimit);
}

PtpRequest CameraBrowser::request(const std::shared_ptr<CameraDevice>& camera, std::uint16_t op, std::uint32_t a,
                                  std::uint32_t b, std::uint32_t c) const {
    return ptpRequest(camera, op, {a, b, c}, std::nullopt, options_.answerLimit);
}

// ---- Browsing ----

bool CameraBrowser::isBrowsing() const { return platform_ && platform_->isBrowsing(); }

void CameraBrowser::start() {
    if (options_.noCameras || !platform_) return;
    // Set before the search starts, so that the first arrivals already have someone to go to.
    platform_->setDelegate(this);
    if (!platform_->isBrowsing()) platform_->start();
}

// The cameras stay in cameras_ with their delegate, which is why browserDidAdd has to cope with
// one it already knows.
void CameraBrowser::stop() {
    if (platform_ && platform_->isBrowsing()) platform_->stop();
    for (const auto& camera : cameras_)
        if (camera->hasOpenSession()) camera->requestCloseSession();
}

void CameraBrowser::browserDidAdd(const std::shared_ptr<CameraDevice>& device) {
    if (!device) return;
    // Told again after a stop: listed once, its session opened again.
    if (std::find(cameras_.begin(), cameras_.end(), device) != cameras_.end()) {
        if (!device->hasOpenSession()) device->requestOpenSession();
        return;
    }
    // The delegate comes first, then the list, then the session: the answer to the request is
    // delivered to the delegate, and shared() looks the camera up in cameras_.
    device->setDelegate(this);
    cameras_.push_back(device);
    changed();
    device->requestOpenSession();
}

// Drops what belongs to the connection: the tethering, the Sony mark and the status line. The
// camera's entries in ready_ and fetched_ stay.
void CameraBrowser::browserDidRemove(const std::shared_ptr<CameraDevice>& device) {
    cameras_.erase(std::remove(cameras_.begin(), cameras_.end(), device), cameras_.end());
    if (tethering_ == device) tethering_.reset();
    const std::string k = key(*device);
    sonyRemote_.erase(k);
    remoteStatus_.erase(k);
    if (device->delegate() == this) device->setDelegate(nullptr);
    changed();
}

// On failure the message names the programs found running at that moment, and only a permission
// error clears authorized_; other errors leave it as it was. On success the Sony handshake is
// started whatever the camera's make, and decides by itself whether to go on.
void CameraBrowser::deviceDidOpenSession(CameraDevice& device, const std::optional<CameraSessionError>& error) {
    if (error) {
        message_ = sessionFailure(device.name(), error->description, otherApps());
        if (error->permission) authorized_ = false;
        changed();
        return;
    }
    if (!authorized_) {
        authorized_ = true;
        changed();
    }
    scope_.spawn(connectSonyIfNeeded(shared(device)));
}

void CameraBrowser::deviceDidBecomeReady(CameraDevice& device) {
    ready_.insert(key(device));
    changed();
}

// ---- Files ----

std::vector<CameraFile> CameraBrowser::photos(const CameraDevice& camera) {
    std::vector<CameraFile> out;
    for (const CameraFile& file : camera.mediaFiles())
        if (PhotoLibrary::isPhoto(fs::path(file.name).filename())) out.push_back(file);
    return out;
}

void CameraBrowser::download(const std::shared_ptr<CameraDevice>& camera, const CameraFile& file, const fs::path& folder,
                             std::function<void(std::optional<fs::path>)> done) {
    std::error_code ec;
    fs::create_directories(folder, ec);  // a failure shows as the download's own
    Scheduler& scheduler = scheduler_;
    // The result is posted instead of being handed over in place, so done runs later even if the
    // device answers at once. The lambda holds the scheduler and not this, so the answer may
    // arrive after the browser is gone; the scheduler must still exist then.
    camera->requestDownload(file, folder, [&scheduler, done = std::move(done)](std::optional<fs::path> saved, std::string) {
        scheduler.post([done, saved = std::move(saved)] { done(saved); });
    });
}

// Requests the files all at once. Their callbacks share a Run that counts down, and the one that
// brings remaining to zero calls finished. A failed file counts as done but isn't in the list:
// with three files and one failure, progress reaches 3 of 3 and finished gets two paths. With
// nothing to fetch, finished is called before this returns and no progress is shown.
void CameraBrowser::downloadAll(const std::shared_ptr<CameraDevice>& camera, const std::set<std::string>& skipping,
                                const fs::path& folder, std::function<void(std::vector<fs::path>)> finished) {
    std::vector<CameraFile> files;
    for (const CameraFile& f : photos(*camera))
        if (!skipping.count(fileKey(f.name, f.size))) files.push_back(f);
    if (files.empty()) {
        finished({});
        return;
    }
    const auto n = std::int64_t(files.size());
    downloading_ = Progress{0, n};
    changed();
    struct Run {
        std::vector<fs::path> arrived;
        std::int64_t remaining;
        std::function<void(std::vector<fs::path>)> finished;
    };
    auto run = std::make_shared<Run>(Run{{}, n, std::move(finished)});
    std::weak_ptr<int> life = life_;
    for (const CameraFile& f : files)
        download(camera, f, folder, [this, life, run, n](std::optional<fs::path> saved) {
            if (saved) run->arrived.push_back(*saved);
            --run->remaining;
            // Without life_ the browser's fields must not be touched, but run belongs to the
            // callbacks, so finished is still called at the end.
            const bool alive = !life.expired();
            if (alive) {
                downloading_ = Progress{n - run->remaining, n};
                changed();
            }
            if (run->remaining > 0) return;
            if (alive) {
                downloading_.reset();
                changed();
            }
            run->finished(std::move(run->arrived));
        });
}

// ---- Shooting and tethering ----

bool CameraBrowser::canShoot(const CameraDevice& camera) const {
    return sonyRemote_.count(key(camera)) > 0 || camera.canTakePicture();
}

void CameraBrowser::takePicture(const std::shared_ptr<CameraDevice>& camera) {
    if (sonyRemote_.count(key(*camera))) scope_.spawn(sonyTakePicture(camera));
    else camera->requestTakePicture();
}

void CameraBrowser::startTethering(const std::shared_ptr<CameraDevice>& camera, const fs::path& folder) {
    tetherFolder_ = folder;
    tethering_ = camera;
    changed();
    // For a Sony camera the frames already waiting are fetched right away. tetherFolder_ has to be
    // set by now, as fetchSonyFrames returns at once without it.
    if (sonyRemote_.count(key(*camera))) scope_.spawn(fetchSonyFrames(camera, false));
    else camera->requestEnableTethering();
}

void CameraBrowser::stopTethering() {
    // A camera in sonyRemote_ gets no disable request: clearing tethering_ below is what makes
    // cameraDidReceivePTPEvent ignore its frame events.
    if (tethering_ && !sonyRemote_.count(key(*tethering_))) tethering_->requestDisableTethering();
    tethering_.reset();
    changed();
}

// Files are fetched only if their camera is tethering when it reports them. A download that ends
// after stopTethering is still handed to onTetheredFile.
void CameraBrowser::cameraDidAdd(CameraDevice& device, const std::vector<CameraFile>& files) {
    if (!tethering_ || tethering_.get() != &device || !tetherFolder_) return;
    std::weak_ptr<int> life = life_;
    for (const CameraFile& file : files)
        download(tethering_, file, *tetherFolder_, [this, life](std::optional<fs::path> saved) {
            if (saved && !life.expired() && onTetheredFile) onTetheredFile(*saved);
        });
}

void CameraBrowser::cameraDidReceivePTPEvent(CameraDevice& device, const std::vector<std::uint8_t>& event) {
    if (!sonyRemote_.count(key(device)) || !tethering_ || tethering_.get() != &device) return;
    const auto decoded = PTP::event(event);
    // The true makes the fetch wait longer for its first frame. If a fetch is already running for
    // this camera, the new one returns without doing anything.
    if (decoded && decoded->code == ptpcode::sonyFrameAdded) scope_.spawn(fetchSonyFrames(tethering_, true));
}

// ---- The Sony remote connection ----

CameraTask<> CameraBrowser::connectSonyIfNeeded(std::shared_ptr<CameraDevice> camera) {
    // Without a way to send it PTP the camera can only be an ordinary one.
    if (!camera->speaksPTP()) co_return;
    const std::string k = key(*camera);
    // Capturing k by reference works because both live in the coroutine's frame. The request's own
    // error text goes before the response code when there is one.
    auto failed = [this, &k](const std::string& step, const PtpReply& reply) {
        const std::string reason = reply.error ? *reply.error : codeOrNoAnswer(reply);
        setStatus(k, "The camera stopped at \u201C" + step + "\u201D (" + reason +
                         "). Turn it off and on, check it's in PC Remote, then Reconnect.");
    };

    const PtpReply info = co_await request(camera, ptpcode::getDeviceInfo);
    const auto device = PTP::deviceInfo(info.data);
    if (!device || !device->operations.count(ptpcode::sonyConnect)) {
        // A camera without the Sony operation is left alone, with no status line. The exception is
        // one that may be a Sony but didn't accept even this first request: no later step will run
        // to report that, so it is told here.
        if (!Sony::mightBe(camera->usbVendorID(), camera->name()) || info.accepted()) co_return;
        setStatus(k, "The camera didn't answer (" + codeOrNoAnswer(info) +
                         "). Unplug it, turn it off and on, and plug it in again.");
        co_return;
    }
    setStatus(k, connectingText);
    // The order is phases 1 and 2, the device info, then phase 3. Each step is sent only after the
    // one before was accepted, and a refusal ends the handshake before the key gets into
    // sonyRemote_.
    for (std::uint32_t phase = 1; phase <= 2; ++phase) {
        const PtpReply reply = co_await request(camera, ptpcode::sonyConnect, phase, 0, 0);
        if (!reply.accepted()) {
            failed("connect " + std::to_string(phase), reply);
            co_return;
        }
    }
    // 300 is asked for first and 200 only when that isn't accepted; the failure shown is the
    // second request's.
    PtpReply extended = co_await request(camera, ptpcode::sonyDeviceInfo, 300);
    if (!extended.accepted()) {
        extended = co_await request(camera, ptpcode::sonyDeviceInfo, 200);
        if (!extended.accepted()) {
            failed("device info", extended);
            co_return;
        }
    }
    const PtpReply third = co_await request(camera, ptpcode::sonyConnect, 3, 0, 0);
    if (!third.accepted()) {
        failed("connect 3", third);
        co_return;
    }
    // Refused three times is no failure: the camera is connected all the same.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const PtpReply all = co_await request(camera, ptpcode::sonyAllProperties);
        if (all.accepted()) break;
        co_await CameraPause(Millis(300));
    }
    // Marked only now, so that no shot or frame fetch takes the Sony path during the handshake.
    // The record of fetched frames starts empty with each connection, so a frame saved before a
    // reconnect counts as new again. setStatus comes last and announces it all.
    sonyRemote_.insert(k);
    fetched_[k] = {};
    setStatus(k, connectedText);
}

// The key leaves sonyRemote_ first, so the camera is handled as an ordinary one until a handshake
// succeeds again. The session requested a second later leads through deviceDidOpenSession back to
// connectSonyIfNeeded.
void CameraBrowser::reconnect(const std::shared_ptr<CameraDevice>& camera) {
    const std::string k = key(*camera);
    sonyRemote_.erase(k);
    setStatus(k, reconnectingText);
    if (camera->hasOpenSession()) camera->requestCloseSession();
    std::weak_ptr<int> life = life_;
    // Weak, so that the timer doesn't keep a camera alive that was unplugged during that second.
    std::weak_ptr<CameraDevice> weak = camera;
    scheduler_.after(Millis(1000), [life, weak] {
        if (life.expired()) return;
        if (auto c = weak.lock()) c->requestOpenSession();
    });
}

// Asks for the newest frame's info, fetches its bytes, saves them and asks again, until no info
// comes, the frame is already known, a step fails or eight frames are saved.
CameraTask<> CameraBrowser::fetchSonyFrames(std::shared_ptr<CameraDevice> camera, bool waitForNew) {
    const std::string k = key(*camera);
    // Lets one fetch per camera run at a time. No co_await stands between this test and the insert
    // below, so a second coroutine can't slip in between.
    if (fetchingFrames_.count(k) || !tetherFolder_) co_return;
    // Copied, so that a new tether folder chosen during the run doesn't split its frames between
    // two places.
    const fs::path folder = *tetherFolder_;
    fetchingFrames_.insert(k);
    int saved = 0, attempt = 0;
    for (;;) {
        const PtpReply reply = co_await request(camera, ptpcode::getObjectInfo, ptpcode::sonyNewestFrame);
        const std::optional<PtpObjectInfo> info = reply.accepted() ? PTP::objectInfo(reply.data) : std::nullopt;
        if (!info) {
            // The limit counts requests: 12 means up to 11 pauses, about 3.3 seconds plus the
            // answers, while 3 means two pauses, 0.6 seconds. The long wait applies only until the
            // first frame of this run is saved.
            const int limit = saved == 0 && waitForNew ? 12 : 3;
            if (attempt < limit - 1) {
                co_await CameraPause(Millis(300));
                ++attempt;
                continue;
            }
            break;
        }
        const std::string frameKey = fileKey(info->name, info->size);
        // The same name and size mean that the camera is still offering a frame already taken, so
        // nothing new is waiting.
        if (auto known = fetched_.find(k); known != fetched_.end() && known->second.count(frameKey)) break;
        PtpReply bytes = co_await request(camera, ptpcode::getObject, ptpcode::sonyNewestFrame);
        if (!bytes.accepted() || bytes.data.empty()) {
            setStatus(k, "Couldn't download " + info->name + " (" + codeOrNoAnswer(bytes) + ").");
            break;
        }
        // Taken now, so a frame that fails to save is not fetched again and again.
        fetched_[k].insert(frameKey);
        struct Saved {
            std::optional<fs::path> file;
            std::string error;
        };
        const std::optional<std::string> name = safeCameraFileName(info->name);
        // std::function copies what it holds, so the bytes are shared and not copied along with
        // it. This also keeps them alive for as long as the worker needs the view onto them.
        auto data = std::make_shared<PtpBytes>(std::move(bytes.data));
        // This error stands when the name is unusable, since the save is then skipped; otherwise
        // the worker's result replaces it.
        Saved result{std::nullopt, "The camera gave the frame a name that can't be used."};
        if (name) {
            // Made before the co_await: GCC 12 mishandles lambdas inside its expression.
            std::function<Saved()> save = [folder, safe = *name, data] {
                try {
                    const std::string_view view(reinterpret_cast<const char*>(data->data()), data->size());
                    return Saved{saveNewFile(folder, safe, view), {}};
                } catch (const QuillfernError& e) {
                    return Saved{std::nullopt, e.message()};
                }
            };
            OnWorker<Saved> writing(std::move(save));
            result = co_await writing;
        }
        if (!result.file) {
            setStatus(k, "Couldn't save " + info->name + ": " + result.error);
            break;
        }
        setStatus(k, "Connected. Last frame: " + result.file->filename().string());
        if (onTetheredFile) onTetheredFile(*result.file);
        // Tested before the count goes up, so the run ends after the eighth saved frame: saved is
        // 0 at the first and 7 at the eighth.
        if (saved == 7) break;
        ++saved;
        attempt = 0;
    }
    // Each break above leads here. An exit that skipped this line would block later fetches for
    // the camera, as its key would stay in the set.
    fetchingFrames_.erase(k);
}

// The value goes out as two bytes, low byte first, as PTP numbers do: 0x0102 would be sent as 02
// 01. A true result means that the camera accepted the request, not that a picture was taken.
CameraTask<bool> CameraBrowser::press(std::shared_ptr<CameraDevice> camera, std::uint32_t control, bool pressed) {
    const std::uint16_t value = pressed ? ptpcode::sonyPress : ptpcode::sonyRelease;
    PtpBytes out(2);
    out[0] = std::uint8_t(value & 0xFF);
    out[1] = std::uint8_t(value >> 8);
    const PtpReply reply = co_await request(camera, ptpcode::sonyControl, control, std::move(out));
    co_return reply.accepted();
}

// Both releases are sent even when a press was refused, so that no button is left held down, and
// their own answers are ignored. Note that released holds the answer to the full press; a refusal
// of either press shows noPictureText.
CameraTask<> CameraBrowser::sonyTakePicture(std::shared_ptr<CameraDevice> camera) {
    const bool focused = co_await press(camera, ptpcode::sonyHalfPress, true);
    co_await CameraPause(Millis(300));
    const bool released = co_await press(camera, ptpcode::sonyFullPress, true);
    co_await CameraPause(Millis(200));
    co_await press(camera, ptpcode::sonyFullPress, false);
    co_await press(camera, ptpcode::sonyHalfPress, false);
    if (!focused || !released) setStatus(key(*camera), noPictureText);
}

CameraTask<std::optional<Image>> CameraBrowser::sonyLiveFrame(std::shared_ptr<CameraDevice> camera) {
    PtpReply reply = co_await request(camera, ptpcode::getObject, ptpcode::sonyLiveView);
    if (!reply.accepted()) co_return std::nullopt;
    // Shared for the same reason as in fetchSonyFrames: the worker's function can be copied
    // without copying the picture, and the bytes live as long as it does.
    auto data = std::make_shared<PtpBytes>(std::move(reply.data));
    // Found and decoded off the main thread.
    std::function<std::optional<Image>()> decode = [data]() -> std::optional<Image> {
        const auto jpeg = Sony::liveJPEG(*data);
        if (!jpeg) return std::nullopt;
        return decodeLiveJpeg(*jpeg);
    };
    OnWorker<std::optional<Image>> decoding(std::move(decode));
    std::optional<Image> frame = co_await decoding;
    co_return frame;
}

// ---- Texts ----

std::string CameraBrowser::sessionFailure(const std::optional<std::string>& cameraName, const std::string& description,
                                          const std::vector<std::string>& otherApps) {
    // A missing name and an empty one both read as "the camera". One program gives "quit it", two
    // or more give "quit them".
    std::string text = "Couldn't open " + (cameraName && !cameraName->empty() ? *cameraName : std::string("the camera")) +
                       ": " + description;
    if (!otherApps.empty())
        text += " " + joinedNames(otherApps) + " may be holding it: quit " + (otherApps.size() == 1 ? "it" : "them") +
                " and try again.";
    return text;
}

std::string CameraBrowser::otherAppsWarning(const std::vector<std::string>& otherApps) {
    if (otherApps.empty()) return {};
    const bool one = otherApps.size() == 1;
    // Quotes the status line the user sees, so the word here has to stay the same as
    // connectingText.
    return joinedNames(otherApps) + " " + (one ? "is" : "are") +
           " open and can take over a camera. If yours keeps saying \u201CConnecting\u2026\u201D, quit " +
           (one ? "it" : "them") + " and press Reconnect.";
}

}  // namespace k58
