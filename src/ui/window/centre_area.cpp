/*
 * Stacks the window's middle column: the main pages, the dial bank and the row of bars, with a
 * hairline above each of the lower two. setSlot() files a view in the container its slot belongs
 * to, and refresh() then decides what is visible, from mainContent(), dialBankShown() and
 * centreBars(). Watched model rows drive refresh(), each group with the slide time that suits its
 * change. Clicks here change only the model, and the view follows through those watches.
 */
#include "ui/window/centre_area.h"
#include "ui/commands/commands.h"

#include "model/core_calls_window_shown.h"
#include "model/colour_calls.h"
#include "model/core_ids_photo_view.h"
#include "model/core_ids_photos.h"
#include "model/core_ids_window.h"
#include "model/model_row_type.h"
#include "model/snapshots_calls.h"
#include "model/studio_calls.h"
#include "model/library_model_calls.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/icons.h"
#include "ui/controls/theme.h"
#include "ui/controls/hairline.h"
#include "ui/controls/pane_motion.h"

#include <QHBoxLayout>
#include <QEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace k58 {

namespace {

// Pages stacked in one place ask for the room of the page on show only: a hidden library grid
// or welcome view must not widen the photo's place and push the columns past the window.
class ShownPageLayout : public QStackedLayout {
public:
    // The size asked for depends on the current page, so a page change has to drop the sizes the
    // layouts around it have cached.
    explicit ShownPageLayout(QWidget* parent) : QStackedLayout(parent) {
        connect(this, &QStackedLayout::currentChanged, this, [this] { invalidate(); });
    }
    QSize minimumSize() const override { return shown(&QLayoutItem::minimumSize); }
    QSize sizeHint() const override { return shown(&QLayoutItem::sizeHint); }

private:
    // Takes the measure as a member pointer so both overrides share it. With no page the current
    // index is -1, itemAt() gives null and the size is zero. Margins are added on top: a 600 by
    // 400 page with 8 on each side asks for 616 by 416.
    QSize shown(QSize (QLayoutItem::*measure)() const) const {
        const QLayoutItem* item = itemAt(currentIndex());
        if (!item) return {0, 0};
        const QMargins m = contentsMargins();
        return (item->*measure)() + QSize(m.left() + m.right(), m.top() + m.bottom());
    }
};

}  // namespace

CentreArea::CentreArea(ModelState& model, QWidget* photo, QWidget* dialBank, QWidget* parent)
    : QWidget(parent), model_(model), photo_(photo), dialBank_(dialBank) {
    column_ = columnLayout(this, {0, 0, 0, 0}, 0);

    main_ = new QWidget(this);
    pages_ = new ShownPageLayout(main_);
    photoPage_ = new QWidget(main_);
    photoRow_ = rowLayout(photoPage_, {0, 0, 0, 0}, 12);
    // Lets eventFilter() see the page's resizes, on which the volume's width depends.
    photoPage_->installEventFilter(this);
    photo_->setParent(photoPage_);
    photoRow_->addWidget(photo_, 1);
    pages_->addWidget(photoPage_);
    column_->addWidget(main_, 1);

    dialRule_ = new Hairline(this);
    column_->addWidget(dialRule_);
    // The dial bank may be null; then there is no frame, and dialRowShown() stays false.
    if (dialBank_) {
        dialSlide_ = new SlideFrame(dialBank_, Qt::BottomEdge, this);
        column_->addWidget(dialSlide_);
    }

    barRule_ = new Hairline(this);
    column_->addWidget(barRule_);
    bars_ = new QWidget(this);
    barColumn_ = columnLayout(bars_, {12, 8, 12, 8}, 8);
    photosRow_ = new QWidget(bars_);
    auto* pr = new QHBoxLayout(photosRow_);
    pr->setContentsMargins(0, 0, 0, 0);
    pr->addStretch(1);
    photosButton_ = new GlassButton(QStringLiteral("Photos"), ButtonLook::glass, photosRow_);
    photosButton_->setCompact(true);
    photosButton_->setToolTip(commandTip("photo.strip", QStringLiteral("Show the photo strip")));
    photosButton_->setIcon(symbolIcon("chevron.up", Theme::soft()));
    // Only sets the model's flag; the watch on showStrip below brings the strip in.
    connect(photosButton_, &QAbstractButton::clicked, this, [this] { core_calls::setShowStrip(model_, true); });
    pr->addWidget(photosButton_);
    pr->addStretch(1);
    barColumn_->addWidget(photosRow_);
    barSlide_ = new SlideFrame(bars_, Qt::BottomEdge, this);
    column_->addWidget(barSlide_);

    // The rows move under the animation the window gives the change that moved them.
    namespace P = core;
    // These changes take effect at once, with a slide time of 0.
    watchModel(model_, this,
               {library_model_calls::gridModeRow(), P::surveyURLs, P::referencePhoto, P::tab, P::hasPhoto, P::surround,
                studio_calls::proofingRow(), P::info, P::selection, P::panelMode, snapshots_calls::matchSessionRow()},
               [this] { refresh(); });
    watchModel(model_, this, {P::showUI, P::layout, P::showStrip}, [this] { refresh(250); });
    // The volume's own buttons move it over their animation; the V key at once.
    watchModel(model_, this, {colour_calls::volumeExpandedRow()}, [this] { refresh(animationMs()); });
    watchModel(model_, this, {P::photos}, [this] { refresh(300); });
    watchModel(model_, this, {P::cropMode}, [this] { refresh(200); });
}

