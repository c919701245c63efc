/*
 * Plays a camera and a device browser in memory, driven by a scheduler. Requests update the state
 * or look up files at once, while delegate calls and PTP replies are posted as tasks. A PTP
 * command is recorded, then checked against silence, the open session and the scripted rules, and
 * only then answered normally. Both ways of shooting draw on the same folder: the ordinary shutter
 * announces a file to the delegate while tethering, and the remote one queues a frame and raises
 * an event, after which getObject takes the frame out.
 */
#include "camera/simulated_camera.h"

#include "camera/camera_files.h"
#include "platform/codec.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/jpeg_memory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace k58 {

namespace fs = std::filesystem;

namespace {

// A file that cannot be measured counts as 0 bytes, and one past the 32-bit range is held at the
// largest value instead of wrapping to a small size.
std::uint32_t fileSize(const fs::path& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    return ec ? 0 : std::uint32_t(std::min<std::uintmax_t>(size, 0xFFFFFFFFu));
}

const std::vector<std::uint16_t>& ordinaryOperations() {
    static const std::vector<std::uint16_t> ops{0x1001, 0x1002, 0x1003, 0x1004, 0x1005, 0x1007, 0x1008, 0x1009, 0x100B};
    return ops;
}

// Extends the ordinary list, so an operation added there is listed in both modes.
const std::vector<std::uint16_t>& remoteOperations() {
    static const std::vector<std::uint16_t> ops = [] {
        std::vector<std::uint16_t> all = ordinaryOperations();
        for (std::uint16_t op : {0x9201, 0x9202, 0x9203, 0x9205, 0x9207, 0x9209}) all.push_back(op);
        return all;
    }();
    return ops;
}

// A picture the live view shows: a graded sky over a floor, with a bar that moves a little
// each frame so a viewer can see frames arrive.
Image livePicture(Extent size, int frame, const std::optional<Image>& photo) {
    std::vector<float> px(size.pixelCount() * 4);
    // The bar moves an eighth of the width per frame and wraps: at width 960, frame 3 puts it at
    // 360 and frame 8 back at 0. The lower bound of 1 avoids a remainder by zero.
    const int bar = (frame * size.width / 8) % std::max(1, size.width);
    // A photo is used only when it matches the requested size exactly, since its pixels are copied
    // with the same index; otherwise the gradient is drawn.
    const float* source = photo && photo->extent() == size ? photo->data() : nullptr;
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            float* p = &px[(std::size_t(y) * size.width + x) * 4];
            if (source) {
                std::copy_n(source + (std::size_t(y) * size.width + x) * 4, 4, p);
            } else {
                const float v = float(y) / float(std::max(1, size.height - 1));
                p[0] = 0.05f + 0.35f * v;
                p[1] = 0.08f + 0.3f * v;
                p[2] = 0.35f - 0.2f * v;
                p[3] = 1;
            }
            // Drawn last so that it covers the photo as well as the gradient; the alpha is left as
            // it was.
            if (std::abs(x - bar) < 6) p[0] = p[1] = p[2] = 0.9f;
        }
    return Image::fromPixels(size, std::move(px));
}

}  // namespace

SimulatedCamera::SimulatedCamera(Scheduler& scheduler, SimulatedCameraSpec spec)
    : scheduler_(scheduler), spec_(std::move(spec)) {}

SimulatedCamera::~SimulatedCamera() = default;

void SimulatedCamera::requestOpenSession() {
    // Posted tasks hold a plain pointer to the camera, so each also holds a weak reference to
    // life_ and returns without touching the camera once that has gone. Every other task posted
    // with this does the same.
    std::weak_ptr<int> life = life_;
    scheduler_.post([this, life] {
        if (life.expired()) return;
        if (sessionError_) {
            // The exchange clears the planned failure as it is read, so only one opening fails and
            // the next attempt succeeds.
            const CameraSessionError error = *std::exchange(sessionError_, std::nullopt);
            if (delegate()) delegate()->deviceDidOpenSession(*this, error);
            return;
        }
        open_ = true;
        if (delegate()) delegate()->deviceDidOpenSession(*this, std::nullopt);
        // Ready comes in a second task, after the delegate has heard that the session opened.
        // open_ is tested again because the session may be closed between the two.
        scheduler_.post([this, life] {
            if (!life.expired() && open_ && delegate()) delegate()->deviceDidBecomeReady(*this);
        });
    });
}

