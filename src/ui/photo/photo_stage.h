#pragma once
// The photo in the centre of the main window: fitted (on its mat, with the split or toggle
// compare and the held "Original" peek) or zoomed (the full-resolution render of the
// viewport over a stretched preview), with the gestures of each. It reports its size as the
// model's zoom viewport and draws exactly where the model's zoom geometry puts the photo.
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

#include "model/model_row_fwd.h"
#include "ui/controls/input_catchers.h"
#include "ui/photo/fit_drawing.h"
#include "ui/photo/photo_area.h"

namespace k58 {

class ModelHandle;

// Whether a change of the model's property can change what the stage itself draws. The
// measurements of the picture (histogram, scopes) and the library's bookkeeping arrive with
// every preview of a drag; a repaint for them would draw the same frame again.
bool stageDraws(CoreProp prop);

// The shadow of a photo drawn in `photo` (widget points), at `dpr` device pixels a point:
// black at 55 %, blurred to a radius of 40 points and dropped 18, to be drawn at `origin`.
QImage photoShadow(const QRectF& photo, qreal dpr, QPointF& origin);

class PhotoStage : public PhotoArea {
    Q_OBJECT
public:
    explicit PhotoStage(ModelState& model, QWidget* parent = nullptr);
    ~PhotoStage() override;
    // The backing factor of the screen the stage is on.
    double backing() const;
    // Where the photo is drawn now, in widget points (empty without a picture).
    QRectF photoRect() const;
    // The Space key held to pan a zoomed photo over a photo tool.
    const SpaceToPan& spaceToPan() const { return space_; }
    // The before image being drawn (sRGB), for tests.
    const QImage& before() const { return original_; }
    bool holdAllowed() const;
    // Opens the photo's actions menu at a screen point; the window provides it.
    void setContextMenu(std::function<void(QPoint global)> open) { contextMenu_ = std::move(open); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    bool event(QEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    QSize preparedSizeFor(QSize natural) const override;
    void screenMoved() override;

private:
    bool zoomed() const;
    bool comparing() const;
    bool matted() const;
    QRectF fitRect() const;
    QRectF fitRectFor(QSize natural) const;
    FitPlace fitPlace() const;
    void paintCorners(QPainter& p, const QRectF& photo, double radius);
    bool drawnAsItStands() const;
    QRect coveredByPhoto() const;
    void paintFit(QPainter& p);
    void paintShadow(QPainter& p, const QRectF& photo, const QRect& covered);
    void paintZoomed(QPainter& p);
    void cornerLabel(QPainter& p, const QString& text, const QRectF& fitted, bool trailing, bool bottom);
    void reportViewport();
    void reportScreen();
    void showProfileName();
    void refreshOriginal();

    ModelState& m_;
    std::unique_ptr<ModelHandle> alive_;  // the model, while it lasts (its header stays out)
    ImageRef originalShown_;
    QImage original_;
    std::shared_ptr<int> originalGeneration_ = std::make_shared<int>(0);
    SwipeTracker swipe_;
    SpaceToPan space_;
    QTimer hold_;
    QPointF press_, last_;
    bool pressed_ = false, panning_ = false;
    double pinch_ = 1;
    std::function<void(QPoint)> contextMenu_;
    QImage shadow_;  // the shadow drawn for shadowFor_, at shadowOrigin_
    QRectF shadowFor_;
    qreal shadowDpr_ = 0;
    QPointF shadowOrigin_;
    QImage shadowOnGround_;  // shadow_ laid on the opaque ground shadowGround_
    qint64 shadowOnGroundOf_ = 0;
    QRgb shadowGround_ = 0;
};

}  // namespace k58
