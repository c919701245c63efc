#include "ui/sheets/window_panels.h"

#include "model/app_model.h"
#include "ui/sheets/sheet_parts.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileDialog>
#include <QPointer>
#include <QUrl>

#include <cstdlib>

namespace k58 {

namespace fs = std::filesystem;

void revealInFileManager(const std::vector<fs::path>& files) {
    if (files.empty()) return;
    if (const char* env = std::getenv("QUILLFERN_SUPPORT"); env && *env) return;
    QStringList uris;
    for (const fs::path& f : files) uris << QUrl::fromLocalFile(QString::fromStdString(f.string())).toString();
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowItems");
    call << uris << QString();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage) return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(files.front().parent_path().string())));
}

void installWindowPanels(AppModel& model, QWidget* window) {
    QPointer<QWidget> parent(window);
    model.chooseExportDestination = [parent](const ExportDestinationRequest& r) -> std::optional<fs::path> {
        if (r.singleFile) {
            const QString start = QString::fromStdString((r.startFolder / r.proposedName).string());
            const QString file = QFileDialog::getSaveFileName(parent, QStringLiteral("Export"), start);
            if (file.isEmpty()) return std::nullopt;
            return fs::path(file.toStdString());
        }
        return folderPanel()(parent, QStringLiteral("Choose a folder for %1 photo%2").arg(r.photos).arg(r.photos == 1 ? "" : "s"),
                             QStringLiteral("Export Here"));
    };
    model.revealFiles = [](const std::vector<fs::path>& files) { revealInFileManager(files); };
    model.watchFolderPanel = [parent]() -> std::optional<QUrl> {
        const auto folder = folderPanel()(
            parent, QStringLiteral("Choose the folder your tethering software saves into. New photos appear as they arrive."),
            QStringLiteral("Watch"));
        if (!folder) return std::nullopt;
        return QUrl::fromLocalFile(QString::fromStdString(folder->string()));
    };
}

}  // namespace k58
