/*
 * Builds the filter, culling and collection controls above the grid and keeps them in step with
 * the model. A user's change copies the current filter, alters one field and hands the copy back.
 * Change notices from the model run refresh(), which writes the model's values into the controls,
 * while refreshing_ keeps those writes from being taken for user input. The label dots are a
 * widget of their own that repaints from the same filter. Menus that depend on current state are
 * filled just before they show.
 */
#include "ui/library/grid_toolbar.h"

#include "ui/commands/commands.h"
#include "ui/commands/window_menus.h"
#include "edit/edit_store.h"
#include "library/catalogue_store.h"
#include "library/library_filter.h"
#include "library/library_marks.h"
#include "library/library_source.h"
#include "library/source_list.h"
#include "model/core_calls.h"
#include "model/core_calls_photos.h"
#include "model/core_ids_photos.h"
#include "model/catalogue_model.h"
#include "model/model_row_type.h"
#include "model/photos_model.h"
#include "model/search_model.h"
#include "model/library_model_calls.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/controls/wrap_layouts.h"
#include "ui/controls/fine_slider.h"
#include "ui/controls/glass_button.h"
#include "ui/library/grid_text.h"
#include "ui/library/library_sidebar.h"
#include "ui/controls/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QSlider>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace k58 {
namespace {

// Left to right order of the dots. Painting, clicking and the tooltip index this array with the
// same dot number, so they agree on which colour a position means.
constexpr std::array<ColourLabel, 5> kLabels{ColourLabel::red, ColourLabel::yellow, ColourLabel::green, ColourLabel::blue,
                                             ColourLabel::purple};

QString q(const std::string& s) { return QString::fromStdString(s); }

// InstantPopup opens the menu on press, so these buttons need no clicked handler of their own.
QToolButton* menuButtonGridToolbar(const QString& text, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setPopupMode(QToolButton::InstantPopup);
    b->setAutoRaise(true);
    b->setFont(Fonts::p(12, FontWeight::semibold));
    return b;
}

}  // namespace

// The widget stores no label itself: a change of the filter row, from here or elsewhere, just
// triggers a repaint that reads the model again.
LabelFilterBar::LabelFilterBar(ModelState& model, QWidget* parent) : QWidget(parent), model_(model) {
    setAttribute(Qt::WA_Hover);
    library_model_calls::onChanged(model_, this, [this](ModelRow p) {
        if (p == library_model_calls::libraryFilterRow()) update();
    });
}

// Five slots of 16 px plus 2 px at each end, 84 px wide. dotAt() and paintEvent() use the same 16
// and 2, so the three must change together.
QSize LabelFilterBar::sizeHint() const { return QSize(5 * 16 + 4, 22); }

// Maps x to a slot of 16 px and ignores y, so the gap around a dot belongs to that dot. For x =
// 35, 33 / 16 = 2, the third dot; x = 82 gives 5, which is out of range and returns -1. Integer
// division rounds toward zero, so x = 0 and 1 still hit the first dot.
int LabelFilterBar::dotAt(QPoint p) const {
    int i = (p.x() - 2) / 16;
    return i >= 0 && i < 5 ? i : -1;
}

void LabelFilterBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto active = library_model_calls::libraryFilter(model_).label;
    for (int i = 0; i < 5; ++i) {
        auto c = displayColour(kLabels[std::size_t(i)]);
        // The extra 3 centres a 10 px dot in its 16 px slot: dot 2 spans x = 37 to 47 in the slot
        // from 34 to 50.
        QRectF dot(2 + i * 16 + 3, height() / 2.0 - 5, 10, 10);
        // The chosen label gets a thicker ring in the foreground colour. The others fade to 40 %
        // opacity, but with no label chosen the five dots stay fully opaque.
        p.setPen(active == kLabels[std::size_t(i)] ? QPen(Theme::fg(), 1.5) : QPen(QColor(0, 0, 0, 89), 0.5));
        p.setBrush(QColor::fromRgbF(float(c->red), float(c->green), float(c->blue),
                                    !active || *active == kLabels[std::size_t(i)] ? 1.0f : 0.4f));
        p.drawEllipse(dot);
    }
}

