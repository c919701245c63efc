#include "app/modes.h"

#include "app/cli.h"
#include "app/cli_options.h"
#include "app/mode_bodies.h"
#include "app/quillfern_app.h"
#include "automation/automation.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <unistd.h>

namespace k58::cli {

namespace {

[[noreturn]] void notInThisBuild(const char* flag) {
    fail(std::string(flag) + " is not available in this build of K-58 Vela.");
}

}  // namespace

void printUsageIfAsked() {
    const auto& args = arguments();
    auto finish = [](const std::string& text) {
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
        std::exit(0);
    };
    if (args.size() >= 2 && args[1] == "--version") finish(versionLine() + "\n");
    const bool help = std::any_of(args.begin() + 1, args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; });
    if (help && args.size() >= 2) {
        // "k58 MODE --help": that mode's usage; a mode of the table that this build lacks says so.
        if (auto text = modeUsage(args[1])) finish(*text);
        for (const Mode& mode : modeTable())
            if (args[1] == mode.flag) notInThisBuild(mode.flag);
        finish(usage());
    }
    if (auto option = unknownOption(args))
        fail("unknown option \u201C" + *option + "\u201D (k58 --help lists the options).");
}

namespace {

[[noreturn]] void usageError(std::string_view flag, const std::string& why) {
    std::fflush(stdout);
    std::string text = "error: " + escapedLine(why) + "\n";
    if (auto own = modeUsage(flag)) text += *own;
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    std::exit(2);
}

std::string operandsWord(int n) { return std::to_string(n) + (n == 1 ? " operand" : " operands"); }

}  // namespace

void refuseShortModeIfAny() {
    const auto& args = arguments();
    if (const Mode* mode = modeShortOfOperands(args)) {
        std::string why = std::string(mode->flag) + " needs " + operandsWord(mode->operands);
        if (mode->integerOperand) why += " (a whole number)";
        if (!modeUsage(mode->flag)) why += "; it is not available in this build of K-58 Vela";
        usageError(mode->flag, why + ".");
    }
    // The batch's own flags name runs without a window too.
    if (const int at = indexOf("--watch-folder"); at >= 0 && std::size_t(at) + 1 >= args.size())
        usageError("--watch-folder", "--watch-folder needs the folder to watch.");
    if (const int at = indexOf("--apply-look"); at >= 0 && std::size_t(at) + 1 >= args.size())
        usageError("--apply-look", "--apply-look needs the look to give.");
}

void runMode(const ModeChoice& choice) {
    const std::string flag = choice.mode->flag;
    if (flag == "--render") return renderMode(choice.index);
    if (flag == "--make-test-clip") return makeTestClipMode(choice.index);
    if (flag == "--render-video") return renderVideoMode(choice.index);
    if (flag == "--presence-test") return presenceTestMode(choice.index);
    if (flag == "--portrait-test") return portraitTestMode(choice.index);
    if (flag == "--retouch-debug") return retouchDebugMode(choice.index);
    if (flag == "--masks") return masksMode(choice.index);
    if (flag == "--guided-test") return guidedTestMode();
    if (flag == "--bench-live") return benchLiveMode(choice.index);
    if (flag == "--bench") return benchMode(choice.index);
    if (flag == "--list-looks") return listLooksMode();
    if (flag == "--backup-now") return backupNowMode();
    if (flag == "--bench-library") return benchLibraryMode(choice.index);
    if (flag == "--library-get") return libraryGetMode(choice.index);
    if (flag == "--library-set") return librarySetMode(choice.index);
    if (flag == "--render-scope") return renderScopeMode(choice.index);
    if (flag == "--color-cloud") return colorCloudMode(choice.index);
    if (flag == "--chart-test") return chartTestMode(choice.index);
    if (flag == "--write-chart") return writeChartMode(choice.index);
    if (flag == "--c1-style") return c1StyleMode(choice.index);
    if (flag == "--c1-compare") return c1CompareMode(choice.index);
    if (flag == "--video-lut") return videoLutMode(choice.index);
    if (flag == "--learn-style") return learnStyleMode(choice.index);
    if (flag == "--auto-baseline") return autoBaselineMode(choice.index);
    if (flag == "--lr-decode-test") return lrDecodeTestMode(choice.index);
    if (flag == "--lightroom") return lightroomMode(choice.index);
    if (flag == "--install-lightroom-plugin") return installLightroomPluginMode();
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
    // Progress lines only for a person watching, not for a log or a pipe.
    const int status = Automation::runBatch(arguments(), stdout, stderr, ::isatty(STDERR_FILENO) == 1);
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(status);
}

int runApplication() { return runWindowedApplication(arguments()); }

}  // namespace k58::cli
