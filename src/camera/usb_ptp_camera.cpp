/*
 * Speaks PTP to cameras over libusb and finds the Sony cameras that offer the remote connection. A
 * UsbPtpCamera posts opening, closing and commands to its worker, where they run on a shared
 * UsbLink; delegate calls go back through the scheduler. UsbPtpBrowser polls the bus on a worker
 * of its own and remembers for each port whether the device is ours, under a lock because
 * leftToOthers reads the same decisions. SystemCameraBrowser runs it beside the libgphoto2 browser
 * and gives that one a test for the ports already taken.
 */
#include "camera/usb_ptp_camera.h"

#include "camera/gphoto_camera.h"
#include "camera/sony.h"

#include <libusb.h>

#include <algorithm>
#include <cstdio>

namespace k58 {

namespace {

libusb_context* usb() {
    // Set up once, on first use, even when several threads ask together. A failed start leaves it
    // null for the rest of the run, which is why the callers test for null.
    static libusb_context* context = [] {
        libusb_context* c = nullptr;
        if (libusb_init(&c) != 0) return static_cast<libusb_context*>(nullptr);
        libusb_set_option(c, LIBUSB_OPTION_LOG_LEVEL, LIBUSB_LOG_LEVEL_NONE);
        return c;
    }();
    return context;
}

// PTP numbers come low byte first: 0C 00 00 00 reads as 12. There is no bounds check, so the
// caller makes sure that four bytes follow `at`. Each byte is widened before its shift so the top
// one can't run into a sign bit.
std::uint32_t readU32(const PtpBytes& b, std::size_t at) {
    return std::uint32_t(b[at]) | (std::uint32_t(b[at + 1]) << 8) | (std::uint32_t(b[at + 2]) << 16) |
           (std::uint32_t(b[at + 3]) << 24);
}

std::string usbSentence(int code) {
    std::string text = libusb_strerror(code);
    if (!text.empty() && text.back() != '.') text += ".";
    return text;
}

// The still-image interface of a device and its pipes; none when it has none.
struct Pipes {
    int interface = -1;
    // 0 stands for a pipe that was not found; address 0 belongs to the control endpoint, so no
    // bulk or interrupt pipe can have it.
    unsigned char in = 0, out = 0, events = 0;
    int packet = 512;
};

// Takes the first image-class setting that has both bulk pipes. A device that isn't configured has
// no active configuration, so the first one it lists is read instead.
std::optional<Pipes> stillImagePipes(libusb_device* device) {
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(device, &config) != 0 &&
        libusb_get_config_descriptor(device, 0, &config) != 0)
        return std::nullopt;
    std::optional<Pipes> found;
    for (int i = 0; i < config->bNumInterfaces && !found; ++i)
        for (int a = 0; a < config->interface[i].num_altsetting && !found; ++a) {
            const libusb_interface_descriptor& d = config->interface[i].altsetting[a];
            if (d.bInterfaceClass != LIBUSB_CLASS_IMAGE) continue;
            Pipes p;
            p.interface = d.bInterfaceNumber;
            for (int e = 0; e < d.bNumEndpoints; ++e) {
                const libusb_endpoint_descriptor& ep = d.endpoint[e];
                const int type = ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK;
                const bool in = (ep.bEndpointAddress & LIBUSB_ENDPOINT_IN) != 0;
                if (type == LIBUSB_TRANSFER_TYPE_BULK && in) p.in = ep.bEndpointAddress;
                if (type == LIBUSB_TRANSFER_TYPE_BULK && !in) {
                    p.out = ep.bEndpointAddress;
                    // At least 1, because UsbLink::write divides by it.
                    p.packet = std::max(1, int(ep.wMaxPacketSize));
                }
                if (type == LIBUSB_TRANSFER_TYPE_INTERRUPT && in) p.events = ep.bEndpointAddress;
            }
            // The event pipe may be missing; open then starts no listening thread.
            if (p.in && p.out) found = p;
        }
    // Pipes holds plain copies of the numbers, so the descriptor can go before the result is used.
    libusb_free_config_descriptor(config);
    return found;
}

constexpr unsigned commandLimitMs = 5000;
constexpr unsigned readLimitMs = 10000;

}  // namespace

