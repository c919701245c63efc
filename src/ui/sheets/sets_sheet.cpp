/*
 * Shows the camera model's studio sets as a list beside a detail page, and sends edits back to
 * that model. The sheet keeps no sets of its own, only the selected id; rows and fields are looked
 * up afresh in the model's list. A field change goes through edit, which hands a changed copy of
 * the list to the model, and the model's changed signal brings it back through refreshList and
 * refreshDetail. Both raise filling_ while they write to widgets, so that the signals this causes
 * are not taken for the user's own edits.
 */
#include "ui/sheets/sets_sheet.h"

#include "camera/studio_set.h"
#include "model/camera_model.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_current_url.h"
#include "model/photos_model.h"
#include "platform/file_url.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/sheets/sheet_parts.h"

#include <QDate>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

namespace k58 {

// Formats the date by the user's locale and puts the client in front when there is one, as in
// "Client · 5 Mar 2024"; without a client the date stands alone.
std::string setRowSubtitle(const StudioSet& set) {
    const std::tm t = set.date.local();
    // std::tm counts years from 1900 and months from 0, while QDate wants the real numbers:
    // tm_year 124 and tm_mon 2 mean March 2024.
    const QDate day(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    const std::string date = QLocale().toString(day, QStringLiteral("d MMM yyyy")).toStdString();
    if (set.client.empty()) return date;
    return set.client + " \u00B7 " + date;
}

std::string setCameraLine(const StudioSet& set) { return set.camera.empty() ? "No camera settings" : set.camera; }

// False when no reference is stored, when it is empty, and when the path is missing or a folder.
bool setHasReference(const StudioSet& set) {
    if (!set.reference || set.reference->empty()) return false;
    // With an error code the check answers false on a file system error, such as an unreachable
    // folder, instead of throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(pathOfStoredText(*set.reference), ec);
}

namespace {

// The set's picture, read from its file on every draw (it is small and changes rarely).
class SetPicture : public QWidget {
public:
    explicit SetPicture(QWidget* parent) : QWidget(parent) { setFixedSize(220, 150); }
    // Reads and decodes the file here and keeps the image; painting only draws what was kept. Each
    // call reads again even for the same path, so a file replaced under its old name shows its new
    // content. No path, or a file that cannot be read, leaves a null image.
    void setPath(std::optional<std::string> path) {
        path_ = std::move(path);
        image_ = path_ ? QImageReader(QString::fromStdString(*path_)).read() : QImage();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The box is painted even for a null image, and the text then goes on top of it.
        paintPictureBox(p, QRectF(rect()), image_, false);
        if (image_.isNull()) {
            p.setPen(palette().color(QPalette::PlaceholderText));
            p.setFont(Fonts::p(11));
            p.drawText(rect(), Qt::AlignCenter, QStringLiteral("No picture of the set"));
        }
    }

private:
    std::optional<std::string> path_;
    QImage image_;
};

}  // namespace

// Builds both columns first, then connects the signals, then loads the sets. The order matters
// because loading and selecting run the refreshes, which use nearly every widget made here.
SetsSheet::SetsSheet(ModelState& model, QWidget* parent) : Sheet(parent), model_(model) {
    auto* col = column(QStringLiteral("Sets"), 780,
                       QStringLiteral("Save a setup with a picture of the set, your light notes, the camera settings "
                                      "and the look, and bring it back when a client returns."), 12);
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    auto* left = new QVBoxLayout;
    left->setSpacing(8);
    list_ = new QListWidget(this);
    list_->setFixedSize(230, 330);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    left->addWidget(list_);
    newName_ = new QLineEdit(this);
    newName_->setPlaceholderText(QStringLiteral("Name"));
    newName_->setFixedWidth(230);
    newClient_ = new QLineEdit(this);
    newClient_->setPlaceholderText(QStringLiteral("Client"));
    newClient_->setFixedWidth(230);
    save_ = new QPushButton(QStringLiteral("Save This Photo's Setup"), this);
    left->addWidget(newName_);
    left->addWidget(newClient_);
    left->addWidget(save_, 0, Qt::AlignLeft);
    left->addStretch(1);
    row->addLayout(left);

    right_ = new QStackedWidget(this);
    right_->setFixedWidth(470);
    auto* placeholder = caption(QStringLiteral("Choose a set, or save this photo's setup."), 12, right_);
    placeholder->setAlignment(Qt::AlignCenter);
    placeholder->setMinimumHeight(330);
    // The placeholder must be added first and the detail second: refreshDetail picks the pages by
    // index, 0 and 1.
    right_->addWidget(placeholder);
    auto* detail = new QWidget(right_);
    auto* dcol = columnLayout(detail, {0, 0, 0, 0}, 8);
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    picture_ = new SetPicture(detail);
    top->addWidget(picture_, 0, Qt::AlignTop);
    auto* fields = new QVBoxLayout;
    fields->setSpacing(6);
    name_ = new QLineEdit(detail);
    name_->setPlaceholderText(QStringLiteral("Name"));
    client_ = new QLineEdit(detail);
    client_->setPlaceholderText(QStringLiteral("Client"));
    camera_ = plainLabel({}, 11, FontWeight::regular, detail);
    makeSecondary(camera_);
    camera_->setWordWrap(true);
    lookLine_ = plainLabel({}, 11, FontWeight::regular, detail);
    makeSecondary(lookLine_);
    auto* pictureButtons = new QHBoxLayout;
    auto* choose = new QPushButton(QStringLiteral("Picture of the Set\u2026"), detail);
    useCurrent_ = new QPushButton(QStringLiteral("Use Current Photo"), detail);
    pictureButtons->addWidget(choose);
    pictureButtons->addWidget(useCurrent_);
    pictureButtons->addStretch(1);
    fields->addWidget(name_);
    fields->addWidget(client_);
    fields->addWidget(camera_);
    fields->addWidget(lookLine_);
    fields->addLayout(pictureButtons);
    fields->addStretch(1);
    top->addLayout(fields, 1);
    dcol->addLayout(top);
    dcol->addWidget(plainLabel(QStringLiteral("Light notes"), 11.5, FontWeight::semibold, detail));
    notes_ = new QPlainTextEdit(detail);
    notes_->setFont(Fonts::p(12.5));
    notes_->setFixedHeight(150);
    notes_->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid rgba(128, 128, 128, 77); border-radius: 6px; }"));
    dcol->addWidget(notes_);
    auto* actions = new QHBoxLayout;
    use_ = new QPushButton(QStringLiteral("Use This Set"), detail);
    use_->setToolTip(QStringLiteral("Its edit on the selected photos (or the current one)"));
    openReference_ = new QPushButton(QStringLiteral("Open Reference Frame"), detail);
    auto* remove = new QPushButton(QStringLiteral("Delete"), detail);
    actions->addWidget(use_);
    actions->addWidget(openReference_);
    actions->addStretch(1);
    actions->addWidget(remove);
    dcol->addLayout(actions);
    dcol->addStretch(1);
    right_->addWidget(detail);
    row->addWidget(right_, 0, Qt::AlignTop);
    col->addLayout(row);

    footer().done();

    connect(save_, &QPushButton::clicked, this, &SetsSheet::saveFromCurrent);
    // Row r shows the set at index r, an order refreshList keeps. Row -1 means no current row and
    // clears the selection.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int r) {
        // refreshList itself moves the current row; without this test it would call select, and so
        // itself, from within.
        if (filling_) return;
        const auto& sets = core_calls::cameraModel(model_).sets();
        select(r >= 0 && r < int(sets.size()) ? std::optional(sets[std::size_t(r)].id) : std::nullopt);
    });
    // textEdited fires for the user's typing but not for setText, so refreshDetail can fill the
    // name and client without causing an edit.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& t) { rename(t.toStdString()); });
    connect(client_, &QLineEdit::textEdited, this,
            [this](const QString& t) { edit([&](StudioSet& s) { s.client = t.toStdString(); }); });
    connect(notes_, &QPlainTextEdit::textChanged, this, [this] {
        // QPlainTextEdit has no signal for typing alone; textChanged also fires when refreshDetail
        // puts in another set's notes, and filling_ tells the two apart.
        if (filling_) return;
        const std::string text = notes_->toPlainText().toStdString();
        edit([&](StudioSet& s) { s.notes = text; });
    });
    connect(choose, &QPushButton::clicked, this, &SetsSheet::choosePicture);
    connect(useCurrent_, &QPushButton::clicked, this, [this] {
        if (selected_ && core_calls::currentURL(model_)) core_calls::cameraModel(model_).keepSetPhoto(*selected_, *core_calls::currentURL(model_));
    });
    connect(use_, &QPushButton::clicked, this, [this] {
        for (const StudioSet& s : core_calls::cameraModel(model_).sets())
            if (selected_ && s.id == *selected_) {
                // The set is passed by reference from the model's own list, and the handler
                // returns straight after, so the loop never goes on over a list that the call may
                // have changed.
                core_calls::cameraModel(model_).useSet(s);
                accept();
                return;
            }
    });
    connect(openReference_, &QPushButton::clicked, this, [this] {
        for (const StudioSet& s : core_calls::cameraModel(model_).sets())
            if (selected_ && s.id == *selected_ && s.reference) {
                core_calls::photosModel(model_).open({urlOfPath(pathOfStoredText(*s.reference))});
                accept();
                return;
            }
    });
    connect(remove, &QPushButton::clicked, this, &SetsSheet::deleteSelected);
    // Edits, deletions and new pictures become visible through this signal; the methods that make
    // them do not redraw anything themselves.
    connect(&core_calls::cameraModel(model_), &CameraModel::changed, this, [this] {
        refreshList();
        refreshDetail();
    });

    // Reloaded before the list is read, so the first set selected comes from the store's present
    // state. With no sets the placeholder page shows.
    core_calls::cameraModel(model_).reloadSets();
    const auto& sets = core_calls::cameraModel(model_).sets();
    select(sets.empty() ? std::nullopt : std::optional(sets.front().id));
}

