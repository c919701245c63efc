#include "ui/sheets/window_panels.h"

#include "model/app_model.h"
#include "ui/sheets/sheet_parts.h"

#include <QFileDialog>
#include <QPointer>
#include <QUrl>


namespace k58 {

namespace fs = std::filesystem;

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
    model.builderFolderPanel = [parent](const std::string& message) {
        return folderPanel()(parent, QString::fromStdString(message), QStringLiteral("Export Here"));
    };
    model.watchFolderPanel = [parent]() -> std::optional<QUrl> {
        const auto folder = folderPanel()(
            parent, QStringLiteral("Choose the folder your tethering software saves into. New photos appear as they arrive."),
            QStringLiteral("Watch"));
        if (!folder) return std::nullopt;
        return QUrl::fromLocalFile(QString::fromStdString(folder->string()));
    };
}

}  // namespace k58
