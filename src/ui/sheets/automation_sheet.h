#pragma once
// "Automation": the D-Bus calls and the command line that give photos a look and export them
// from scripts, ready to copy, and the folder action: a folder whose new photos get the look
// (and are exported), watched from now on and at every login.
#include "ui/controls/sheet.h"

#include <filesystem>
#include <optional>
#include <string>

namespace k58 {

class ModelState;

// The two D-Bus calls for the look (else "Golden Hour 400") and the preset (else "Web").
std::string dbusSnippet(const std::string& look, const std::string& preset, const std::string& busName);
// One command line: the program, "--apply-look", the look, "--export" and the preset when
// there is one, then the script's arguments.
std::string shellSnippet(const std::filesystem::path& binary, const std::string& look, const std::string& preset);

class AutomationSheet : public Sheet {
    Q_OBJECT
public:
    explicit AutomationSheet(ModelState& model, QWidget* parent = nullptr);

    QString dbus() const;
    QString shell() const;
    void setUp();

    QComboBox* lookPicker() const { return look_; }
    QComboBox* presetPicker() const { return preset_; }
    QPushButton* folderButton() const { return folderButton_; }
    QPushButton* outButton() const { return outButton_; }
    QPushButton* setUpButton() const { return setUp_; }
    QLabel* status() const { return status_; }
    QLabel* folderCaption() const { return folderCaption_; }
    void setFolder(std::optional<std::filesystem::path> f);
    void setOut(std::optional<std::filesystem::path> f);

    // Where the folder action's entry is written (the desktop's autostart folder unless set),
    // and whether Set Up also starts watching now.
    std::optional<std::filesystem::path> autostartFolder;
    bool startNow = true;

private:
    void refresh();
    ModelState& model_;
    std::optional<std::filesystem::path> folder_, out_;
    QComboBox *look_, *preset_;
    QLabel *dbusText_, *shellText_, *folderCaption_, *status_;
    QPushButton *folderButton_, *outButton_, *setUp_;
};

}  // namespace k58