// Stores the id before refreshing, since both refreshes read it. An id that is not in the list is
// kept, but no row is current and the placeholder shows.
void SetsSheet::select(const std::optional<Uuid>& id) {
    selected_ = id;
    refreshList();
    refreshDetail();
}

// Does nothing without an open photo. Afterwards it selects the first set in the list, so it
// relies on the model putting a new set at the front.
void SetsSheet::saveFromCurrent() {
    if (!core_calls::currentURL(model_)) return;
    core_calls::cameraModel(model_).saveSetFromCurrent(newName_->text().toStdString(), newClient_->text().toStdString(), "");
    const auto& sets = core_calls::cameraModel(model_).sets();
    // With no set in the list there is nothing to select, and the typed name and client stay in
    // their fields.
    if (sets.empty()) return;
    newName_->clear();
    newClient_->clear();
    select(sets.front().id);
}

void SetsSheet::rename(const std::string& name) {
    edit([&](StudioSet& s) { s.name = name; });
}

// Removes the set from a copy of the list and hands the copy to the model.
void SetsSheet::deleteSelected() {
    if (!selected_) return;
    std::vector<StudioSet> sets = core_calls::cameraModel(model_).sets();
    std::erase_if(sets, [&](const StudioSet& s) { return s.id == *selected_; });
    // Cleared after the erase, which still needs the id, and before setSets, so that a refresh set
    // off by that call already finds nothing selected and shows the placeholder.
    selected_.reset();
    core_calls::cameraModel(model_).setSets(std::move(sets));
}

