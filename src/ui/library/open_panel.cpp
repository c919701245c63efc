/*
 * Picks photos, clips and folders, and keeps track of where photo panels start. OpenPanel adapts
 * Qt's own dialog: the constructor puts a message above its grid, and accept decides between
 * taking a selected folder and leaving the matter to the dialog. What was taken ends up in
 * chosen_, which chooseToOpen returns. photoPanelFolder and rememberPhotoPanelChoice share one
 * stored folder, written after a choice and read for the next panel.
 */
#include "ui/library/open_panel.h"

#include "platform/defaults_store.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>

#include <algorithm>
#include <tuple>

namespace k58 {

namespace {
constexpr std::string_view photoPanelKey = "photoPanelFolder";
}

QString photoPanelFolder(const DefaultsStore& defaults, const QString& near) {
    // The stored folder is tested on each call, since it may have been deleted or its drive
    // unplugged; it is then passed over but stays stored.
    if (auto last = defaults.text(photoPanelKey); last && QFileInfo(QString::fromStdString(*last)).isDir())
        return QString::fromStdString(*last);
    if (!near.isEmpty() && QFileInfo(near).isDir()) return near;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir()) return pictures;
    return QDir::homePath();
}

void rememberPhotoPanelChoice(DefaultsStore& defaults, const QUrl& chosen) {
    if (!chosen.isLocalFile()) return;
    // Stores the folder that holds the file: "/a/b/c.jpg" gives "/a/b".
    defaults.set(photoPanelKey, QFileInfo(chosen.toLocalFile()).absolutePath().toStdString());
}

QString photoFileFilter() {
    return "Photos (*.jpg *.jpeg *.png *.tif *.tiff *.heic *.heif *.dng *.cr2 *.cr3 *.nef *.arw *.raf *.orf "
           "*.rw2);;All files (*)";
}

OpenPanel::OpenPanel(QWidget* parent) : QFileDialog(parent, QStringLiteral("Open")) {
    // The rest depends on this: only Qt's own dialog has the grid layout used below and the
    // "fileNameEdit" field that accept reads.
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFiles);
    setAcceptMode(QFileDialog::AcceptOpen);
    setNameFilters({QStringLiteral("Photos and clips (*.jpg *.jpeg *.png *.tif *.tiff *.heic *.heif *.dng *.cr2 *.cr3 "
                                   "*.nef *.arw *.raf *.orf *.rw2 *.mov *.mp4)"),
                    QStringLiteral("All files (*)")});
    // The message on top: every row of the panel's grid moves down by one.
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        std::vector<std::tuple<QLayoutItem*, int, int, int, int>> items;
        // Taken from the back, so removing an item doesn't shift the indices still to come. All
        // items come out before any goes back, so the positions are read from the untouched grid.
        for (int i = grid->count() - 1; i >= 0; --i) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(i, &row, &column, &rows, &columns);
            items.emplace_back(grid->takeAt(i), row, column, rows, columns);
        }
        for (auto& [item, row, column, rows, columns] : items) grid->addItem(item, row + 1, column, rows, columns);
        auto* label = new QLabel(QString::fromUtf8(message), this);
        label->setObjectName(QStringLiteral("openMessage"));
        grid->addWidget(label, 0, 0, 1, grid->columnCount());
    }
}

void OpenPanel::accept() {
    // A folder picked in the list is chosen; the panel's own accept would go into it. A folder
    // whose name was typed is gone into, as in any file panel (the list selects what is typed,
    // so the typed text tells the two apart: picking a folder leaves the field as it was).
    auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const QString typed = field ? field->text().trimmed() : QString();
    // Quotes mean several names in the field, such as "a.jpg" "b.jpg", so such text isn't tested
    // as one folder.
    const bool typedFolder = !typed.isEmpty() && !typed.contains(QLatin1Char('"')) &&
                             QFileInfo(QDir(directory()).filePath(typed)).isDir();
    const QStringList files = selectedFiles();
    const bool folder = std::any_of(files.begin(), files.end(), [](const QString& f) { return QFileInfo(f).isDir(); });
    const bool allThere = std::all_of(files.begin(), files.end(), [](const QString& f) { return QFileInfo::exists(f); });
    if (typedFolder || !folder || !allThere || files.isEmpty()) {
        QFileDialog::accept();
        // The base accept can also just enter a folder or report a missing file and leave the
        // panel open; chosen_ is filled only when it really finished.
        if (result() == QDialog::Accepted) {
            const QList<QUrl> urls = selectedUrls();
            chosen_.assign(urls.begin(), urls.end());
        }
        return;
    }
    chosen_.clear();
    for (const QString& f : files) chosen_.push_back(QUrl::fromLocalFile(f));
    QDialog::accept();
}

std::vector<QUrl> chooseToOpen(QWidget* parent) {
    OpenPanel panel(parent);
    if (panel.exec() != QDialog::Accepted) return {};
    return panel.chosen();
}

}  // namespace k58
