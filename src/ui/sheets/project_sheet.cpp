/*
 * Shows the open shared project and passes what the user does to the projects model. The
 * constructor builds the widgets once and watches the model; refresh fills the head and then both
 * lists, while refreshChanges and refreshComments each empty and rebuild one list. Buttons do not
 * edit the rows themselves: they call the model, and the watches bring the result back to the
 * screen. With no project the body is hidden and a single line stands in its place.
 */
#include "ui/sheets/project_sheet.h"

#include "model/core_calls_photos.h"
#include "model/core_ids_photos.h"
#include "model/photos_model.h"
#include "model/projects_model.h"
#include "model/model_row_type.h"
#include "platform/desktop_open.h"
#include "platform/file_url.h"
#include "projects/project_views.h"
#include "projects/shared_project.h"
#include "ui/controls/binding.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/sheets/sheet_parts.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace k58 {

namespace {

QString qsProjectSheet(const std::string& s) { return QString::fromStdString(s); }

// Empties a row layout before it is filled again. takeAt gives up the layout item, so it is
// deleted here; a stretch is an item without a widget, hence the test.
void clearProjectSheet(QVBoxLayout* rows) {
    while (QLayoutItem* item = rows->takeAt(0)) {
        // Later: the click that rebuilds may come from a button inside.
        if (QWidget* w = item->widget()) {
            // deleteLater leaves the widget alive until control is back in the event loop; hiding
            // it keeps the old row from showing among the new ones until then.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

// Puts `inner` in a framed scroll area of fixed height. setWidget makes the area its owner, which
// is why the callers can create `inner` without a parent.
QScrollArea* scrolled(QWidget* inner, int height, QWidget* parent) {
    auto* s = new QScrollArea(parent);
    s->setWidget(inner);
    s->setWidgetResizable(true);
    s->setFrameShape(QFrame::StyledPanel);
    s->setFixedHeight(height);
    return s;
}

}  // namespace

// Both the date compared and the text are in local time. A record from today gives "14:05", one
// from another day "3 Mar 14:05"; the year is not shown. Fractions of a second are dropped.
QString projectTimeText(double seconds) {
    const QDateTime t = QDateTime::fromSecsSinceEpoch(qint64(seconds)).toLocalTime();
    if (t.date() == QDate::currentDate()) return t.toString(QStringLiteral("HH:mm"));
    return t.toString(QStringLiteral("d MMM HH:mm"));
}

ProjectSheet::ProjectSheet(ModelState& model, QWidget* parent) : Sheet(parent), model_(model) {
    setWindowTitle(QStringLiteral("Project"));
    setFixedWidth(640);
    auto* col = columnLayout(this, {22, 22, 22, 22}, 12);

    empty_ = new QWidget(this);
    auto* none = new QVBoxLayout(empty_);
    none->setContentsMargins(0, 0, 0, 0);
    none->addWidget(plainLabel(QStringLiteral("No project open."), 13, FontWeight::regular, empty_));
    col->addWidget(empty_);

    body_ = new QWidget(this);
    auto* b = columnLayout(body_, {0, 0, 0, 0}, 12);
    auto* head = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    title_ = sheetTitle({}, body_);
    // The title holds the project's name, which is someone's free text; plain format keeps Qt from
    // reading markup in it.
    title_->setTextFormat(Qt::PlainText);
    people_ = caption({}, 12, body_);
    names->addWidget(title_);
    names->addWidget(people_);
    head->addLayout(names, 1);
    auto* youAre = plainLabel(QStringLiteral("You are"), 12, FontWeight::regular, body_);
    me_ = new QLineEdit(body_);
    me_->setFixedWidth(130);
    me_->setToolTip(QStringLiteral("Your name as collaborators see it; Return to use it"));
    // The key press has to be caught before the field and the dialog see it, since Return in a
    // dialog can also press a default button. eventFilter handles this field and the comment
    // field.
    me_->installEventFilter(this);
    auto* reveal = new QPushButton(QStringLiteral("Show Folder"), body_);
    connect(reveal, &QPushButton::clicked, this, [this] {
        if (const auto& p = core_calls::projectsModel(model_).project()) openWithDesktop(p->folder());
    });
    auto* check = new QPushButton(QStringLiteral("Check Now"), body_);
    connect(check, &QPushButton::clicked, this, [this] { core_calls::projectsModel(model_).syncProject(); });
    head->addWidget(youAre);
    head->addWidget(me_);
    head->addWidget(reveal);
    head->addWidget(check);
    b->addLayout(head);

    b->addWidget(plainLabel(QStringLiteral("Changes from others"), 12.5, FontWeight::semibold, body_));
    changes_ = new QWidget;
    changeRows_ = columnLayout(changes_, {8, 6, 8, 6}, 4);
    b->addWidget(scrolled(changes_, 160, body_));

    commentsTitle_ = plainLabel({}, 12.5, FontWeight::semibold, body_);
    b->addWidget(commentsTitle_);
    comments_ = new QWidget;
    commentRows_ = columnLayout(comments_, {8, 6, 8, 6}, 6);
    b->addWidget(scrolled(comments_, 150, body_));
    auto* add = new QHBoxLayout;
    comment_ = new QLineEdit(body_);
    comment_->setPlaceholderText(QStringLiteral("Add a comment\u2026"));
    post_ = new QPushButton(QStringLiteral("Post"), body_);
    connect(post_, &QPushButton::clicked, this, &ProjectSheet::post);
    comment_->installEventFilter(this);
    // Posting depends on the text and on whether the current photo belongs to the project. This
    // covers changes of the text; refreshComments repeats the test when the photo changes.
    connect(comment_, &QLineEdit::textChanged, this, [this] {
        post_->setEnabled(canPostComment(comment_->text().toStdString(),
                                         core_calls::projectsModel(model_).currentProjectPhoto().has_value()));
    });
    add->addWidget(comment_, 1);
    add->addWidget(post_);
    b->addLayout(add);
    col->addWidget(body_);

    auto* close = footer().leadButton(QStringLiteral("Close Project"));
    connect(close, &QPushButton::clicked, this, [this] { core_calls::projectsModel(model_).closeProject(); });
    // Push buttons in a dialog are auto-default unless told otherwise, so Return could press Done
    // and close the sheet. The row buttons below are set the same way.
    footer().done()->setAutoDefault(false);
    // The close button is a local of the constructor, so its visibility is kept here and not in
    // refresh.
    ModelBinder::of(model_).watch(this, ProjectsProp::project, [this, close] {
        close->setVisible(core_calls::projectsModel(model_).project() != nullptr);
        refresh();
    });
    ModelBinder::of(model_).watch(this, ProjectsProp::projectChanges, [this] { refreshChanges(); });
    ModelBinder::of(model_).watch(this, ProjectsProp::projectComments, [this] { refreshComments(); });
    ModelBinder::of(model_).watch(this, ProjectsProp::projectPeople, [this] { refresh(); });
    // The comments listed are those on the open photo, so moving to another photo refills them;
    // the changes cover the whole project and stay as they are.
    ModelBinder::of(model_).watch(this, core::currentIndex, [this] { refreshComments(); });
}

// Syncs with the others on the first showing. The flag is set even when no project is open, so
// showing the same sheet again does not start another sync; "Check Now" does that on request.
void ProjectSheet::showEvent(QShowEvent* event) {
    Sheet::showEvent(event);
    if (!synced_ && core_calls::projectsModel(model_).project()) core_calls::projectsModel(model_).syncProject();
    synced_ = true;
}

// Handles Return and the keypad's Enter in the two fields. Returning true ends the event there;
// other keys, and Return in the comment field's neighbours, go on to Sheet.
bool ProjectSheet::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Return in a field acts on that field and leaves the sheet up.
            if (watched == comment_) {
                // As typed: the model ignores an empty comment; the field is cleared always.
                core_calls::projectsModel(model_).addProjectComment(comment_->text().toStdString());
                comment_->clear();
                return true;
            }
            // The name field keeps its text, unlike the comment field, because it shows the
            // current name and not a message to send.
            if (watched == me_) {
                core_calls::projectsModel(model_).setMe(me_->text().toStdString());
                return true;
            }
        }
    }
    return Sheet::eventFilter(watched, event);
}

