/*
 * Builds the column beside the photo and keeps it in step with the model: scope on top, tab row,
 * then a scrolled panel. Clicks here only write to the model. The change arrives back through the
 * handlers set up in the constructor, which call refreshTabs or refreshFind, so a change made
 * elsewhere takes the same path. refreshTabs redraws the titles and calls rebuildPanel only when
 * the remembered tab or volume state no longer fits. rebuildPanel replaces the whole panel, and
 * scrollTo then finds sections in it by object name.
 */
#include "ui/inspector/inspector.h"
#include "ui/commands/commands.h"

#include "edit/edit_settings.h"
#include "edit/field_info.h"
#include "model/core_calls.h"
#include "model/core_calls_tab.h"
#include "model/core_calls_workspace.h"
#include "model/core_ids_messages.h"
#include "model/core_ids_window.h"
#include "model/colour_model.h"
#include "model/masks_calls.h"
#include "model/model_row_type.h"
#include "ui/controls/binding.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/find_control_field.h"
#include "ui/controls/panel_find.h"
#include "ui/controls/icons.h"
#include "ui/inspector/tab_panels.h"
#include "ui/scopes/scope_panel.h"
#include "ui/controls/segmented.h"
#include "ui/controls/theme.h"

#include <memory>

#include <QEvent>
#include <QFrame>
#include <QTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace k58 {

namespace {

// The sections of a tab's panel, by id and title.
std::vector<std::pair<std::string, QString>> sectionsOf(InspectorTab tab) {
    // A tab other than film, colour or masks falls through to the adjust sections, so a new
    // InspectorTab value needs its own branch here.
    const SectionTab wanted = tab == InspectorTab::film     ? SectionTab::film
                              : tab == InspectorTab::colour ? SectionTab::colour
                              : tab == InspectorTab::masks  ? SectionTab::masks
                                                            : SectionTab::adjust;
    std::vector<std::pair<std::string, QString>> out;
    // Sections keep the order of inspectorSections(), which is also their order on screen. The
    // title is read by data and size, so it needs no terminating zero.
    for (const InspectorSection& s : inspectorSections())
        if (s.tab == wanted) out.emplace_back(std::string(s.id), QString::fromUtf8(s.title.data(), qsizetype(s.title.size())));
    return out;
}

QLabel* sectionCaption(const QString& text, QWidget* parent, bool strong) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPointSizeF(strong ? 12 : 10.5);
    f.setBold(strong);
    l->setFont(f);
    return l;
}

}  // namespace