// ---- The stream of one transaction ----

bool UsbPtpIncoming::feed(PtpView bytes) {
    // One object serves one transaction: after the response or a problem, further bytes are
    // ignored.
    if (complete_ || !problem_.empty()) return complete_;
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    // Transfers and containers need not line up, so bytes gather until the length in the header is
    // reached. A data container of length 20 that comes as 12 and then 8 bytes leaves the first
    // call waiting; the second adds its 8 payload bytes to data_. The 12 bytes are the header:
    // length, type, code and transaction.
    while (pending_.size() >= 12) {
        const std::uint32_t length = readU32(pending_, 0);
        const std::uint16_t type = std::uint16_t(pending_[4] | (pending_[5] << 8));
        // A smaller length would put the end of the payload before its start in the copy below.
        if (length < 12) {
            problem_ = "The camera sent a container shorter than its header.";
            return false;
        }
        if (type == ptpcode::dataBlock) {
            if (pending_.size() < length) return false;
            data_.insert(data_.end(), pending_.begin() + 12, pending_.begin() + length);
            pending_.erase(pending_.begin(), pending_.begin() + length);
        } else if (type == ptpcode::responseBlock) {
            if (pending_.size() < length) return false;
            // Kept with its header, unlike the data, because transact reads the transaction number
            // at byte 8 and the response code is taken from it as well.
            response_.assign(pending_.begin(), pending_.begin() + length);
            complete_ = true;
            return true;
        } else {
            problem_ = "The camera sent something that is not PTP.";
            return false;
        }
    }
    return false;
}

// Writes the number into bytes 8 to 11 of a copy, low byte first: 258 becomes 02 01 00 00. A
// command shorter than a header is returned unchanged.
PtpBytes withTransaction(PtpView command, std::uint32_t transaction) {
    PtpBytes out(command.begin(), command.end());
    if (out.size() >= 12)
        for (int i = 0; i < 4; ++i) out[8 + i] = std::uint8_t((transaction >> (8 * i)) & 0xFF);
    return out;
}

// ---- One camera ----

struct UsbLink {
    // The link owns one reference and gives it back in its destructor, so whoever sets this must
    // have taken one with libusb_ref_device.
    libusb_device* device = nullptr;
    // Null while the link is closed; transact and close both test it.
    libusb_device_handle* handle = nullptr;
    Pipes pipes;
    std::uint32_t transaction = 0;
    // Atomic because close clears it while the event thread reads it.
    std::atomic<bool> listening{false};
    std::thread events;

    ~UsbLink() {
        // The session has to end while the device is still referenced.
        close();
        if (device) libusb_unref_device(device);
    }

    struct Reply {
        PtpBytes data, response;
        std::optional<std::string> error;
    };

    bool write(const PtpBytes& bytes, std::string& error) {
        int sent = 0;
        // libusb takes a non-const pointer for both directions; an outgoing transfer only reads
        // from it.
        const int r = libusb_bulk_transfer(handle, pipes.out, const_cast<unsigned char*>(bytes.data()), int(bytes.size()),
                                           &sent, commandLimitMs);
        if (r != 0 || sent != int(bytes.size())) {
            error = r ? usbSentence(r) : "The camera took only part of a command.";
            return false;
        }
        // A transfer that fills its last packet exactly is ended by an empty one.
        if (bytes.size() % std::size_t(pipes.packet) == 0)
            libusb_bulk_transfer(handle, pipes.out, nullptr, 0, &sent, commandLimitMs);
        return true;
    }

