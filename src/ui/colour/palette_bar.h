#pragma once
// The photo's main colour families as swatches sized by their share: the colour now over a
// thin strip of the colour before the Colour tab. A click pins the family.
#include <QWidget>

#include <vector>

namespace k58 {

class ModelState;

class PaletteBar : public QWidget {
    Q_OBJECT
public:
    explicit PaletteBar(ModelState& model, QWidget* parent = nullptr);
    // The swatch rectangles as laid out now.
    std::vector<QRectF> swatches() const;
    // The swatch under a point, or -1.
    int swatchAt(QPointF at) const;
    QSize sizeHint() const override { return {300, 36}; }

protected:
    bool event(QEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    ModelState& model_;
};

}  // namespace k58
