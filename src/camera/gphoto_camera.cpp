/*
 * Finds cameras by polling and drives each one through libgphoto2. The browser's poll job gathers
 * model and port pairs on its own worker, and found() turns them into camera objects on the
 * scheduler's side. Each camera then posts its device calls to its own worker as jobs that share
 * the connection, and sends results back through the scheduler to its delegate; downloads answer
 * directly from the worker. Those callbacks carry a weak pointer to life_ and test it before
 * touching the object. A session has to be opened before capture, tethering or download finds a
 * camera to work on.
 */
#include "camera/gphoto_camera.h"

#include "camera/camera_files.h"
#include "camera/usb_ptp_camera.h"
#include "platform/error.h"

#include <gphoto2/gphoto2.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace k58 {

namespace fs = std::filesystem;

namespace {

// libgphoto2's tables of drivers and ports, loaded once (loading reads every driver).
struct GphotoLists {
    // Guards the loading of both tables and the lookups made in them, since every camera's worker
    // shares this one instance.
    std::mutex lock;
    CameraAbilitiesList* abilities = nullptr;
    GPPortInfoList* ports = nullptr;
};

// Returns with the lock released, so callers take it again for their lookup. Call this before
// locking: the mutex is not recursive, and calling it with the lock held would deadlock.
GphotoLists& lists() {
    static GphotoLists l;
    std::lock_guard guard(l.lock);
    if (!l.abilities) {
        gp_abilities_list_new(&l.abilities);
        gp_abilities_list_load(l.abilities, nullptr);
    }
    if (!l.ports) {
        gp_port_info_list_new(&l.ports);
        gp_port_info_list_load(l.ports);
    }
    return l;
}

// Looks the model up by name in the loaded driver table. A model the table doesn't know gives a
// negative index and so none; the constructor then keeps its defaults, and opening a session
// reports that the model was not found.
std::optional<CameraAbilities> abilitiesOf(const std::string& model) {
    GphotoLists& l = lists();
    std::lock_guard guard(l.lock);
    const int at = gp_abilities_list_lookup_model(l.abilities, model.c_str());
    if (at < 0) return std::nullopt;
    CameraAbilities a;
    if (gp_abilities_list_get_abilities(l.abilities, at, &a) < GP_OK) return std::nullopt;
    return a;
}

std::string sentence(int result) {
    std::string text = gp_result_as_string(result);
    // The fallback comes first because back() on an empty string is undefined. A result of -1
    // without a text would read "libgphoto2 error -1.".
    if (text.empty()) text = "libgphoto2 error " + std::to_string(result);
    if (text.back() != '.') text += ".";
    return text;
}

// Whether the system lets this user open the USB device behind a port ("usb:001,005").
bool usbAccessDenied(const std::string& port) {
    // "usb:001,005" gives bus 1 and device 5, hence /dev/bus/usb/001/005. A port that doesn't scan
    // into two numbers, such as "disk:/photos", is not denied. Neither is a device node that
    // doesn't exist: denied means present, but not both readable and writable.
    unsigned bus = 0, device = 0;
    if (std::sscanf(port.c_str(), "usb:%u,%u", &bus, &device) != 2) return false;
    char node[64];
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03u/%03u", bus, device);
    return ::access(node, F_OK) == 0 && ::access(node, R_OK | W_OK) != 0;
}

// The disk driver finds cameras among the mounted file systems, the USB driver among the devices.
std::string devicesNow() {
    // poll() compares this text as a whole with the one before, so a change in either the devices
    // or the mounts leads to a new autodetection.
    std::ostringstream text;
    text << usbDeviceList() << '\n' << std::ifstream("/proc/self/mounts").rdbuf();
    return text.str();
}

// The mount points of file systems, as /proc/self/mounts writes them (a space is "\040").
std::vector<fs::path> mountPoints() {
    std::vector<fs::path> points;
    std::ifstream mounts("/proc/self/mounts");
    std::string device, point, rest;
    while (mounts >> device >> point && std::getline(mounts, rest)) {
        std::string plain;
        for (std::size_t i = 0; i < point.size(); ++i) {
            // The bounds test keeps a backslash near the end of the name from reading past it;
            // without three octal digits after it, the backslash is copied as it stands.
            const auto octal = [&](std::size_t at) { return at < point.size() && point[at] >= '0' && point[at] <= '7'; };
            if (point[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
                // For "\040" this is 0 * 64 + 4 * 8 + 0 = 32, a space. Skipping 3 here and 1 in
                // the loop header steps over the four characters of the escape.
                plain += char((point[i + 1] - '0') * 64 + (point[i + 2] - '0') * 8 + (point[i + 3] - '0'));
                i += 3;
            } else {
                plain += point[i];
            }
        }
        points.emplace_back(plain);
    }
    return points;
}

// What gp_camera_autodetect answers. It finds cameras on USB devices and on mounted file systems
// that hold a DCIM folder, so with neither it is not asked: asking probes the bare "usb:" port
// once per camera model, and libgphoto2's USB driver loses memory on every probe.
std::vector<std::pair<std::string, std::string>> autodetect() {
    std::vector<std::pair<std::string, std::string>> cameras;
    bool worthAsking = !usbDeviceList().empty();
    // The mounts are read only when no USB device is listed. The error_code form makes a mount
    // point that can't be examined count as having no such folder, where the other form would
    // throw.
    for (const fs::path& point : worthAsking ? std::vector<fs::path>{} : mountPoints()) {
        std::error_code error;
        if (fs::is_directory(point / "DCIM", error) || fs::is_directory(point / "dcim", error)) {
            worthAsking = true;
            break;
        }
    }
    if (!worthAsking) return cameras;
    GPContext* context = gp_context_new();
    CameraList* list = nullptr;
    gp_list_new(&list);
    if (gp_camera_autodetect(list, context) >= GP_OK)
        for (int i = 0; i < gp_list_count(list); ++i) {
            const char* model = nullptr;
            const char* port = nullptr;
            gp_list_get_name(list, i, &model);
            gp_list_get_value(list, i, &port);
            // Both texts belong to the list, so they are copied into strings before gp_list_free()
            // below.
            if (model && port) cameras.push_back({model, port});
        }
    gp_list_free(list);
    gp_context_unref(context);
    return cameras;
}

// The root already ends in a slash: "/" and "DCIM" give "/DCIM", while "/DCIM" and "100" give
// "/DCIM/100".
std::string joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

}  // namespace

// Jobs hold this by shared_ptr, so it lives until the last of them lets go. A null camera means no
// open session, which also makes close() harmless to repeat. The destructor closes first because
// gp_camera_exit() still needs the context.
struct GphotoCamera::Connection {
    Camera* camera = nullptr;
    GPContext* context = gp_context_new();
    ~Connection() {
        close();
        gp_context_unref(context);
    }
    void close() {
        if (!camera) return;
        gp_camera_exit(camera, context);
        gp_camera_unref(camera);
        camera = nullptr;
    }
};

// The vendor and the ability to capture come from the driver table, so they are known before any
// session is opened. For an unknown model they stay at 0 and false.
GphotoCamera::GphotoCamera(Scheduler& scheduler, CameraWorker::Runs runs, std::string model, std::string port)
    : scheduler_(scheduler), model_(std::move(model)), port_(std::move(port)),
      connection_(std::make_shared<Connection>()), worker_(std::make_unique<CameraWorker>(scheduler, runs)) {
    if (const auto a = abilitiesOf(model_)) {
        vendor_ = std::uint16_t(a->usb_vendor);
        canCapture_ = (a->operations & GP_OPERATION_CAPTURE_IMAGE) != 0;
    }
}

GphotoCamera::~GphotoCamera() {
    tethering_->store(false);
    worker_.reset();  // the job that runs ends before the connection goes
}

// Opens the camera and then reads its catalogue, all in one job. Each step runs only if the one
// before succeeded: driver, port, then gp_camera_init(). The delegate hears of the opened session
// before the listing starts, and gets a second call when the files are in place.
void GphotoCamera::requestOpenSession() {
    std::weak_ptr<int> life = life_;
    worker_->post([this, life, c = connection_, model = model_, port = port_] {
        std::optional<CameraSessionError> error;
        // Opening again replaces the earlier camera; without this, gp_camera_new() would overwrite
        // the only pointer to it.
        c->close();
        gp_camera_new(&c->camera);
        const auto abilities = abilitiesOf(model);
        int result = abilities ? gp_camera_set_abilities(c->camera, *abilities) : GP_ERROR_MODEL_NOT_FOUND;
        if (result >= GP_OK) {
            // The port info comes from the shared table, so it is looked up and handed over under
            // the lock. The block ends before gp_camera_init(), so a slow device doesn't hold up
            // other cameras' lookups.
            GphotoLists& l = lists();
            std::lock_guard guard(l.lock);
            const int at = gp_port_info_list_lookup_path(l.ports, port.c_str());
            GPPortInfo info;
            result = at < 0 ? at : gp_port_info_list_get_info(l.ports, at, &info);
            if (result >= GP_OK) result = gp_camera_set_port_info(c->camera, info);
        }
        if (result >= GP_OK) result = gp_camera_init(c->camera, c->context);
        if (result < GP_OK) {
            // Any failure to open is checked against the device node's permissions, so that a lack
            // of access gets its own sentence and flag instead of libgphoto2's text.
            const bool denied = usbAccessDenied(port);
            error = CameraSessionError{denied ? "The system doesn't let K-58 use the camera's USB connection." : sentence(result),
                                       denied};
            c->close();
        }
        scheduler_.post([this, life, error] {
            // The weak pointer expires with the camera object, so this test has to come before any
            // use of its members.
            if (life.expired()) return;
            open_ = !error;
            if (delegate()) delegate()->deviceDidOpenSession(*this, error);
        });
        if (error) return;
        // The catalogue: every file in every folder (bounded against a camera that loops).
        std::vector<CameraFile> files;
        // A stack of folders still to list, each with its depth below the root. The file limit is
        // tested between folders, so the folder that crosses it is still listed whole.
        std::vector<std::pair<std::string, int>> folders{{"/", 0}};
        CameraList* list = nullptr;
        gp_list_new(&list);
        while (!folders.empty() && files.size() < 100000) {
            // A copy, not a reference, because pop_back() destroys the element.
            const auto [folder, depth] = folders.back();
            folders.pop_back();
            gp_list_reset(list);
            if (gp_camera_folder_list_files(c->camera, folder.c_str(), list, c->context) >= GP_OK) {
                for (int i = 0; i < gp_list_count(list); ++i) {
                    const char* name = nullptr;
                    gp_list_get_name(list, i, &name);
                    if (!name) continue;
                    CameraFileInfo info{};
                    std::int64_t size = 0;
                    // The size counts only if the driver marked the field as filled. Otherwise it
                    // stays 0, which requestDownload() takes as unknown.
                    if (gp_camera_file_get_info(c->camera, folder.c_str(), name, &info, c->context) >= GP_OK &&
                        (info.file.fields & GP_FILE_INFO_SIZE))
                        size = std::int64_t(info.file.size);
                    files.push_back({name, size, folder});
                }
            }
            // Folders at depths 0 to 8 have their files listed, but those at depth 8 are not
            // searched for subfolders.
            if (depth >= 8) continue;
            gp_list_reset(list);
            if (gp_camera_folder_list_folders(c->camera, folder.c_str(), list, c->context) < GP_OK) continue;
            // Pushed from last to first, so the stack hands them back in the camera's order: of
            // "100" and "101", "101" is pushed first and "100" is listed first.
            for (int i = gp_list_count(list) - 1; i >= 0; --i) {
                const char* name = nullptr;
                gp_list_get_name(list, i, &name);
                if (name) folders.push_back({joined(folder, name), depth + 1});
            }
        }
        gp_list_free(list);
        scheduler_.post([this, life, files = std::move(files)]() mutable {
            // A close requested while the catalogue was being read has already cleared open_, so
            // the late listing is dropped.
            if (life.expired() || !open_) return;
            files_ = std::move(files);
            if (delegate()) delegate()->deviceDidBecomeReady(*this);
        });
    });
}

// The flags change at once, while the connection closes only after the jobs queued before it.
// Results that arrive in between find the session closed or tethering off.
void GphotoCamera::requestCloseSession() {
    open_ = false;
    tethering_->store(false);
    std::weak_ptr<int> life = life_;
    worker_->post([this, life, c = connection_] {
        c->close();
        scheduler_.post([this, life] {
            if (!life.expired() && delegate()) delegate()->deviceDidCloseSession(*this);
        });
    });
}

// The capture answers with the folder and name of the new file on the camera. The file is
// announced only if tethering is on when the result comes back through the scheduler.
void GphotoCamera::requestTakePicture() {
    std::weak_ptr<int> life = life_;
    worker_->post([this, life, c = connection_] {
        if (!c->camera) return;
        CameraFilePath path{};
        if (gp_camera_capture(c->camera, GP_CAPTURE_IMAGE, &path, c->context) < GP_OK) return;
        CameraFileInfo info{};
        std::int64_t size = 0;
        if (gp_camera_file_get_info(c->camera, path.folder, path.name, &info, c->context) >= GP_OK &&
            (info.file.fields & GP_FILE_INFO_SIZE))
            size = std::int64_t(info.file.size);
        const CameraFile added{path.name, size, path.folder};
        scheduler_.post([this, life, added] {
            if (!life.expired() && tethering_->load() && delegate()) delegate()->cameraDidAdd(*this, {added});
        });
    });
}

void GphotoCamera::requestEnableTethering() {
    // exchange() returns the earlier value, so enabling twice doesn't start a second chain of
    // polls.
    if (tethering_->exchange(true)) return;
    pollEvents();
}

void GphotoCamera::requestDisableTethering() { tethering_->store(false); }

// Waits for one event per job, then posts the next wait by way of the scheduler. The chain ends
// when tethering is off, the camera is closed or the object is gone.
void GphotoCamera::pollEvents() {
    std::weak_ptr<int> life = life_;
    worker_->post([this, life, c = connection_, tethering = tethering_] {
        if (!tethering->load() || !c->camera) return;
        CameraEventType type = GP_EVENT_UNKNOWN;
        void* data = nullptr;
        // The timeout, in milliseconds, keeps the wait short, because nothing else on this
        // camera's line can run meanwhile.
        const int result = gp_camera_wait_for_event(c->camera, 200, &type, &data, c->context);
        std::optional<CameraFile> added;
        if (result >= GP_OK && type == GP_EVENT_FILE_ADDED && data) {
            const auto* path = static_cast<const CameraFilePath*>(data);
            CameraFileInfo info{};
            std::int64_t size = 0;
            if (gp_camera_file_get_info(c->camera, path->folder, path->name, &info, c->context) >= GP_OK &&
                (info.file.fields & GP_FILE_INFO_SIZE))
                size = std::int64_t(info.file.size);
            added = CameraFile{path->name, size, path->folder};
        }
        // The event's data is the caller's to free. The path has been copied into `added` by now,
        // and free() accepts null when the event brought nothing.
        std::free(data);
        // These two errors end the polling; other results, a timeout included, lead to another
        // wait.
        const bool gone = result == GP_ERROR_IO_USB_FIND || result == GP_ERROR_IO;
        // The next wait goes through the main thread, so the other jobs of the line come in between.
        scheduler_.post([this, life, tethering, added, gone] {
            if (life.expired() || !tethering->load()) return;
            if (added && delegate()) delegate()->cameraDidAdd(*this, {*added});
            if (gone) return;
            scheduler_.after(Millis(0), [this, life, tethering] {
                // Tested again because tethering may be switched off, or the camera destroyed,
                // between the two callbacks.
                if (!life.expired() && tethering->load()) pollEvents();
            });
        });
    });
}

// The job holds copies and the connection but not `this`, and calls `done` on the camera's line of
// work. A caller that needs another thread has to switch to it itself.
void GphotoCamera::requestDownload(const CameraFile& file, const fs::path& folder, DownloadDone done) {
    worker_->post([c = connection_, file, folder, done = std::move(done)] {
        // The checked name is used only for saving; the camera is still asked for the file by the
        // name it gave.
        const auto name = safeCameraFileName(file.name);
        if (!name) return done(std::nullopt, "The camera gave the file a name that can't be used.");
        if (!c->camera) return done(std::nullopt, "The camera is not open.");
        ::CameraFile* bytes = nullptr;
        gp_file_new(&bytes);
        const int result = gp_camera_file_get(c->camera, file.folder.c_str(), file.name.c_str(), GP_FILE_TYPE_NORMAL,
                                              bytes, c->context);
        const char* data = nullptr;
        unsigned long size = 0;
        if (result < GP_OK || gp_file_get_data_and_size(bytes, &data, &size) < GP_OK) {
            gp_file_unref(bytes);
            // If the transfer succeeded but its data can't be had, `result` holds success, so the
            // general error is reported instead.
            return done(std::nullopt, sentence(result < GP_OK ? result : GP_ERROR));
        }
        // Fewer bytes than listed is no download (a drive's driver gives nothing, and success,
        // for what is no longer a file): saved, it would be counted as copied. More is fine:
        // the listing's sizes stop at 4 GB.
        if (file.size > 0 && size < std::uint64_t(file.size)) {
            gp_file_unref(bytes);
            return done(std::nullopt, "The camera sent " + std::to_string(size) + " of the file's " +
                                          std::to_string(file.size) + " bytes.");
        }
        try {
            // The view points into the buffer owned by `bytes`, so the file is written before that
            // is released.
            const fs::path saved = saveNewFile(folder, *name, std::string_view(data, size));
            gp_file_unref(bytes);
            done(saved, {});
        } catch (const QuillfernError& e) {
            gp_file_unref(bytes);
            done(std::nullopt, e.message());
        }
    });
}

// Answers at once on the caller's thread; nothing is posted to the worker.
void GphotoCamera::sendPTPCommand(std::vector<std::uint8_t>, std::optional<std::vector<std::uint8_t>>, PTPDone done) {
    done({}, {}, std::string("libgphoto2 passes no PTP commands through."));
}

// ---- GphotoBrowser ----

struct GphotoBrowser::Detected {
    std::optional<std::string> devices;  // none before the first run
    bool settled = false;                // run again since the devices last changed
    std::vector<std::pair<std::string, std::string>> cameras;
};

GphotoBrowser::GphotoBrowser(Scheduler& scheduler, Options options)
    : scheduler_(scheduler), options_(std::move(options)), worker_(scheduler, options_.runs),
      detected_(std::make_shared<Detected>()) {
    // poll() calls both functions without testing them, so empty ones are replaced here.
    if (!options_.devices) options_.devices = devicesNow;
    if (!options_.detect) options_.detect = autodetect;
}

GphotoBrowser::~GphotoBrowser() = default;

void GphotoBrowser::start() {
    browsing_ = true;
    // Cameras found before a stop are told again, so their sessions open again.
    for (const auto& [id, camera] : known_)
        if (delegate()) delegate()->browserDidAdd(camera);
    // stop() only clears browsing_, and the running chain notices later. If browsing starts again
    // before that, the chain simply goes on, and a second one must not be added.
    if (!polling_) poll();
}

// One round: gather on the worker, compare in found() through the scheduler, then wait before the
// next. The job works on copies of the options, and polling_ stays true until the chain really
// ends.
void GphotoBrowser::poll() {
    polling_ = true;
    std::weak_ptr<int> life = life_;
    worker_.post([this, life, folders = options_.folders, usb = options_.usb, taken = options_.taken,
                  devices = options_.devices, detect = options_.detect, detected = detected_] {
        std::vector<std::pair<std::string, std::string>> cameras;
        // "/photos" becomes the port "disk:/photos". The folders are listed in every round, so
        // found() doesn't take them for removed.
        for (const fs::path& folder : folders) cameras.push_back({"Directory Browse", "disk:" + folder.string()});
        if (usb) {
            std::string now = devices();
            // An unset optional differs from any string, so the first round detects. With texts A,
            // A, A, B the first two rounds detect, the third reuses the stored cameras and the
            // fourth detects again.
            if (detected->devices != now) {
                detected->devices = std::move(now);
                detected->settled = false;
                detected->cameras = detect();
            } else if (!detected->settled) {
                detected->settled = true;
                detected->cameras = detect();
            }
            // Asked in every round, for stored results too, so a camera whose port is taken later
            // drops out of the list and found() removes it.
            for (const auto& camera : detected->cameras)
                if (!taken || !taken(camera.second)) cameras.push_back(camera);
        }
        scheduler_.post([this, life, cameras] {
            if (life.expired()) return;
            found(cameras);
            if (!browsing_) {
                polling_ = false;
                return;
            }
            scheduler_.after(options_.every, [this, life] {
                if (life.expired()) return;
                if (browsing_) poll();
                else polling_ = false;
            });
        });
    });
}

// Compares the round's cameras with known_: new ones are created and added first, then those no
// longer listed are removed. Port and model together make the identity, so a camera that comes
// back on another port is a new object.
void GphotoBrowser::found(const std::vector<std::pair<std::string, std::string>>& cameras) {
    std::set<std::string> seen;
    for (const auto& [model, port] : cameras) {
        const std::string id = port + "\n" + model;
        seen.insert(id);
        if (known_.count(id)) continue;
        auto camera = std::make_shared<GphotoCamera>(scheduler_, options_.runs, model, port);
        known_[id] = camera;
        if (browsing_ && delegate()) delegate()->browserDidAdd(camera);  // else told at the next start
    }
    for (auto it = known_.begin(); it != known_.end();) {
        if (seen.count(it->first)) {
            ++it;
            continue;
        }
        // This copy keeps the camera alive for the delegate after the map lets go of it. Removals
        // are told even when browsing has stopped.
        auto camera = it->second;
        it = known_.erase(it);
        if (delegate()) delegate()->browserDidRemove(camera);
    }
}

}  // namespace k58
