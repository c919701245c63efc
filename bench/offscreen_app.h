#pragma once
// The QApplication of a benchmark run: the offscreen platform and a private support folder
// (benchFolder() / "support"), made once by whichever benchmark asks first.
#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace k58::bench {

inline std::filesystem::path benchFolder() {
    return std::filesystem::temp_directory_path() / ("k58-ui-bench-" + std::to_string(::getpid()));
}

inline QApplication& offscreenApp() {
    static int argc = 1;
    static char name[] = "k58_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* a = []() -> QApplication* {
        if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return existing;
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        const std::filesystem::path f = benchFolder();
        std::filesystem::create_directories(f / "support");
        setenv("QUILLFERN_SUPPORT", (f / "support").c_str(), 1);
        return new QApplication(argc, argv);
    }();
    return *a;
}

}  // namespace k58::bench
