/*
 * Lays out the Looks tab from top to bottom: the bar for a look being edited, the log footage
 * note, the current look with its strength and target, the list and the tools. Buttons act on the
 * model, and watchers on its rows update the widgets, so the widgets do not set one another
 * directly. List or tiles, shelf and query are the tab's own state; their setters ignore an
 * unchanged value. Much of the care goes into heights, so that choosing a look does not shift the
 * list beneath it.
 */
#include "ui/inspector/looks_tab.h"
#include "ui/inspector/looks_tab_internal.h"
#include "ui/inspector/log_footage_banner.h"

#include "ui/commands/commands.h"
#include "ui/commands/window_menus.h"
#include "engine/source_info.h"
#include "model/core_calls.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_flags.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_window.h"
#include "model/core_ids_edit.h"
#include "model/core_ids_messages.h"
#include "model/core_ids_photos.h"
#include "model/core_services.h"
#include "model/edit_model.h"
#include "model/lab_model.h"
#include "model/looks_model.h"
#include "model/match_model.h"
#include "model/masks_calls.h"
#include "model/model_handle.h"
#include "model/model_row_type.h"
#include "platform/defaults_store.h"
#include "ui/controls/binding.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/glass_segmented.h"
#include "ui/controls/panel_find.h"
#include "ui/controls/panel_section.h"
#include "ui/controls/wrap_layouts.h"
#include "ui/controls/field_slider.h"
#include "ui/controls/icons.h"
#include "ui/controls/panel_rows.h"
#include "ui/controls/panel_rules.h"
#include "ui/controls/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>

