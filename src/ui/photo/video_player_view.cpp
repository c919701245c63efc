/*
 * Lays the playing video's current frame over the photo's place on the stage. Changes of the
 * playing state, the frame or the zoom call refresh, which shows or hides the view and asks for a
 * repaint. No frame is stored here: paintEvent reads it from the video model and works out its
 * place afresh.
 */
#include "ui/photo/video_player_view.h"

#include "model/core_ids_photo_view.h"
#include "model/model_row_type.h"
#include "model/video_model.h"
#include "ui/controls/window_rules.h"
#include "ui/photo/photo_stage.h"

#include <QEvent>
#include <QPainter>

namespace k58 {

// A 1920 by 1080 frame in a 900 by 900 area becomes 900 by 506.25, about 197 points down. An empty
// frame or area gives an empty rectangle.
QRectF playerFrameRect(QSizeF frame, const QRectF& area) {
    if (frame.isEmpty() || area.isEmpty()) return {};
    QRectF fitted(QPointF(0, 0), frame.scaled(area.size(), Qt::KeepAspectRatio));
    fitted.moveCenter(area.center());
    return fitted;
}

VideoPlayerView::VideoPlayerView(ModelState& model, PhotoStage* stage) : QWidget(stage), model_(model), stage_(stage) {
    setObjectName("videoPlayer");
    setAttribute(Qt::WA_TransparentForMouseEvents);  // the stage's gestures and menu stay
    setAttribute(Qt::WA_NoSystemBackground);
    stage->installEventFilter(this);
    namespace P = core;
    watchModel(model_, this, {VideoProp::isPlaying, VideoProp::playerFrame, P::zoom}, [this] { refresh(); });
    refresh();
}

QRectF VideoPlayerView::frameRect() const {
    const QRectF photo = stage_->photoRect();
    // Without a photo rectangle the frame is fitted into the whole stage.
    return playerFrameRect(QSizeF(core_calls::videoModel(model_).playerFrame().size()), photo.isEmpty() ? QRectF(stage_->rect()) : photo);
}

void VideoPlayerView::refresh() {
    // Playing is not enough: until a first frame is there the view stays hidden and the stage
    // shows through.
    const bool on = core_calls::videoModel(model_).isPlaying() && !core_calls::videoModel(model_).playerFrame().isNull();
    setVisible(on);
    if (!on) return;
    if (geometry() != stage_->rect()) setGeometry(stage_->rect());
    raise();
    update();
}

bool VideoPlayerView::eventFilter(QObject* watched, QEvent* e) {
    // A resize follows at once, with no animation of the frame.
    if (watched == stage_ && e->type() == QEvent::Resize && isVisible()) setGeometry(stage_->rect());
    return QWidget::eventFilter(watched, e);
}

void VideoPlayerView::paintEvent(QPaintEvent*) {
    const QImage& frame = core_calls::videoModel(model_).playerFrame();
    // The model may have dropped the frame between the request to repaint and this paint.
    if (frame.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(frameRect(), frame);
}

}  // namespace k58
