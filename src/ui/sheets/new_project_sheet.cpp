/*
 * Collects a project name, the user's own name and a destination folder, then hands them to the
 * projects model to create the project. Every change of a field or of the folder ends in
 * refresh(), which alone decides whether Share is enabled. share() relies on that state, makes the
 * folder first and closes the sheet only once the folder exists and creation has been asked for.
 */
#include "ui/sheets/new_project_sheet.h"

#include "library/library_source.h"
#include "model/core_calls_toast.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_selection.h"
#include "model/projects_model.h"
#include "model/library_model_calls.h"
#include "projects/project_views.h"
#include "ui/controls/fonts.h"
#include "ui/sheets/sheet_parts.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace k58 {

namespace {
QString qsNewProjectSheet(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

NewProjectSheet::NewProjectSheet(ModelState& model, QWidget* parent) : Sheet(parent), model_(model) {
    auto* col = column(QStringLiteral("Share as a project"), 560,
                       QStringLiteral("A folder with a light working copy of each photo (about 1\u20132 MB each), so a "
                                      "retoucher or assistant can edit and comment without your originals. Put it "
                                      "somewhere you share \u2014 Nextcloud, Syncthing, Dropbox, a network share \u2014 and "
                                      "share that folder with them. Their changes come back to you to take or leave."), 12);
    auto* form = new QFormLayout;
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(8);
    name_ = new QLineEdit(this);
    const auto& source = library_model_calls::librarySource(model_);
    // Without a library source the title stays empty, and defaultProjectName() has to supply a
    // name from nullopt.
    std::optional<std::string> title;
    if (source) title = source->title();
    name_->setText(qsNewProjectSheet(defaultProjectName(title)));
    me_ = new QLineEdit(this);
    me_->setText(qsNewProjectSheet(core_calls::projectsModel(model_).me()));
    form->addRow(QStringLiteral("Project name"), name_);
    form->addRow(QStringLiteral("Your name (shown to collaborators)"), me_);
    auto* where = new QHBoxLayout;
    placeLabel_ = new QLabel(this);
    placeLabel_->setTextFormat(Qt::PlainText);
    placeLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* choose = new QPushButton(QStringLiteral("Choose\u2026"), this);
    connect(choose, &QPushButton::clicked, this, &NewProjectSheet::choosePlace);
    where->addWidget(placeLabel_, 1);
    where->addWidget(choose);
    form->addRow(QStringLiteral("Where"), where);
    col->addLayout(form);

    // Counts the photos that are selected, not the selection's size, so a selected URL that is not
    // among the photos adds nothing: three selected URLs with two in the list give 2.
    std::size_t selected = 0;
    for (const auto& p : core_calls::photos(model_))
        if (core_calls::selection(model_).count(p.url)) ++selected;
    count_ = caption(qsNewProjectSheet(sharedCountText(core_calls::photos(model_).size(), selected)), 12, this);
    col->addWidget(count_);

    footer().cancel();
    share_ = footer().primary(QStringLiteral("Share"));
    connect(share_, &QPushButton::clicked, this, &NewProjectSheet::share);
    connect(name_, &QLineEdit::textChanged, this, &NewProjectSheet::refresh);
    connect(me_, &QLineEdit::textChanged, this, &NewProjectSheet::refresh);
    // Comes last because setPlace() runs refresh(), which uses the label, both text fields and the
    // Share button.
    setPlace(core_calls::projectsModel(model_).suggestedPlace());
}

void NewProjectSheet::choosePlace() {
    // A panel that returns no folder leaves the earlier place as it was.
    if (auto folder = folderPanel()(this, QStringLiteral("Choose a shared folder"), QStringLiteral("Choose")))
        setPlace(*folder);
}

void NewProjectSheet::setPlace(std::optional<std::filesystem::path> place) {
    place_ = std::move(place);
    refresh();
}

void NewProjectSheet::refresh() {
    placeLabel_->setText(qsNewProjectSheet(placeText(place_)));
    // Sharing also waits while another project reports progress.
    share_->setEnabled(canShareProject(name_->text().toStdString(), me_->text().toStdString(), place_) &&
                       !core_calls::projectsModel(model_).projectProgress());
}

void NewProjectSheet::share() {
    // Repeats the button's condition because share() is public and can be called without a click;
    // the place is tested too, since it is dereferenced below.
    if (!share_->isEnabled() || !place_) return;
    std::error_code ec;
    // The error code is tested, not the return value, which is also false when the folder already
    // exists. On failure the sheet stays open with its entries, so another place can be chosen.
    std::filesystem::create_directories(*place_, ec);
    if (ec) {
        core_calls::showToast(model_, "Can't make the folder \u201C" + place_->filename().string() + "\u201D.");
        return;
    }
    core_calls::projectsModel(model_).createProject(name_->text().toStdString(), *place_, trimmedName(me_->text().toStdString()));
    accept();
}

}  // namespace k58