    // Runs a whole transaction and blocks until it ends: the command, the data to send if there is
    // any, then the reply. `error` tells only of a failed transfer or an unreadable stream; a
    // refusal by the camera arrives as a normal response whose code the caller checks. The counter
    // and the pipes have no lock, so calls on one link must not overlap.
    Reply transact(PtpView command, const std::optional<PtpBytes>& out, bool sessionOpening = false) {
        Reply reply;
        if (!handle) {
            reply.error = "No session is open with the camera.";
            return reply;
        }
        // A session is opened as transaction 0; the others count from 1.
        const std::uint32_t id = sessionOpening ? 0 : ++transaction;
        std::string error;
        const PtpBytes stamped = withTransaction(command, id);
        if (!write(stamped, error)) {
            reply.error = error;
            return reply;
        }
        if (out) {
            // The data container has to carry the same operation code and transaction number as
            // its command, so the code is read back from bytes 6 and 7.
            const std::uint16_t op = std::uint16_t(stamped[6] | (stamped[7] << 8));
            if (!write(PTP::dataContainer(op, id, *out), error)) {
                reply.error = error;
                return reply;
            }
        }
        std::vector<unsigned char> buffer(1 << 20);
        // Counts answers that carry another transaction's number. Two are passed over and a third
        // is taken as it is: waiting for 7, the answers 5, 6, 7 yield the last. The opening of a
        // session, number 0, takes the first answer that comes.
        for (int late = 0;;) {
            UsbPtpIncoming incoming;
            while (!incoming.complete()) {
                int got = 0;
                const int r = libusb_bulk_transfer(handle, pipes.in, buffer.data(), int(buffer.size()), &got, readLimitMs);
                // A transfer can end in a timeout and still have brought bytes. Those are used,
                // and only a read that brought nothing gives up.
                if (r != 0 && got == 0) {
                    reply.error = r == LIBUSB_ERROR_TIMEOUT ? "The camera stopped answering." : usbSentence(r);
                    return reply;
                }
                incoming.feed(PtpView(buffer.data(), std::size_t(got)));
                if (!incoming.problem().empty()) {
                    reply.error = incoming.problem();
                    return reply;
                }
            }
            // The answer to a transaction given up on earlier is passed over.
            if (incoming.response().size() >= 12 && readU32(incoming.response(), 8) != id && id != 0 && late++ < 2) continue;
            reply.data = std::move(incoming.data());
            reply.response = incoming.response();
            return reply;
        }
    }

    // Returns nothing on success and the error otherwise. An earlier session is closed first, then
    // the pipes are found, the interface claimed, the PTP session opened and, last, the event
    // thread started. It blocks on the camera, so UsbPtpCamera runs it on its worker. The flag in
    // the error is true where the system denied access.
    std::optional<CameraSessionError> open(std::function<void(PtpBytes)> onEvent) {
        close();
        const auto found = stillImagePipes(device);
        if (!found) return CameraSessionError{"The camera offers no picture transfer connection.", false};
        pipes = *found;
        int r = libusb_open(device, &handle);
        if (r == LIBUSB_ERROR_ACCESS)
            return CameraSessionError{"The system doesn't let K-58 use the camera's USB connection.", true};
        if (r != 0) return CameraSessionError{usbSentence(r), false};
        // Lets libusb move a kernel driver aside for the claim and bring it back on release. Where
        // the platform can't do that the call fails, and the claim is tried all the same.
        libusb_set_auto_detach_kernel_driver(handle, 1);
        r = libusb_claim_interface(handle, pipes.interface);
        if (r != 0) {
            // Not left to close(), which would send a CloseSession and release an interface that
            // was never claimed.
            libusb_close(handle);
            handle = nullptr;
            return CameraSessionError{r == LIBUSB_ERROR_BUSY ? "Another program is using the camera." : usbSentence(r),
                                      r == LIBUSB_ERROR_ACCESS};
        }
        // Numbering starts again with each session: the opening goes out as 0 and the first
        // command after it as 1.
        transaction = 0;
        const Reply session = transact(PTP::command(ptpcode::openSession, {1}), std::nullopt, true);
        const auto code = PTP::responseCode(session.response);
        // 0x201E: a session was still open (from an earlier run); it is taken over.
        if (!code || (*code != ptpcode::ok && *code != 0x201E)) {
            const std::string why = session.error ? *session.error : "The camera refused a session (" + PTP::hex(code.value_or(0)) + ").";
            close();
            return CameraSessionError{why, false};
        }
        // The browser's probe passes an empty callback and so gets no thread.
        if (pipes.events && onEvent) {
            listening = true;
            events = std::thread([this, onEvent = std::move(onEvent)] {
                unsigned char buffer[64];
                while (listening) {
                    int got = 0;
                    // The 250 ms limit makes the loop look at `listening` again even when the
                    // camera is silent, which bounds how long close waits in join.
                    const int r = libusb_interrupt_transfer(handle, pipes.events, buffer, sizeof buffer, &got, 250);
                    // An event needs 8 bytes to include its code: four of length, two of type, two
                    // of code.
                    if (r == 0 && got >= 8) onEvent(PtpBytes(buffer, buffer + got));
                    if (r == LIBUSB_ERROR_NO_DEVICE) break;
                }
            });
        }
        return std::nullopt;
    }

