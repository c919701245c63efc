/*
 * Lays out the look builder's page and the separate window that can hold it. The page takes its
 * builder from the model and gives the same reference to each part, so the columns share state
 * through it. Showing the page notes the current photo and loads a base if there is none; while
 * the page stays visible, a different photo reloads the base. The window makes its page on the
 * first request and only hides on closing, so the page and its parts live on.
 */
#include "ui/lab/lab_window.h"

#include "looks/look_builder.h"
#include "model/core_calls_current_url.h"
#include "model/core_ids_photos.h"
#include "model/lab_model.h"
#include "ui/controls/binding.h"
#include "ui/controls/box_layout.h"
#include "ui/lab/builder_stage.h"
#include "ui/lab/builder_top_bar.h"
#include "ui/lab/ingredients_column.h"
#include "ui/lab/lab_parts.h"
#include "ui/lab/layers_column.h"
#include "ui/controls/theme.h"
#include "ui/controls/hairline.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace k58 {

LookBuilderView::LookBuilderView(ModelState& model, bool docked, QWidget* parent)
    : QWidget(parent), model_(model), builder_(core_calls::labModel(model).builder()), docked_(docked) {
    setObjectName("lab");
    auto* column = columnLayout(this, {0, 0, 0, 0}, 0);
    topBar_ = new BuilderTopBar(model_, builder_, docked_, this);
    column->addWidget(topBar_);
    column->addWidget(new Hairline(this));
    auto* row = rowLayout(nullptr, {0, 0, 0, 0}, 0);
    ingredients_ = new IngredientsColumn(model_, builder_, this);
    ingredients_->setFixedWidth(ingredientsWidth);
    stage_ = new BuilderStage(model_, builder_, this);
    stage_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layers_ = new LayersColumn(model_, builder_, this);
    layers_->setFixedWidth(layersWidth);
    row->addWidget(ingredients_);
    row->addWidget(new Hairline(this, true));
    row->addWidget(stage_, 1);
    row->addWidget(new Hairline(this, true));
    row->addWidget(layers_);
    column->addLayout(row, 1);
    // The watcher has no size and sits behind everything.
    QWidget* watcher = makeLabPart(LabPart::keyWatcher, model_, builder_, std::nullopt, this);
    // A new child is stacked above its older siblings, hence the explicit lowering.
    watcher->lower();
    // Either value can change which photo is current, so both lead to the same check, which
    // compares URLs and ignores a notice that changes nothing.
    ModelBinder::of(model_).watch(this, core::currentIndex, [this] { photoMaybeChanged(); });
    ModelBinder::of(model_).watch(this, core::photos, [this] { photoMaybeChanged(); });
}

void LookBuilderView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    seenPhoto_ = core_calls::currentURL(model_);
    if (builder_.before().isNull()) builder_.loadBase(false);
}

void LookBuilderView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Clearing the outer optional marks the page as not shown, which makes photoMaybeChanged
    // return at once.
    seenPhoto_.reset();
}

void LookBuilderView::photoMaybeChanged() {
    if (!seenPhoto_ || !isVisible()) return;
    const std::optional<QUrl> now = core_calls::currentURL(model_);
    // The inner optional may be empty, so going from a photo to none also counts as a change. If
    // the index moves from 3 to 4 but the URL stays the same, nothing is reloaded.
    if (*seenPhoto_ == now) return;
    seenPhoto_ = now;
    builder_.loadBase(false);
}

void LookBuilderView::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Theme::bg()); }

LabWindow::LabWindow(ModelState& model, QWidget* parent) : QWidget(parent, Qt::Window), model_(model) {
    setObjectName(windowId);
    setWindowTitle("Lab");
    setMinimumSize(1100, 700);
    resize(1440, 900);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

LookBuilderView* LabWindow::view() {
    // Made when the window is first wanted, so starting the application builds no Lab.
    if (!view_) {
        view_ = new LookBuilderView(model_, false, this);
        layout()->addWidget(view_);
    }
    return view_;
}

void LabWindow::showEvent(QShowEvent* event) {
    view();
    QWidget::showEvent(event);
}

void LabWindow::present() {
    show();
    raise();
    activateWindow();
}

void LabWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) Q_EMIT keyChanged(isActiveWindow());
    QWidget::changeEvent(event);
}

void LabWindow::closeEvent(QCloseEvent* event) {
    // The window is hidden by hand because ignoring the event makes Qt treat the close as refused.
    // The signal is then sent explicitly, without waiting for an activation change.
    hide();
    event->ignore();
    Q_EMIT keyChanged(false);
}

}  // namespace k58