Inspector::Inspector(ModelState& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* layout = columnLayout(this, {16, 14, 16, 0}, 0);
    auto* scope = new ScopePanel(model_, this);
    layout->addWidget(scope);
    layout->addSpacing(10);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    tabs_ = new Segmented(this);
    tabs_->setMetrics(30, 12.5);
    row->addWidget(tabs_, 1);
    edited_ = new QPushButton(this);
    edited_->setToolTip("Edited: open the sections you've changed in this tab and close the rest");
    edited_->setAccessibleName("Show edited sections");
    edited_->setFixedSize(28, 28);
    row->addWidget(edited_);
    find_ = new QPushButton(this);
    find_->setToolTip(commandTip("photo.findControl", QStringLiteral("Find a control")));
    find_->setAccessibleName("Find a control");
    find_->setFixedSize(28, 28);
    // A click flips the checked state by itself; refreshFind then sets it from the model's flag,
    // which has the last word.
    find_->setCheckable(true);
    row->addWidget(find_);
    layout->addLayout(row);
    layout->addSpacing(6);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    // Both bars are hidden, yet the vertical one still holds the scroll position: scrollTo
    // animates its value.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(scroll_, 1);

    // The segment index is cast straight to InspectorTab, so the segments must stay in the enum's
    // order, as tabTitles builds them. No panel is built here: that follows when the model reports
    // core::tab.
    connect(tabs_, &Segmented::chosen, this, [this](int i) { core_calls::setTab(model_, panelTab(InspectorTab(i))); });
    connect(edited_, &QPushButton::clicked, this, [this] { core_calls::openEditedSections(model_); });
    connect(find_, &QPushButton::clicked, this, [this] { core_calls::setShowingFindControl(model_, !core_calls::showingFindControl(model_)); });
    // A request to reveal a section waits a turn, so a tab switch has built its panel first.
    connect(&PanelFind::shared(), &PanelFind::scrollTargetChanged, this, [this] {
        auto target = PanelFind::shared().scrollTarget();
        if (!target) return;
        // The id is copied into the timer, because the shared target may change before it fires.
        // The target is cleared only if it is still this id, so a newer request survives. It is
        // cleared even when scrollTo finds no such section, so a request is not retried.
        QTimer::singleShot(0, this, [this, id = *target] {
            scrollTo(id);
            if (PanelFind::shared().scrollTarget() == id) PanelFind::shared().clearScrollTarget();
        });
    });
    // The heal and clone tool opens its section; the inspector scrolls to it once it is built.
    ModelBinder::of(model_).watch(this, masks_calls::retouchModeRow(), [this, was = std::make_shared<bool>(false)] {
        // Only the step from off to on scrolls. The previous state lives behind a shared pointer
        // because a lambda's by-value captures are const, and it must last from one call to the
        // next. The 150 ms wait gives the section time to be built.
        const bool on = masks_calls::retouchMode(model_);
        if (on && !*was) QTimer::singleShot(150, this, [] { PanelFind::shared().scrollTo("retouch"); });
        *was = on;
    });
    // One handler serves both change groups below and picks out the properties that matter here.
    // The marks in the titles can change without a tab switch, so changedSections and filmIsOn
    // also lead to refreshTabs.
    auto refreshOn = [this](CoreProp p) {
        if (p == core::showingFindControl) refreshFind();
        if (p == core::tab || p == core::changedSections || p == core::filmIsOn ||
            p == core::menuFlags)
            refreshTabs();
    };
    core_calls::onChanged(model_, ChangeGroup::window, this, refreshOn);
    core_calls::onChanged(model_, ChangeGroup::messages, this, refreshOn);
    connect(&core_calls::colourModel(model_), &ColourModel::changed, this, [this](ColourProp p) {
        if (p == ColourProp::volumeExpanded) refreshTabs();
    });
    // shownTab_ is still empty at this point, so this first call also builds the first panel.
    refreshTabs();
    refreshIcons();
}

// Brings button and popup in line with the model's flag, whichever way it changed. The popup
// deletes itself on close and findPopup_ is a QPointer, so it turns null by itself and the next
// opening makes a new one.
void Inspector::refreshFind() {
    bool up = core_calls::showingFindControl(model_);
    find_->setChecked(up);
    if (!up) {
        if (findPopup_) findPopup_->close();
        return;
    }
    // A popup already up is kept, and none is opened while the inspector is hidden, since its
    // place is taken from the button on screen.
    if (findPopup_ || !isVisible()) return;
    // The field in a popup under the button; closing it in any way lowers the flag.
    findPopup_ = new QFrame(this, Qt::Popup);
    findPopup_->setAttribute(Qt::WA_DeleteOnClose);
    findPopup_->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(findPopup_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new FindControlField(model_, findPopup_));
    // The popup must have its final size before the lines below use its width.
    findPopup_->adjustSize();
    // Under the button, kept inside the window: the button sits at the window's right edge.
    QPoint below = find_->mapToGlobal(QPoint(find_->width() / 2, find_->height() + 4));
    QRect frame = window()->geometry();
    // Centred under the button, then held 8 px inside the window. With the button's centre at x
    // 1480, a popup 300 wide and the window's right edge at 1500, centring gives 1330 and the
    // limit gives 1192, so 1192 is used. If the window is too narrow for both edges, the left one
    // wins in the move below.
    int x = std::min(below.x() - findPopup_->width() / 2, frame.right() - 8 - findPopup_->width());
    findPopup_->move(std::max(x, frame.left() + 8), below.y());
    findPopup_->show();
}

void Inspector::refreshIcons() {
    // The symbols in the theme's text colour; a plain glyph when no icon theme has them.
    auto set = [](QPushButton* b, const char* symbol, const char* glyph) {
        QIcon icon = symbolIcon(symbol, Theme::soft());
        b->setIcon(icon);
        b->setIconSize(QSize(16, 16));
        // The text is emptied once an icon exists, or glyph and icon would show side by side.
        b->setText(icon.isNull() ? glyph : "");
    };
    set(edited_, "line.3.horizontal.decrease", "\u2261");
    set(find_, "magnifyingglass", "\u2315");
}

