/*
 * Shows a floating bar over the photo stage for choosing how the before and after sides are laid
 * out and what "before" means. Clicks and menu choices only write to the model; the watched model
 * rows then call refresh(), which brings visibility, icons, text and position in line with it. The
 * bar is a child of the stage and filters its events to follow its size. It also filters the
 * events of the layout button group, whose background and current-layout highlight it paints
 * itself.
 */
#include "ui/photo/compare_bar.h"
#include "platform/enum_rows.h"

#include "model/core_calls_has_photo.h"
#include "model/core_calls_view_mode.h"
#include "model/core_calls_compare.h"
#include "model/core_ids_photo_view.h"
#include "model/core_ids_photos.h"
#include "model/snapshots_calls.h"
#include "ui/controls/binding.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/controls/icons.h"
#include "ui/photo/photo_stage.h"
#include "ui/controls/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace k58 {

namespace {

// The texts for one layout; the value is there so that the order of the table can be checked.
struct LayoutRow {
    CompareLayout value;
    const char* title;
    const char* symbol;
};
constexpr std::array<LayoutRow, 4> layoutRows{{
    {CompareLayout::split, "Split", "rectangle.split.2x1"},
    {CompareLayout::splitHorizontal, "Split top/bottom", "rectangle.split.1x2"},
    {CompareLayout::sideBySide, "Side by side", "rectangle.split.2x1.fill"},
    {CompareLayout::toggle, "Hold to see before", "hand.tap"},
}};
// Stops the build if the rows and the enum fall out of step, so a new layout must be added at its
// enum position.
static_assert(inEnumOrder(layoutRows));

}  // namespace

const char* compareLayoutTitle(CompareLayout layout) { return textOf(layoutRows, layout, &LayoutRow::title); }

const char* compareLayoutSymbol(CompareLayout layout) { return textOf(layoutRows, layout, &LayoutRow::symbol); }

// Names the before side for the bar. A snapshot's own name is used only if the mode is snapshot
// and the id is found in the list; with no id, or an id not in the list, the general "Snapshot" is
// the answer.
std::string beforeSideName(CompareMode mode, const std::optional<Uuid>& snapshotID,
                           const std::vector<GradeSnapshot>& snapshots) {
    if (mode != CompareMode::snapshot) return std::string(title(mode));
    for (const auto& s : snapshots)
        if (snapshotID && s.id == *snapshotID) return s.name;
    return "Snapshot";
}

CompareBar::CompareBar(ModelState& model, PhotoStage* stage) : QWidget(stage), model_(model), stage_(stage) {
    setObjectName("compareBar");
    setFixedHeight(36);
    auto* row = rowLayout(this, {12, 0, 12, 0}, 10);
    auto* group = new QWidget(this);
    group->setObjectName("compareLayouts");
    auto* groupRow = rowLayout(group, {2, 2, 2, 2}, 2);
    // The buttons are stored in the order of allCases and later looked up by the numeric value of
    // the layout. That works only while each value equals its position, counted from 0.
    for (CompareLayout l : allCases<CompareLayout>()) {
        auto* b = new QToolButton(group);
        b->setAutoRaise(true);
        b->setFixedSize(28, 24);
        b->setIconSize(QSize(13, 13));
        b->setToolTip(compareLayoutTitle(l));
        connect(b, &QToolButton::clicked, this, [this, l] {
            // Clicking the layout already in use writes nothing to the model.
            if (core_calls::compareLayout(model_) != l) core_calls::setCompareLayout(model_, l);
        });
        groupRow->addWidget(b);
        layouts_.push_back(b);
    }
    // Lets eventFilter() paint behind the buttons without a widget subclass for the group.
    group->installEventFilter(this);
    row->addWidget(group);
    before_ = new QToolButton(this);
    before_->setAutoRaise(true);
    before_->setPopupMode(QToolButton::InstantPopup);
    before_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    before_->setLayoutDirection(Qt::RightToLeft);  // the chevron after the text
    before_->setFont(Fonts::p(12, FontWeight::semibold));
    // Hides the style's own menu arrow, since refresh() sets a chevron as the icon.
    before_->setStyleSheet("QToolButton::menu-indicator { image: none; width: 0; }");
    auto* menu = new QMenu(before_);
    before_->setMenu(menu);
    // The menu is refilled each time it opens, so the snapshots and check marks are current.
    // Clearing first keeps entries from piling up.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        for (CompareMode mode : {CompareMode::original, CompareMode::withoutColour, CompareMode::withoutMasks}) {
            QAction* a = menu->addAction(QString::fromUtf8(title(mode).data(), qsizetype(title(mode).size())), this,
                                         [this, mode] {
                                             // Drops the old snapshot id so that it doesn't linger
                                             // beside a mode that has no use for it. Between the
                                             // two calls the mode can still be snapshot without an
                                             // id, which beforeSideName() handles.
                                             core_calls::setCompareSnapshotID(model_, std::nullopt);
                                             core_calls::setCompareMode(model_, mode);
                                         });
            a->setCheckable(true);
            a->setChecked(core_calls::compareMode(model_) == mode);
        }
        if (!snapshots_calls::snapshots(model_).empty()) {
            menu->addSection("Snapshots");
            for (const auto& s : snapshots_calls::snapshots(model_)) {
                // The id is captured by value, as the loop's reference into the snapshot list may
                // be gone by the time the entry is chosen.
                QAction* a = menu->addAction(QString::fromStdString(s.name), this,
                                             [this, id = s.id] { snapshots_calls::setCompareSnapshot(model_, id); });
                a->setCheckable(true);
                // An empty optional equals no id, so without a chosen snapshot none of these is
                // checked.
                a->setChecked(core_calls::compareSnapshotID(model_) == s.id);
            }
        }
    });
    row->addWidget(before_);
    stop_ = new QToolButton(this);
    stop_->setAutoRaise(true);
    stop_->setToolTip("Stop comparing (\\)");
    stop_->setIconSize(QSize(11, 11));
    connect(stop_, &QToolButton::clicked, this, [this] { core_calls::setCompare(model_, false); });
    row->addWidget(stop_);

    stage->installEventFilter(this);
    namespace P = core;
    // These are the values refresh() reads, so a new one read there belongs in this list too, or
    // the bar would go stale when it changes.
    for (ModelRow p : ModelRows{P::compare, P::compareLayout, P::compareMode, P::compareSnapshotID,
                                snapshots_calls::snapshotsRow(), P::hasPhoto, P::cropMode})
        ModelBinder::of(model_).watch(this, p, [this] { refresh(); });
    // Sets the initial state, as the watchers speak up for later changes.
    refresh();
}

