/*
 * Gives the interface tests a shared QApplication, folders of generated JPEGs and two ways to run
 * the program as a child process. The application and the folders are made on first request and
 * reused for the rest of the test process.
 */
#include "ui_fixture.h"

#include "looks/look_library.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <map>

namespace fs = std::filesystem;

namespace k58::test {

void ensureApplication() {
    if (QCoreApplication::instance()) return;
    // QApplication keeps referring to argc and argv for its whole life, so they are static. The
    // object itself is never deleted.
    static int argc = 1;
    static char name[] = "test_ui";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

const fs::path& photoFolder(int count) {
    // One folder per count: a test asking for 3 photos gets 3 whichever count was asked first.
    static std::map<int, fs::path> folders;
    if (auto known = folders.find(count); known != folders.end()) return known->second;
    // Map entries do not move when others are added, so the returned reference stays valid.
    const fs::path& folder = folders[count] = [count] {
        fs::path f = LookLibrary::supportDirectory().parent_path() / ("ui-photos-" + std::to_string(count));
        fs::create_directories(f);
        const QColor tops[] = {QColor(40, 90, 170), QColor(200, 120, 60), QColor(60, 140, 80), QColor(120, 60, 140)};
        for (int i = 0; i < count; ++i) {
            QImage image(480, 320, QImage::Format_RGB32);
            QPainter p(&image);
            QLinearGradient g(0, 0, 0, 320);
            g.setColorAt(0, tops[i % 4]);
            g.setColorAt(1, QColor(230, 220, 200));
            p.fillRect(image.rect(), g);
            p.setBrush(QColor(250, 240, 210));
            p.drawEllipse(QPoint(330, 100), 40, 40);
            // Painting has to finish before the image is saved.
            p.end();
            image.save(QString::fromStdString((f / ("photo-" + std::to_string(i + 1) + ".jpg")).string()), "JPEG", 90);
        }
        return f;
    }();
    return folder;
}

RunResult runK58(const std::vector<std::string>& args, int seconds) {
    return runProgram(K58_EXE, args, childSeconds(seconds));
}

RunResult runK58WithoutSupport(const std::vector<std::string>& args, int seconds) {
    // env -u removes the variable for the child only; the test process keeps its own.
    std::vector<std::string> all{"-u", "QUILLFERN_SUPPORT", K58_EXE};
    all.insert(all.end(), args.begin(), args.end());
    return runProgram("env", all, childSeconds(seconds));
}

}  // namespace k58::test
