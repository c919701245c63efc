#include "ui/sheets/window_panels.h"

#include "model/model_state.h"
#include "model/export_model.h"
#include "model/import_model.h"
#include "model/lab_model.h"
#include "model/retail_model.h"
#include "ui/sheets/sheet_parts.h"

#include <QFileDialog>
#include <QPointer>
#include <QUrl>


namespace k58 {

namespace fs = std::filesystem;

void installWindowPanels(ModelState& model, QWidget* window) {
    QPointer<QWidget> parent(window);
    model.exportModel().chooseExportDestination = [parent](const ExportDestinationRequest& r) -> std::optional<fs::path> {
        if (r.singleFile) {
            const QString start = QString::fromStdString((r.startFolder / r.proposedName).string());
            const QString file = QFileDialog::getSaveFileName(parent, QStringLiteral("Export"), start);
            if (file.isEmpty()) return std::nullopt;
            return fs::path(file.toStdString());
        }
        return folderPanel()(parent, QStringLiteral("Choose a folder for %1 photo%2").arg(r.photos).arg(r.photos == 1 ? "" : "s"),
                             QStringLiteral("Export Here"));
    };
    model.labModel().builderFolderPanel = [parent](const std::string& message) {
        return folderPanel()(parent, QString::fromStdString(message), QStringLiteral("Export Here"));
    };
    model.labModel().builderPhotosPanel = [parent](const std::string& message, const std::string& button) {
        QFileDialog panel(parent, QString::fromStdString(message));
        panel.setFileMode(QFileDialog::ExistingFiles);
        panel.setLabelText(QFileDialog::Accept, QString::fromStdString(button));
        panel.setNameFilters({QStringLiteral("Images (*.jpg *.jpeg *.png *.tif *.tiff *.heic *.heif *.webp *.dng *.cr2 "
                                             "*.cr3 *.nef *.arw *.raf *.orf *.rw2 *.pef *.srw)"),
                              QStringLiteral("All files (*)")});
        std::vector<fs::path> chosen;
        if (panel.exec() != QDialog::Accepted) return chosen;
        for (const QString& f : panel.selectedFiles()) chosen.push_back(fs::path(f.toStdString()));
        return chosen;
    };
    retailModel(model).cutoutFolderPanel = [parent](const std::string& message) {
        return folderPanel()(parent, QString::fromStdString(message), QStringLiteral("Export Here"));
    };
    model.importModel().watchFolderPanel = [parent]() -> std::optional<QUrl> {
        const auto folder = folderPanel()(
            parent, QStringLiteral("Choose the folder your tethering software saves into. New photos appear as they arrive."),
            QStringLiteral("Watch"));
        if (!folder) return std::nullopt;
        return QUrl::fromLocalFile(QString::fromStdString(folder->string()));
    };
}

}  // namespace k58
