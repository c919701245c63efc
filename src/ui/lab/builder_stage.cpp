/*
 * Shows one page at a time for the builder's mode and lays a spinner over it. The photo and proof
 * pages are built once and kept, while fresh_ holds a page that lasts only as long as its mode.
 * The builder's view changes drive showMode(), which swaps the page, adds or drops the dials bar
 * and puts the spinner back on top.
 */
#include "ui/lab/builder_stage.h"

#include "looks/look_builder.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/spinner.h"
#include "ui/lab/lab_controls.h"
#include "ui/lab/lab_parts.h"
#include "ui/lab/lab_photo_view.h"
#include "ui/lab/proof_board.h"
#include "ui/controls/theme.h"

#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace k58 {

BuilderStage::BuilderStage(ModelState& model, LookBuilder& builder, QWidget* parent)
    : QWidget(parent), model_(model), builder_(builder) {
    setObjectName("lab-stage");
    auto* column = columnLayout(this, {0, 0, 0, 0}, 0);
    pages_ = new QStackedLayout;
    photo_ = new LabPhotoView(model_, builder_, this);
    pages_->addWidget(photo_);
    proofScroll_ = labScrollArea(this);
    proof_ = new ProofBoard(builder_, proofScroll_);
    proofScroll_->setWidget(proof_);
    pages_->addWidget(proofScroll_);
    column->addLayout(pages_, 1);
    spinner_ = new Spinner(Spinner::Size::small, this);
    spinner_->setToolTip("Rendering");
    connect(&builder_, &LookBuilder::changed, this, [this](LookBuilder::Change c) {
        if (c == LookBuilder::Change::view) showMode();
        if (c == LookBuilder::Change::pictures || c == LookBuilder::Change::view) {
            spinner_->setVisible(builder_.rendering());
            spinner_->raise();
        }
    });
    // shownMode_ is still empty here, so this first call always sets up a page.
    showMode();
    spinner_->setVisible(builder_.rendering());
}

QWidget* BuilderStage::currentPage() const { return pages_->currentWidget(); }

void BuilderStage::showMode() {
    const LookBuilder::Mode mode = builder_.mode();
    // View changes can arrive with the mode unchanged; without this return, each would throw away
    // and rebuild the fresh page.
    if (shownMode_ == int(mode)) return;
    shownMode_ = int(mode);
    if (fresh_) {
        pages_->removeWidget(fresh_);
        // The deletion waits for the event loop, so a page whose own handler led to the mode
        // change is not destroyed while that handler runs.
        fresh_->deleteLater();
        fresh_ = nullptr;
    }
    switch (mode) {
        case LookBuilder::Mode::photo: pages_->setCurrentWidget(photo_); break;
        case LookBuilder::Mode::proof: pages_->setCurrentWidget(proofScroll_); break;
        case LookBuilder::Mode::variations:
        case LookBuilder::Mode::arrows:
            fresh_ = makeLabPart(mode == LookBuilder::Mode::variations ? LabPart::variationsGrid : LabPart::arrowsView,
                                 model_, builder_, std::nullopt, this);
            pages_->addWidget(fresh_);
            pages_->setCurrentWidget(fresh_);
            break;
    }
    const bool dials = mode != LookBuilder::Mode::variations;
    // The bar is kept between the modes that have it: photo to proof leaves the same widget in
    // place, and only entering the variations drops it.
    if (dials && !dials_) {
        dials_ = makeLabPart(LabPart::dialsBar, model_, builder_, std::nullopt, this);
        // The cast relies on this widget's layout being the vertical one set in the constructor.
        static_cast<QVBoxLayout*>(layout())->addWidget(dials_);
    } else if (!dials && dials_) {
        dials_->deleteLater();
        dials_ = nullptr;
    }
    // A page or bar just created is a later sibling and would stand above the spinner.
    spinner_->raise();
    placeSpinner();
}

// The spinner is in no layout, so it is placed by hand, 12 in from the left and bottom of the
// whole stage. At a height of 400 and a hint 16 high, its top is at 372.
void BuilderStage::placeSpinner() {
    const QSize s = spinner_->sizeHint();
    spinner_->setGeometry(12, height() - 12 - s.height(), s.width(), s.height());
}

void BuilderStage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeSpinner();
}

void BuilderStage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Theme::stage()); }

}  // namespace k58
