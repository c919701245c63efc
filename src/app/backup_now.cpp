// "--backup-now": the day's library backup at once, and where it went.
#include "app/mode_bodies.h"

#include "library/library_backup.h"

#include <chrono>
#include <cstdio>

namespace k58::cli {

void backupNowMode() {
    const auto start = std::chrono::steady_clock::now();
    auto made = LibraryBackup::daily(Date::now());
    if (made) {
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("backed up to %s in %.0f ms\n", made->c_str(), ms);
    } else {
        std::printf("no backup needed (one exists for today, or there's no library yet)\n");
    }
}

}  // namespace k58::cli
