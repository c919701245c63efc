/*
 * Builds a form for a smart collection's rules, filled from the catalogue or with defaults, and
 * turns the fields back into a SmartRules when saving. The choice fields map by position: an
 * item's index in the box is its index in the value table, both on loading and in rules(). save()
 * goes through the name check, the replace question, the commit, closing the dialog and opening
 * the collection, in that order, and stops without a change if either of the first two fails.
 */
#include "ui/library/smart_collection_sheet.h"

#include "edit/edit_store.h"
#include "library/catalogue_store.h"
#include "library/library_source.h"
#include "model/catalogue_model.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace k58 {
namespace {

// Each table must follow the order of the matching addItems call in the constructor. "Picks" is
// item 1 and is stored as "picks"; an item inserted in one place alone would shift the saved
// values.
const char* kFlags[] = {"all", "picks", "notRejected", "rejected"};
const char* kKinds[] = {"all", "raw", "photos", "videos"};
const char* kLabelsSmartCollectionSheet[] = {"", "red", "yellow", "green", "blue", "purple"};

// A value that is not in the list gives 0, the first item: "blue" among the labels gives 4, an
// unknown label 0 and so "Any".
int indexOf(const char* const* list, int n, const std::string& value) {
    for (int i = 0; i < n; ++i)
        if (value == list[i]) return i;
    return 0;
}

// Adds the offset between Date's own reference and the Unix epoch, then takes the day in local
// time.
QDate dayOf(const Date& d) { return QDateTime::fromSecsSinceEpoch(qint64(d.sinceReference + Date::referenceUnixTime)).date(); }

std::string trimmed(const QString& s) { return s.trimmed().toStdString(); }

}  // namespace