    // The event thread is joined first because it reads through the handle that is closed below.
    // The answer to CloseSession is ignored, as the interface is released either way. Called
    // again, it finds no handle and returns.
    void close() {
        listening = false;
        if (events.joinable()) events.join();
        if (!handle) return;
        transact(PTP::command(ptpcode::closeSession, {}), std::nullopt);
        libusb_release_interface(handle, pipes.interface);
        libusb_close(handle);
        handle = nullptr;
    }
};

// One line per device in libusb's order, with bus and address in decimal and the ids as four hex
// digits: "1,7 054c:0012". Empty when libusb could not be started.
std::string usbDeviceList() {
    std::string text;
    libusb_context* context = usb();
    if (!context) return text;
    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(context, &list);
    for (ssize_t i = 0; i < n; ++i) {
        libusb_device_descriptor d{};
        if (libusb_get_device_descriptor(list[i], &d) != 0) continue;
        char line[48];
        std::snprintf(line, sizeof line, "%d,%d %04x:%04x\n", libusb_get_bus_number(list[i]),
                      libusb_get_device_address(list[i]), d.idVendor, d.idProduct);
        text += line;
    }
    // A negative count means that no list was made, so there is nothing to free.
    if (n >= 0) libusb_free_device_list(list, 1);
    return text;
}

// Bus 1, address 7 gives "usb:001,007". The browser uses this text as the key of known_ and of the
// shared decisions, so its form must be the same everywhere.
std::string UsbPtpCamera::port(int bus, int address) {
    char text[32];
    std::snprintf(text, sizeof text, "usb:%03d,%03d", bus, address);
    return text;
}

UsbPtpCamera::UsbPtpCamera(Scheduler& scheduler, Address address)
    : scheduler_(scheduler), address_(std::move(address)), link_(std::make_shared<UsbLink>()),
      worker_(std::make_unique<CameraWorker>(scheduler, CameraWorker::Runs::onItsOwnThread)) {
    // Takes a reference of its own to the device at this address, since freeing the list drops the
    // list's references. If the device has gone by now, link_->device stays null and opening
    // reports that it is no longer connected.
    if (libusb_context* context = usb()) {
        libusb_device** list = nullptr;
        const ssize_t n = libusb_get_device_list(context, &list);
        for (ssize_t i = 0; i < n; ++i)
            if (libusb_get_bus_number(list[i]) == address_.bus && libusb_get_device_address(list[i]) == address_.address)
                link_->device = libusb_ref_device(list[i]);
        if (n >= 0) libusb_free_device_list(list, 1);
    }
}

