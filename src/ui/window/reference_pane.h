#pragma once
// The reference photo beside the one being edited: its picture rendered with its own edit,
// its name and a close button.
#include <QWidget>

class QLabel;

namespace k58 {

class ModelState;
class GlassButton;
class Spinner;

class ReferencePane : public QWidget {
    Q_OBJECT
public:
    explicit ReferencePane(ModelState& model, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // Where the picture is drawn in the image area.
    QRectF imageRect() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    // The second click of a match point, while a photo spot waits for it.
    void mousePressEvent(QMouseEvent*) override;

private:
    void refresh();
    QRectF areaRect() const;
    ModelState& model_;
    QLabel* name_;
    GlassButton* close_;
    Spinner* spinner_;
};

}  // namespace k58
