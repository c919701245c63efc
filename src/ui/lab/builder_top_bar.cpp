/*
 * Lays out the Lab's controls in one row and ties each to the builder. User actions go straight to
 * the builder; its change signal, or a change in whether there is a photo, then leads to
 * refresh(), which copies the state back into the controls. The controls therefore hold no truth
 * of their own, and refresh() must not set off their write paths. Holding Before is the exception:
 * holding_ tracks the mouse press here, and release, loss of the active window or hiding each end
 * it.
 */
#include "ui/controls/hairline.h"
#include "ui/lab/builder_top_bar.h"
#include "ui/commands/commands.h"

#include "looks/look_builder.h"
#include "model/core_calls_has_photo.h"
#include "model/core_ids_photos.h"
#include "model/lab_model.h"
#include "ui/controls/binding.h"
#include "ui/controls/fonts.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/glass_segmented.h"
#include "ui/controls/panel_find.h"
#include "ui/controls/icons.h"
#include "ui/controls/panel_rows.h"
#include "ui/lab/export_menu.h"
#include "ui/lab/lab_controls.h"
#include "ui/lab/lab_parts.h"
#include "ui/lab/lab_rules.h"
#include "ui/controls/theme.h"
#include "model/workspaces.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace k58 {


BuilderTopBar::BuilderTopBar(ModelState& model, LookBuilder& builder, bool docked, QWidget* parent)
    : QWidget(parent), model_(model), builder_(builder), docked_(docked) {
    setObjectName("lab-top-bar");
    setFixedHeight(barHeight);
    auto* row = new QHBoxLayout(this);
    // The window's own title bar stays on Linux, so the bar starts 16 in everywhere.
    row->setContentsMargins(16, 0, 16, 0);
    // Items stand 12 apart, closing to 6 when the window is at its narrowest.
    row->setSpacing(6);
    // Each gap prefers 6 and can shrink to nothing, on top of the row's own spacing of 6: 6 + 6 =
    // 12 with room to spare, 0 + 6 = 6 when squeezed.
    auto gap = [row] { row->addSpacerItem(new QSpacerItem(6, 0, QSizePolicy::Preferred, QSizePolicy::Minimum)); };

    auto* nameBlock = new QVBoxLayout;
    nameBlock->setSpacing(1);
    nameBlock->addWidget(panelText(PanelText::eyebrow, "Lab", this));
    name_ = new QLineEdit(this);
    name_->setObjectName("lab-name");
    name_->setPlaceholderText("Name");
    name_->setFrame(false);
    name_->setFont(Fonts::p(16, FontWeight::semibold));
    name_->setMaximumWidth(280);
    name_->setMinimumWidth(64);
    name_->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The palette is set through followTheme so that the text colour keeps up with the theme. The
    // base is fully transparent, which lets the bar's own background show through the field.
    followTheme(name_, [this] {
        QPalette p = name_->palette();
        p.setColor(QPalette::Base, QColor(0, 0, 0, 0));
        p.setColor(QPalette::Text, Theme::fg());
        name_->setPalette(p);
    });
    // textEdited comes only from the user's typing, not from setText, so a name written by
    // refresh() is not recorded as a rename. The edit borrows the local name by reference, so it
    // has to run before change() returns.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
        const std::string name = text.toStdString();
        builder_.change("Rename", [&name](LookStack& s) { s.name = name; });
    });
    nameBlock->addWidget(name_);
    row->addLayout(nameBlock);

    gap();
    caption_ = new QLabel(this);
    caption_->setObjectName("lab-caption");
    caption_->setTextFormat(Qt::PlainText);
    caption_->setFont(Fonts::p(11.5));
    // The caption gives way first when the window is narrow.
    caption_->setMinimumWidth(1);
    themeText(caption_, ThemeColour::dim);
    row->addWidget(caption_);

    gap();
    row->addWidget(makeLabPart(LabPart::variantSwitcher, model_, builder_, std::nullopt, this));
    row->addStretch(1);
    gap();

    std::vector<QString> titles;
    for (LookBuilder::Mode m : labModes) titles.push_back(LookBuilder::title(m));
    modes_ = new GlassSegmented(titles, 28, 12, this);
    modes_->setObjectName("lab-mode");
    modes_->setMaximumWidth(380);
    modes_->setMinimumWidth(258);
    // The segment's index is looked up in labModes, while refresh() selects by the mode's own
    // number. The order of labModes must therefore match the enum's values, or the bar would
    // highlight a different mode from the one chosen.
    modes_->setWrite([this](int i) { chooseLabMode(builder_, labModes[std::size_t(i)]); });
    row->addWidget(modes_);

    gap();
    evenOut_ = new QCheckBox("Even out", this);
    evenOut_->setFont(Fonts::p(12));
    evenOut_->setToolTip("Show each picture neutral and evenly exposed before the look, so it's built for photos in "
                         "general rather than one photo's cast or exposure. Apply to Photo then evens out the photo "
                         "too (Auto White Balance and Auto Light)");
    styleCheck(evenOut_);
    // toggled also fires when code changes the box, which is why refresh() blocks its signals
    // around setChecked.
    connect(evenOut_, &QCheckBox::toggled, this, [this](bool on) { builder_.setNormalise(on); });
    row->addWidget(evenOut_);

    gap();
    before_ = labButton("Before", "Hold to see the pictures without the look", this);
    before_->setObjectName("lab-before");
    setButtonSymbol(before_, "rectangle.lefthalf.inset.filled");
    // The hold follows the press itself, not the button's down state, which Qt drops when the
    // pointer leaves it: the press may wander, and ends only with its release.
    before_->installEventFilter(this);
    row->addWidget(before_);

    gap();
    auto* history = new QHBoxLayout;
    history->setSpacing(4);
    // The Lab's own history, on the keys of the window's Undo and Redo.
    undo_ = symbolButton("arrow.uturn.backward", commandTip("edit.undo", QStringLiteral("Undo")), this);
    redo_ = symbolButton("arrow.uturn.forward", commandTip("edit.redo", QStringLiteral("Redo")), this);
    connect(undo_, &QAbstractButton::clicked, this, [this] { builder_.undo(); });
    connect(redo_, &QAbstractButton::clicked, this, [this] { builder_.redo(); });
    window_ = docked_ ? symbolButton("macwindow.on.rectangle",
                                     "Open the Lab in a window of its own (for a second screen)", this)
                      : symbolButton("rectangle.inset.topleft.filled", "Put the Lab back in the main window", this);
    window_->setObjectName("lab-window-button");
    // docked_ is fixed when the bar is built, so a bar's button does the same thing for its whole
    // life: one in the main window pops the Lab out, one in the Lab's own window sends it back.
    connect(window_, &QAbstractButton::clicked, this, [this] {
        if (docked_) {
            core_calls::labModel(model_).popOutLookBuilder();
            return;
        }
        // The Lab's own window closes (it only hides) and the main window shows it docked.
        window()->close();
        setWorkspace(model_, Workspace::looks);
    });
    history->addWidget(undo_);
    history->addWidget(redo_);
    history->addWidget(window_);
    row->addLayout(history);

    gap();
    auto* divider = new Hairline(this, true, &Theme::line2);
    divider->setFixedHeight(24);
    row->addWidget(divider);

    gap();
    auto* saving = new QHBoxLayout;
    saving->setSpacing(8);
    export_ = new ExportMenu(builder_, this);
    saving->addWidget(export_);
    saveAsNew_ = labButton("Save as New", "Save a copy in My Looks, leaving the look you opened as it was", this);
    // The flag is the whole difference between the two save buttons: true here asks for a new
    // look, false below saves without asking for one.
    connect(saveAsNew_, &QAbstractButton::clicked, this, [this] { builder_.save(true); });
    saving->addWidget(saveAsNew_);
    save_ = labButton("Save to My Looks", "Bake the layers into a look in My Looks. It opens here again, layers and all",
                       this);
    save_->setObjectName("lab-save");
    connect(save_, &QAbstractButton::clicked, this, [this] { builder_.save(false); });
    saving->addWidget(save_);
    apply_ = labButton("Apply to Photo",
                        docked_ ? "Save the look, put it on the photo and go back to Edit"
                                : "Save the look and put it on the photo in the main window",
                        this);
    apply_->setObjectName("lab-apply");
    apply_->setProminent(true);
    connect(apply_, &QAbstractButton::clicked, this, [this] {
        builder_.applyToPhoto();
        // Only the docked bar changes the workspace. From the Lab's own window, the look is
        // applied and this handler leaves the main window's workspace alone.
        if (docked_) setWorkspace(model_, Workspace::edit);
    });
    saving->addWidget(apply_);
    row->addLayout(saving);

    // Changes to the pictures alone are left out, as they do not call for a refresh of the bar.
    connect(&builder_, &LookBuilder::changed, this, [this](LookBuilder::Change c) {
        if (c == LookBuilder::Change::stack || c == LookBuilder::Change::history || c == LookBuilder::Change::view)
            refresh();
    });
    // Having a photo is model state, outside the builder's signal, and it feeds saveButtons(), so
    // it needs a watch of its own.
    ModelBinder::of(model_).watch(this, core::hasPhoto, [this] { refresh(); });
    refresh();
}