// Runs the change on the selected set in a copy of the whole list, then gives the copy to the
// model, so the model's list is never altered in place. The change gets a reference that is valid
// only during the call. Nothing happens without a selection or while a refresh is filling the
// widgets.
void SetsSheet::edit(const std::function<void(StudioSet&)>& change) {
    if (!selected_ || filling_) return;
    std::vector<StudioSet> sets = core_calls::cameraModel(model_).sets();
    for (StudioSet& s : sets)
        if (s.id == *selected_) change(s);
    core_calls::cameraModel(model_).setSets(std::move(sets));
}

void SetsSheet::choosePicture() {
    if (!selected_) return;
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Picture of the Set"), QString(),
                                                      QStringLiteral("Images (*.jpg *.jpeg *.png *.heic *.tif *.tiff *.webp)"));
    // An empty name means the dialog was cancelled, and the set keeps the picture it has.
    if (file.isEmpty()) return;
    core_calls::cameraModel(model_).keepSetPhoto(*selected_, QUrl::fromLocalFile(file));
}

// Makes row i show set i and marks the selected one. filling_ is a plain flag, not a count: the
// two refreshes must run one after the other, because an inner one would lower the flag while the
// outer is still writing.
void SetsSheet::refreshList() {
    filling_ = true;
    const auto& sets = core_calls::cameraModel(model_).sets();
    // Rebuilt only when the rows change, so typing keeps the list's scroll and selection.
    if (list_->count() != int(sets.size())) {
        list_->clear();
        // The rows start empty and get their text in the loop below, the same way as rows that
        // were kept.
        for (std::size_t i = 0; i < sets.size(); ++i) list_->addItem(QString());
    }
    // Stays -1 when the selected id is not found, and setCurrentRow(-1) then leaves the list with
    // no current row.
    int current = -1;
    for (std::size_t i = 0; i < sets.size(); ++i) {
        QListWidgetItem* item = list_->item(int(i));
        const QString text = QString::fromStdString(sets[i].name) + QLatin1Char('\n') +
                             QString::fromStdString(setRowSubtitle(sets[i]));
        if (item->text() != text) item->setText(text);
        if (selected_ && sets[i].id == *selected_) current = int(i);
    }
    list_->setCurrentRow(current);
    save_->setEnabled(core_calls::hasPhoto(model_));
    filling_ = false;
}