void LabelFilterBar::mousePressEvent(QMouseEvent* event) {
    int i = dotAt(event->position().toPoint());
    if (i < 0) return;
    // Works on a copy of the whole filter, so the rating, flag and other conditions survive a
    // click on a dot.
    LibraryFilter f = library_model_calls::libraryFilter(model_);
    // The result depends on both the label now in force and the one clicked, so the current label
    // has to be read before it is replaced.
    f.label = labelFilterAfterClick(f.label, kLabels[std::size_t(i)]);
    library_model_calls::setLibraryFilter(model_, f);
}

// Tooltips are handled here because the dots are painted, not child widgets with tooltips of their
// own. The text is made when asked for, as it depends on the label in force at that moment.
bool LabelFilterBar::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        int i = dotAt(help->pos());
        if (i >= 0)
            QToolTip::showText(help->globalPos(),
                               q(labelFilterTooltip(library_model_calls::libraryFilter(model_).label, kLabels[std::size_t(i)])), this);
        else
            QToolTip::hideText();
        // True marks the event as handled, also between or beyond the dots, where the old tooltip
        // has just been hidden.
        return true;
    }
    return QWidget::event(event);
}

// Creates the controls first, then subscribes to the model, then calls refresh(). That call has to
// stay last, since it uses nearly every member pointer set here and those have no value before
// their assignment.
GridToolbar::GridToolbar(ModelState& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* rows = columnLayout(this, {6, 0, 6, 0}, 8);
    auto* first = new QHBoxLayout;
    auto* second = new QHBoxLayout;
    first->setSpacing(10);
    second->setSpacing(10);
    rows->addLayout(first);
    rows->addLayout(second);

    // The filters flow onto a second line when the grid is narrow (a wide inspector beside
    // it), rather than pushing the window's columns past its edge.
    auto* filters = new QWidget(this);
    auto* flow = new FlowLayout(10, filters);
    flow->setContentsMargins(0, 0, 0, 0);
    first->addWidget(filters, 1);

    title_ = new QLabel(filters);
    title_->setFont(Fonts::mono(12.5, FontWeight::semibold));
    flow->addWidget(title_);

    auto* ratings = new QWidget(filters);
    ratings->setObjectName("ratingPill");
    auto* ratingRow = rowLayout(ratings, {2, 2, 2, 2}, 1);
    // The button's position is also its rating: slot 0 is "Any" and slots 1 to 5 set the minimum.
    // refresh() compares the same index with minRating.
    for (int n = 0; n <= 5; ++n) {
        auto* b = new QToolButton(ratings);
        b->setText(q(ratingButtonTitle(n)));
        b->setToolTip(q(ratingButtonTooltip(n)));
        b->setFont(Fonts::p(11, FontWeight::semibold));
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setFixedHeight(22);
        // Kept at its natural size, however narrow the grid gets.
        b->setMinimumWidth(QFontMetrics(b->font()).horizontalAdvance(b->text()) + 16);
        // Uses clicked rather than toggled: setChecked() in refresh() emits toggled but not
        // clicked, so this handler needs no refreshing_ check.
        connect(b, &QToolButton::clicked, this, [this, n] {
            LibraryFilter f = library_model_calls::libraryFilter(model_);
            f.minRating = n;
            library_model_calls::setLibraryFilter(model_, f);
        });
        rating_[std::size_t(n)] = b;
        ratingRow->addWidget(b);
    }
    flow->addWidget(ratings);
    auto* labels = new LabelFilterBar(model_, filters);
    // The flow layout may not squeeze the bar below its hint, which would cut off dots that are
    // painted at fixed positions.
    labels->setMinimumSize(labels->sizeHint());
    flow->addWidget(labels);

    flag_ = new QComboBox(filters);
    // The handlers below cast the chosen index straight to FlagFilter, and refresh() casts back,
    // so the entries must stand in the order of the enum's values. The same goes for KindFilter in
    // the next box.
    for (FlagFilter f : {FlagFilter::all, FlagFilter::picks, FlagFilter::notRejected, FlagFilter::rejected})
        flag_->addItem(q(std::string(k58::title(f))));
    flag_->setFixedWidth(118);
    kind_ = new QComboBox(filters);
    for (KindFilter k : {KindFilter::all, KindFilter::raw, KindFilter::photos, KindFilter::videos})
        kind_->addItem(q(std::string(k58::title(k))));
    kind_->setFixedWidth(108);
    edited_ = new QCheckBox("Edited", filters);
    edited_->setFont(Fonts::p(12));
    clear_ = new GlassButton("Clear", ButtonLook::glass, filters);
    clear_->setCompact(true);
    auto* size = new FineSlider(Qt::Horizontal, this);
    size_ = size;
    // Qt clamps setValue() to this range, so a model size outside 90 to 320 shows at the nearer
    // end of the slider.
    size_->setRange(90, 320);
    size_->setFixedWidth(90);
    size->setHelp("Thumbnail size");
    flow->addWidget(flag_);
    flow->addWidget(kind_);
    flow->addWidget(edited_);
    flow->addWidget(clear_);
    order_ = menuButtonGridToolbar(QString(), this);
    order_->setToolTip("The order of the photos: as each source gives it, or one order everywhere");
    auto* orders = new QMenu(order_);
    for (const auto& [order, title] : std::vector<std::pair<GridOrder, const char*>>{
             {GridOrder::source, "As Each Source Gives It (Folders by File Name, the Library by Date)"},
             {GridOrder::name, "File Name, Everywhere"},
             {GridOrder::date, "Date Taken, Newest First, Everywhere"}}) {
        QAction* a = orders->addAction(title);
        a->setCheckable(true);
        // The order is stored on the action so that the aboutToShow handler can find the entry to
        // tick.
        a->setData(int(order));
        connect(a, &QAction::triggered, this, [this, order = order] { core_calls::catalogueModel(model_).setGridOrder(order); });
    }
    // Ticks are set on opening. A checkable action flips its own tick when triggered, so choosing
    // the order already in force would otherwise leave it unticked the next time.
    connect(orders, &QMenu::aboutToShow, this, [this, orders] {
        for (QAction* a : orders->actions()) a->setChecked(a->data().toInt() == int(core_calls::catalogueModel(model_).gridOrder()));
    });
    order_->setMenu(orders);
    first->addWidget(order_, 0, Qt::AlignTop);
    first->addWidget(size_, 0, Qt::AlignTop);

    // Shared path for the combo boxes and check boxes: copy the filter, let the caller alter one
    // field, write it back. Without the early return, the values refresh() sets would come back as
    // filter changes in the middle of the refresh. The connections below keep their own copies of
    // this lambda, so it may capture this but nothing local to the constructor.
    auto change = [this](auto&& edit) {
        if (refreshing_) return;
        LibraryFilter f = library_model_calls::libraryFilter(model_);
        edit(f);
        library_model_calls::setLibraryFilter(model_, f);
    };
    connect(flag_, &QComboBox::currentIndexChanged, this, [change](int i) { change([i](LibraryFilter& f) { f.flag = FlagFilter(i); }); });
    connect(kind_, &QComboBox::currentIndexChanged, this, [change](int i) { change([i](LibraryFilter& f) { f.kind = KindFilter(i); }); });
    connect(edited_, &QCheckBox::toggled, this, [change](bool on) { change([on](LibraryFilter& f) { f.editedOnly = on; }); });
    // A default filter drops the conditions in both rows, including "Best only" and "Hide blurry",
    // which are fields of the same struct.
    connect(clear_, &QAbstractButton::clicked, this, [this] { library_model_calls::setLibraryFilter(model_, LibraryFilter{}); });
    // The thumbnail size is a model value of its own, so it does not go through change, but it
    // needs the same check against writes from refresh().
    connect(size_, &QSlider::valueChanged, this, [this](int v) {
        if (!refreshing_) library_model_calls::setGridSize(model_, v);
    });

    // Second row.
    auto* cullBox = new QWidget(this);
    auto* cullRow = rowLayout(cullBox, {0, 0, 0, 0}, 5);
    progress_ = new QProgressBar(cullBox);
    // The bar takes whole numbers, so refresh() multiplies the fraction by 1000: progress 0.25
    // shows as 250.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setFixedSize(40, 6);
    cull_ = new GlassButton("Cull", ButtonLook::glass, cullBox);
    cull_->setCompact(true);
    cull_->setToolTip("Find bursts and near-duplicates, blurry frames and closed eyes, and the best of each group");
    cullRow->addWidget(progress_);
    cullRow->addWidget(cull_);
    second->addWidget(cullBox);
    connect(cull_, &QAbstractButton::clicked, this, [this] { core_calls::searchModel(model_).analyseForCulling(); });

    cullFilters_ = new QWidget(this);
    // These flow too, so culling in a narrow grid keeps the keyword field and menus in view.
    auto* filterRow = new FlowLayout(10, cullFilters_);
    // The outer row already sets the margins; a layout's default ones would push these controls
    // out of line with their neighbours.
    filterRow->setContentsMargins(0, 0, 0, 0);
    bestOnly_ = new QCheckBox("Best only", cullFilters_);
    hideBlurry_ = new QCheckBox("Hide blurry", cullFilters_);
    bestOnly_->setFont(Fonts::p(12));
    hideBlurry_->setFont(Fonts::p(12));
    auto* pick = menuButtonGridToolbar("Pick…", cullFilters_);
    pick->setMenu(commandMenu({"photo.pickBest", "photo.pickBestRejectRest"}, pick));
    filterRow->addWidget(bestOnly_);
    filterRow->addWidget(hideBlurry_);
    filterRow->addWidget(pick);
    // The way out of culling: its badges and filters go, the photos stay as they are marked.
    doneCulling_ = new GlassButton("Done", ButtonLook::glass, cullFilters_);
    doneCulling_->setCompact(true);
    doneCulling_->setToolTip("Leave culling: hide its badges and filters (ratings and flags stay)");
    connect(doneCulling_, &QAbstractButton::clicked, this, [this] { core_calls::searchModel(model_).endCulling(); });
    filterRow->addWidget(doneCulling_);
    second->addWidget(cullFilters_, 1);
    // These two feed the same filter as the first row and are set by refresh() as well, hence the
    // guarded path again.
    connect(bestOnly_, &QCheckBox::toggled, this, [change](bool on) { change([on](LibraryFilter& f) { f.bestOnly = on; }); });
    connect(hideBlurry_, &QCheckBox::toggled, this, [change](bool on) { change([on](LibraryFilter& f) { f.hideBlurry = on; }); });
    second->addStretch(1);

    keyword_ = new QLineEdit(this);
    keyword_->setPlaceholderText("Add a keyword");
    keyword_->setToolTip("Add a keyword to the selected photos (saved in XMP sidecars for RAW files)");
    keyword_->setFixedWidth(130);
    keyword_->setFont(Fonts::p(12));
    // The field is emptied only when the catalogue model reports success; otherwise the typed text
    // stays for another try.
    connect(keyword_, &QLineEdit::returnPressed, this, [this] {
        if (core_calls::catalogueModel(model_).addKeyword(keyword_->text().toStdString())) keyword_->clear();
    });
    second->addWidget(keyword_);

    auto* collect = menuButtonGridToolbar("Collect", this);
    collect_ = new QMenu(collect);
    collect->setMenu(collect_);
    // Refilled on each opening, so collections made or renamed since are listed without a
    // subscription to the catalogue. The direct call after it gives collectMenu() its entries
    // before the first opening.
    connect(collect_, &QMenu::aboutToShow, this, [this] { fillCollectMenu(); });
    fillCollectMenu();
    second->addWidget(collect);
    auto* share = menuButtonGridToolbar("Share", this);
    share->setMenu(commandMenu({"file.contactSheet", "file.webGallery"}, share));
    second->addWidget(share);

    namespace P = core;
    library_model_calls::onChanged(model_, this, [this](ModelRow p) {
        // refresh() runs for these rows alone and ignores other model changes. A new control that
        // shows another row needs that row added here, or it keeps its old value until something
        // else triggers a refresh.
        if (p == library_model_calls::libraryFilterRow() || p == library_model_calls::searchTextRow() || p == library_model_calls::filterRevisionRow() || p == library_model_calls::gridSizeRow() || p == library_model_calls::cullingRow() ||
            p == library_model_calls::librarySourceRow() ||
            p == library_model_calls::cullProgressRow() || p == library_model_calls::cullRow() || p == library_model_calls::openCollectionNameRow())
            refresh();
    });
    // The photo list reports through a separate channel. The title's counts depend on it.
    core_calls::onChanged(model_, ChangeGroup::photos, this, [this](CoreProp p) {
        if (p == P::photos) refresh();
    });
    refresh();
}

