#pragma once
// The sheet that asks which parts of the current edit to copy, to sync to the other selected
// photos or to save as a preset. The last choice of each purpose is remembered in the user
// defaults, and only when the sheet is confirmed.
#include "ui/controls/sheet.h"

#include <map>
#include <optional>
#include <string>

#include "edit/edit_group.h"
#include "model/model_types.h"

namespace k58 {

class DefaultsStore;
class ModelState;

namespace GroupSheetRules {
std::string rawValue(GroupSheetMode mode);
std::optional<GroupSheetMode> modeNamed(std::string_view raw);
// "groups." and the mode's raw value.
std::string prefsKey(GroupSheetMode mode);
// "Copy which parts?", "Sync to N photo(s)" (the selection without the open photo), "Save a preset".
std::string title(GroupSheetMode mode, std::size_t selected);
std::string confirmTitle(GroupSheetMode mode);
// The groups ticked when the sheet opens: the remembered choice, else the mode's first choice
// (every group but crop and retouch for copy and sync, the changed ones without them for presets).
GroupSet initialGroups(const DefaultsStore& defaults, GroupSheetMode mode, const GroupSet& changed);
// Where the confirmed choice is kept.
void remember(DefaultsStore& defaults, GroupSheetMode mode, const GroupSet& groups);
// Confirming needs a group, and in preset mode a name with more than spaces and tabs.
bool canConfirm(GroupSheetMode mode, const GroupSet& groups, const QString& name);
}  // namespace GroupSheetRules

class EditGroupsSheet : public Sheet {
    Q_OBJECT
public:
    EditGroupsSheet(ModelState& model, GroupSheetMode mode, QWidget* parent = nullptr);

    GroupSheetMode mode() const { return mode_; }
    const GroupSet& groups() const { return groups_; }
    void setGroups(GroupSet groups);
    // The groups in which the edit differs from the defaults.
    GroupSet changedGroups() const;

    QLabel* titleLabel() const { return Sheet::titleLabel(); }
    QLineEdit* nameField() const { return name_; }
    QCheckBox* checkBox(EditGroup group) const;
    QLabel* changedMark(EditGroup group) const;
    QPushButton* button(const QString& text) const;
    QPushButton* confirmButton() const { return confirm_; }
    void confirm();

private:
    void refresh();

    ModelState& model_;
    GroupSheetMode mode_;
    GroupSet groups_;
    QLineEdit* name_ = nullptr;
    QPushButton* confirm_ = nullptr;
    std::map<EditGroup, QCheckBox*> boxes_;
    std::map<EditGroup, QLabel*> marks_;
};

}  // namespace k58
