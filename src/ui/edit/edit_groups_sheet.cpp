/*
 * Lets the user tick groups of edit settings and runs one of three operations on them.
 * GroupSheetRules holds the decisions that need no widgets: titles, the first choice, storage and
 * whether confirming is allowed. In the sheet, groups_ is the truth: check boxes and footer
 * buttons replace it through setGroups(), and refresh() then redraws boxes, marks and the confirm
 * button from it. confirm() stores the choice, calls the edit model and closes the sheet.
 */
#include "ui/edit/edit_groups_sheet.h"
#include "model/core_ids_edit.h"
#include "model/core_ids_photos.h"
#include "model/core_services.h"
#include "model/edit_model.h"

#include "edit/edit_group.h"
#include "engine/source_info.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_selection.h"
#include "platform/defaults_store.h"
#include "ui/controls/binding.h"
#include "ui/controls/fonts.h"
#include "ui/controls/panel_rows.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

namespace k58 {

namespace {
// Both arrays are indexed by the mode's number, so their order must match GroupSheetMode. The raw
// names also form the defaults keys, such as "groups.copy"; renaming one loses the choice stored
// under it.
constexpr std::array<const char*, 3> modeRaw{"copy", "sync", "preset"};
constexpr std::array<const char*, 3> modeConfirm{"Copy", "Sync", "Save"};

// A check box's title that wraps (the longest group titles pass the sheet's width) and
// toggles the box when clicked, as the box's own text would.
class BoxTitle : public QLabel {
public:
    BoxTitle(const QString& text, QCheckBox* box, QWidget* parent) : QLabel(text, parent), box_(box) {
        setWordWrap(true);
        // Keeps a title from being read as rich text.
        setTextFormat(Qt::PlainText);
        setBuddy(box);
    }

protected:
    // click() acts as a user's click would, so the box emits toggled and the sheet picks up the
    // change.
    void mouseReleaseEvent(QMouseEvent*) override { box_->click(); }

private:
    QCheckBox* box_;
};
}  // namespace

namespace GroupSheetRules {

std::string rawValue(GroupSheetMode mode) { return modeRaw[std::size_t(mode)]; }

// The match is exact, case included: "sync" is at index 1 and gives GroupSheetMode::sync, while
// "Sync" gives nothing.
std::optional<GroupSheetMode> modeNamed(std::string_view raw) {
    for (std::size_t i = 0; i < modeRaw.size(); ++i)
        if (raw == modeRaw[i]) return GroupSheetMode(i);
    return std::nullopt;
}

std::string prefsKey(GroupSheetMode mode) { return "groups." + rawValue(mode); }

std::string title(GroupSheetMode mode, std::size_t selected) {
    switch (mode) {
        case GroupSheetMode::copy: return "Copy which parts?";
        case GroupSheetMode::sync: {
            // The selection counts the open photo, which is the source. Three selected give "Sync
            // to 2 photos", two give "Sync to 1 photo", and none or one give "Sync to 0 photos".
            // The test keeps the unsigned count from wrapping round at zero.
            std::size_t others = selected >= 2 ? selected - 1 : 0;
            return "Sync to " + std::to_string(others) + " photo" + (selected == 2 ? "" : "s");
        }
        case GroupSheetMode::preset: return "Save a preset";
    }
    return {};
}

std::string confirmTitle(GroupSheetMode mode) { return modeConfirm[std::size_t(mode)]; }

// A stored list wins if it holds nothing but strings, even when the result is empty. One entry of
// another type discards the whole list and the mode's first choice is used. A string that names no
// group is just left out.
GroupSet initialGroups(const DefaultsStore& defaults, GroupSheetMode mode, const GroupSet& changed) {
    if (auto stored = defaults.array(prefsKey(mode))) {
        GroupSet out;
        bool strings = true;
        for (const DefaultsValue& v : *stored) {
            const auto* name = std::get_if<std::string>(&v.value);
            if (!name) {
                strings = false;
                break;
            }
            if (auto g = fromRawValue<EditGroup>(*name)) out.insert(*g);
        }
        if (strings) return out;
    }
    if (mode != GroupSheetMode::preset) return everythingButCrop();
    GroupSet out = changed;
    out.erase(EditGroup::crop);
    out.erase(EditGroup::retouch);
    return out;
}

// Groups are stored by raw name, the form that initialGroups() reads back.
void remember(DefaultsStore& defaults, GroupSheetMode mode, const GroupSet& groups) {
    DefaultsArray names;
    for (EditGroup g : groups) names.emplace_back(std::string(k58::rawValue(g)));
    defaults.set(prefsKey(mode), std::move(names));
}

bool canConfirm(GroupSheetMode mode, const GroupSet& groups, const QString& name) {
    if (groups.empty()) return false;
    if (mode != GroupSheetMode::preset) return true;
    // One character other than a space or tab is enough: " a" passes, while an empty name does
    // not.
    for (QChar c : name)
        if (c != u' ' && c != u'\t') return true;
    return false;
}

}  // namespace GroupSheetRules

EditGroupsSheet::EditGroupsSheet(ModelState& model, GroupSheetMode mode, QWidget* parent)
    : Sheet(parent), model_(model), mode_(mode) {
    setWindowModality(Qt::WindowModal);
    QVBoxLayout* col = column(QString::fromStdString(GroupSheetRules::title(mode_, core_calls::selection(model_).size())), 440);
    // The window is named for what the sheet does; its title follows the selection (refresh).
    setWindowTitle(QString::fromStdString(GroupSheetRules::confirmTitle(mode_)));

    if (mode_ == GroupSheetMode::preset) {
        name_ = new QLineEdit(this);
        name_->setPlaceholderText(QStringLiteral("Name"));
        col->addWidget(name_);
        auto* note = new QLabel(QStringLiteral("A preset changes only the parts you tick. Masks and pins are added to "
                                               "what a photo has, so presets stack; masks found automatically "
                                               "(subject, people, sky) fit each photo."),
                                this);
        note->setWordWrap(true);
        note->setFont(Fonts::p(11.5));
        note->setForegroundRole(QPalette::PlaceholderText);
        col->addWidget(note);
        connect(name_, &QLineEdit::textChanged, this, [this] { refresh(); });
    }

    auto* list = new QVBoxLayout;
    list->setSpacing(6);
    // Read once, so whether the video row exists is settled when the sheet is built.
    const bool video = core_calls::info(model_) && core_calls::info(model_)->isVideo;
    for (EditGroup g : allCases<EditGroup>()) {
        if (g == EditGroup::video && !video) continue;
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        const QString name = QString::fromUtf8(title(g).data(), qsizetype(title(g).size()));
        auto* box = new QCheckBox(this);
        box->setAccessibleName(name);
        auto* text = new BoxTitle(name, box, this);
        auto* mark = new QLabel(QStringLiteral("changed"), this);
        mark->setFont(Fonts::p(10.5));
        mark->setForegroundRole(QPalette::PlaceholderText);
        row->addWidget(box, 0, Qt::AlignTop);
        row->addWidget(text, 1);
        row->addWidget(mark, 0, Qt::AlignVCenter);
        list->addLayout(row);
        // Works on a copy and goes through setGroups(), so a tick by hand takes the same path as
        // the footer buttons.
        connect(box, &QCheckBox::toggled, this, [this, g](bool on) {
            GroupSet next = groups_;
            if (on) next.insert(g);
            else next.erase(g);
            setGroups(std::move(next));
        });
        boxes_[g] = box;
        marks_[g] = mark;
    }
    col->addLayout(list);

    SheetFooter& foot = footer();
    const auto narrow = [](QPushButton* b) {
        // An auto-default button can take the Return key. It is turned off for each button here
        // and turned on again for confirm_ below.
        b->setAutoDefault(false);
        // Five buttons share the sheet's width: each as wide as its title needs.
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(b->text()) + 26);
        return b;
    };
    connect(narrow(foot.leadButton(QStringLiteral("All"))), &QPushButton::clicked, this, [this] {
        auto all = allCases<EditGroup>();
        setGroups(GroupSet(all.begin(), all.end()));
    });
    connect(narrow(foot.leadButton(QStringLiteral("Changed only"))), &QPushButton::clicked, this,
            [this] { setGroups(changedGroups()); });
    connect(narrow(foot.leadButton(QStringLiteral("None"))), &QPushButton::clicked, this, [this] { setGroups({}); });
    narrow(foot.cancel());
    confirm_ = narrow(foot.primary(QString::fromStdString(GroupSheetRules::confirmTitle(mode_))));
    confirm_->setAutoDefault(true);
    connect(confirm_, &QPushButton::clicked, this, &EditGroupsSheet::confirm);

