#include "app/modes.h"

#include "app/cli.h"
#include "app/mode_bodies.h"

#include <cstdio>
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
    notInThisBuild(choice.mode->flag);
}

void runBatchIfAsked() {
    if (has("--apply-look")) notInThisBuild("--apply-look");
}

int runApplication() {
    std::printf(
        "K-58 Vela 0.1: a photo editor for photographers and small studios.\n"
        "The windowed application is not in this build yet.\n"
        "Command line:\n"
        "  k58 --render in out [options]   render one photo with an edit and a look\n"
        "      options: --settings FILE, --look ID, --film, --set KEY=VALUE (repeatable),\n"
        "               --cube FILE, --format jpeg|heic|tiff|png, --space sRGB|displayP3|adobeRGB,\n"
        "               --long PIXELS, --time SECONDS\n"
        "  k58 --list-looks [--tsv]        list the looks as JSON or tab-separated lines\n"
        "  k58 --bench photo               time opening, editing, look tiles and the subject\n"
        "  k58 --bench-live photo [--long PIXELS]   time the renderer, stage by stage\n"
        "  k58 --presence-test photo out.png        clarity, texture and dehaze side by side\n"
        "  k58 --backup-now                make the day's library backup now\n"
        "  k58 --library-get photo ...     print the rating, flag and keywords of photos\n"
        "  k58 --library-set photo rating flag [keyword,keyword]   set them for one photo\n"
        "  k58 --bench-library N           time the catalogue with N synthetic photos\n");
    return 0;
}

}  // namespace k58::cli
