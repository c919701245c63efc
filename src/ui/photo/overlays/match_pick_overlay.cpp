#include "ui/photo/overlays/match_pick_overlay.h"

#include "model/model_state.h"
#include "model/masks_model.h"
#include "model/match_model.h"
#include "model/render_model.h"
#include "ui/controls/binding.h"
#include "ui/photo/overlays/brush_overlay.h"
#include "ui/photo/photo_stage.h"
#include "ui/window/match_bar.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace k58 {

MatchPickOverlay::MatchPickOverlay(ModelState& model, PhotoStage* stage) : QWidget(stage), model_(model), stage_(stage) {
    setObjectName("matchPick");
    setAccessibleName("Match point: click a spot on your photo");
    hide();
    stage->installEventFilter(this);
    auto& binder = ModelBinder::of(model);
    for (ModelState::Prop p : {ModelState::Prop::matchSession, ModelState::Prop::cropMode, ModelState::Prop::compare,
                             ModelState::Prop::display})
        binder.watch(this, p, [this] { follow(); });
    connect(stage, &PhotoArea::pictureChanged, this, [this] { follow(); });
}

void MatchPickOverlay::follow() {
    const auto& session = model_.matchSession();
    const bool on = session && !model_.cropMode() && !model_.compare();
    const QRect r = stage_->photoRect().toAlignedRect();
    if (on && !r.isEmpty()) {
        setGeometry(r);
        const bool picking = session->pickingPhoto;
        setAttribute(Qt::WA_TransparentForMouseEvents, !picking);
        setCursor(picking ? Qt::CrossCursor : Qt::ArrowCursor);
        if (isHidden()) show();
        raise();
        update();
    } else if (!isHidden()) {
        hide();
    }
}

bool MatchPickOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == stage_ && event->type() == QEvent::Resize) follow();
    return QWidget::eventFilter(watched, event);
}

void MatchPickOverlay::pickAt(QPointF at) {
    const auto& session = model_.matchSession();
    if (!session || !session->pickingPhoto) return;
    const Point unit = brushNormalised({at.x(), at.y()}, Rect{{0, 0}, {double(std::max(1, width())), double(std::max(1, height()))}});
    if (auto source = model_.masksModel().sourcePoint(unit)) model_.matchModel().matchPhotoClick(*source);
}

void MatchPickOverlay::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) pickAt(e->position());
}

void MatchPickOverlay::paintEvent(QPaintEvent*) {
    const auto& session = model_.matchSession();
    if (!session) return;
    QPainter p(this);
    auto mark = [&](Point source, int number, bool pending) {
        if (auto v = model_.renderModel().viewPointFromSource(source))
            paintMatchMarker(p, QPointF(v->x * width(), v->y * height()), number, pending);
    };
    int n = 0;
    for (const auto& point : session->points) mark(point.photo, ++n, false);
    if (session->pendingPhoto) mark(*session->pendingPhoto, n + 1, true);
}

}  // namespace k58