void BuilderTopBar::refresh() {
    const LookStack& stack = builder_.stack();
    const QString name = QString::fromStdString(stack.name);
    // While the user types, the stack already holds the same text, so the field is left alone and
    // its cursor and selection are not disturbed. It is rewritten only when the name changed
    // elsewhere, as an undo can do.
    if (name_->text() != name) {
        const QSignalBlocker quiet(name_);
        const int at = name_->cursorPosition();
        name_->setText(name);
        // setText moves the cursor to the end, so the old position is put back, held to the new
        // length: a cursor at 12 lands at 5 in a five-letter name.
        name_->setCursorPosition(std::min(at, int(name.size())));
    }
    caption_->setText(QString::fromStdString(labCaption(builder_.editing(), builder_.dirty())));
    modes_->setSelected(int(builder_.mode()));
    {
        // Without the blocker, setChecked would emit toggled and send the value back to the
        // builder as if the user had clicked.
        const QSignalBlocker quiet(evenOut_);
        evenOut_->setChecked(builder_.normalise());
    }
    before_->setActive(builder_.showBefore());
    undo_->setEnabled(!builder_.undoStack().empty());
    redo_->setEnabled(!builder_.redoStack().empty());
    // The titles, visibility and enabled states of the saving buttons are decided together from
    // four facts: what is being edited, whether it has changed, whether it has any layers and
    // whether there is a photo. Keeping the decision in one call stops the buttons from
    // disagreeing.
    const SaveButtons s = saveButtons(builder_.editing(), builder_.dirty(), !stack.layers.empty(), core_calls::hasPhoto(model_));
    saveAsNew_->setVisible(s.saveAsNew);
    save_->setText(QString::fromStdString(s.saveTitle));
    save_->setEnabled(s.saveEnabled);
    apply_->setEnabled(s.applyEnabled);
}