namespace k58 {

using looks_tab_parts::eyebrow;
using looks_tab_parts::textLooksTab;

namespace looks_tab_parts {

// A caption in the eyebrow style whose colour follows the theme.
QLabel* eyebrow(const QString& s, QWidget* parent) {
    QLabel* l = panelText(PanelText::eyebrow, s, parent);
    themeText(l, ThemeColour::dim);
    return l;
}

// Look names and notes can hold arbitrary characters; plain text shows them as typed instead of as
// markup.
QLabel* textLooksTab(const QString& s, double size, FontWeight weight, ThemeColour colour, QWidget* parent) {
    auto* l = new QLabel(s, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(Fonts::p(size, weight));
    themeText(l, colour);
    return l;
}

}  // namespace looks_tab_parts

namespace {

// A wrapped text as tall as the tallest of the texts it may show (at most `lines` lines), so
// choosing another look never moves the list below it under the pointer.
class SteadyText : public QLabel {
public:
    // The texts come from a function, not a list, so each refit measures the looks as they are
    // then.
    SteadyText(std::function<QStringList()> texts, int lines, QWidget* parent)
        : QLabel(parent), texts_(std::move(texts)), lines_(lines) {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
    }
    // Sets the minimum height to that of the tallest text, but at least one line and at most
    // lines_ lines. It depends on the width, the font and the texts, so it must run again when one
    // of them changes: resizeEvent handles the width, and currentLook's watcher handles the looks.
    void refit() {
        const int w = contentsRect().width();
        // Before the first layout there is no width to wrap to; the resize that follows calls this
        // again.
        if (w <= 0) return;
        // Measured as the label lays its text out, on a label of its own that no layout holds.
        QLabel probe;
        probe.setTextFormat(Qt::PlainText);
        probe.setWordWrap(true);
        probe.setFont(font());
        probe.setText(QStringLiteral("X"));
        const int one = probe.heightForWidth(w);
        int h = one;
        for (const QString& t : texts_()) {
            probe.setText(t);
            h = std::max(h, probe.heightForWidth(w));
        }
        QStringList rows;
        // The limit is measured from real lines of text, so it includes the font's line spacing.
        // With lines_ 2, a name that wraps to three lines reserves only two.
        for (int i = 0; i < lines_; ++i) rows << QStringLiteral("X");
        probe.setText(rows.join(QLatin1Char('\n')));
        // The probe was measured on the inner width, so the label's own margins are added back
        // here.
        h = std::min(h, probe.heightForWidth(w)) + contentsMargins().top() + contentsMargins().bottom();
        if (minimumHeight() != h) setMinimumHeight(h);
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        // refit changes the height, which can cause another resize; reacting to the width alone
        // keeps that from going round in circles.
        if (e->size().width() != e->oldSize().width()) refit();
    }

private:
    std::function<QStringList()> texts_;
    int lines_;
};

}  // namespace

LooksTab::LooksTab(ModelState& model, std::optional<double> width, QWidget* parent)
    : QWidget(parent), model_(model), width_(width) {
    setObjectName("looksTab");
    // The last choice is read from the stored defaults; with none stored the tab opens as a list.
    asList_ = core_calls::defaults(model_).boolean("lookListStyle").value_or(true);
    auto* column = columnLayout(this, {0, 0, 0, 0}, 16);
    // The model lambdas below hold this handle and test it first, so they do nothing once it no
    // longer leads to a model.
    ModelHandle m(model_);

    // The look being edited.
    auto* banner = new QWidget(this);
    banner->setObjectName("lookBanner");
    auto* b = columnLayout(banner, {12, 12, 12, 12}, 10);
    auto* editing = textLooksTab({}, 13, FontWeight::semibold, ThemeColour::fg, banner);
    b->addWidget(editing);
    auto* hint = textLooksTab("Change Strength, Shape, Curve, grading or the mixer, then update the look.", 12,
                      FontWeight::regular, ThemeColour::soft, banner);
    hint->setWordWrap(true);
    b->addWidget(hint);
    auto* buttons = rowLayout(nullptr, {0, 0, 0, 0}, 8);
    auto* update = new GlassButton("Update look", ButtonLook::glass, banner);
    update->setCompact(true);
    update->setProminent(true);
    auto* cancel = new GlassButton("Cancel", ButtonLook::glass, banner);
    cancel->setCompact(true);
    connect(update, &QAbstractButton::clicked, this, [m] {
        // Both buttons end the editing through the same call: true for "Update look", false for
        // "Cancel".
        if (m) core_calls::looksModel(*m).finishEditingLook(true);
    });
    connect(cancel, &QAbstractButton::clicked, this, [m] {
        if (m) core_calls::looksModel(*m).finishEditingLook(false);
    });
    buttons->addWidget(update);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    b->addLayout(buttons);
    // A plain QWidget paints its palette's Window colour only with this on; without it the pill
    // colour set below would not show.
    banner->setAutoFillBackground(true);
    followTheme(banner, [banner] {
        QPalette bp = banner->palette();
        bp.setColor(QPalette::Window, Theme::pill());
        banner->setPalette(bp);
    });
    // The bar shows only while a look is being edited. The title is left alone when editing ends,
    // as the bar is hidden then.
    ModelBinder::of(model_).watch(banner, LooksProp::editingLook, [m, banner, editing] {
        if (!m) return;
        banner->setVisible(core_calls::looksModel(*m).editingLook().has_value());
        if (core_calls::looksModel(*m).editingLook()) editing->setText(QString::fromStdString("Editing \u201C" + core_calls::looksModel(*m).editingLook()->name + "\u201D"));
    });
    column->addWidget(banner);
    // A log clip shown as it is: a look on it would be made on the wrong picture.
    column->addWidget(new LogFootageBanner(model_, this));
    column->addWidget(currentLook());

    // The "Looks" header with the list and tiles buttons.
    auto* header = new QWidget(this);
    auto* h = rowLayout(nullptr, {0, 0, 0, 0}, 2);
    header->setLayout(h);
    h->addWidget(eyebrow("Looks", header));
    h->addStretch(1);
    auto* list = new GlassButton(QString(), ButtonLook::icon, header);
    list->setIcon(symbolIcon("list.bullet", Theme::soft()));
    if (list->icon().isNull()) list->setText("\u2630");
    list->setToolTip("Show looks as a list");
    auto* tiles = new GlassButton(QString(), ButtonLook::icon, header);
    tiles->setIcon(symbolIcon("square.grid.2x2", Theme::soft()));
    if (tiles->icon().isNull()) tiles->setText("\u25A6");
    tiles->setToolTip("Show looks as tiles");
    connect(list, &QAbstractButton::clicked, this, [this] { setAsList(true); });
    connect(tiles, &QAbstractButton::clicked, this, [this] { setAsList(false); });
    // Exactly one of the two buttons is active. The marks are set once by hand, since
    // layoutChanged comes only from a real change in setAsList.
    auto marks = [this, list, tiles] {
        list->setActive(asList_);
        tiles->setActive(!asList_);
    };
    marks();
    connect(this, &LooksTab::layoutChanged, this, marks);
    h->addWidget(list);
    h->addWidget(tiles);
    column->addWidget(header);

    // The looks have a holder of their own, so rebuildLooks can work on them without touching the
    // header above or the tools below.
    looksHolder_ = new QWidget(this);
    looksColumn_ = columnLayout(looksHolder_, {0, 0, 0, 0}, 16);
    column->addWidget(looksHolder_);
    ModelBinder::of(model_).watch(looksHolder_, LooksProp::looks, [this] { rebuildLooks(); });
    column->addWidget(lookTools());
    column->addStretch(1);
}

// A width given to the constructor wins; otherwise the model's current panel width is used on each
// call.
double LooksTab::layoutWidth() const { return width_.value_or(core_calls::panelWidth(model_)); }

void LooksTab::setAsList(bool list) {
    if (list == asList_) return;
    // The member is set before the signal goes out, because the slots, such as the button marks,
    // read asList_.
    asList_ = list;
    core_calls::defaults(model_).set("lookListStyle", list);
    Q_EMIT layoutChanged();
}

// No value means no shelf filter. The shelf is not stored in the defaults, unlike the list style.
void LooksTab::setShelf(std::optional<std::string> shelf) {
    if (shelf == shelf_) return;
    shelf_ = std::move(shelf);
    rebuildLooks();
}

void LooksTab::setQuery(const QString& query) {
    // Compared as UTF-8, the form query_ is kept in, so setting the same text again causes no
    // rebuild.
    if (query.toStdString() == query_) return;
    query_ = query.toStdString();
    rebuildLooks();
}

// Builds the block for the applied look. Name and note reserve room for the longest text they may
// show, and the strength and target rows keep their place while hidden, so the list below stays
// put.
QWidget* LooksTab::currentLook() {
    auto* block = new QWidget(this);
    auto* v = columnLayout(block, {0, 0, 0, 0}, 6);
    v->addWidget(eyebrow("Look", block));
    ModelHandle looks(model_);
    auto* name = new SteadyText(
        [looks] {
            // "Original" is measured too, as it is the name shown when no look is found.
            QStringList out{QStringLiteral("Original")};
            if (looks)
                for (const Look& l : core_calls::looksModel(*looks).looks()) out << QString::fromStdString(l.name);
            return out;
        },
        2, block);
    name->setFont(Fonts::p(18, FontWeight::regular));
    themeText(name, ThemeColour::fg);
    name->setObjectName("lookName");
    v->addWidget(name);
    auto* note = new SteadyText(
        [looks] {
            // Film on with all three effects above zero gives the longest note noLookNote can
            // make, so room is kept for it as well.
            EditSettings filmOn;
            filmOn.filmOn = true;
            filmOn.grain = filmOn.halation = filmOn.bloom = 1;
            QStringList out{QString::fromStdString(LookListRules::noLookNote(filmOn))};
            if (looks)
                for (const Look& l : core_calls::looksModel(*looks).looks()) out << QString::fromStdString(l.note);
            return out;
        },
        5, block);
    note->setFont(Fonts::p(12, FontWeight::regular));
    themeText(note, ThemeColour::dim);
    note->setObjectName("lookNote");
    v->addWidget(note);
    ModelBinder::of(model_).watch(block, LooksProp::looks, [name, note] {
        // Looks added, renamed or removed may change the tallest text while the width stays the
        // same, and then no resize would prompt a new measurement.
        name->refit();
        note->refit();
    });
    auto* rowHolder = new QWidget(block);
    // A flow layout lets the second button drop to the next line in a narrow panel.
    auto* row = new FlowLayout(6, rowHolder);
    row->setContentsMargins(0, 4, 0, 0);
    auto* build = new GlassButton("Build on This Look", ButtonLook::glass, block);
    build->setCompact(true);
    build->setIcon(symbolIcon("square.3.layers.3d", Theme::soft()));
    build->setToolTip("Open the Lab with this look (at its strength) and this photo's shaping as layers, to build on "
                      "(the Lab builds looks from layers)");
    bindButton(build, "look.buildFromPhoto", model_, nullptr, ButtonFace::own);
    auto* lab = new GlassButton(menuText(command("look.lab").title), ButtonLook::glass, block);
    lab->setCompact(true);
    lab->setToolTip(commandTip("look.lab", QStringLiteral("Open the Lab: stack looks, adjustments and colour layers, then "
                                                          "save the result as a look")));
    bindButton(lab, "look.lab", model_, nullptr, ButtonFace::own);
    row->addWidget(build);
    row->addWidget(lab);
    v->addWidget(rowHolder);

    // The strength row and "Apply to", while a look is applied.
    auto* applied = tabColumn(block);
    // The cast relies on tabColumn giving its widget a QVBoxLayout; a different layout type there
    // would break this line and the one for the target block.
    static_cast<QVBoxLayout*>(applied->layout())->setSpacing(16);
    auto* strengthRow = new QWidget(applied);
    auto* sr = rowLayout(nullptr, {0, 0, 0, 0}, 10);
    strengthRow->setLayout(sr);
    sr->addWidget(editSlider(model_, "strength", strengthRow), 1);
    auto* none = new GlassButton("None", ButtonLook::ghost, strengthRow);
    none->setFixedWidth(58);
    none->setToolTip("Remove the look");
    ModelHandle m(model_);
    connect(none, &QAbstractButton::clicked, this, [m] {
        // Picking no look empties lookPick's id, and the watchers on that row then hide the
        // strength block and reset the name.
        if (m) core_calls::looksModel(*m).selectLook(std::nullopt);
    });
    sr->addWidget(none, 0, Qt::AlignBottom);
    applied->layout()->addWidget(strengthRow);
    auto* target = tabColumn(applied);
    static_cast<QVBoxLayout*>(target->layout())->setSpacing(6);
    auto* applyRow = new QWidget(target);
    auto* ar = rowLayout(nullptr, {0, 0, 0, 0}, 6);
    applyRow->setLayout(ar);
    ar->addWidget(textLooksTab("Apply to", 12.5, FontWeight::regular, ThemeColour::soft, applyRow));
    ar->addStretch(1);
    auto* busy = new QProgressBar(applyRow);
    // A range of 0 to 0 makes Qt show a moving busy bar with no percentage.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(36, 6);
    showWhile(model_, busy, masks_calls::maskLoadingRow(), [](const ModelState& a) { return masks_calls::maskLoading(a); });
    ar->addWidget(busy);
    target->layout()->addWidget(applyRow);
    auto* picker = enumChoice(model_, &EditSettings::lookTarget, false, target, 11);
    picker->setToolTip("Keep the look off the main subject, or only on it. The subject is found automatically.");
    target->layout()->addWidget(picker);
    // Hidden only for a known clip; while no info is there, the row stays as it is for a photo.
    showWhile(model_, target, core::info, [](const ModelState& a) { return !(core_calls::info(a) && core_calls::info(a)->isVideo); });
    applied->layout()->addWidget(target);
    showWhile(model_, applied, core::lookPick, [](const ModelState& a) { return core_calls::lookPick(a).id.has_value(); });
    // Its place is kept while no look is applied: the first look chosen leaves the list where it was.
    QSizePolicy keep = applied->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    applied->setSizePolicy(keep);
    // The place kept is measured again when "Apply to" comes or goes (a clip has none): a
    // hidden block's layout is not redone by itself, and the place kept for a photo made the
    // list jump up by that row at the first look chosen on a clip.
    ModelBinder::of(model_).watch(applied, core::info, [applied] {
        // invalidate drops the layout's cached sizes and updateGeometry tells the parent layout to
        // ask again; both are needed, as the block may be hidden at this moment.
        if (applied->layout()) applied->layout()->invalidate();
        applied->updateGeometry();
    });
    v->addSpacing(10);
    v->addWidget(applied);

    // Runs on a change of pick and sets name, note and buttons together, so they do not describe
    // different looks.
    const auto showLook = [m, name, note, build, lab] {
        if (!m) return;
        auto look = core_calls::look(*m, core_calls::lookPick(*m).id);
        name->setText(look ? QString::fromStdString(look->name) : QString("Original"));
        const QString said = look && !look->note.empty() ? QString::fromStdString(look->note)
                             : look ? QString("No look applied. Pick one below.")
                                    : QString::fromStdString(LookListRules::noLookNote(core_calls::settings(*m)));
        if (note->text() != said) note->setText(said);
        bool on = core_calls::lookPick(*m).id.has_value();
        build->setVisible(on);
        // While the build button is visible it carries the layers symbol, so the Lab button takes
        // the arrow; with no look applied the Lab button has the layers symbol to itself.
        lab->setIcon(symbolIcon(on ? "arrow.up.right" : "square.3.layers.3d", Theme::soft()));
    };
    ModelBinder::of(model_).watch(block, core::lookPick, showLook);
    // Film left on after the look was taken off, or turned off since: the note follows.
    ModelBinder::of(model_).watch(note, core::settings, [m, note] {
        // With a look applied the note does not depend on the settings, so edits such as moving a
        // slider leave it to showLook.
        if (!m || core_calls::look(*m, core_calls::lookPick(*m).id)) return;
        const QString said = QString::fromStdString(LookListRules::noLookNote(core_calls::settings(*m)));
        // The text is set only when it differs, because settings change often and each new text
        // can cause a layout.
        if (note->text() != said) note->setText(said);
    });
    return block;
}

}  // namespace k58
