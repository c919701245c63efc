/*
 * Asks for a folder or a .cube file with a modal dialog. Each accessor returns a reference to one
 * static function, made on the first call, so assigning through that reference replaces the dialog
 * for later callers.
 */
#include "ui/controls/file_panels.h"

#include <QFileDialog>

namespace k58 {

namespace {

// Blocks until the dialog closes. Cancelling and accepting with nothing selected both give no
// path; of several selected files the first is taken.
std::optional<std::filesystem::path> chosen(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return std::filesystem::path(dialog.selectedFiles().front().toStdString());
}

}  // namespace

FolderPanel& folderPanel() {
    static FolderPanel panel = [](QWidget* parent, const QString& message, const QString& button)
        -> std::optional<std::filesystem::path> {
        QFileDialog dialog(parent, message);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setLabelText(QFileDialog::Accept, button.isEmpty() ? QStringLiteral("Choose") : button);
        return chosen(dialog);
    };
    return panel;
}

CubeFilePanel& cubeFilePanel() {
    static CubeFilePanel panel = [](QWidget* parent, const QString& message) -> std::optional<std::filesystem::path> {
        QFileDialog dialog(parent, message.isEmpty() ? QStringLiteral("Open a .cube file") : message);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilter(QStringLiteral("Cube LUTs (*.cube *.CUBE)"));
        return chosen(dialog);
    };
    return panel;
}

}  // namespace k58