void CompareBar::refresh() {
    // Cropping hides the bar without ending the comparison, so it comes back when crop mode is
    // left.
    const bool on = core_calls::compare(model_) && core_calls::hasPhoto(model_) && !core_calls::cropMode(model_);
    setVisible(on);
    // A hidden bar isn't updated; the change that shows it again runs through here and refreshes
    // the rest.
    if (!on) return;
    for (CompareLayout l : allCases<CompareLayout>()) {
        const bool current = core_calls::compareLayout(model_) == l;
        QToolButton* b = layouts_[std::size_t(l)];
        // The current button sits on a highlight filled with the foreground colour, so its icon
        // takes the button text colour to stay visible.
        b->setIcon(symbolIcon(compareLayoutSymbol(l), current ? Theme::of(ThemeColour::buttonFg) : Theme::fg()));
        b->setProperty("current", current);
        b->update();
    }
    before_->setText(QString::fromStdString(
        "Before: " + beforeSideName(core_calls::compareMode(model_), core_calls::compareSnapshotID(model_),
                                    snapshots_calls::snapshots(model_))));
    before_->setIcon(symbolIcon("chevron.down", Theme::fg()));
    before_->setIconSize(QSize(8, 8));
    stop_->setIcon(symbolIcon("xmark", Theme::fg()));
    adjustSize();
    // Has to follow the text change above: a longer snapshot name alters the size hint, and with
    // it the centred position.
    place();
    raise();
}

// Centres the bar across the stage: a stage 1000 wide and a hint 400 wide give x = (1000 - 400) /
// 2 = 300. It runs on a stage resize as well as from refresh().
void CompareBar::place() {
    QSize size = sizeHint();
    move((stage_->width() - size.width()) / 2, stage_->height() - size.height() - 14);
    resize(size.width(), 36);
}

bool CompareBar::eventFilter(QObject* watched, QEvent* e) {
    if (watched == stage_ && e->type() == QEvent::Resize) place();
    // The constructor installs this filter on the stage and the button group only, so a paint
    // event not from the stage is the group's, and the cast below relies on that. Filtering a
    // further widget would paint this background on it too.
    if (e->type() == QEvent::Paint && watched != stage_) {
        auto* group = static_cast<QWidget*>(watched);
        QPainter p(group);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath all;
        all.addRoundedRect(QRectF(group->rect()), 7, 7);
        p.fillPath(all, Theme::pill());
        for (CompareLayout l : allCases<CompareLayout>())
            if (core_calls::compareLayout(model_) == l) {
                QPainterPath on;
                // The button's geometry is relative to the group, its parent, which is also what
                // the painter draws on, so no mapping is needed.
                on.addRoundedRect(QRectF(layouts_[std::size_t(l)]->geometry()), 7, 7);
                p.fillPath(on, Theme::fg());
            }
    }
    // The event is passed on, not swallowed, so the stage still handles its resize and the group
    // its painting; the buttons are drawn on top as child widgets.
    return QWidget::eventFilter(watched, e);
}

void CompareBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset puts the one-pixel outline on pixel centres and keeps it inside the
    // widget, where its outer half would otherwise be cut off.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    QColor glass = Theme::panel();
    // Slightly see-through, so a little of the stage shows behind the bar.
    glass.setAlphaF(0.92);
    p.fillPath(path, glass);
    p.setPen(Theme::line());
    p.drawPath(path);
}

}  // namespace k58
