/*
 * Builds the window's top bar and keeps it in step with the model. A click calls the model and
 * leaves the bar alone; the change comes back through watchModel() to refresh(), which sets
 * visibility, enabled states, labels and icons from the model again. Views that can be swapped sit
 * in holders, one for each slot, so setSlot() can replace a view without disturbing the order of
 * the row. Separately from refresh(), layout requests and resizes reach fitToWidth(), which drops
 * the names, then the title, as the bar narrows. The history popup follows a flag of the model in
 * both directions.
 */
#include "ui/window/header.h"

#include "looks/look_builder.h"

#include "model/core_calls_flags.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_current_url.h"
#include "model/core_calls_view_mode.h"
#include "model/core_calls_zoom.h"
#include "model/core_calls_selection.h"
#include "model/core_calls_window_shown.h"
#include "model/core_ids_messages.h"
#include "model/core_ids_photo_view.h"
#include "model/core_ids_photos.h"
#include "model/core_ids_window.h"
#include "model/edit_model.h"
#include "model/lab_model.h"
#include "model/model_row_type.h"
#include "model/render_model.h"
#include "model/sheets_calls.h"
#include "model/export_calls.h"
#include "model/library_model_calls.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/glass_segmented.h"
#include "ui/controls/icons.h"
#include "ui/commands/commands.h"
#include "ui/controls/theme.h"
#include "ui/window/file_info.h"
#include "ui/window/header_tools.h"
#include "ui/controls/window_rules.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace k58 {

namespace {

QString help(const char* what, const KeyEquivalent& key) {
    // Both values are filled in by one arg() call, so a percent sign in the first is not taken for
    // a place marker.
    return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(what), QString::fromStdString(shortcutText(key)));
}

// The tools' divider: a 1-point rule 18 high with 6 points on each side.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedSize(13, 18); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(6, 0, 1, height()), Theme::line2());
    }
};

}  // namespace

