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

const char* const kUsage = R"(Usage:
  k58 [PHOTO | FOLDER | LOOK.cube ...]    open the window (files and folders open in the library)
  k58 --render IN OUT [options]           render one photo with its edit, a look and output options
      --look NAME  --film  --settings RECIPE.json  --set FIELD=VALUE  --cube FILE.cube
      --format jpeg|png|tiff|heic  --space sRGB|displayP3|adobeRGB  --long PIXELS  --time
  k58 --apply-look NAME PHOTO|FOLDER ... [--strength 0-150] [--export PRESET [--out FOLDER]]
                                          give photos a look, and export them with a preset
  k58 --watch-folder FOLDER --apply-look NAME [--export PRESET [--out FOLDER]]
                                          run that batch on each photo added to a folder
  k58 --automation-service                the scripting commands on the session bus, without a window
  k58 --list-looks                        the looks, as JSON
  k58 --render-scope KIND IN OUT.png      a scope of a photo (histogram, waveform, parade, vectorscope)
  k58 --library-get photo ...  |  --library-set photo rating flag [keywords]
                                          read or write a photo's marks in the catalogue
  k58 --backup-now                        make the day's library backup
  k58 --bench PHOTO  |  --bench-live PHOTO  |  --bench-library COUNT  |  --presence-test IN OUT
                                          benchmarks and developer modes
Window options (with or without files): --open PATH  --snapshot OUT.png  --quit  --wait SECONDS
  --tab NAME  --layout standard|dials|spread|compact  --appearance system|light|dark  --no-restore
See the README for the rest.
)";

}  // namespace

void printUsageIfAsked() {
    const auto& args = arguments();
    if (args.size() < 2 || (args[1] != "--help" && args[1] != "-h")) return;
    std::fputs(kUsage, stdout);
    std::fflush(stdout);
    std::exit(0);
}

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