// The button's path for a comment. The enabled state carries the result of canPostComment, so a
// direct call is held to the same rule as a click.
void ProjectSheet::post() {
    if (!post_->isEnabled()) return;
    core_calls::projectsModel(model_).addProjectComment(comment_->text().toStdString());
    comment_->clear();
}

// Brings the whole sheet in line with the model. Without a project it stops before anything reads
// the project's file; adjustSize runs on both paths because the visible part, and with it the
// height needed, differs.
void ProjectSheet::refresh() {
    const auto& p = core_calls::projectsModel(model_).project();
    empty_->setVisible(!p);
    body_->setVisible(p != nullptr);
    if (!p) {
        adjustSize();
        return;
    }
    title_->setText(qsProjectSheet("Project: " + p->file().name));
    const std::string me = core_calls::projectsModel(model_).me();
    people_->setText(qsProjectSheet(projectPeopleText(p->file().photos.size(), me, core_calls::projectsModel(model_).projectPeople())));
    // A change in the model can arrive while the user is typing a name; replacing the text then
    // would lose what was typed.
    if (!me_->hasFocus()) me_->setText(qsProjectSheet(me));
    refreshChanges();
    refreshComments();
    adjustSize();
}

void ProjectSheet::refreshChanges() {
    clearProjectSheet(changeRows_);
    const auto& list = core_calls::projectsModel(model_).projectChanges();
    if (list.empty()) {
        auto* none = plainLabel(QStringLiteral("Nothing new."), 12, FontWeight::regular, changes_);
        makeSecondary(none);
        changeRows_->addWidget(none);
    }
    // Paths in the order of the model's photos, so an index found in this list is also the index
    // that select takes: a match at the third path gives 2, and select(2) opens that photo.
    std::vector<std::string> paths;
    for (const auto& item : core_calls::photos(model_)) paths.push_back(pathOfUrl(item.url).string());
    for (const ProjectChange& c : list) {
        auto* row = new QWidget(changes_);
        auto* h = rowLayout(row, {0, 0, 0, 0}, 8);
        auto* person = plainLabel(qsProjectSheet(c.shownName()), 12, FontWeight::semibold, row);
        person->setFixedWidth(90);
        h->addWidget(person);
        h->addWidget(plainLabel(qsProjectSheet(c.photo.name), 12, FontWeight::regular, row), 1);
        auto* when = plainLabel(projectTimeText(c.date), 11, FontWeight::regular, row);
        makeSecondary(when);
        h->addWidget(when);
        auto* show = new QPushButton(QStringLiteral("Show"), row);
        // Empty when no listed photo matches the change. "Show" is then disabled, while the other
        // two buttons still work, as they need just the change.
        const auto index = changePhotoIndex(paths, c);
        show->setEnabled(index.has_value());
        connect(show, &QPushButton::clicked, this, [this, index] {
            if (index) core_calls::photosModel(model_).select(int(*index));
        });
        auto* take = new QPushButton(QStringLiteral("Take Theirs"), row);
        // The change is captured by value: `c` refers into the model's list, which may be
        // different by the time of the click.
        connect(take, &QPushButton::clicked, this, [this, c] { core_calls::projectsModel(model_).takeChange(c); });
        auto* keep = new QPushButton(QStringLiteral("Keep Mine"), row);
        connect(keep, &QPushButton::clicked, this, [this, c] { core_calls::projectsModel(model_).ignoreChange(c); });
        for (QPushButton* button : {show, take, keep}) {
            button->setAutoDefault(false);
            h->addWidget(button);
        }
        changeRows_->addWidget(row);
    }
    // The scroll area stretches its content to its own height; the stretch takes up the spare room
    // so that a few rows stay together at the top.
    changeRows_->addStretch(1);
}