Header::Header(ModelState& model, QWidget* parent) : QWidget(parent), model_(model) {
    setFixedHeight(52);
    auto* row = rowLayout(this, {12, 0, 12, 0}, 4);

    // The views of this build in their places; the overlay menu's place stays empty.
    auto place = [this](Slot s, QWidget* view) {
        // The holder must already exist with its layout, so holder() runs for a slot before
        // place() does.
        slots_[int(s)] = view;
        view->setParent(holders_[int(s)]);
        holders_[int(s)]->layout()->addWidget(view);
    };
    auto holder = [this](Slot s, int leftMargin) {
        auto* h = new QWidget(this);
        rowLayout(h, {leftMargin, 0, 0, 0}, 0);
        // Hidden until refresh() finds a view in the slot, so an empty place adds neither width
        // nor spacing to the row.
        h->hide();
        holders_[int(s)] = h;
        return h;
    };

    // No room is kept at the left for window buttons: on Linux the window manager draws them
    // in its own title bar.
    library_ = new GlassButton(QString(), ButtonLook::icon, this);
    library_->setToolTip(help("Show or hide the library", command("photo.library").key));
    connect(library_, &QAbstractButton::clicked, this, [this] { core_calls::setShowSidebar(model_, !core_calls::showSidebar(model_)); });
    row->addWidget(library_);

    auto* title = new QLabel(QStringLiteral("K-58"), this);
    title->setTextFormat(Qt::PlainText);
    QFont tf = Fonts::p(13, FontWeight::semibold);
    tf.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    title->setFont(tf);
    title->setContentsMargins(8, 0, 8, 0);
    title_ = title;
    row->addWidget(title);
    row->addWidget(holder(Slot::workspaceSwitch, 0));
    workspaces_ = new WorkspaceSwitch(model_);
    place(Slot::workspaceSwitch, workspaces_);

    row->addSpacing(12);
    // Stretches of equal weight on either side keep the file information and the pills centred in
    // the space between the title side and the tools.
    row->addStretch(1);
    fileInfo_ = new FileInfo(model_, this);
    row->addWidget(fileInfo_, 0, Qt::AlignVCenter);
    row->addWidget(holder(Slot::statusPills, 6));
    pills_ = new StatusPills(model_);
    place(Slot::statusPills, pills_);
    row->addSpacing(12);
    row->addStretch(1);

    // The order of these calls is the order in the bar from left to right. tools_ also takes the
    // divider, the gaps and the holders, because refresh() hides the whole group when there are no
    // photos.
    auto tool = [&](QWidget* w) {
        tools_.push_back(w);
        row->addWidget(w);
    };
    undo_ = new GlassButton(QString(), ButtonLook::icon, this);
    undo_->setToolTip(help("Undo", command("edit.undo").key));
    connect(undo_, &QAbstractButton::clicked, this, [this] { core_calls::editModel(model_).undo(); });
    tool(undo_);
    redo_ = new GlassButton(QString(), ButtonLook::icon, this);
    redo_->setToolTip(help("Redo", command("edit.redo").key));
    connect(redo_, &QAbstractButton::clicked, this, [this] { core_calls::editModel(model_).redo(); });
    tool(redo_);
    history_ = new GlassButton(QString(), ButtonLook::icon, this);
    history_->setToolTip(help("History: every step, by name", command("edit.history").key));
    connect(history_, &QAbstractButton::clicked, this, [this] {
        // A pending edit becomes a step of the list that opens.
        core_calls::editModel(model_).commit();
        sheets_calls::setShowingHistory(model_, !sheets_calls::showingHistory(model_));
    });
    tool(history_);
    divider_ = new Divider(this);
    tool(divider_);

    zoom_ = new GlassSegmented({QStringLiteral("Fit"), QStringLiteral("100%")}, 28, 12, this);
    zoom_->setFixedWidth(112);
    zoom_->setToolTip(commandTip("photo.zoom", QStringLiteral("Zoom")) + QStringLiteral(", or double-click the photo"));
    zoom_->setWrite([this](int i) {
        // Item 1 is the actual size, item 0 is Fit. A click on the item that already matches the
        // zoom must do nothing, since a toggle there would leave that zoom.
        ZoomMode wanted = i == 1 ? ZoomMode::actual : ZoomMode::fit;
        // The control only ever toggles, with no anchor: the model keeps the zoom's rules.
        if (wanted != core_calls::zoom(model_)) core_calls::renderModel(model_).toggleZoom(std::nullopt);
    });
    tool(zoom_);
    auto* zoomGap = new QWidget(this);
    zoomGap->setFixedSize(0, 1);  // with the row's spacing, 4 points right of the zoom
    tool(zoomGap);
    tool(holder(Slot::presets, 0));
    // The context is built anew at each call, so a host or sheet test given later through
    // setMenuContext() reaches the menus opened after that. The item functions below keep a copy
    // of this lambda, as they run after the constructor has returned.
    auto context = [this] { return MenuContext{model_, host_, hasSheet_}; };
    presets_ = new MenuPill(QStringLiteral("Presets"), "wand.and.stars");
    presets_->setToolTip(QStringLiteral("Presets: apply part of an edit in one click, or save your own"));
    presets_->setItems([context] { return presetMenuItems(context()); }, [context] { return context().state(); });
    place(Slot::presets, presets_);

    crop_ = new GlassButton(QStringLiteral("Crop"), ButtonLook::glass, this);
    crop_->setToolTip(help("Crop & straighten", command("photo.crop").key));
    connect(crop_, &QAbstractButton::clicked, this, [this] { core_calls::renderModel(model_).toggleCrop(); });
    tool(crop_);
    compare_ = new GlassButton(QStringLiteral("Compare"), ButtonLook::glass, this);
    compare_->setToolTip(help("Before / after", command("photo.compare").key));
    connect(compare_, &QAbstractButton::clicked, this, [this] { core_calls::setCompare(model_, !core_calls::compare(model_)); });
    tool(compare_);
    tool(holder(Slot::overlayMenu, 0));
    exports_ = new ExportsIndicator(model_, this);
    tool(exports_);

    auto* exportGap = new QWidget(this);
    exportGap->setFixedSize(0, 1);
    tool(exportGap);
    export_ = new GlassButton(QStringLiteral("Export"), ButtonLook::glass, this);
    export_->setProminent(true);
    export_->setToolTip(help("Export", command("file.export").key) + QStringLiteral(": runs in the background"));
    connect(export_, &QAbstractButton::clicked, this, [this] { requestExport(model_, true); });
    tool(export_);
    tool(holder(Slot::exportMore, 0));
    exportMore_ = new MenuPill(QString(), "chevron.down");
    exportMore_->setToolTip(QStringLiteral("More ways to export and share"));
    exportMore_->setItems([context] { return exportMoreItems(context()); }, [context] { return context().state(); });
    place(Slot::exportMore, exportMore_);

    namespace P = core;
    watchModel(model_, this,
               {P::photos, P::currentIndex, P::canUndo, P::canRedo, sheets_calls::showingHistoryRow(), P::zoom, P::zoomScale,
                P::hasPhoto, P::cropMode, P::compare, library_model_calls::gridModeRow(), P::panelMode, P::selection, P::showSidebar, export_calls::exportJobsRow()},
               [this] { refresh(); });
}

