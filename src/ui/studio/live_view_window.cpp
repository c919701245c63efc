/*
 * Shows the camera's live picture in a window of its own, with a bar for the look, the frame rate
 * and taking a picture. The model owns the truth: follow() copies the current live view's state
 * into the widgets and shows or hides the window, while the controls and closing the window call
 * back into the model.
 */
#include "ui/studio/live_view_window.h"

#include "camera/camera_device.h"
#include "camera/live_view.h"
#include "model/camera_model.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/theme.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace k58 {

namespace {

// The frame fitted on black, or the live view's placeholder.
class LivePicture : public QWidget {
public:
    LivePicture(ModelState& model, QWidget* parent) : QWidget(parent), model_(model) {}

protected:
    // Asks for the live view at each paint and keeps no pointer to it, so one that has ended just
    // leaves black.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        const LiveView* live = core_calls::cameraModel(model_).liveView();
        if (!live) return;
        if (live->frame() && !live->frame()->isNull()) {
            const QImage& f = *live->frame();
            // Fits the whole frame and centres it: 1500 × 1000 in a 900 × 700 area becomes 900 ×
            // 600, with 50 of black above and below.
            const QSizeF fitted = QSizeF(f.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted), f);
            return;
        }
        p.setPen(QColor(255, 255, 255, 200));
        p.setFont(Fonts::p(13));
        p.drawText(rect().adjusted(40, 0, -40, 0), Qt::AlignCenter | Qt::TextWordWrap,
                   QString::fromStdString(live->placeholder()));
    }

private:
    ModelState& model_;
};

}  // namespace

LiveViewWindow::LiveViewWindow(ModelState& model, QWidget* parent) : QWidget(parent, Qt::Window), model_(model) {
    setObjectName("liveView");
    resize(960, 680);
    auto* col = columnLayout(this, {0, 0, 0, 0}, 0);
    picture_ = new LivePicture(model_, this);
    col->addWidget(picture_, 1);
    auto* bar = new QWidget(this);
    auto* row = rowLayout(bar, {14, 8, 14, 8}, 12);
    graded_ = new QCheckBox(QStringLiteral("With the look"), bar);
    // Set before toggled is connected, so this start value is not sent to a live view.
    graded_->setChecked(true);
    look_ = new QLabel(bar);
    look_->setTextFormat(Qt::PlainText);
    look_->setForegroundRole(QPalette::PlaceholderText);
    fps_ = new QLabel(bar);
    fps_->setTextFormat(Qt::PlainText);
    fps_->setFont(Fonts::p(11));
    fps_->setForegroundRole(QPalette::PlaceholderText);
    take_ = new GlassButton(QStringLiteral("Take Picture"), ButtonLook::glass, bar);
    take_->setProminent(true);
    row->addWidget(graded_);
    row->addWidget(look_);
    row->addStretch(1);
    row->addWidget(fps_);
    row->addWidget(take_);
    col->addWidget(bar);
    // Both handlers look up the live view when used, as it may have ended or been replaced since
    // the window was built.
    connect(graded_, &QCheckBox::toggled, this, [this](bool on) {
        if (LiveView* live = core_calls::cameraModel(model_).liveView()) live->setGraded(on);
    });
    connect(take_, &QAbstractButton::clicked, this, [this] {
        if (LiveView* live = core_calls::cameraModel(model_).liveView()) live->takePicture();
    });
}

// Must be called after the live view starts, changes or ends, for the window to keep up.
void LiveViewWindow::follow() {
    LiveView* live = core_calls::cameraModel(model_).liveView();
    if (!live) {
        // Forgotten here so that a later live view at the same address still gets its title.
        titled_ = nullptr;
        if (isVisible()) hide();
        return;
    }
    // The title is set once for each live view.
    if (titled_ != live) {
        titled_ = live;
        setWindowTitle(QString::fromStdString(LiveView::windowTitle(live->camera() ? live->camera()->name() : std::nullopt)));
        // The box takes the new live view's setting, not the one left by the last.
        graded_->setChecked(live->graded());
    }
    look_->setText(QString::fromStdString(live->lookName()));
    fps_->setText(QString::fromStdString(live->fpsText()));
    if (!isVisible()) show();
    picture_->update();
}

// Closing the window ends the live view. The hide() in follow() sends no close event, so it does
// not come through here.
void LiveViewWindow::closeEvent(QCloseEvent* e) {
    titled_ = nullptr;
    core_calls::cameraModel(model_).closeLiveView();
    QWidget::closeEvent(e);
}

}  // namespace k58