UsbPtpCamera::~UsbPtpCamera() {
    worker_.reset();  // the job that runs ends; the link closes the session as it goes
}

// The serial stays the same when the camera is plugged in again, while the bus address can change,
// so the port is only the fallback.
std::string UsbPtpCamera::uuid() const {
    return "usb-ptp:" + (address_.serial.empty() ? port(address_.bus, address_.address) : address_.serial);
}

std::optional<std::string> UsbPtpCamera::name() const {
    if (address_.name.empty()) return std::nullopt;
    return address_.name;
}

void UsbPtpCamera::requestOpenSession() {
    // Goes out with this camera. The closures that reach the scheduler later hold it weakly and
    // test it before they use `this`.
    std::weak_ptr<int> life = life_;
    Scheduler& scheduler = scheduler_;
    auto onEvent = [this, life, &scheduler](PtpBytes event) {
        scheduler.post([this, life, event = std::move(event)] {
            // An event that comes up here while open_ is false, for example after
            // requestCloseSession, is dropped.
            if (!life.expired() && open_ && delegate()) delegate()->cameraDidReceivePTPEvent(*this, event);
        });
    };
    // The job holds the link by shared pointer, so the link lasts as long as the job does.
    worker_->post([this, life, link = link_, onEvent] {
        std::optional<CameraSessionError> error =
            link->device ? link->open(onEvent) : CameraSessionError{"The camera is no longer connected.", false};
        scheduler_.post([this, life, error] {
            if (life.expired()) return;
            open_ = !error;
            if (delegate()) delegate()->deviceDidOpenSession(*this, error);
            // open_ is tested again because the delegate may have asked for a close during
            // deviceDidOpenSession.
            if (open_ && delegate()) delegate()->deviceDidBecomeReady(*this);
        });
    });
}

void UsbPtpCamera::requestCloseSession() {
    // Cleared at once, before the worker gets to the close, so that events already queued no
    // longer reach the delegate.
    open_ = false;
    std::weak_ptr<int> life = life_;
    worker_->post([this, life, link = link_] {
        link->close();
        scheduler_.post([this, life] {
            if (!life.expired() && delegate()) delegate()->deviceDidCloseSession(*this);
        });
    });
}

void UsbPtpCamera::requestDownload(const CameraFile&, const std::filesystem::path&, DownloadDone done) {
    done(std::nullopt, "A camera in PC Remote sends its frames through the remote connection.");
}

// `done` is called straight from the worker's job, not posted to the scheduler as the delegate
// calls are, so it must not count on running on the scheduler's side.
void UsbPtpCamera::sendPTPCommand(std::vector<std::uint8_t> command, std::optional<std::vector<std::uint8_t>> out,
                                  PTPDone done) {
    worker_->post([link = link_, command = std::move(command), out = std::move(out), done = std::move(done)] {
        UsbLink::Reply reply = link->transact(command, out);
        done(std::move(reply.data), std::move(reply.response), std::move(reply.error));
    });
}

// ---- Finding Sony cameras in PC Remote ----

UsbPtpBrowser::UsbPtpBrowser(Scheduler& scheduler, Millis every)
    : scheduler_(scheduler), every_(every), worker_(scheduler, CameraWorker::Runs::onItsOwnThread) {}

UsbPtpBrowser::~UsbPtpBrowser() = default;

void UsbPtpBrowser::start() {
    browsing_ = true;
    // Cameras found earlier are reported again, since a later start gets no other notice of them:
    // poll reports only ports new to known_.
    for (const auto& [port, camera] : known_)
        if (delegate()) delegate()->browserDidAdd(camera);
    // If a round or the wait after it is still under way, it carries on; a second poll would run
    // two chains side by side.
    if (!polling_) poll();
}

