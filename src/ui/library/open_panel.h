#pragma once
// The Open panel: photos, raw files and clips, or folders of them, several at once. A folder
// chosen in the list (and Open pressed) is opened; a double-click or a typed folder goes into
// it, as in any file panel. The platform's own panels choose files or folders, never both,
// so this is Qt's panel.
#include <QFileDialog>
#include <QUrl>

#include <vector>

namespace k58 {

class OpenPanel : public QFileDialog {
    Q_OBJECT
public:
    static constexpr const char* message = "Choose photos, or a folder of photos";
    explicit OpenPanel(QWidget* parent = nullptr);
    // What the user chose; empty until the panel was accepted.
    std::vector<QUrl> chosen() const { return chosen_; }

    void accept() override;

private:
    std::vector<QUrl> chosen_;
};

// The file-type filter of panels that choose one photo or several: photos and raw files,
// then all files.
QString photoFileFilter();

class DefaultsStore;

// Where a panel that picks photos from elsewhere (a reference to match, a style, a film
// scan) opens: the folder of the photo last chosen in one, while it exists, else the folder
// of the photo being edited (`near`, while it exists), else the Pictures folder, else home;
// never the folder the program was started from.
QString photoPanelFolder(const DefaultsStore& defaults, const QString& near = {});
// Remembers the folder of what was chosen, for the next such panel.
void rememberPhotoPanelChoice(DefaultsStore& defaults, const QUrl& chosen);

// Runs the panel modally; empty when cancelled.
std::vector<QUrl> chooseToOpen(QWidget* parent);

}  // namespace k58
