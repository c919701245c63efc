// Ending the application with SIGTERM while an edit waits for its debounced commit and a
// rating waits inside the catalogue's save delay: the termination handler stores both, as
// quitting from the menu does.
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "edit/edit_settings.h"
#include "edit/edit_store.h"
#include "library/catalogue_store.h"

namespace k58::test {
namespace {

TEST(QuitSignal, SigtermStoresThePendingEditAndTheCatalogue) {
    const auto folder = photoFolder();
    QUrl first = QUrl::fromLocalFile(QString::fromStdString((folder / "photo-1.jpg").string()));
    std::error_code ec;
    std::filesystem::remove(EditStore::file(first), ec);
    std::filesystem::remove(CatalogueStore::defaultFile(), ec);

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 2);
        // A short drag leaves its last value waiting for the commit 450 ms later; the rating
        // just before it waits for the catalogue's write 0.4 s after it.
        execl("/usr/bin/timeout", "timeout", "-k", "5", "60", K58_EXE, "--open", (folder / "photo-1.jpg").c_str(),
              "--rate", "3", "--bench-drag", "4", "--wait", "0", nullptr);
        _exit(127);
    }
    close(out[1]);
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(50);
    while (text.find("BENCH") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        char buf[256];
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, std::size_t(n));
    }
    ASSERT_NE(text.find("BENCH"), std::string::npos) << text;
    // The signal goes to k58 itself, the child of timeout.
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    close(out[0]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a clean quit";

    auto stored = EditStore::load(first);
    ASSERT_TRUE(stored) << "the edit is on disk";
    EXPECT_NE(stored->exposure, 0);

    CatalogueStore catalogue;
    EXPECT_TRUE(catalogue.loadProblems().empty());
    EXPECT_EQ(catalogue.meta(LibraryStore::key(first)).rating, 3) << "the rating is in the catalogue on disk";
}

}  // namespace
}  // namespace k58::test