void SimulatedCamera::requestCloseSession() {
    // The session counts as closed at once, before the delegate is told, so commands sent in
    // between already get the no-session error.
    open_ = false;
    std::weak_ptr<int> life = life_;
    scheduler_.post([this, life] {
        if (!life.expired() && delegate()) delegate()->deviceDidCloseSession(*this);
    });
}

// Reads the folder afresh at each call, skipping hidden names and anything that is not a regular
// file. No folder, or one that cannot be opened, gives an empty list. The sort is needed because
// directory order is unspecified and nextShot relies on a stable one.
std::vector<fs::path> SimulatedCamera::folderFiles() const {
    std::vector<fs::path> files;
    std::error_code ec;
    if (spec_.folder.empty()) return files;
    for (const auto& entry : fs::directory_iterator(spec_.folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && name[0] != '.' && entry.is_regular_file(ec)) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<CameraFile> SimulatedCamera::mediaFiles() const {
    std::vector<CameraFile> out;
    // In PC Remote the camera keeps its card to itself.
    if (spec_.sonyRemote || !open_) return out;
    for (const fs::path& f : folderFiles())
        out.push_back({f.filename().string(), std::int64_t(fileSize(f)), "/store_00010001/DCIM/100MSDCF"});
    return out;
}

std::optional<fs::path> SimulatedCamera::nextShot() {
    const auto files = folderFiles();
    if (files.empty()) return std::nullopt;
    // Cycles through the files: with three of them, the shots use 0, 1, 2 and then 0 again. The
    // counter does not move when the folder is empty, which leaves it to shoot for numbering its
    // own pictures.
    return files[shots_++ % files.size()];
}

void SimulatedCamera::requestTakePicture() {
    if (!open_ || !canTakePicture()) return;
    const auto file = nextShot();
    if (!file) return;
    const CameraFile added{file->filename().string(), std::int64_t(fileSize(*file)), "/store_00010001/DCIM/100MSDCF"};
    std::weak_ptr<int> life = life_;
    // Tethering is tested when the task runs, not when the shutter is pressed, so turning it off
    // in between suppresses the announcement.
    scheduler_.post([this, life, added] {
        if (!life.expired() && tethering_ && delegate()) delegate()->cameraDidAdd(*this, {added});
    });
}

void SimulatedCamera::requestDownload(const CameraFile& file, const fs::path& folder, DownloadDone done) {
    // Everything the task needs from the camera is worked out here and captured by value, so the
    // download can go on after the camera is destroyed and does not read failing_ from another
    // thread.
    const bool fails = std::find(failing_.begin(), failing_.end(), file.name) != failing_.end();
    // The camera finds its own file by name among those it holds, never by a path made of it.
    std::optional<fs::path> source;
    for (const fs::path& f : folderFiles())
        if (f.filename().string() == file.name) source = f;
    scheduler_.detach(TaskPriority::userInitiated, [file, folder, done = std::move(done), fails, source] {
        if (fails || !source) return done(std::nullopt, "The camera couldn't send " + file.name + ".");
        // The name is checked before it becomes part of a path in the destination folder; a
        // refused name ends the download before anything is read.
        const auto name = safeCameraFileName(file.name);
        if (!name) return done(std::nullopt, "The camera gave the file a name that can't be used.");
        const FileRead bytes = readFile(*source, readLimit::catalogue);
        if (!bytes) return done(std::nullopt, "The camera couldn't send " + file.name + ".");
        try {
            // done is called from the detached task itself, not through a post, so the callback
            // must cope with running there. A failed save is reported as a message instead of an
            // exception leaving the task.
            done(saveNewFile(folder, *name, *bytes), {});
        } catch (const QuillfernError& e) {
            done(std::nullopt, e.message());
        }
    });
}

// Rules are tried in the order they were added, so an earlier one that still has uses hides a
// later one for the same request.
void SimulatedCamera::answer(std::uint16_t op, std::optional<std::uint32_t> param, Answer answer, int times) {
    rules_.push_back({op, param, std::move(answer), times});
}

// With a param, only the first parameter is compared, and a request without parameters does not
// count. Unanswered and refused requests are included, since recording comes first.
int SimulatedCamera::count(std::uint16_t op, std::optional<std::uint32_t> param) const {
    return int(std::count_if(received_.begin(), received_.end(), [&](const Received& r) {
        return r.command.op == op && (!param || (!r.command.params.empty() && r.command.params[0] == *param));
    }));
}

void SimulatedCamera::reply(PTPDone done, std::vector<std::uint8_t> data, std::optional<std::uint16_t> code,
                            std::optional<std::string> error) {
    postReply(scheduler_, std::move(done), std::move(data), code, std::move(error));
}

// Static, so that a detached task can reply without the camera. Without a code the response stays
// empty, which is how a reply with no response, or with an error alone, reaches the caller.
void SimulatedCamera::postReply(Scheduler& scheduler, PTPDone done, std::vector<std::uint8_t> data,
                                std::optional<std::uint16_t> code, std::optional<std::string> error) {
    std::vector<std::uint8_t> response = code ? PTP::response(*code) : std::vector<std::uint8_t>{};
    scheduler.post([done = std::move(done), data = std::move(data), response = std::move(response),
                     error = std::move(error)]() mutable { done(std::move(data), std::move(response), std::move(error)); });
}

void SimulatedCamera::sendPTPCommand(std::vector<std::uint8_t> command, std::optional<std::vector<std::uint8_t>> out,
                                     PTPDone done) {
    const auto c = PTP::readCommand(command);
    if (!c) return reply(std::move(done), {}, std::nullopt, std::string("The command was not a PTP command."));
    // Recorded before any check, so received and count also show commands that get no answer;
    // bytes that are not a PTP command are left out.
    received_.push_back({*c, out});
    // Here done is dropped without being called, and the caller sees nothing; unanswered_ is the
    // only trace.
    if (silent_) {
        ++unanswered_;
        return;
    }
    // Applies to every operation, openSession included: until requestOpenSession's task has run,
    // commands get an error and the rules are not consulted.
    if (!open_) return reply(std::move(done), {}, std::nullopt, std::string("No session is open with the camera."));
    const std::optional<std::uint32_t> first = c->params.empty() ? std::nullopt : std::optional(c->params[0]);
    for (Rule& rule : rules_) {
        // A count of 0 marks a used-up rule, which stays in the list but no longer matches. A
        // negative count is never lowered, so that rule lasts. A rule with a parameter does not
        // match a command that has none.
        if (rule.times == 0 || rule.op != c->op || (rule.param && rule.param != first)) continue;
        if (rule.times > 0) --rule.times;
        switch (rule.answer.kind) {
            case Answer::Kind::refuse: return reply(std::move(done), {}, rule.answer.code);
            case Answer::Kind::noResponse: return reply(std::move(done), {}, std::nullopt);
            case Answer::Kind::error: return reply(std::move(done), {}, std::nullopt, rule.answer.error);
            case Answer::Kind::silent: ++unanswered_; return;
        }
    }
    answerNormally(*c, out, std::move(done));
}

void SimulatedCamera::answerNormally(const PTP::Command& c, const std::optional<std::vector<std::uint8_t>>& out,
                                     PTPDone done) {
    using namespace ptpcode;
    // A command without parameters is treated as if its first were 0.
    const std::uint32_t p0 = c.params.empty() ? 0 : c.params[0];
    const bool sony = spec_.sonyRemote;
    switch (c.op) {
        case getDeviceInfo:
            return reply(std::move(done),
                         PTP::deviceInfoBytes(sony ? 0x11 : 0x06, sony ? "Sony PTP Extensions" : "microsoft.com: 1.0",
                                              sony ? remoteOperations() : ordinaryOperations(), spec_.name.value_or("")),
                         ok);
        case openSession:
        case closeSession:
            return reply(std::move(done), {}, ok);
        case sonyConnect:
            if (!sony) return reply(std::move(done), {}, operationNotSupported);
            return reply(std::move(done), {}, p0 >= 1 && p0 <= 3 ? ok : std::uint16_t(0x201D));
        case sonyDeviceInfo:
        case sonyAllProperties:
            if (!sony) return reply(std::move(done), {}, operationNotSupported);
            return reply(std::move(done), {0xC8, 0x00, 0x00, 0x00}, ok);
        case sonyControl: {
            if (!sony) return reply(std::move(done), {}, operationNotSupported);
            if (!out || out->size() != 2) return reply(std::move(done), {}, std::uint16_t(0x201D));
            // The two data bytes are read low byte first: 0x02, 0x00 gives 2.
            const std::uint16_t value = std::uint16_t((*out)[0] | ((*out)[1] << 8));
            // Other controls and values are acknowledged without effect, so a half press or a
            // release takes no picture.
            if (p0 == sonyFullPress && value == sonyPress) shoot();
            return reply(std::move(done), {}, ok);
        }
        case getObjectInfo: {
            if (p0 != sonyNewestFrame) return reply(std::move(done), {}, std::uint16_t(0x2009));
            // Describes the oldest waiting frame without removing it. Once the queue is empty it
            // falls back to the last one taken, so the information can still be asked for after
            // the transfer.
            const Frame* f = !frames_.empty() ? &frames_.front() : lastFrame_ ? &*lastFrame_ : nullptr;
            if (!f) return reply(std::move(done), {}, std::uint16_t(0x2009));
            return reply(std::move(done), PTP::objectInfoBytes(f->name, f->size), ok);
        }
        case getObject: {
            if (p0 == sonyLiveView) return reply(std::move(done), liveViewObject(liveJpeg()), ok);
            if (p0 != sonyNewestFrame || frames_.empty()) return reply(std::move(done), {}, std::uint16_t(0x2009));
            Frame frame = std::move(frames_.front());
            frames_.pop_front();
            // Keeps only the name and size, which is all getObjectInfo needs, and leaves the bytes
            // to go out with the reply.
            lastFrame_ = Frame{frame.name, {}, {}, frame.size};
            if (frame.file.empty()) return reply(std::move(done), std::move(frame.bytes), ok);
            // A large frame is read off the main thread, as a USB transfer would be.
            Scheduler& scheduler = scheduler_;
            scheduler_.detach(TaskPriority::userInitiated, [&scheduler, file = frame.file, done = std::move(done)]() mutable {
                FileRead bytes = readFile(file, readLimit::catalogue);
                std::vector<std::uint8_t> data;
                if (bytes) data.assign(bytes->begin(), bytes->end());
                postReply(scheduler, std::move(done), std::move(data), ok);
            });
            return;
        }
        default:
            return reply(std::move(done), {}, operationNotSupported);
    }
}

void SimulatedCamera::shoot() {
    if (const auto file = nextShot()) {
        frames_.push_back({file->filename().string(), *file, {}, fileSize(*file)});
    } else {
        // Nothing to serve: a picture of its own, as a camera without a folder would shoot it.
        const int n = int(++shots_);
        auto jpeg = jpegData(livePicture({1800, 1200}, n, std::nullopt), ColourSpace::sRGB, 0.9);
        if (!jpeg) return;
        char name[32];
        std::snprintf(name, sizeof name, "DSC%05d.JPG", n);
        // The size is taken before the bytes are moved into the frame, since the moved-from vector
        // no longer tells it.
        const auto size = std::uint32_t(jpeg->size());
        frames_.push_back({name, {}, std::move(*jpeg), size});
    }
    // Raised after the frame is queued, so a listener that asks for the newest frame at once finds
    // it.
    raiseEvent(ptpcode::sonyFrameAdded, ptpcode::sonyNewestFrame);
}

void SimulatedCamera::addFrame(std::string name, std::vector<std::uint8_t> bytes, bool announce) {
    const auto size = std::uint32_t(bytes.size());
    frames_.push_back({std::move(name), {}, std::move(bytes), size});
    if (announce) raiseEvent(ptpcode::sonyFrameAdded, ptpcode::sonyNewestFrame);
}

void SimulatedCamera::raiseEvent(std::uint16_t code, std::optional<std::uint32_t> param) {
    std::vector<std::uint32_t> params;
    if (param) params.push_back(*param);
    std::weak_ptr<int> life = life_;
    // The container is built now, but the open session is tested on delivery, so events still
    // pending when the session closes are dropped.
    scheduler_.post([this, life, event = PTP::eventContainer(code, params)] {
        if (!life.expired() && open_ && delegate()) delegate()->cameraDidReceivePTPEvent(*this, event);
    });
}

std::vector<std::uint8_t> SimulatedCamera::liveViewObject(const std::vector<std::uint8_t>& jpeg) {
    // A header saying where the picture starts and how long it is, the picture, padding.
    std::vector<std::uint8_t> out(16 + jpeg.size() + 3, 0);
    out[0] = 16;
    const auto size = std::uint32_t(jpeg.size());
    // The length is written low byte first from offset 4: 1000 bytes give E8 03 00 00. The picture
    // itself starts at 16, the value stored in the first byte.
    for (int i = 0; i < 4; ++i) out[4 + i] = std::uint8_t((size >> (8 * i)) & 0xFF);
    std::copy(jpeg.begin(), jpeg.end(), out.begin() + 16);
    return out;
}

const std::vector<std::uint8_t>& SimulatedCamera::liveJpeg() {
    // The frames are encoded once, at the first request, and then repeated in a loop; files added
    // to the folder later do not change them.
    if (liveFrames_.empty()) {
        std::optional<Image> photo;
        for (const fs::path& f : folderFiles()) {
            if (isRawFileName(f)) continue;  // a raw file's mosaic is no picture to show
            try {
                Image read = readImage(f, spec_.liveSize.longEdge());
                // Only a picture whose size after reading equals liveSize is taken; others, and
                // files that fail to read, are passed over for the next in name order.
                if (read.extent() == spec_.liveSize) {
                    photo = read.flattened();
                    break;
                }
            } catch (const QuillfernError&) {
            }
        }
        for (int i = 0; i < 8; ++i)
            if (auto jpeg = jpegData(livePicture(spec_.liveSize, i, photo), ColourSpace::sRGB, 0.8))
                liveFrames_.push_back(std::move(*jpeg));
        // If no frame could be encoded, one empty entry keeps the remainder below from dividing by
        // zero.
        if (liveFrames_.empty()) liveFrames_.push_back({});
    }
    return liveFrames_[liveIndex_++ % liveFrames_.size()];
}

// ---- SimulatedCameraBrowser ----

void SimulatedCameraBrowser::start() {
    browsing_ = true;
    // Every camera plugged in is told, again after a stop, as a device browser does.
    for (const auto& camera : plugged_) announce(camera);
}

void SimulatedCameraBrowser::announce(const std::shared_ptr<CameraDevice>& camera) {
    // Remembers the camera once however often it is announced, so that unplug knows whether a
    // removal is due. The delegate is told only if browsing is still on when the task runs.
    if (std::find(reported_.begin(), reported_.end(), camera) == reported_.end()) reported_.push_back(camera);
    std::weak_ptr<int> life = life_;
    scheduler_.post([this, life, camera] {
        if (!life.expired() && browsing_ && delegate()) delegate()->browserDidAdd(camera);
    });
}

void SimulatedCameraBrowser::plugIn(std::shared_ptr<CameraDevice> camera) {
    plugged_.push_back(camera);
    if (browsing_) announce(plugged_.back());
}

// A camera that was never announced leaves silently. The task holds its own reference, so the
// camera stays alive until the delegate has heard of the removal.
void SimulatedCameraBrowser::unplug(const std::shared_ptr<CameraDevice>& camera) {
    plugged_.erase(std::remove(plugged_.begin(), plugged_.end(), camera), plugged_.end());
    auto at = std::find(reported_.begin(), reported_.end(), camera);
    if (at == reported_.end()) return;
    reported_.erase(at);
    std::weak_ptr<int> life = life_;
    scheduler_.post([this, life, camera] {
        if (!life.expired() && delegate()) delegate()->browserDidRemove(camera);
    });
}

}  // namespace k58
