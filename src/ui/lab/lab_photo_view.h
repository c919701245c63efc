#pragma once
// The stage's photo mode: the picture with the look (or without it, or where the selected
// layer applies) fitted with its overlays and tags, the variants side by side, or the
// 100 % view; the photo tools at the top left; picking a colour on the picture. Pictures
// are drawn from scaled copies kept per picture and size, so coming back to this mode or
// repainting shows them without scaling again.
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <vector>

class QLabel;

namespace k58 {

class ModelState;
class GlassButton;
class LookBuilder;
class Spinner;

class LabPhotoView : public QWidget {
    Q_OBJECT
public:
    LabPhotoView(ModelState& model, LookBuilder& builder, QWidget* parent = nullptr);

    // What the view shows now, for tests and the snapshot checks.
    enum class Shows { sideBySide, zoomed, picture, loading, noPhoto };
    Shows shows() const;
    // Where the picture is drawn (empty without one), and the tag over it ("" for none).
    QRectF pictureRect() const;
    QString tag() const;
    QWidget* tools() const { return tools_; }
    GlassButton* pickButton() const { return pick_; }
    GlassButton* showWhereButton() const { return showWhere_; }
    GlassButton* zoomButton() const { return zoom_; }
    GlassButton* cancelButton() const { return cancel_; }
    QWidget* zoomedView() const { return zoomed_; }
    // How many scaled copies were made so far (a repaint at the same size makes none).
    int scaledCopies() const { return scaledCopies_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    bool event(QEvent*) override;

private:
    void refresh();
    void placeChildren();
    const QImage* shownPicture() const;
    QRectF photoArea() const;
    std::vector<QRectF> tileRects() const;
    int tileAt(QPointF at) const;
    const QPixmap& scaled(const QImage& picture, QSize size, bool smooth);
    void paintTag(QPainter& p, const QString& text, QPointF topLeft, bool fromRight = false);
    void paintTiles(QPainter& p);
    void updateCursor(QPointF at);

    ModelState& model_;
    LookBuilder& builder_;
    QWidget* tools_;
    GlassButton* pick_;
    GlassButton* showWhere_;
    GlassButton* zoom_;
    QLabel* hint_;
    GlassButton* cancel_;
    Spinner* spinner_;
    QPointer<QWidget> zoomed_;
    struct Scaled {
        qint64 key;
        QSize size;
        bool smooth;
        QPixmap pixmap;
    };
    std::vector<Scaled> cache_;
    int scaledCopies_ = 0;
    bool crosshair_ = false;
};

}  // namespace k58
