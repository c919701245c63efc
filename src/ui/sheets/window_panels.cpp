/*
 * Gives the models their file, folder and print dialogs. Each one is a callback stored in a model,
 * so model code can ask for a path without knowing about widgets. The callbacks open a dialog over
 * the given window, wait for it and return the choice, with an empty result standing for a cancel
 * where a path is asked for.
 */
#include "ui/sheets/window_panels.h"

#include "model/lab_model.h"
#include "model/print_model.h"
#include "model/retail_model.h"
#include "model/export_calls.h"
#include "model/import_calls.h"
#include "platform/file_url.h"
#include "ui/sheets/sheet_parts.h"

#include <QFileDialog>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QDir>
#include <QPointer>
#include <QUrl>


namespace k58 {

namespace fs = std::filesystem;

// The callbacks are assigned, so calling this again for the same model replaces them and the
// dialogs then open over the newer window.
void installWindowPanels(ModelState& model, QWidget* window) {
    // The callbacks are kept by the model and can outlast the window. The QPointer becomes null
    // when the window goes, and a dialog opened after that simply has no parent.
    QPointer<QWidget> parent(window);
    export_calls::chooseExportDestination(model) = [parent](const ExportDestinationRequest& r) -> std::optional<fs::path> {
        // The result has two meanings: for a single file it is the full file path, whose name the
        // user may have changed, and otherwise it is the folder to export into.
        if (r.singleFile) {
            const QString start = QString::fromStdString((r.startFolder / r.proposedName).string());
            const QString file = QFileDialog::getSaveFileName(parent, QStringLiteral("Export"), start);
            if (file.isEmpty()) return std::nullopt;
            return fs::path(file.toStdString());
        }
        // The second argument adds the plural: 1 gives "1 photo", 12 gives "12 photos".
        return folderPanel()(parent, QStringLiteral("Choose a folder for %1 photo%2").arg(r.photos).arg(r.photos == 1 ? "" : "s"),
                             QStringLiteral("Export Here"));
    };
    core_calls::labModel(model).builderFolderPanel = [parent](const std::string& message) {
        return folderPanel()(parent, QString::fromStdString(message), QStringLiteral("Export Here"));
    };
    core_calls::labModel(model).builderPhotosPanel = [parent](const std::string& message, const std::string& button) {
        QFileDialog panel(parent, QString::fromStdString(message));
        panel.setFileMode(QFileDialog::ExistingFiles);
        panel.setLabelText(QFileDialog::Accept, QString::fromStdString(button));
        panel.setNameFilters({QStringLiteral("Images (*.jpg *.jpeg *.png *.tif *.tiff *.heic *.heif *.webp *.dng *.cr2 "
                                             "*.cr3 *.nef *.arw *.raf *.orf *.rw2 *.pef *.srw)"),
                              QStringLiteral("All files (*)")});
        // Here a cancel gives an empty list and not a nullopt, so the caller tests for emptiness.
        std::vector<fs::path> chosen;
        if (panel.exec() != QDialog::Accepted) return chosen;
        for (const QString& f : panel.selectedFiles()) chosen.push_back(fs::path(f.toStdString()));
        return chosen;
    };
    PrintModel& print = core_calls::printModel(model);
    // The dialog writes the user's choices into the caller's printer; the bool just says whether
    // to go on.
    print.printPanel = [parent](QPrinter& printer) {
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    };
    // Returns nothing: on accept the page layout is already in the caller's printer, and a cancel
    // needs no action.
    print.pageSetupPanel = [parent](QPrinter& printer) {
        QPageSetupDialog dialog(&printer, parent);
        dialog.exec();
    };
    print.chooseProofDestination = [parent](ProofKind kind, const std::string& proposed) -> std::optional<fs::path> {
        const QString start = QDir::home().filePath(QString::fromStdString(proposed));
        const bool sheet = kind == ProofKind::contactSheet;
        QFileDialog panel(parent, sheet ? QStringLiteral("Contact sheet") : QStringLiteral("Name the gallery folder"), start);
        // Save mode serves both kinds, because it lets the user type a name that does not exist
        // yet, also for the gallery, which is a folder.
        panel.setAcceptMode(QFileDialog::AcceptSave);
        panel.selectFile(QString::fromStdString(proposed));
        if (sheet) {
            panel.setNameFilter(QStringLiteral("PDF (*.pdf)"));
            // Added when the typed name has no suffix: "proofs" becomes "proofs.pdf".
            panel.setDefaultSuffix(QStringLiteral("pdf"));
        } else {
            panel.setLabelText(QFileDialog::Accept, QStringLiteral("Make"));
        }
        // The list is tested as well because front() on an empty list is undefined.
        if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
        return fs::path(panel.selectedFiles().front().toStdString());
    };
    print.chooseProfileFile = [parent](const std::string& message) -> std::optional<fs::path> {
        // Both cases are listed since name filters can be case-sensitive, depending on the
        // platform.
        const QString file = QFileDialog::getOpenFileName(parent, QString::fromStdString(message), QString(),
                                                          QStringLiteral("ICC profiles (*.icc *.icm *.ICC *.ICM)"));
        if (file.isEmpty()) return std::nullopt;
        return fs::path(file.toStdString());
    };
    print.choosePrintFile = [parent](const std::string& proposed, const std::string& message) -> std::optional<fs::path> {
        QFileDialog panel(parent, QString::fromStdString(message), QDir::home().filePath(QString::fromStdString(proposed)));
        panel.setAcceptMode(QFileDialog::AcceptSave);
        panel.selectFile(QString::fromStdString(proposed));
        panel.setNameFilter(QStringLiteral("TIFF (*.tif *.tiff)"));
        // "print" becomes "print.tif", while "print.tiff" keeps its own suffix.
        panel.setDefaultSuffix(QStringLiteral("tif"));
        if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
        return fs::path(panel.selectedFiles().front().toStdString());
    };
    retailModel(model).cutoutFolderPanel = [parent](const std::string& message) {
        return folderPanel()(parent, QString::fromStdString(message), QStringLiteral("Export Here"));
    };
    import_calls::watchFolderPanel(model) = [parent]() -> std::optional<QUrl> {
        const auto folder = folderPanel()(
            parent, QStringLiteral("Choose the folder your tethering software saves into. New photos appear as they arrive."),
            QStringLiteral("Watch"));
        // A cancel has to be caught before the folder is dereferenced; this callback hands back a
        // URL where the others give paths.
        if (!folder) return std::nullopt;
        return urlOfPath(*folder);
    };
}

}  // namespace k58