SmartCollectionSheet::SmartCollectionSheet(ModelState& model, std::optional<std::string> originalName, QWidget* parent)
    : Sheet(parent), model_(model), original_(std::move(originalName)) {
    setWindowTitle(original_ ? QString::fromStdString("Edit \u201c" + *original_ + "\u201d") : "New smart collection");
    SmartRules r;
    // A name the catalogue does not hold opens the sheet with default rules.
    if (original_)
        r = core_calls::catalogueModel(model_).catalogue().read([&](const LibraryData& d) {
            auto it = d.smart.find(*original_);
            return it == d.smart.end() ? SmartRules{} : it->second;
        });
    auto* form = new QFormLayout;
    name_ = new QLineEdit(QString::fromStdString(original_.value_or("")), this);
    rating_ = new QComboBox(this);
    rating_->addItem("Any");
    for (int n = 1; n <= 5; ++n) rating_->addItem(QString("At least %1\u2605").arg(n));
    // The index is the rating itself, as "Any" is item 0 and "At least 3★" item 3. The clamp turns
    // a stored 7, for example, into item 5 instead of an index the box does not have.
    rating_->setCurrentIndex(int(std::clamp<std::int64_t>(r.minRating, 0, 5)));
    flag_ = new QComboBox(this);
    flag_->addItems({"All", "Picks", "Not rejected", "Rejected"});
    flag_->setCurrentIndex(indexOf(kFlags, 4, r.flag));
    label_ = new QComboBox(this);
    label_->addItems({"Any", "Red", "Yellow", "Green", "Blue", "Purple"});
    label_->setCurrentIndex(indexOf(kLabelsSmartCollectionSheet, 6, r.label));
    kind_ = new QComboBox(this);
    kind_->addItems({"Everything", "RAW only", "Photos", "Videos"});
    kind_->setCurrentIndex(indexOf(kKinds, 4, r.kind));
    edited_ = new QCheckBox("Edited only", this);
    edited_->setChecked(r.editedOnly);
    camera_ = new QLineEdit(QString::fromStdString(r.camera), this);
    lens_ = new QLineEdit(QString::fromStdString(r.lens), this);
    keyword_ = new QLineEdit(QString::fromStdString(r.keyword), this);
    isoMin_ = new QSpinBox(this);
    isoMax_ = new QSpinBox(this);
    for (QSpinBox* s : {isoMin_, isoMax_}) {
        // The range has to come before the values below: a spin box starts with a maximum of 99,
        // and setValue would cut ISO 6400 down to it. The special text replaces the minimum, so 0
        // looks blank; it is a space because an empty text turns this off.
        s->setRange(0, 409600);
        s->setSpecialValueText(" ");
        s->setGroupSeparatorShown(true);
    }
    isoMin_->setValue(int(std::max<std::int64_t>(0, r.isoMin)));
    isoMax_->setValue(int(std::max<std::int64_t>(0, r.isoMax)));
    after_ = new QCheckBox("Taken after", this);
    before_ = new QCheckBox("Taken before", this);
    afterDay_ = new QDateEdit(r.takenAfter ? dayOf(*r.takenAfter) : QDate::currentDate(), this);
    beforeDay_ = new QDateEdit(r.takenBefore ? dayOf(*r.takenBefore) : QDate::currentDate(), this);
    // The ticks decide whether a bound exists; the day fields hold today's date when there is
    // none.
    after_->setChecked(bool(r.takenAfter));
    before_->setChecked(bool(r.takenBefore));
    for (QDateEdit* d : {afterDay_, beforeDay_}) d->setCalendarPopup(true);
    // toggled reports changes alone, so the starting state is set by hand.
    afterDay_->setEnabled(after_->isChecked());
    beforeDay_->setEnabled(before_->isChecked());
    connect(after_, &QCheckBox::toggled, afterDay_, &QWidget::setEnabled);
    connect(before_, &QCheckBox::toggled, beforeDay_, &QWidget::setEnabled);

    form->addRow("Name", name_);
    form->addRow("Rating", rating_);
    form->addRow("Flag", flag_);
    form->addRow("Label", label_);
    form->addRow("Kind", kind_);
    form->addRow("", edited_);
    form->addRow("Camera contains", camera_);
    form->addRow("Lens contains", lens_);
    form->addRow("Keyword", keyword_);
    auto* iso = new QHBoxLayout;
    iso->addWidget(isoMin_);
    iso->addWidget(isoMax_);
    form->addRow("ISO from / to", iso);
    form->addRow(after_, afterDay_);
    form->addRow(before_, beforeDay_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    footer().cancel();
    save_ = footer().primary(QStringLiteral("Save"));
    connect(save_, &QPushButton::clicked, this, [this] {
        save([this](const std::string& name) {
            return QMessageBox::question(this, "Replace smart collection",
                                         QString::fromStdString("A smart collection named \u201c" + name +
                                                                "\u201d exists. Replace its rules?"),
                                         QMessageBox::Cancel | QMessageBox::Yes, QMessageBox::Cancel) == QMessageBox::Yes;
        });
    });
    auto updateSave = [this] { save_->setEnabled(!trimmed(name_->text()).empty()); };
    connect(name_, &QLineEdit::textChanged, this, updateSave);
    // Run once by hand, as the name was filled in before the connection was made.
    updateSave();
}

std::string SmartCollectionSheet::name() const { return trimmed(name_->text()); }

SmartRules SmartCollectionSheet::rules() const {
    SmartRules r;
    r.minRating = rating_->currentIndex();
    r.flag = kFlags[flag_->currentIndex()];
    r.label = kLabelsSmartCollectionSheet[label_->currentIndex()];
    r.kind = kKinds[kind_->currentIndex()];
    r.editedOnly = edited_->isChecked();
    r.camera = trimmed(camera_->text());
    r.lens = trimmed(lens_->text());
    r.keyword = trimmed(keyword_->text());
    r.isoMin = isoMin_->value();
    r.isoMax = isoMax_->value();
    // The day picked, at the time of day it is now, as the sheet's pickers keep it.
    auto at = [](const QDate& day) {
        QDateTime t(day, QTime::currentTime());
        return Date::fromUnixTime(double(t.toSecsSinceEpoch()));
    };
    if (after_->isChecked()) r.takenAfter = at(afterDay_->date());
    if (before_->isChecked()) r.takenBefore = at(beforeDay_->date());
    return r;
}

bool SmartCollectionSheet::save(const std::function<bool(const std::string&)>& confirmReplace) {
    const std::string n = name();
    if (n.empty()) return false;
    // Keeping the original name is no conflict. For a new collection original_ is none, so a name
    // already in use counts as taken. Without a confirmReplace the other collection is replaced
    // unasked.
    const bool taken = n != original_.value_or("") &&
                       core_calls::catalogueModel(model_).catalogue().read([&](const LibraryData& d) { return d.smart.count(n) > 0; });
    if (taken && confirmReplace && !confirmReplace(n)) return false;
    const SmartRules r = rules();
    core_calls::catalogueModel(model_).catalogue().commit([&](CatalogueEdit& e) {
        // Renaming "Trips" to "Travel" drops the first and writes the second in the same commit;
        // without the erase both would remain.
        if (original_ && *original_ != n) e.smart().erase(*original_);
        e.smart()[n] = r;
    });
    accept();
    // accept() closes the dialog but does not destroy the sheet that edit() holds on its stack, so
    // model_ can still be used here.
    core_calls::catalogueModel(model_).openSource(LibrarySource::smart(n));
    return true;
}

void SmartCollectionSheet::edit(ModelState& model, const std::optional<std::string>& name, QWidget* parent) {
    SmartCollectionSheet sheet(model, name, parent);
    sheet.exec();
}

}  // namespace k58
