#include "ui/lab/lab_photo_view.h"

#include "looks/look_builder.h"
#include "model/app_model.h"
#include "ui/theme.h"

#include <QPainter>

namespace k58 {

LabPhotoView::LabPhotoView(AppModel& model, LookBuilder& builder, QWidget* parent)
    : QWidget(parent), model_(model), builder_(builder) {
    connect(&builder_, &LookBuilder::changed, this, [this](LookBuilder::Change) { update(); });
}

void LabPhotoView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QImage& picture = builder_.preview().isNull() ? builder_.before() : builder_.preview();
    if (picture.isNull()) return;
    QSizeF fitted = QSizeF(picture.size()).scaled(QSizeF(rect().adjusted(28, 48, -28, -28).size()), Qt::KeepAspectRatio);
    QRectF at(QPointF(0, 0), fitted);
    at.moveCenter(QRectF(rect().adjusted(28, 48, -28, -28)).center());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(at, picture);
}

}  // namespace k58
