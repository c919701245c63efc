#pragma once
// A private CUPS server for the print tests: cupsd with a configuration folder of its own,
// listening on a free loopback port (and a socket in its folder), stopped and removed when
// the value goes. Queues are cups-pdf printers made from a PPD.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class QProcess;

namespace k58::test {

class PrivateCups {
public:
    PrivateCups();
    ~PrivateCups();
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    // Starts the server; false with the reason when this machine cannot run one.
    bool start(std::string& why);
    // "127.0.0.1:PORT".
    std::string server() const;
    const std::filesystem::path& folder() const { return folder_; }
    // Adds an enabled cups-pdf queue with the PPD; false with lpadmin's complaint.
    bool addPdfPrinter(const std::string& name, const std::filesystem::path& ppd, std::string& why);

private:
    std::filesystem::path folder_;
    int port_ = 0;
    std::unique_ptr<QProcess> cupsd_;
};

// Waits in the event loop until `done` holds, looking again whenever something changes in
// `folder` (or a file in it) and at least once a second; false when `seconds` pass first.
bool waitForFiles(const std::filesystem::path& folder, const std::function<bool()>& done, int seconds);

}  // namespace k58::test