// clear() also deletes the actions the menu owns, so callers must not hold on to them between
// fillings.
void GridToolbar::fillCollectMenu() {
    collect_->clear();
    collect_->addAction("New Collection from Selection…", this, [this] { askForCollectionName(); });
    // Copies just the names inside the read callback; the menu is then built from the copies,
    // outside it.
    std::vector<std::string> names = core_calls::catalogueModel(model_).catalogue().read([](const LibraryData& d) {
        std::vector<std::string> out;
        for (const auto& [name, keys] : d.collections) out.push_back(name);
        return out;
    });
    // Without collections the menu ends after its first entry, with no heading over an empty
    // section.
    if (names.empty()) return;
    collect_->addSeparator();
    collect_->addSection("Add selection to");
    // The label goes through menuText(), while the action captures the plain name by value: the
    // sorted list is a temporary that is gone once the loop ends.
    for (const auto& name : collectMenuNames(names))
        collect_->addAction(menuText(name), this, [this, name] { core_calls::catalogueModel(model_).addToCollection(name); });
}

// Returns an empty menu, owned by the button, that fills itself on opening. The handler copies the
// vector of ids but not the characters behind them, so the ids must outlive the menu; the callers
// here pass string literals.
QMenu* GridToolbar::commandMenu(std::vector<std::string_view> ids, QWidget* button) {
    auto* menu = new QMenu(button);
    // Built when shown: enabled as the commands say now.
    connect(menu, &QMenu::aboutToShow, this, [this, menu, ids] {
        menu->clear();
        std::vector<MenuItem> items;
        for (std::string_view id : ids) items.push_back(commandItem(command(id), false));
        fillMenu(menu, items, MenuState{model_, nullptr});
    });
    return menu;
}

