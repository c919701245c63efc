#pragma once
// Our own PTP over USB (the still-image class: a bulk pipe each way and an interrupt pipe for
// events), for a Sony camera in PC Remote, so that every command the remote connection sends
// goes to the camera as it was built and every reply comes back as the camera sent it. The
// transport adds only what USB asks of it: a session of its own, transaction numbers, data
// containers around an outgoing data phase, and time limits on each transfer.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "camera/camera_device.h"
#include "camera/camera_worker.h"
#include "camera/ptp.h"

namespace k58 {

// What comes in on the bulk pipe for one transaction: data containers (their payloads make
// the data phase), then the response container.
// The USB devices present, one "bus,address vendor:product" line each; empty without USB.
std::string usbDeviceList();

class UsbPtpIncoming {
public:
    // Takes the next bytes read; true once the whole response container has come.
    bool feed(PtpView bytes);
    bool complete() const { return complete_; }
    // Set when the stream is not PTP (a container shorter than its header, an unknown type).
    const std::string& problem() const { return problem_; }
    PtpBytes& data() { return data_; }
    const PtpBytes& response() const { return response_; }

private:
    PtpBytes pending_;
    PtpBytes data_;
    PtpBytes response_;
    bool complete_ = false;
    std::string problem_;
};

// A command container with the transport's transaction number put in.
PtpBytes withTransaction(PtpView command, std::uint32_t transaction);

// libusb's handle of one device and its pipes; used on its camera's line of work (and its
// event thread).
struct UsbLink;

class UsbPtpCamera : public CameraDevice {
public:
    struct Address {
        int bus = 0;
        int address = 0;
        std::uint16_t vendor = 0;
        std::uint16_t product = 0;
        std::string name;    // the product string, or the model from the device information
        std::string serial;  // the USB serial number, when the device gives one
    };
    UsbPtpCamera(Scheduler& scheduler, Address address);
    ~UsbPtpCamera() override;

    // "usb:001,005", as libgphoto2 names the port.
    static std::string port(int bus, int address);

    std::string uuid() const override;
    std::optional<std::string> name() const override;
    std::uint16_t usbVendorID() const override { return address_.vendor; }
    bool canTakePicture() const override { return false; }  // its shutter is the remote connection's
    bool hasOpenSession() const override { return open_; }
    void requestOpenSession() override;
    void requestCloseSession() override;
    std::vector<CameraFile> mediaFiles() const override { return {}; }  // PC Remote keeps the card to itself
    void requestTakePicture() override {}
    void requestEnableTethering() override {}
    void requestDisableTethering() override {}
    void requestDownload(const CameraFile& file, const std::filesystem::path& folder, DownloadDone done) override;
    void sendPTPCommand(std::vector<std::uint8_t> command, std::optional<std::vector<std::uint8_t>> out,
                        PTPDone done) override;

private:
    Scheduler& scheduler_;
    Address address_;
    std::shared_ptr<UsbLink> link_;
    std::unique_ptr<CameraWorker> worker_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    bool open_ = false;
};

// Finds Sony cameras in PC Remote on USB: Sony's still-image devices whose device information
// lists the remote connection (or that refuse to be opened, so the refusal can be shown).
// Every other device is left to libgphoto2 (`leftToOthers`).
class UsbPtpBrowser : public CameraDeviceBrowser {
public:
    UsbPtpBrowser(Scheduler& scheduler, Millis every = Millis(2000));
    ~UsbPtpBrowser() override;

    bool isBrowsing() const override { return browsing_; }
    void start() override;
    void stop() override { browsing_ = false; }

    // Whether libgphoto2 may take the device at this port: not while it is ours or not yet
    // looked at. Safe from any thread.
    bool leftToOthers(const std::string& port) const;

private:
    void poll();

    Scheduler& scheduler_;
    Millis every_;
    CameraWorker worker_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    bool browsing_ = false;
    bool polling_ = false;
    struct Decisions {
        mutable std::mutex lock;
        std::map<std::string, bool> ours;  // port: ours, or left to libgphoto2
    };
    std::shared_ptr<Decisions> decisions_ = std::make_shared<Decisions>();
    std::map<std::string, std::shared_ptr<UsbPtpCamera>> known_;
};

// The browser of the program: our own PTP for Sony cameras in PC Remote, libgphoto2 for the rest.
class SystemCameraBrowser : public CameraDeviceBrowser, private CameraDeviceBrowser::Delegate {
public:
    explicit SystemCameraBrowser(Scheduler& scheduler);
    ~SystemCameraBrowser() override;
    bool isBrowsing() const override;
    void start() override;
    void stop() override;

private:
    void browserDidAdd(const std::shared_ptr<CameraDevice>& device) override;
    void browserDidRemove(const std::shared_ptr<CameraDevice>& device) override;

    std::unique_ptr<UsbPtpBrowser> usb_;
    std::unique_ptr<CameraDeviceBrowser> gphoto_;
};

}  // namespace k58