// Finds the selected set and fills the detail page from it. With no match only the page is
// switched; the fields keep their old contents, hidden behind the placeholder.
void SetsSheet::refreshDetail() {
    filling_ = true;
    // Points into the model's list, so nothing below may change the sets while it is in use.
    const StudioSet* set = nullptr;
    for (const StudioSet& s : core_calls::cameraModel(model_).sets())
        if (selected_ && s.id == *selected_) set = &s;
    right_->setCurrentIndex(set ? 1 : 0);
    if (set) {
        // The header knows picture_ only as a QWidget, because SetPicture is local to this file.
        // The constructor puts nothing else there, which is what makes the cast valid.
        static_cast<SetPicture*>(picture_)->setPath(set->setPhoto);
        const QString name = QString::fromStdString(set->name), client = QString::fromStdString(set->client);
        // Setting text moves the cursor, even when the text is the same. As each keystroke can
        // lead back here, writing only on a difference lets the user go on typing in the middle of
        // a word; the notes below need the same care.
        if (name_->text() != name) name_->setText(name);
        if (client_->text() != client) client_->setText(client);
        camera_->setText(QString::fromStdString(setCameraLine(*set)));
        lookLine_->setText(QStringLiteral("Look: ") + QString::fromStdString(set->lookName));
        const QString notes = QString::fromStdString(set->notes);
        if (notes_->toPlainText() != notes) notes_->setPlainText(notes);
        useCurrent_->setEnabled(core_calls::currentURL(model_).has_value());
        // Needs both stored settings to apply and a photo to put them on.
        use_->setEnabled(set->settings.has_value() && core_calls::hasPhoto(model_));
        openReference_->setVisible(setHasReference(*set));
    }
    filling_ = false;
}

}  // namespace k58