void GridToolbar::askForCollectionName() { askForNewCollection(model_, this); }

// Writes the model's state into the controls. refreshing_ is raised first and lowered last, so an
// early return added between them would leave the filter controls and the size slider ignoring the
// user.
void GridToolbar::refresh() {
    refreshing_ = true;
    const LibraryFilter& f = library_model_calls::libraryFilter(model_);
    title_->setText(q(gridTitle(library_model_calls::openCollectionName(model_), core_calls::photosModel(model_).visibleIndices().size(), core_calls::photos(model_).size())));
    const QColor fg = Theme::fg(), pill = Theme::pill(), on = Theme::of(ThemeColour::buttonFg);
    // The #ratingPill selector limits the background to the box; a bare rule would also reach the
    // buttons inside it. HexArgb keeps the colour's alpha.
    if (auto* box = rating_[0]->parentWidget())
        box->setStyleSheet(QString("#ratingPill { background: %1; border-radius: 7px; }").arg(pill.name(QColor::HexArgb)));
    for (int n = 0; n <= 5; ++n) {
        QToolButton* b = rating_[std::size_t(n)];
        const bool chosen = f.minRating == n;
        b->setChecked(chosen);
        // The chosen rating is drawn inverted, with the foreground colour as its background. The
        // others are transparent with text at 85 % opacity.
        QColor text = chosen ? on : fg;
        if (!chosen) text.setAlphaF(0.85f);
        b->setStyleSheet(QString("QToolButton { padding: 0 7px; border: none; border-radius: 7px; color: %1; background: %2; }")
                             .arg(text.name(QColor::HexArgb), chosen ? fg.name(QColor::HexArgb) : "transparent"));
    }
    flag_->setCurrentIndex(int(f.flag));
    kind_->setCurrentIndex(int(f.kind));
    edited_->setChecked(f.editedOnly);
    clear_->setVisible(f.isActive());
    // Rounds for the integer slider: 150.6 shows as 151. Because refreshing_ is set, the rounded
    // value is not written back over the model's.
    size_->setValue(int(std::lround(library_model_calls::gridSize(model_))));
    // With no source chosen, an empty file list stands in so that the order can still be named.
    const LibrarySource source = library_model_calls::librarySource(model_).value_or(LibrarySource::files({}));
    order_->setText(q("Order: " + orderInForce(core_calls::catalogueModel(model_).gridOrder(), source)));
    // The two states are independent: during a repeat run, earlier results still in the model keep
    // the culling filters visible, while the button reads "Analysing" and is disabled against a
    // second start.
    const bool culling = library_model_calls::culling(model_), results = !library_model_calls::cull(model_).empty();
    cull_->setText(q(cullButtonTitle(culling, results)));
    cull_->setEnabled(!culling);
    progress_->setVisible(culling);
    progress_->setValue(int(std::lround(library_model_calls::cullProgress(model_) * 1000)));
    cullFilters_->setVisible(results);
    bestOnly_->setChecked(f.bestOnly);
    hideBlurry_->setChecked(f.hideBlurry);
    refreshing_ = false;
}

}  // namespace k58