// Replaces the view of a slot; null empties it, and refresh() then hides its holder. The new view
// becomes a child of the holder.
void Header::setSlot(Slot s, QWidget* view) {
    QWidget* h = holders_[int(s)];
    if (QWidget* old = slots_[int(s)]) {
        // A view of the header's own that is replaced is forgotten with it.
        if (old == presets_) presets_ = nullptr;
        if (old == exportMore_) exportMore_ = nullptr;
        if (old == workspaces_) workspaces_ = nullptr;
        if (old == pills_) pills_ = nullptr;
        // The old view lives until control returns to the event loop, so it may be replaced from
        // its own signal handler. The pointers cleared above matter because fitToWidth() would
        // otherwise use presets_ after the deletion.
        old->deleteLater();
    }
    slots_[int(s)] = view;
    if (view) {
        view->setParent(h);
        h->layout()->addWidget(view);
    }
    refresh();
}

QWidget* Header::slot(Slot s) const { return slots_[int(s)]; }

void Header::setExportAvailable(bool available) {
    exportAvailable_ = available;
    refresh();
}

void Header::setQueueContent(std::function<QWidget*(QWidget*)> make) { exports_->setQueueContent(std::move(make)); }

void Header::setMenuContext(MenuHost* host, std::function<bool(ModelRow)> hasSheet) {
    // Stored for the menus, which read both when they ask for their items, so no refresh is
    // needed. The header does not own the host.
    host_ = host;
    hasSheet_ = std::move(hasSheet);
}

void Header::setHistoryContent(std::function<QWidget*(QWidget*)> make) {
    historyContent_ = std::move(make);
    // If the model's flag is already set, this opens the popup now that there is content for it.
    refresh();
}

bool Header::toolsShown() const { return !core_calls::photos(model_).empty(); }

void Header::refresh() {
    const ModelState& m = model_;
    library_->setActive(core_calls::showSidebar(m));
    fileInfo_->setVisible(core_calls::currentURL(m).has_value());
    bool tools = toolsShown();
    // The whole group comes first; the lines after it narrow the result for the exports indicator
    // and for slots that are empty. In the reverse order this loop would show empty holders again.
    for (QWidget* w : tools_) w->setVisible(tools);
    exports_->setVisible(tools && !export_calls::exportJobs(m).empty());
    holders_[int(Slot::workspaceSwitch)]->setVisible(tools && slots_[int(Slot::workspaceSwitch)]);
    // The pills do not wait for photos; StatusPills hides itself when it has nothing to say.
    holders_[int(Slot::statusPills)]->setVisible(slots_[int(Slot::statusPills)] != nullptr);
    for (Slot s : {Slot::presets, Slot::overlayMenu, Slot::exportMore})
        holders_[int(s)]->setVisible(tools && slots_[int(s)]);
    // The overlay menu shows in the shoot workspace.
    if (slots_[int(Slot::overlayMenu)]) holders_[int(Slot::overlayMenu)]->setVisible(tools && overlayMenuShown(m, false));

    undo_->setEnabled(core_calls::canUndo(m));
    redo_->setEnabled(core_calls::canRedo(m));
    history_->setActive(sheets_calls::showingHistory(m));
    const bool lab = core_calls::labModel(m).labTakesZoom();
    QString zoomLabel = zoomSegmentLabel(core_calls::zoom(m), core_calls::zoomScale(m), lab);
    if (zoom_->items().size() != 2 || zoom_->items()[1] != zoomLabel) zoom_->setItems({QStringLiteral("Fit"), zoomLabel});
    const bool zoomed = lab ? core_calls::labModel(model_).builder().zoomed() : core_calls::zoom(m) == ZoomMode::actual;
    zoom_->setSelected(zoomed ? 1 : 0);
    // Disabling the holder disables the view inside it, whichever view the slot holds.
    holders_[int(Slot::presets)]->setEnabled(core_calls::hasPhoto(m));
    holders_[int(Slot::exportMore)]->setEnabled(core_calls::hasPhoto(m));
    crop_->setActive(core_calls::cropMode(m));
    compare_->setActive(core_calls::compare(m));
    compare_->setEnabled(!core_calls::cropMode(m) && core_calls::zoom(m) != ZoomMode::actual);
    QString label = exportLabel(core_calls::selection(m).size());
    if (label != export_->text()) {
        export_->setText(label);
        export_->updateGeometry();
    }
    export_->setEnabled(core_calls::hasPhoto(m) && exportAvailable_);
    refreshIcons();
    // This runs at every refresh, so showHistory() has to accept being told the same state again.
    showHistory(sheets_calls::showingHistory(m));
}

