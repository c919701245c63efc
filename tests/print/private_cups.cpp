/*
 * Runs a throwaway print scheduler for the tests. start() makes a folder, writes two configuration
 * files into it, launches cupsd as a child process and waits until its socket shows up there.
 * addPdfPrinter() reaches that server through lpadmin, so it needs a start() that returned true.
 * The destructor ends the process first and removes the folder after it. waitForFiles() is the
 * wait that start() uses, and it is declared in the header for the tests too.
 */
#include "private_cups.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include <QEventLoop>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QTimer>

#include "print_fixtures.h"
#include "support/run_exe.h"

namespace k58::test {

namespace {

// Binding to port 0 makes the kernel pick an unused port, and getsockname reads back which one it
// was. A result of 0 stands for failure, which start() turns into its reason.
int freeLoopbackPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

// The stream is a temporary, so the text is flushed and the file closed by the end of the
// statement, before cupsd reads it. The parent folder must exist already.
void write(const std::filesystem::path& file, const std::string& text) { std::ofstream(file) << text; }

}  // namespace

// Defined here, where QProcess is a complete type: the header only declares it, and the unique_ptr
// member needs the whole type to destroy it.
PrivateCups::PrivateCups() = default;

PrivateCups::~PrivateCups() {
    // Null when start() gave up before it made the process.
    if (cupsd_) {
        cupsd_->terminate();
        // The wait after kill() lets the process be gone before its folder is removed.
        if (!cupsd_->waitForFinished(10000)) cupsd_->kill(), cupsd_->waitForFinished(5000);
    }
    // Taking the error as a value keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

bool PrivateCups::start(std::string& why) {
    const std::string cupsd = toolPath("cupsd");
    if (cupsd.empty()) {
        why = "cupsd is not installed (cups-daemon)";
        return false;
    }
    // The scheduler's filters run as lp: the folder must be theirs to enter, so it is made
    // beside the test run's private one (which only its owner may enter).
    std::string name = (std::filesystem::temp_directory_path() / "k58-cups-XXXXXX").string();
    // mkdtemp writes the name it chose over the six X's, in place.
    if (!mkdtemp(name.data())) {
        why = "no folder for the server";
        return false;
    }
    folder_ = name;
    // mkdtemp gives the folder mode 0700; this widens it to 0755, so that other users may list and
    // enter it but not write there.
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                              std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                              std::filesystem::perms::others_exec);
    for (const char* d : {"conf", "spool", "cache", "state", "logs", "tmp"}) std::filesystem::create_directories(folder_ / d);
    // Mode 1777, as /tmp has: any user may create files here, but not delete those of others.
    std::filesystem::permissions(folder_ / "tmp", std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
    port_ = freeLoopbackPort();
    if (port_ == 0) {
        why = "no free loopback port";
        return false;
    }
    const std::string f = folder_.string();
    // The loopback port is what server() names, and the socket file is the sign of readiness
    // start() waits for. No login is asked for, so lpadmin needs no password.
    write(folder_ / "conf/cupsd.conf", "Listen 127.0.0.1:" + std::to_string(port_) + "\nListen " + f +
                                           "/cups.sock\nLogLevel warn\nWebInterface No\nBrowsing Off\n"
                                           "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n"
                                           "</Location>\n<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                           "  </Limit>\n</Policy>\n");
    // Spool, cache, state, temporary files and logs all go below the folder, so removing it takes
    // them along.
    write(folder_ / "conf/cups-files.conf", "ServerRoot " + f + "/conf\nRequestRoot " + f + "/spool\nCacheDir " + f +
                                                "/cache\nStateDir " + f + "/state\nTempDir " + f + "/tmp\nAccessLog " +
                                                f + "/logs/access_log\nErrorLog " + f + "/logs/error_log\nPageLog " +
                                                f + "/logs/page_log\nSandboxing Relaxed\n");
    cupsd_ = std::make_unique<QProcess>();
    // Errors are merged into the output, so one readAll() below gives both.
    cupsd_->setProcessChannelMode(QProcess::MergedChannels);
    // "-f" keeps cupsd in the foreground: the child QProcess holds is then the server itself, and
    // terminate() reaches it.
    cupsd_->start(QString::fromStdString(cupsd), {"-f", "-c", QString::fromStdString(f + "/conf/cupsd.conf"), "-s",
                                                  QString::fromStdString(f + "/conf/cups-files.conf")});
    if (!cupsd_->waitForStarted(10000)) {
        why = "cupsd would not start";
        return false;
    }
    const auto socket = folder_ / "cups.sock";
    // A server that exits early also ends the wait, rather than using up the 20 seconds. That is
    // why the state is looked at again below.
    const bool up = waitForFiles(folder_, [&] { return std::filesystem::exists(socket) || cupsd_->state() == QProcess::NotRunning; }, 20);
    if (!up || cupsd_->state() == QProcess::NotRunning) {
        std::ifstream log(folder_ / "logs/error_log");
        std::string text((std::istreambuf_iterator<char>(log)), {});
        why = "cupsd did not come up: " + cupsd_->readAll().toStdString() + text;
        return false;
    }
    return true;
}

// The port is 0 until start() has picked one.
std::string PrivateCups::server() const { return "127.0.0.1:" + std::to_string(port_); }

bool PrivateCups::addPdfPrinter(const std::string& name, const std::filesystem::path& ppd, std::string& why) {
    const std::string lpadmin = toolPath("lpadmin");
    if (lpadmin.empty()) {
        why = "lpadmin is not installed (cups-client)";
        return false;
    }
    // env sets CUPS_SERVER for this one child and leaves the test's own environment alone. "-E"
    // has to follow "-p": there it enables the queue, while in front it would ask for encryption.
    const auto run = runProgram("/usr/bin/env", {"CUPS_SERVER=" + server(), lpadmin, "-p", name, "-E", "-v", "cups-pdf:/",
                                                 "-P", ppd.string()});
    if (run.status != 0) {
        why = "lpadmin: " + run.err + run.out;
        return false;
    }
    return true;
}

bool waitForFiles(const std::filesystem::path& folder, const std::function<bool()>& done, int seconds) {
    // A condition that holds already needs no watcher or loop.
    if (done()) return true;
    QFileSystemWatcher watcher;
    watcher.addPath(QString::fromStdString(folder.string()));
    QEventLoop loop;
    bool ok = false;
    auto check = [&] {
        // Files that appeared are watched too: their writing and their last change of
        // owner wake the loop.
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder, ec))
            if (e.is_regular_file(ec)) watcher.addPath(QString::fromStdString(e.path().string()));
        if (done()) {
            ok = true;
            loop.quit();
        }
    };
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, check);
    QObject::connect(&watcher, &QFileSystemWatcher::fileChanged, &loop, check);
    QTimer again;
    QObject::connect(&again, &QTimer::timeout, &loop, check);
    // Covers what no file event reports, such as start()'s check that cupsd has exited.
    again.start(1000);
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    // Catches what changed before the watcher was connected, and starts watching the files already
    // there. quit() does nothing to a loop that is not running yet, so exec() has to be skipped
    // when this look succeeds.
    check();
    if (!ok) loop.exec();
    return ok;
}

}  // namespace k58::test