// Parsing the port and writing it anew makes "usb:1,7" and "usb:001,007" the same key. A text that
// is no USB port is left to the others. It can be called from another thread, so it keeps to the
// locked decisions and to libusb, and doesn't touch known_.
bool UsbPtpBrowser::leftToOthers(const std::string& port) const {
    int bus = 0, address = 0;
    if (std::sscanf(port.c_str(), "usb:%d,%d", &bus, &address) != 2) return true;
    {
        std::lock_guard guard(decisions_->lock);
        auto it = decisions_->ours.find(UsbPtpCamera::port(bus, address));
        if (it != decisions_->ours.end()) return !it->second;
    }
    // Not looked at yet: a Sony still-image device waits for the look.
    libusb_context* context = usb();
    if (!context) return true;
    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(context, &list);
    bool sony = false;
    for (ssize_t i = 0; i < n; ++i) {
        if (libusb_get_bus_number(list[i]) != bus || libusb_get_device_address(list[i]) != address) continue;
        libusb_device_descriptor d{};
        sony = libusb_get_device_descriptor(list[i], &d) == 0 && d.idVendor == Sony::usbVendor && stillImagePipes(list[i]);
    }
    if (n >= 0) libusb_free_device_list(list, 1);
    // A device no longer on the bus leaves `sony` false and so counts as left to the others.
    return !sony;
}

// One round: the worker examines the devices on the bus, then the scheduler's part brings known_
// up to date, tells the delegate and sets the timer for the next round. As the timer starts only
// after that, rounds never overlap.
void UsbPtpBrowser::poll() {
    polling_ = true;
    std::weak_ptr<int> life = life_;
    worker_.post([this, life, decisions = decisions_] {
        std::vector<UsbPtpCamera::Address> ours;
        if (libusb_context* context = usb()) {
            libusb_device** list = nullptr;
            const ssize_t n = libusb_get_device_list(context, &list);
            std::set<std::string> present;
            for (ssize_t i = 0; i < n; ++i) {
                libusb_device* device = list[i];
                libusb_device_descriptor d{};
                if (libusb_get_device_descriptor(device, &d) != 0 || d.idVendor != Sony::usbVendor) continue;
                if (!stillImagePipes(device)) continue;
                UsbPtpCamera::Address a{libusb_get_bus_number(device), libusb_get_device_address(device), d.idVendor,
                                        d.idProduct, {}, {}};
                const std::string port = UsbPtpCamera::port(a.bus, a.address);
                // Noted before the device is opened, so that one which can't be opened still
                // counts as present and keeps its decision.
                present.insert(port);
                std::optional<bool> decided;
                {
                    // Held only for the lookup, not during the USB traffic below, so leftToOthers
                    // doesn't have to wait for a probe.
                    std::lock_guard guard(decisions->lock);
                    if (auto it = decisions->ours.find(port); it != decisions->ours.end()) decided = it->second;
                }
                libusb_device_handle* handle = nullptr;
                const int opened = libusb_open(device, &handle);
                if (opened == 0) {
                    unsigned char text[128];
                    // An index of 0 means that the device has no such string.
                    if (d.iProduct && libusb_get_string_descriptor_ascii(handle, d.iProduct, text, sizeof text) > 0)
                        a.name = reinterpret_cast<char*>(text);
                    if (d.iSerialNumber && libusb_get_string_descriptor_ascii(handle, d.iSerialNumber, text, sizeof text) > 0)
                        a.serial = reinterpret_cast<char*>(text);
                    libusb_close(handle);
                }
                if (!decided) {
                    // Ours when it refuses us (so the refusal is shown) or offers the remote connection.
                    bool remote = opened == LIBUSB_ERROR_ACCESS;
                    if (opened == 0) {
                        // The probe's destructor closes its session and releases the interface at
                        // the end of this block, before the camera is handed out. It also drops a
                        // device reference, hence the extra one taken here.
                        UsbLink probe;
                        probe.device = libusb_ref_device(device);
                        // open returns an error or nothing, so the negation means that it
                        // succeeded.
                        if (!probe.open({})) {
                            const UsbLink::Reply info = probe.transact(PTP::command(ptpcode::getDeviceInfo, {}), std::nullopt);
                            const auto parsed = PTP::deviceInfo(info.data);
                            remote = parsed && parsed->operations.count(ptpcode::sonyConnect);
                        }
                    }
                    std::lock_guard guard(decisions->lock);
                    // Remembered while the device stays on the bus, so later rounds don't open a
                    // probing session in the middle of the camera's use.
                    decisions->ours[port] = remote;
                    decided = remote;
                }
                if (*decided) ours.push_back(a);
            }
            if (n >= 0) libusb_free_device_list(list, 1);
            // A device gone is looked at afresh if it comes back.
            std::lock_guard guard(decisions->lock);
            for (auto it = decisions->ours.begin(); it != decisions->ours.end();)
                it = present.count(it->first) ? std::next(it) : decisions->ours.erase(it);
        }
        scheduler_.post([this, life, ours] {
            if (life.expired()) return;
            std::set<std::string> seen;
            for (const auto& a : ours) {
                const std::string port = UsbPtpCamera::port(a.bus, a.address);
                seen.insert(port);
                // The existing object is kept, and with it any session open on it.
                if (known_.count(port)) continue;
                auto camera = std::make_shared<UsbPtpCamera>(scheduler_, a);
                known_[port] = camera;
                if (browsing_ && delegate()) delegate()->browserDidAdd(camera);
            }
            for (auto it = known_.begin(); it != known_.end();) {
                if (seen.count(it->first)) {
                    ++it;
                    continue;
                }
                // This copy keeps the camera alive through the delegate call after its entry is
                // erased. The iterator has moved on by then as well.
                auto camera = it->second;
                it = known_.erase(it);
                if (delegate()) delegate()->browserDidRemove(camera);
            }
            if (!browsing_) {
                // Lets the next start begin a new chain of rounds.
                polling_ = false;
                return;
            }
            scheduler_.after(every_, [this, life] {
                if (life.expired()) return;
                if (browsing_) poll();
                else polling_ = false;
            });
        });
    });
}

