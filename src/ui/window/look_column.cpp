/*
 * Stacks the looks above the photo's snapshots and keeps both in step with the model. Model
 * changes lead to refresh(), which takes over names and visibility and ends in markChosen(), or
 * straight to markChosen() when the settings change. Toggling the snapshots list goes through
 * slideSnapshots(), which animates the section by capping its maximum height. The hidden list view
 * mirrors the looks and carries the selection, while the visible looks are drawn by LooksTab.
 */
#include "ui/window/look_column.h"

#include "model/core_calls.h"
#include "model/core_calls_edit_fields.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_window.h"
#include "model/core_ids_edit.h"
#include "model/core_ids_photos.h"
#include "model/core_ids_window.h"
#include "model/looks_model.h"
#include "model/model_row_type.h"
#include "ui/controls/binding.h"
#include "ui/controls/box_layout.h"
#include "ui/inspector/looks_tab.h"
#include "ui/window/snapshots_section.h"
#include "ui/controls/theme.h"

#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QScrollArea>
#include <QStringListModel>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace k58 {

// The widgets refresh() touches have to exist before the call at the end, which brings in the
// first state.
LookColumn::LookColumn(ModelState& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* layout = columnLayout(this, {0, 0, 0, 0}, 0);
    // The Looks tab at the column's width, scrolled; the list model stays for the tests of the
    // chosen row.
    names_ = new QStringListModel(this);
    list_ = new QListView(this);
    list_->setModel(names_);
    list_->hide();
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* pad = new QWidget;
    auto* padLayout = new QVBoxLayout(pad);
    padLayout->setContentsMargins(16, 14, 16, 20);
    padLayout->addWidget(new LooksTab(model_, core_calls::lookWidth(model_), pad));
    scroll->setWidget(pad);
    layout->addWidget(scroll, 1);
    core_calls::onChanged(model_, ChangeGroup::edit, this, [this](CoreProp p) {
        if (p == core::settings) markChosen();
    });
    // Opening or closing the snapshots list moves the column's layout over 0.2 s, eased in
    // and out: the section holds the height it had and grows or shrinks to its new one.
    slide_ = new QVariantAnimation(this);
    slide_->setDuration(200);
    slide_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // Values that arrive while the animation is stopped are ignored, so giving it a new start
        // or end cannot move the section by itself.
        if (slide_->state() == QAbstractAnimation::Running) snapshots_->setMaximumHeight(v.toInt());
    });
    // Lifts the cap once the slide has run to its end, so the section can grow again when its
    // content does. Stopping a slide halfway does not emit finished, and the cap then stays for
    // the next slide to start from.
    connect(slide_, &QVariantAnimation::finished, this, [this] { snapshots_->setMaximumHeight(QWIDGETSIZE_MAX); });
    // Heard before the section hears it, so the section still has the height it had.
    ModelBinder::of(model_).watch(this, core::showSnapshots, [this] { slideSnapshots(); });
    line_ = new QFrame(this);
    line_->setFixedHeight(1);
    line_->setAutoFillBackground(true);
    layout->addWidget(line_);
    // Has to come after the watch on showSnapshots above, which relies on being registered first.
    // Until here snapshots_ is null, which slideSnapshots() checks.
    snapshots_ = new SnapshotsSection(model_, this);
    layout->addWidget(snapshots_);
    connect(&core_calls::looksModel(model_), &LooksModel::changed, this, [this](LooksProp p) {
        if (p == LooksProp::looks) refresh();
    });

    core_calls::onChanged(model_, ChangeGroup::photos, this, [this](CoreProp p) {
        if (p == core::hasPhoto) refresh();
    });
    refresh();
}

void LookColumn::refresh() {
    QStringList names;
    for (const Look& l : core_calls::looksModel(model_).looks()) names << QString::fromStdString(l.name);
    // Setting the list resets the model and drops the selection, so it is done for a real change
    // only.
    if (names_->stringList() != names) names_->setStringList(names);
    bool photo = core_calls::hasPhoto(model_);
    // Without a photo the looks stay in view but disabled, while the rule and the snapshots go
    // away.
    setEnabled(photo);
    line_->setVisible(photo);
    snapshots_->setVisible(photo);
    QPalette p = line_->palette();
    p.setColor(QPalette::Window, Theme::line());
    line_->setPalette(p);
    // Last, as new names may just have cleared the selection.
    markChosen();
}

bool LookColumn::sliding() const { return slide_->state() == QAbstractAnimation::Running; }

// Works in two steps: hold the section at its present height now, then measure and animate in a
// queued call. With the section or window off screen it returns early, and the section takes its
// new height without a slide.
void LookColumn::slideSnapshots() {
    const QWidget* w = window();
    if (!snapshots_ || !snapshots_->isVisible() || !w || !w->isVisible()) return;
    // During a slide the cap is the height reached so far. A slide from 40 to 240 that is
    // interrupted at 150 turns round from 150 instead of jumping.
    const int from = slide_->state() == QAbstractAnimation::Running ? snapshots_->maximumHeight() : snapshots_->height();
    slide_->stop();
    snapshots_->setMaximumHeight(from);
    // The section shows or hides its list as it hears the change, maybe after this: measure once it has.
    QMetaObject::invokeMethod(
        this,
        [this, from] {
            // The cap comes off for the measurement and goes straight back on, so the section does
            // not flash at full height before the slide.
            snapshots_->setMaximumHeight(QWIDGETSIZE_MAX);
            const int to = snapshots_->sizeHint().height();
            snapshots_->setMaximumHeight(from);
            // With nothing to animate, finished will not come, so the cap is lifted here.
            if (to == from) {
                snapshots_->setMaximumHeight(QWIDGETSIZE_MAX);
                return;
            }
            slide_->setStartValue(from);
            slide_->setEndValue(to);
            slide_->start();
        },
        Qt::QueuedConnection);
}

// Finds the row by id in the model's looks and uses it as an index into names_, so names_ has to
// hold the looks in the same order, as refresh() fills it.
void LookColumn::markChosen() {
    const auto& looks = core_calls::looksModel(model_).looks();
    const auto& chosen = core_calls::setting::lookID(model_);
    int row = -1;
    for (std::size_t i = 0; i < looks.size(); ++i)
        if (chosen && looks[i].id == *chosen) row = int(i);
    QItemSelectionModel* selection = list_->selectionModel();
    if (row < 0) {
        // Reached when the photo has no look or its look is not in the list; clearing is skipped
        // if nothing is selected.
        if (selection->hasSelection()) selection->clear();
        return;
    }
    QModelIndex index = names_->index(row, 0);
    // Leaves a row that is already current and selected alone, so repeated settings changes cause
    // no selection signals.
    if (list_->currentIndex() != index || !selection->isSelected(index))
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

}  // namespace k58