// An icon is made with its colour fixed, so the symbols are made again when a state or the palette
// changes. A lit button takes buttonFg with the glass look and fg with the icon look.
void Header::refreshIcons() {
    auto set = [](GlassButton* b, const char* symbol, bool active) {
        b->setIcon(symbolIcon(symbol, active ? Theme::fg() : Theme::soft()));
    };
    auto setGlass = [](GlassButton* b, const char* symbol, bool active) {
        b->setIcon(symbolIcon(symbol, active ? Theme::of(ThemeColour::buttonFg) : Theme::soft()));
    };
    // Lit buttons draw their symbol in the main text colour, like their text.
    set(library_, "sidebar.left", core_calls::showSidebar(model_));
    set(undo_, "arrow.uturn.backward", false);
    set(redo_, "arrow.uturn.forward", false);
    set(history_, "clock.arrow.circlepath", sheets_calls::showingHistory(model_));
    setGlass(crop_, "crop", core_calls::cropMode(model_));
    setGlass(compare_, "rectangle.split.2x1", core_calls::compare(model_));
}

bool Header::event(QEvent* e) {
    // The base class handles the event first, so fitToWidth() measures a row whose layout has
    // already taken it in.
    const bool handled = QWidget::event(e);
    if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Resize) fitToWidth();
    return handled;
}

void Header::fitToWidth() {
    // Presets, Crop, Compare and Overlay keep their names while the row has room for them beside the
    // whole file name and the pills; narrower, they show their symbols alone (the tooltip
    // names them), and narrower still the title goes. Nothing is squeezed into a cut text.
    if (!layout()) return;
    const std::pair<QAbstractButton*, QString> named[] = {
        {presets_, QStringLiteral("Presets")},
        {crop_, QStringLiteral("Crop")},
        {compare_, QStringLiteral("Compare")},
        {qobject_cast<QAbstractButton*>(slots_[int(Slot::overlayMenu)]), QStringLiteral("Overlay")}};
    auto hintFor = [](QAbstractButton* b, const QString& text) {
        if (auto* g = qobject_cast<GlassButton*>(b)) return g->sizeHintFor(text).width();
        if (auto* p = qobject_cast<MenuPill*>(b)) return p->sizeHintFor(text).width();
        return b->sizeHint().width();
    };
    // sizeHint() counts the row as it stands. The hidden names and title are added back below, so
    // that now becomes the width of the full row. With now at 1000 and names at 150, a width of
    // 1000 keeps everything, 850 to 999 keeps the title with bare symbols, and 849 drops the
    // title.
    int now = layout()->sizeHint().width();
    int names = 0;  // what the names take beyond the symbols
    for (const auto& [b, text] : named) {
        if (!b || !b->isVisibleTo(this)) continue;
        // For a button that is neither a GlassButton nor a MenuPill, hintFor() ignores the text,
        // so its room is 0.
        const int room = hintFor(b, text) - hintFor(b, QString());
        names += room;
        if (b->text().isEmpty()) now += room;
    }
    const int titleRoom = title_->sizeHint().width() + layout()->spacing();
    if (!title_->isVisibleTo(this)) now += titleRoom;
    const bool keepNames = width() >= now;
    const bool keepTitle = keepNames || width() >= now - names;
    for (const auto& [b, text] : named) {
        if (!b) continue;
        const QString wanted = keepNames ? text : QString();
        // Changing the text or geometry posts another layout request, which comes back here.
        // Acting on differences alone lets that cycle end.
        if (b->text() != wanted) {
            b->setText(wanted);
            b->updateGeometry();
        }
    }
    if (title_->isVisibleTo(this) != keepTitle) title_->setVisible(keepTitle);
    // Narrowest of all, the zoom control gives up what its two short names do not need.
    const int zoomWidth = keepTitle ? 112 : 96;
    if (zoom_->minimumWidth() != zoomWidth) zoom_->setFixedWidth(zoomWidth);
}

void Header::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::PaletteChange) refreshIcons();
}

void Header::showHistory(bool on) {
    if (!on || !historyContent_) {
        if (historyPopup_) historyPopup_->close();
        return;
    }
    if (historyPopup_) return;
    auto* popup = new QWidget(this, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    auto* l = new QVBoxLayout(popup);
    l->setContentsMargins(0, 0, 0, 0);
    // The content belongs to the popup and is deleted with it, so each opening makes it anew.
    l->addWidget(historyContent_(popup));
    historyPopup_ = popup;
    QPointer<Header> self(this);
    // The popup is a child of the header and can also be destroyed along with it. The guarded
    // pointer is null by then, and nothing of the header is touched.
    connect(popup, &QObject::destroyed, this, [self] {
        if (!self) return;
        self->historyPopup_ = nullptr;
        // Clicking elsewhere closes it: the flag follows.
        if (sheets_calls::showingHistory(self->model_)) sheets_calls::setShowingHistory(self->model_, false);
    });
    // The size has to be settled before the position, which uses the popup's width: under a button
    // 28 wide, a popup 300 wide starts 136 points left of the button's left edge and 6 below it.
    popup->adjustSize();
    QPoint below = history_->mapToGlobal(QPoint(history_->width() / 2 - popup->width() / 2, history_->height() + 6));
    popup->move(below);
    popup->show();
}

}  // namespace k58
