#pragma once
// "Import photos": a card or folder to import from, how many of its photos and clips are new,
// the import settings being edited, the rules, and the button that starts the import. The
// settings are saved by the import itself; Cancel drops the edits.
#include "ui/controls/sheet.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "import/import_settings.h"

namespace k58 {

class ModelState;
class Spinner;

// "Rules (2)…": the enabled rules.
QString rulesButtonTitle(const std::vector<struct ImportRule>& rules);

class ImportSheet : public Sheet {
    Q_OBJECT
public:
    using Cards = std::function<std::vector<std::filesystem::path>()>;
    // `cards` lists the memory cards mounted now; it is asked each time the From menu opens.
    ImportSheet(ModelState& model, QWidget* parent = nullptr, Cards cards = {});

    const ImportSettings& settings() const { return s_; }
    const std::optional<std::filesystem::path>& source() const { return source_; }
    const std::vector<std::filesystem::path>& files() const { return files_; }
    bool scanning() const { return scanning_; }
    int newCount() const { return newCount_; }
    bool useBackup() const { return useBackup_; }

    // Makes the folder the source and scans it off the main thread; a scan that ends after
    // another source was picked is dropped.
    void pick(const std::filesystem::path& folder);
    void setUseBackup(bool on);
    void setSkipDuplicates(bool on);
    void importNow();

    QPushButton* fromButton() const { return from_; }
    QLabel* foundLabel() const { return found_; }
    QPushButton* importButton() const { return import_; }
    QPushButton* rulesButton() const { return rules_; }
    QComboBox* lookPicker() const { return look_; }
    QComboBox* presetPicker() const { return preset_; }
    QLabel* backupLabel() const { return backupTo_; }
    QCheckBox* backupBox() const { return backup_; }

private:
    void buildFromMenu();
    void choose(const QString& message, const std::function<void(const std::filesystem::path&)>& then);
    void replan();
    void refresh();

    ModelState& model_;
    Cards cards_;
    ImportSettings s_;
    std::optional<std::filesystem::path> source_;
    std::vector<std::filesystem::path> files_;
    bool scanning_ = false;
    bool useBackup_ = false;
    int newCount_ = 0;
    int scanGeneration_ = 0;
    int planGeneration_ = 0;

    QFormLayout* form_;
    QPushButton* from_;
    Spinner* spinner_;
    QLabel *found_, *into_, *backupTo_;
    QComboBox *folders_, *naming_, *look_, *preset_;
    QCheckBox *backup_, *skip_;
    QPushButton *rules_, *import_;
    QWidget* backupRow_;
};

}  // namespace k58