// Rebuilds the comments for the current photo and sets the title and the Post button to match. The
// early return matters because the photo watch also fires with no project open, and the loop below
// dereferences the project.
void ProjectSheet::refreshComments() {
    if (!core_calls::projectsModel(model_).project()) return;
    const auto photo = core_calls::projectsModel(model_).currentProjectPhoto();
    commentsTitle_->setText(qsProjectSheet(commentsTitle(photo)));
    post_->setEnabled(canPostComment(comment_->text().toStdString(), photo.has_value()));
    clearProjectSheet(commentRows_);
    const auto list = commentsOn(core_calls::projectsModel(model_).projectComments(), photo);
    if (list.empty()) {
        // Without a project photo the line is left blank, since "No comments yet." would suggest
        // that one could be added.
        auto* none = plainLabel(photo ? QStringLiteral("No comments yet.") : QString(), 12, FontWeight::regular, comments_);
        makeSecondary(none);
        commentRows_->addWidget(none);
    }
    for (const ProjectComment& c : list) {
        auto* row = new QWidget(comments_);
        auto* h = rowLayout(row, {0, 0, 0, 0}, 8);
        auto* author = plainLabel(qsProjectSheet(c.author), 12, FontWeight::semibold, row);
        author->setFixedWidth(90);
        author->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        h->addWidget(author);
        auto* text = plainLabel(qsProjectSheet(c.text), 12, FontWeight::regular, row);
        text->setWordWrap(true);
        // font() gives a copy, so the strike-out takes effect only once the font is set back on
        // the label. Resolved comments stay in the list, struck out and greyed.
        QFont f = text->font();
        f.setStrikeOut(c.resolved);
        text->setFont(f);
        if (c.resolved) makeSecondary(text);
        h->addWidget(text, 1);
        auto* when = plainLabel(projectTimeText(double(c.date)), 11, FontWeight::regular, row);
        makeSecondary(when);
        h->addWidget(when, 0, Qt::AlignTop);
        // The button's text depends on the comment and on whether it is mine; no text means no
        // button. Whatever the text, a click goes to resolveComment with a copy of the comment.
        if (auto button = commentButton(c, core_calls::projectsModel(model_).project()->isMine(c))) {
            auto* b = new QPushButton(qsProjectSheet(*button), row);
            b->setAutoDefault(false);
            connect(b, &QPushButton::clicked, this, [this, c] { core_calls::projectsModel(model_).resolveComment(c); });
            h->addWidget(b, 0, Qt::AlignTop);
        }
        commentRows_->addWidget(row);
    }
    commentRows_->addStretch(1);
}

}  // namespace k58