// Replaces what the slot held: the old view is deleted later, and a null view just empties the
// slot. Slots may be filled in any order, since each view is placed by its slot and not by the
// time it arrives.
void CentreArea::setSlot(Slot s, QWidget* view) {
    QWidget*& at = slots_[int(s)];
    if (at) at->deleteLater();
    at = view;
    if (view) {
        switch (s) {
            case Slot::welcome:
            case Slot::grid:
            case Slot::survey:
                view->setParent(main_);
                pages_->addWidget(view);
                break;
            case Slot::reference:
                view->setParent(photoPage_);
                // Position 0 puts the reference before the photo; the volume is appended after it.
                photoRow_->insertWidget(0, view);
                break;
            case Slot::volume:
                if (volumeSlide_) volumeSlide_->deleteLater();
                volumeSlide_ = new SlideFrame(view, Qt::RightEdge, photoPage_);
                photoRow_->addWidget(volumeSlide_);
                break;
            default: {
                // The bars stack in their order of precedence, the Photos button last.
                view->setParent(bars_);
                int index = 0;
                // Counts the filled bar slots before this one, so the Slot order is the order on
                // screen. With the proof bar and strip in place, a timeline gets index 1 and lands
                // between them.
                for (int i = int(Slot::cropBar); i < int(s); ++i)
                    if (slots_[i]) ++index;
                // The strip takes the whole width, so it shows as many photos as fit; the
                // timeline too, so its frames are as wide as they can be.
                const bool wide = s == Slot::strip || s == Slot::timeline;
                barColumn_->insertWidget(index, view, 0, wide ? Qt::Alignment() : Qt::AlignHCenter);
                break;
            }
        }
    }
    refresh();
}

bool CentreArea::dialRowShown() const { return dialBank_ && dialBankShown(model_); }
bool CentreArea::barRowShown() const { return barSlide_->shownTarget(); }

void CentreArea::refresh(int ms) {
    const ModelState& m = model_;
    content_ = mainContent(m);
    // The photo's surround is 16 on each side with the interface shown, and nothing without it.
    main_->setContentsMargins(core_calls::showUI(m) ? 16 : 0, core_calls::showUI(m) ? 16 : 0, core_calls::showUI(m) ? 16 : 0, core_calls::showUI(m) ? 16 : 0);

    QWidget* page = photoPage_;
    if (content_ == MainContent::welcome && slots_[int(Slot::welcome)]) page = slots_[int(Slot::welcome)];
    if (content_ == MainContent::grid && slots_[int(Slot::grid)]) page = slots_[int(Slot::grid)];
    if (content_ == MainContent::survey && slots_[int(Slot::survey)]) page = slots_[int(Slot::survey)];
    pages_->setCurrentWidget(page);
    if (QWidget* r = slots_[int(Slot::reference)]) r->setVisible(content_ == MainContent::referenceAndPhoto);
    if (volumeSlide_) volumeSlide_->setShown(content_ == MainContent::photoAndVolume, volumeWidth(), ms);

    bool dials = dialRowShown();
    // The hairline switches at once, while the bank slides over `ms`.
    dialRule_->setVisible(dials);
    if (dialSlide_) dialSlide_->setShown(dials, -1, ms);

    CentreBars b = centreBars(m);
    using L = CentreBars::Lead;
    // True only if the bar is wanted and its view exists, so a bar nobody provided does not hold
    // the row open.
    auto show = [this](Slot s, bool on) {
        if (QWidget* w = slots_[int(s)]) w->setVisible(on);
        return on && slots_[int(s)];
    };
    bool any = false;
    // The calls are joined with |= because each must run: a short-circuiting || would leave later
    // bars unhidden. Of the crop, proof and match bars at most one shows, as `lead` has a single
    // value.
    any |= show(Slot::cropBar, b.lead == L::crop);
    any |= show(Slot::proofBar, b.lead == L::proof);
    any |= show(Slot::matchBar, b.lead == L::match);
    any |= show(Slot::timeline, b.timeline);
    any |= show(Slot::selectionBar, b.selectionBar);
    any |= show(Slot::strip, b.strip);
    photosRow_->setVisible(b.photosButton);
    any |= b.photosButton;
    // A row with no bar to show takes no room.
    barRule_->setVisible(any);
    barSlide_->setShown(any, -1, ms);
    // The ground is painted from the model, so it can change with no widget moving.
    update();
}

// The photo keeps its minimum hint, at least 240, and the volume takes the rest up to its own size
// hint. With a photo room of 240, spacing 12 and a volume between 240 and 520, a 1000 wide page
// gives 520, a 600 wide page 348, and a 400 wide page 240, where the volume's minimum wins over
// the photo's room.
int CentreArea::volumeWidth() const {
    const int photoRoom = std::max(photo_->minimumSizeHint().width(), 240);
    const int room = photoPage_->width() - photoRow_->spacing() - photoRoom;
    QWidget* v = slots_[int(Slot::volume)];
    const int least = v ? v->minimumWidth() : 240;
    // The inner max keeps the upper bound from falling below `least`, which std::clamp requires.
    return std::clamp(room, least, v ? std::max(v->sizeHint().width(), least) : 520);
}

bool CentreArea::eventFilter(QObject* watched, QEvent* event) {
    // A new width of the photo's place is taken at once.
    if (watched == photoPage_ && event->type() == QEvent::Resize && volumeSlide_ && volumeSlide_->shownTarget())
        volumeSlide_->setShown(true, volumeWidth(), 0);
    // The event is only observed, so the page still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void CentreArea::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Theme::bg());
    // The ground lies under main_ alone, so the rows below keep the window's background.
    p.fillRect(main_->geometry(), centreGround(model_));
}

}  // namespace k58
