/*
 * Draws the numbered markers of the running match session over the photo and hands a click to the
 * match model while a photo spot is awaited. Writes of the session or the view mode run follow(),
 * which asks wanted() and then has arrange() switch mouse input on or off. No state is kept here:
 * painting and picking both read the session from the model each time and take the whole overlay
 * as the view.
 */
#include "ui/photo/overlays/match_pick_overlay.h"

#include "model/core_calls_view_mode.h"
#include "model/core_ids_photo_view.h"
#include "model/core_ids_rendering.h"
#include "model/match_model.h"
#include "model/model_row_type.h"
#include "model/match_session.h"
#include "model/snapshots_calls.h"
#include "ui/controls/fonts.h"
#include "ui/photo/photo_stage.h"

namespace k58 {

void paintMatchMarker(QPainter& p, const QPointF& centre, int number, bool pending) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(centre.x() - 9, centre.y() - 9, 18, 18);
    // Three circles 2.1, 1.4 and 0.7 points larger than the marker on each side overlap, so the
    // shadow is darkest next to it.
    for (int i = 3; i > 0; --i) {  // the soft shadow
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 40));
        p.drawEllipse(circle.adjusted(-i * 0.7, -i * 0.7, i * 0.7, i * 0.7));
    }
    p.setBrush(pending ? QColor(255, 214, 10) : QColor(Qt::white));
    p.setPen(QPen(QColor(0, 0, 0, 153), 1));
    p.drawEllipse(circle);
    p.setPen(Qt::black);
    p.setFont(Fonts::p(10, FontWeight::bold));
    p.drawText(circle, Qt::AlignCenter, QString::number(number));
    p.restore();
}

MatchPickOverlay::MatchPickOverlay(ModelState& model, PhotoStage* stage) : PhotoOverlay(model, stage, {}) {
    setObjectName("matchPick");
    setAccessibleName("Match point: click a spot on your photo");
    namespace P = core;
    followOn({snapshots_calls::matchSessionRow(), P::cropMode, P::compare, P::display});
    followPicture();
}

bool MatchPickOverlay::wanted() const { return snapshots_calls::matchSession(model_) && !core_calls::cropMode(model_) && !core_calls::compare(model_); }

void MatchPickOverlay::arrange() {
    // The session is dereferenced without a check because follow() calls this only after wanted()
    // has found one.
    const bool picking = snapshots_calls::matchSession(model_)->pickingPhoto;
    setAttribute(Qt::WA_TransparentForMouseEvents, !picking);
    setCursor(picking ? Qt::CrossCursor : Qt::ArrowCursor);
}

void MatchPickOverlay::pickAt(QPointF at) {
    const auto& session = snapshots_calls::matchSession(model_);
    if (!session || !session->pickingPhoto) return;
    if (auto source = sourceAt(at, {{0, 0}, viewSize()})) core_calls::matchModel(model_).matchPhotoClick(*source);
}

void MatchPickOverlay::paintEvent(QPaintEvent*) {
    const auto& session = snapshots_calls::matchSession(model_);
    if (!session) return;
    QPainter p(this);
    const Rect view{{0, 0}, viewSize()};
    auto mark = [&](Point source, int number, bool pending) {
        if (auto v = viewAt(source, view)) paintMatchMarker(p, *v, number, pending);
    };
    int n = 0;
    for (const auto& point : session->points) mark(point.photo, ++n, false);
    // The pending spot takes the next number: after three finished points it is drawn as 4.
    if (session->pendingPhoto) mark(*session->pendingPhoto, n + 1, true);
}

}  // namespace k58