// holding_ is cleared before the builder is told, so anything that call sets off already sees the
// hold as over. Without a hold under way, this still turns Before off if it is showing.
void BuilderTopBar::endBeforeHold() {
    holding_ = false;
    if (builder_.showBefore()) builder_.setShowBefore(false);
}

// Starts and ends the hold from the button's raw mouse events. A press counts only with the left
// button on an enabled control, and a release counts only after such a press, so a stray release
// changes nothing. The event is then handed to the base filter, which does not consume it, so the
// button still handles its own press and release.
bool BuilderTopBar::eventFilter(QObject* watched, QEvent* event) {
    const bool press = event->type() == QEvent::MouseButtonPress;
    if (watched == before_ && (press || event->type() == QEvent::MouseButtonRelease)) {
        // Only a mouse event is one: any other event cast to it reads past its end.
        const auto* e = static_cast<QMouseEvent*>(event);
        if (press && e->button() == Qt::LeftButton && before_->isEnabled()) {
            holding_ = true;
            if (!builder_.showBefore()) builder_.setShowBefore(true);
        } else if (!press && e->button() == Qt::LeftButton && holding_) {
            endBeforeHold();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void BuilderTopBar::changeEvent(QEvent* event) {
    // A hold cut short by another window taking the keyboard never sees its release.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && holding_) endBeforeHold();
    QWidget::changeEvent(event);
}

// A bar hidden in the middle of a hold, by a change of workspace for instance, would otherwise
// leave the pictures shown without the look.
void BuilderTopBar::hideEvent(QHideEvent* event) {
    if (holding_) endBeforeHold();
    QWidget::hideEvent(event);
}

void BuilderTopBar::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Theme::bg()); }

}  // namespace k58
