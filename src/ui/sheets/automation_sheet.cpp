/*
 * Builds the automation sheet: copyable D-Bus and command-line text for the chosen look and
 * preset, and the set-up of a watched folder. The two pickers and the two optional paths are its
 * whole state. A change to any of them leads to refresh(), which works out all the texts and
 * button states again. setUp() turns the same state into a folder action, writes its autostart
 * entry, may start the watcher, and reports in the status line.
 */
#include "ui/sheets/automation_sheet.h"

#include "automation/automation_service.h"
#include "automation/folder_watch.h"
#include "looks/look_library.h"
#include "model/core_calls.h"
#include "model/core_calls_edit_fields.h"
#include "model/looks_calls.h"
#include "model/export_calls.h"
#include "platform/error.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/sheets/sheet_parts.h"

#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

#include <map>

namespace k58 {

namespace fs = std::filesystem;

std::string dbusSnippet(const std::string& look, const std::string& preset, const std::string& busName) {
    const std::string call = "gdbus call --session --dest " + busName +
                             " --object-path /org/k58vela/Automation --method org.k58vela.Automation.";
    // gdbus reads its arguments as GVariant text, so a list is written in brackets with single
    // quotes inside, and double quotes around it keep the shell from splitting it. The result is
    // two commands on two lines.
    return call + "ApplyLook '" + (look.empty() ? "Golden Hour 400" : look) + "' \"['/path/to/photo.ARW']\" \"<''>\"\n" +
           call + "ExportPhotos \"['/path/to/photo.ARW']\" '" + (preset.empty() ? "Web" : preset) + "' \"''\"";
}

std::string shellSnippet(const fs::path& binary, const std::string& look, const std::string& preset) {
    std::string s = "'" + binary.string() + "' --apply-look '" + (look.empty() ? "Golden Hour 400" : look) + "'";
    // Unlike the D-Bus text, an empty preset has no fallback here: the export option is left out.
    // With "Web" the line ends in --export 'Web' "$@".
    if (!preset.empty()) s += " --export '" + preset + "'";
    // The quoted "$@" passes on the script's arguments one by one, so paths with spaces stay
    // whole.
    return s + " \"$@\"";
}

namespace {

// Makes a row of selectable text with a Copy button and hands the label back through the
// reference, so that refresh() can fill it later.
QWidget* snippetRow(QLabel*& text, QWidget* parent) {
    auto* row = new QFrame(parent);
    row->setObjectName("snippet");
    row->setStyleSheet(QStringLiteral("#snippet { background: rgba(128,128,128,0.10); border-radius: 6px; }"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(8, 8, 8, 8);
    text = new QLabel(row);
    text->setTextFormat(Qt::PlainText);
    text->setFont(Fonts::mono(11));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    h->addWidget(text, 1, Qt::AlignTop);
    auto* copy = new QPushButton(QStringLiteral("Copy"), row);
    h->addWidget(copy, 0, Qt::AlignTop);
    // Capturing the reference by value copies the label pointer it refers to, so the click doesn't
    // depend on the caller's variable. The text is read at the click, so it is the current one.
    QObject::connect(copy, &QPushButton::clicked, row, [text] {
        QGuiApplication::clipboard()->clear();
        QGuiApplication::clipboard()->setText(text->text());
    });
    return row;
}

}  // namespace

AutomationSheet::AutomationSheet(ModelState& model, QWidget* parent) : Sheet(parent), model_(model) {
    auto* col = column(QStringLiteral("Automation"), 640);

    auto* lookRow = new QHBoxLayout;
    lookRow->addWidget(new QLabel(QStringLiteral("Look"), this));
    look_ = new QComboBox(this);
    for (const Look& l : looks_calls::looks(model_)) look_->addItem(QString::fromStdString(l.name));
    lookRow->addWidget(look_, 1);
    col->addLayout(lookRow);
    auto* presetRow = new QHBoxLayout;
    presetRow->addWidget(new QLabel(QStringLiteral("Then export with"), this));
    preset_ = new QComboBox(this);
    // Carries empty data, which is how the rest of the sheet tells "no export" from a preset; the
    // visible text is never compared.
    preset_->addItem(QStringLiteral("Don't export"), QString());
    for (const ExportPreset& p : export_calls::exportPresets(model_))
        preset_->addItem(QString::fromStdString(p.name), QString::fromStdString(p.name));
    presetRow->addWidget(preset_, 1);
    col->addLayout(presetRow);

    auto* scripts = new QGroupBox(QStringLiteral("Scripts and shortcuts"), this);
    auto* sc = columnLayout(scripts, {6, 6, 6, 6}, 8);
    sc->addWidget(caption(QStringLiteral("From a script or a keyboard shortcut of your desktop (photos as arguments): the "
                                         "D-Bus calls while K-58 is open, or the command line at any time:"),
                          11.5, scripts));
    sc->addWidget(snippetRow(dbusText_, scripts));
    sc->addWidget(snippetRow(shellText_, scripts));
    col->addWidget(scripts);

    auto* action = new QGroupBox(QStringLiteral("Folder action"), this);
    auto* ac = columnLayout(action, {6, 6, 6, 6}, 8);
    folderCaption_ = caption(QString(), 11.5, action);
    ac->addWidget(folderCaption_);
    auto* buttons = new QHBoxLayout;
    folderButton_ = new QPushButton(action);
    outButton_ = new QPushButton(action);
    setUp_ = new QPushButton(QStringLiteral("Set Up"), action);
    buttons->addWidget(folderButton_);
    buttons->addWidget(outButton_);
    buttons->addStretch(1);
    buttons->addWidget(setUp_);
    ac->addLayout(buttons);
    status_ = caption(QString(), 11.5, action);
    ac->addWidget(status_);
    col->addWidget(action);

    footer().done();

    // The look of the open photo's edit, else the first look.
    if (const auto l = core_calls::look(model_, core_calls::setting::lookID(model_))) look_->setCurrentIndex(look_->findText(QString::fromStdString(l->name)));
    // Connected only now, after the pickers are filled and the first look is chosen: refresh()
    // uses all the labels and buttons, so it must not run before they exist. The call at the end
    // gives them their first texts.
    connect(look_, &QComboBox::currentIndexChanged, this, &AutomationSheet::refresh);
    connect(preset_, &QComboBox::currentIndexChanged, this, &AutomationSheet::refresh);
    connect(folderButton_, &QPushButton::clicked, this,
            [this] { setFolder(folderPanel()(this, QStringLiteral("Choose the folder to watch"), QString())); });
    connect(outButton_, &QPushButton::clicked, this, [this] {
        setOut(folderPanel()(this, QStringLiteral("Choose where exports go (not inside the watched folder)"), QString()));
    });
    connect(setUp_, &QPushButton::clicked, this, &AutomationSheet::setUp);
    refresh();
}

// Shows the export call even when nothing is to be exported, so it needs some preset: the chosen
// one, else the first in the model, else dbusSnippet()'s own fallback. The bus name is derived
// from the support directory.
QString AutomationSheet::dbus() const {
    QString first;
    if (!export_calls::exportPresets(model_).empty()) first = QString::fromStdString(export_calls::exportPresets(model_).front().name);
    const QString preset = preset_->currentData().toString().isEmpty() ? first : preset_->currentData().toString();
    return QString::fromStdString(dbusSnippet(look_->currentText().toStdString(), preset.toStdString(),
                                              instanceBusName(LookLibrary::supportDirectory().string()).toStdString()));
}

// Passes the preset's data, not its text, so "Don't export" arrives as an empty string and adds no
// export option.
QString AutomationSheet::shell() const {
    return QString::fromStdString(
        shellSnippet(Automation::appBinary(), look_->currentText().toStdString(), preset_->currentData().toString().toStdString()));
}

void AutomationSheet::setFolder(std::optional<fs::path> f) {
    folder_ = std::move(f);  // a cancelled panel clears the choice, as it shows
    refresh();
}

// As with the watched folder, an empty value clears the choice and the button goes back to its
// prompt.
void AutomationSheet::setOut(std::optional<fs::path> f) {
    out_ = std::move(f);
    refresh();
}

// Must follow every change to the pickers, the paths or the status text, since nothing else brings
// the widgets up to date.
void AutomationSheet::refresh() {
    const bool exporting = !preset_->currentData().toString().isEmpty();
    dbusText_->setText(dbus());
    shellText_->setText(shell());
    folderCaption_->setText(QStringLiteral("Every photo dropped into a folder gets the look") +
                            (exporting ? QStringLiteral(" and is exported") : QString()) +
                            QStringLiteral(". K-58 watches the folder from now on and each time you log in."));
    folderButton_->setText(folder_ ? QStringLiteral("Folder: ") + lastComponent(folder_->string())
                                   : QStringLiteral("Choose Folder\u2026"));
    outButton_->setVisible(exporting);
    outButton_->setText(out_ ? QStringLiteral("Exports to: ") + lastComponent(out_->string())
                             : QStringLiteral("Exports Folder\u2026"));
    // Needs a folder and a look; an exports folder isn't required, even with a preset chosen.
    setUp_->setEnabled(folder_.has_value() && !look_->currentText().isEmpty());
    // An empty status line takes no room, so a new message appears only once this has run.
    status_->setVisible(!status_->text().isEmpty());
}

void AutomationSheet::setUp() {
    // The method is public and can be called while the button is disabled, so the folder is
    // checked again.
    if (!folder_) return;
    if (out_ && Automation::isInside(*out_, *folder_)) {
        status_->setText(QStringLiteral("Exports can't go inside the watched folder (they'd be picked up again)."));
        refresh();
        return;
    }
    Automation::FolderAction action;
    action.folder = *folder_;
    action.look = look_->currentText().toStdString();
    const std::string preset = preset_->currentData().toString().toStdString();
    // Without a preset both fields stay unset, even if an exports folder was picked earlier. With
    // one, out may still be empty.
    if (!preset.empty()) {
        action.preset = preset;
        action.out = out_;
    }
    try {
        // Comes first because it may throw: the catch then shows the error, and no watcher is
        // started for an action that wasn't installed.
        const fs::path entry = Automation::installFolderAction(action, Automation::appBinary(), autostartFolder);
        if (startNow) {
            // Watching starts now too, not only at the next login; the runner takes over from
            // one already watching this folder, so no photo is handled twice.
            QStringList args{"--watch-folder", QString::fromStdString(action.folder.string())};
            for (const std::string& a : action.batchArguments({})) args << QString::fromStdString(a);
            // Detached, so the watcher goes on running after this program quits.
            QProcess::startDetached(QString::fromStdString(Automation::appBinary().string()), args);
        }
        // The returned path names the entry itself, so the message can tell the user which file to
        // delete and where: %1 is its name, %2 the watched folder's last part, %3 the entry's
        // folder.
        status_->setText(QStringLiteral("Set up: \u201C%1\u201D on \u201C%2\u201D. To turn it off, remove that file from %3.")
                             .arg(QString::fromStdString(entry.filename().string()), lastComponent(action.folder.string()),
                                  QString::fromStdString(entry.parent_path().string())));
    } catch (const std::exception& e) {
        status_->setText(QString::fromUtf8(e.what()));
    }
    // Reached after success and failure alike, to show the message just set.
    refresh();
}

}  // namespace k58