// ---- Both ----

SystemCameraBrowser::SystemCameraBrowser(Scheduler& scheduler) : usb_(std::make_unique<UsbPtpBrowser>(scheduler)) {
    GphotoBrowser::Options options;
    // The raw pointer is captured by the libgphoto2 browser's options, so usb_ must outlive
    // gphoto_.
    UsbPtpBrowser* usb = usb_.get();
    options.taken = [usb](const std::string& port) { return !usb->leftToOthers(port); };
    gphoto_ = std::make_unique<GphotoBrowser>(scheduler, options);
    usb_->setDelegate(this);
    gphoto_->setDelegate(this);
}

SystemCameraBrowser::~SystemCameraBrowser() {
    // The libgphoto2 side asks the USB side from its line: it goes first.
    gphoto_.reset();
    usb_.reset();
}

bool SystemCameraBrowser::isBrowsing() const { return usb_->isBrowsing() || gphoto_->isBrowsing(); }

void SystemCameraBrowser::start() {
    usb_->start();
    gphoto_->start();
}

void SystemCameraBrowser::stop() {
    usb_->stop();
    gphoto_->stop();
}

// Both browsers report here, and the device is passed on unchanged, without word of which of them
// found it.
void SystemCameraBrowser::browserDidAdd(const std::shared_ptr<CameraDevice>& device) {
    if (delegate()) delegate()->browserDidAdd(device);
}

void SystemCameraBrowser::browserDidRemove(const std::shared_ptr<CameraDevice>& device) {
    if (delegate()) delegate()->browserDidRemove(device);
}

}  // namespace k58
