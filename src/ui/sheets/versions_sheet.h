#pragma once
// "Versions of “NAME”": the kept versions of one of the user's looks, newest first, each with
// its note (the changelog buyers read) and a Restore button for the earlier ones.
#include "ui/controls/sheet.h"

#include <map>
#include <string>
#include <vector>

#include "colour/look.h"
#include "looks/look_versions.h"

namespace k58 {

class ModelState;

// A version's date as the row shows it: the locale's short date, no time.
QString versionDateText(LookDate date);

class VersionsSheet : public Sheet {
    Q_OBJECT
public:
    VersionsSheet(ModelState& model, Look look, QWidget* parent = nullptr);
    const std::vector<LookLibrary::VersionInfo>& versions() const { return versions_; }
    // The note fields and Restore buttons, row by row (no button for the current version).
    const std::vector<QLineEdit*>& noteFields() const { return fields_; }
    QPushButton* restoreButton(const std::string& version) const;
    void restore(const std::string& version);
    void finish();

private:
    void saveNote(const std::string& version);
    void saveNotes();
    ModelState& model_;
    Look look_;
    std::vector<LookLibrary::VersionInfo> versions_;
    std::map<std::string, std::string> notes_;
    std::vector<QLineEdit*> fields_;
    std::map<std::string, QPushButton*> restores_;
};

}  // namespace k58