void Inspector::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The icons are made with a fixed colour, so a new palette does not reach them until they are
    // made again.
    if (event->type() == QEvent::PaletteChange) refreshIcons();
}

// The early return matters: a rebuild throws the panel away, and with it the state its widgets
// hold.
void Inspector::setSpread(bool spread) {
    if (spread == spread_) return;
    spread_ = spread;
    rebuildPanel();
}

std::vector<std::string> Inspector::tabTitles() const {
    std::vector<std::string> out;
    // Runs over the enum values 0 to 3; the position in the result is the segment index used by
    // setSelected and chosen.
    for (int i = 0; i < 4; ++i) {
        auto t = InspectorTab(i);
        out.push_back(std::string(rawValue(t)) + (tabMarked(model_, t) ? " \u2022" : ""));
    }
    return out;
}

void Inspector::refreshTabs() {
    tabs_->setItems(tabTitles());
    InspectorTab tab = inspectorTab(core_calls::tab(model_));
    tabs_->setSelected(int(tab));
    // The edited-sections button belongs to the Adjust and Film tabs.
    edited_->setVisible(tab == InspectorTab::adjust || tab == InspectorTab::film);
    // Spread, the Colour tab's layout changes as the volume moves beside the photo and back.
    const bool relaid = spread_ && tab == InspectorTab::colour && shownExpanded_ != core_calls::colourModel(model_).volumeExpanded();
    // A change of marks alone leaves the panel standing. Volume changes count only when spread and
    // on the Colour tab; elsewhere shownExpanded_ may lag until the next rebuild.
    if (shownTab_ != tab || relaid) rebuildPanel();
}

void Inspector::rebuildPanel() {
    InspectorTab tab = inspectorTab(core_calls::tab(model_));
    // Recorded before building, as refreshTabs compares against these two to decide whether the
    // panel is out of date.
    shownTab_ = tab;
    shownExpanded_ = core_calls::colourModel(model_).volumeExpanded();
    if (QWidget* built = makeTabPanel(model_, tab, spread_)) {
        panel_ = new QWidget;
        auto* frame = columnLayout(panel_, {0, 4, 0, 20}, 0);
        frame->addWidget(built);
        frame->addStretch(1);
        // QScrollArea takes ownership of the new panel and deletes the one it held, so pointers
        // into the old panel must not be kept.
        scroll_->setWidget(panel_);
        return;
    }
    // Reached when makeTabPanel returns null: the tab then shows just its section titles.
    panel_ = new QWidget;
    auto* outer = rowLayout(panel_, {0, 4, 0, 20}, 24);
    const auto sections = sectionsOf(tab);
    bool halves = spread_ && (tab == InspectorTab::adjust || tab == InspectorTab::film);
    // The first half takes the odd one: seven sections split as (7 + 1) / 2 = 4 on the left and 3
    // on the right. Without halves the split is the full count and one column holds them.
    std::size_t split = halves ? (sections.size() + 1) / 2 : sections.size();
    for (int half = 0; half < (halves ? 2 : 1); ++half) {
        auto* column = new QVBoxLayout;
        column->setSpacing(14);
        std::size_t from = half == 0 ? 0 : split, to = half == 0 ? split : sections.size();
        for (std::size_t i = from; i < to; ++i) {
            auto* section = new QWidget(panel_);
            // The id as object name is what scrollTo searches for.
            section->setObjectName(QString::fromStdString(sections[i].first));
            auto* v = new QVBoxLayout(section);
            v->setContentsMargins(0, 0, 0, 0);
            v->addWidget(sectionCaption(sections[i].second, section, true));
            column->addWidget(section);
        }
        column->addStretch(1);
        outer->addLayout(column, 1);
    }
    scroll_->setWidget(panel_);
}

bool Inspector::scrollTo(const std::string& id) {
    if (!panel_) return false;
    QWidget* target = panel_->findChild<QWidget*>(QString::fromStdString(id));
    if (!target) return false;
    // No start value is set, so the movement begins where the bar stands. The bar limits the value
    // to its range, so a section near the end may stop below the top. The animation deletes itself
    // when it finishes.
    auto* anim = new QPropertyAnimation(scroll_->verticalScrollBar(), "value", this);
    anim->setDuration(300);
    anim->setEasingCurve(QEasingCurve::InOutQuad);
    anim->setEndValue(target->y());
    anim->start(QAbstractAnimation::DeleteWhenStopped);
    return true;
}

}  // namespace k58
