#include "platform/desktop_open.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "platform/file_url.h"
#include "platform/files.h"

namespace k58 {

void openWithDesktop(const std::filesystem::path& fileOrFolder) {
    // Tests, scripted and demonstration runs open no window of another program.
    if (fileOrFolder.empty() || isSupportRun()) return;
    QDesktopServices::openUrl(urlOfPath(fileOrFolder));
}

}  // namespace k58
