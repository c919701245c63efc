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
    if (flag == "--watch-folder") return watchFolderMode(choice.index);
    if (flag == "--automation-service") return automationServiceMode();
    notInThisBuild(choice.mode->flag);
}

void runBatchIfAsked() {
    if (!Automation::batchAsked(arguments())) return;
    const int status = Automation::runBatch(arguments(), stdout, stderr);
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(status);
}

int runApplication() { return runWindowedApplication(arguments()); }

}  // namespace k58::cli
