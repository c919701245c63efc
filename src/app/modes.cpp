#include "app/modes.h"

#include "app/cli.h"
#include "app/mode_bodies.h"
#include "app/quillfern_app.h"
#include "automation/automation.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace k58::cli {

namespace {

[[noreturn]] void notInThisBuild(const char* flag) {
    fail(std::string(flag) + " is not available in this build of K-58 Vela.");
}

}  // namespace

void runMode(const ModeChoice& choice) {
    const std::string flag = choice.mode->flag;
    if (flag == "--render") return renderMode(choice.index);
    if (flag == "--presence-test") return presenceTestMode(choice.index);
    if (flag == "--bench-live") return benchLiveMode(choice.index);
    if (flag == "--bench") return benchMode(choice.index);
    if (flag == "--list-looks") return listLooksMode();
    if (flag == "--backup-now") return backupNowMode();
    if (flag == "--bench-library") return benchLibraryMode(choice.index);
    if (flag == "--library-get") return libraryGetMode(choice.index);
    if (flag == "--library-set") return librarySetMode(choice.index);
    if (flag == "--render-scope") return renderScopeMode(choice.index);
    notInThisBuild(choice.mode->flag);
}

void runBatchIfAsked() {
    // The automation runs of this platform: the watched-folder runner and the scripting
    // commands without a window, before the batch that the runner's arguments also name.
    if (const int at = indexOf("--watch-folder"); at >= 0 && std::size_t(at) + 1 < arguments().size()) {
        watchFolderMode(at);
        std::fflush(stdout);
        std::exit(0);
    }
    if (has("--automation-service")) {
        automationServiceMode();
        std::fflush(stdout);
        std::exit(0);
    }
    if (!Automation::batchAsked(arguments())) return;
    const int status = Automation::runBatch(arguments(), stdout, stderr);
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(status);
}

int runApplication() { return runWindowedApplication(arguments()); }

}  // namespace k58::cli