    // Set once the boxes and confirm_ exist, because refresh() uses confirm_ without a null check.
    groups_ = GroupSheetRules::initialGroups(core_calls::defaults(model_), mode_, changedGroups());
    auto& binder = ModelBinder::of(model_);
    binder.watch(this, core::settings, [this] { refresh(); });
    binder.watch(this, core::selection, [this] { refresh(); });
}

// The namespace is spelled out because the member's own name hides the free function. A
// default-made EditSettings stands for an unedited photo.
GroupSet EditGroupsSheet::changedGroups() const { return k58::changedGroups(EditSettings(), core_calls::settings(model_)); }

void EditGroupsSheet::setGroups(GroupSet groups) {
    groups_ = std::move(groups);
    refresh();
}

// Null for a group without a row, such as video when the open item is not one.
QCheckBox* EditGroupsSheet::checkBox(EditGroup group) const {
    auto it = boxes_.find(group);
    return it == boxes_.end() ? nullptr : it->second;
}

QLabel* EditGroupsSheet::changedMark(EditGroup group) const {
    auto it = marks_.find(group);
    return it == marks_.end() ? nullptr : it->second;
}

QPushButton* EditGroupsSheet::button(const QString& text) const {
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

// Brings the widgets in line with groups_, the selection and the current edit. marks_ has the same
// keys as boxes_, so the lookup below adds no entry.
void EditGroupsSheet::refresh() {
    titleLabel()->setText(QString::fromStdString(GroupSheetRules::title(mode_, core_calls::selection(model_).size())));
    const GroupSet changed = changedGroups();
    for (auto& [g, box] : boxes_) {
        // Without this, setChecked() would emit toggled, whose handler calls setGroups() and so
        // comes back into refresh() halfway through the loop.
        QSignalBlocker quiet(box);
        box->setChecked(groups_.count(g) != 0);
        marks_[g]->setVisible(changed.count(g) != 0);
    }
    confirm_->setEnabled(GroupSheetRules::canConfirm(mode_, groups_, name_ ? name_->text() : QString()));
}

// Checks again because it is public and can be called while the button is disabled; in that case
// nothing is stored and the sheet stays open. The preset's name is passed on as typed, with any
// outer spaces.
void EditGroupsSheet::confirm() {
    const QString name = name_ ? name_->text() : QString();
    if (!GroupSheetRules::canConfirm(mode_, groups_, name)) return;
    GroupSheetRules::remember(core_calls::defaults(model_), mode_, groups_);
    switch (mode_) {
        case GroupSheetMode::copy: core_calls::editModel(model_).copyEdit(groups_); break;
        case GroupSheetMode::sync: core_calls::editModel(model_).sync(groups_); break;
        case GroupSheetMode::preset: core_calls::editModel(model_).savePreset(name.toStdString(), groups_); break;
    }
    accept();
}

}  // namespace k58
