/*
 * Covers the stage with two panes, the before picture on the left and the edit on the right. The
 * watched model properties and a change of screen lead to refresh, which works out whether the
 * layout applies, converts new pictures into the screen's colours and keeps them. paintEvent then
 * draws from those kept pictures, placing both panes by sideBySideGeometry. The stage's resizes
 * come in through the event filter.
 */
#include "ui/photo/side_by_side_compare.h"

#include "model/core_calls_has_photo.h"
#include "model/core_calls_photo_source.h"
#include "model/core_calls_view_mode.h"
#include "model/core_calls_zoom.h"
#include "model/core_calls_compare.h"
#include "model/core_calls_display.h"
#include "model/core_ids_photo_view.h"
#include "model/core_ids_photos.h"
#include "model/core_ids_rendering.h"
#include "ui/controls/binding.h"
#include "ui/controls/fonts.h"
#include "ui/photo/photo_stage.h"
#include "ui/photo/photo_area.h"
#include "ui/photo/screen_colour.h"
#include "engine/screen_picture.h"
#include "ui/controls/theme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace k58 {

// A view of 1000 by 600 gives halves of 494 by 570; a 3000 by 2000 picture then fits as 494 by
// about 329, centred some 120 points down. A view too small for the gaps gives a half of zero
// size, and without a picture the fit is the whole half.
SideBySideGeometry sideBySideGeometry(QSizeF view, QSizeF picture) {
    QRectF half(0, 0, std::max(0.0, (view.width() - 12) * 0.5), std::max(0.0, view.height() - 30));
    if (picture.isEmpty() || half.isEmpty()) return {half, half};
    QSizeF fitted = picture.scaled(half.size(), Qt::KeepAspectRatio);
    QRectF fit(QPointF(0, 0), fitted);
    fit.moveCenter(half.center());
    return {half, fit};
}

std::string beforePaneLabel(CompareMode mode) { return std::string(shortTitle(mode)); }

SideBySideCompare::SideBySideCompare(ModelState& model, PhotoStage* stage) : QWidget(stage), model_(model), stage_(stage) {
    setObjectName("sideBySideCompare");
    stage->installEventFilter(this);
    namespace P = core;
    for (CoreProp p : {P::compare, P::compareLayout, P::compareMode, P::display, P::original, P::hasPhoto, P::cropMode,
                P::zoom})
        ModelBinder::of(model_).watch(this, p, [this] { refresh(); });
    onScreenChanged(this, [this] {
        // The pictures are the same but their conversion is out of date; forgetting which ones
        // were converted makes refresh convert them again, at once or when the view is next shown.
        shownAfter_ = shownBefore_ = nullptr;
        refresh();
    });
    refresh();
}

void SideBySideCompare::refresh() {
    const bool on = core_calls::compare(model_) && core_calls::compareLayout(model_) == CompareLayout::sideBySide &&
                    core_calls::hasPhoto(model_) && !core_calls::cropMode(model_) &&
                    core_calls::zoom(model_) != ZoomMode::actual;
    setVisible(on);
    // Leaving here while hidden puts off the conversions: the shown references stay as they were,
    // so a picture that changed meanwhile is noticed at the next show.
    if (!on) return;
    setGeometry(stage_->rect());
    // Converted for the screen once per new picture, not on every paint.
    if (core_calls::display(model_) != shownAfter_) {
        shownAfter_ = core_calls::display(model_);
        after_ = shownAfter_ ? screenPicture(*shownAfter_, *screenColours(this)) : QImage();
    }
    if (core_calls::original(model_) != shownBefore_) {
        shownBefore_ = core_calls::original(model_);
        before_ = shownBefore_ ? screenPicture(*shownBefore_, *screenColours(this)) : QImage();
    }
    raise();
    // The compare bar stays over the panes.
    if (QWidget* bar = stage_->findChild<QWidget*>("compareBar", Qt::FindDirectChildrenOnly)) bar->raise();
    // Needed because a changed label or picture may leave the geometry and visibility as they
    // were, and then nothing else would ask for a repaint.
    update();
}

bool SideBySideCompare::eventFilter(QObject* watched, QEvent* e) {
    if (watched == stage_ && e->type() == QEvent::Resize && isVisible()) setGeometry(stage_->rect());
    return QWidget::eventFilter(watched, e);
}

void SideBySideCompare::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(rect(), Theme::stage());
    const QImage& after = after_;
    // Until there is a before picture, the edit stands in for it, so the left pane is not blank.
    const QImage& before = before_.isNull() ? after_ : before_;
    // Leave room for the compare bar under the panes.
    const QSizeF view(width() - 32, height() - 72);
    const auto g = sideBySideGeometry(view, QSizeF(after.size()));
    const double top = 16;
    const double left = 16;
    // Both panes use the fit worked out from the after picture, so they match in size and
    // position; a before picture of other proportions is stretched to it.
    auto pane = [&](const QImage& picture, const QString& label, double x) {
        QRectF fit = g.fit.translated(x, top);
        QPainterPath clip;
        clip.addRoundedRect(fit, 6, 6);
        for (int i = 6; i > 0; --i) {  // a soft shadow under the picture
            QPainterPath shadow;
            shadow.addRoundedRect(fit.adjusted(-i * 2, -i * 2 + 10, i * 2, i * 2 + 10), 6 + i * 2, 6 + i * 2);
            // Six overlapping layers of opacity 10 add up to about 21 % black next to the picture
            // and thin out with distance.
            p.fillPath(shadow, QColor(0, 0, 0, 10));
        }
        if (!picture.isNull()) {
            // The rounded clip is for the picture alone; the restore lifts it before the label is
            // drawn below.
            p.save();
            p.setClipPath(clip);
            p.drawImage(fit, picture);
            p.restore();
        }
        p.setPen(Theme::soft());
        p.setFont(Fonts::p(11.5, FontWeight::semibold));
        p.drawText(QRectF(x + g.half.left(), fit.bottom() + 6, g.half.width(), 20), Qt::AlignHCenter | Qt::AlignTop,
                   label);
    };
    pane(before, QString::fromStdString(beforePaneLabel(core_calls::compareMode(model_))), left);
    // With a stage 1032 points wide this pane starts at 16 + 494 + 12 = 522 and ends at 1016,
    // leaving 16 on the right as on the left.
    pane(after, "After", left + g.half.width() + 12);
}

}  // namespace k58
