#pragma once
// The finished preview on screen: the model's 8-bit picture drawn straight from its pixels
// (no copy per paint), with the before image over part of it for a split compare, or alone.
#include <QImage>
#include <QWidget>

class QPainter;

namespace k58 {

struct PreviewContent {
    const QImage* image = nullptr;     // the edit
    const QImage* original = nullptr;  // the before image; none or null for no comparison
    bool compare = false;              // the before image left of (above) the split
    bool horizontal = false;
    bool beforeOnly = false;
    double split = 0.5;
    bool sharp = false;  // whole screen pixels per photo pixel: no smoothing
};

// Draws the content into `target` (view points), in the screen's colours.
void paintPreview(QPainter& p, const QRectF& target, const PreviewContent& content);

class PreviewView : public QWidget {
    Q_OBJECT
public:
    explicit PreviewView(QWidget* parent = nullptr);
    // The images are shared, not copied: QImage holds its pixels by reference.
    void setImage(const QImage& image);
    void setOriginal(const QImage& original);
    void setCompare(bool compare, bool horizontal, double split, bool beforeOnly);
    const QImage& image() const { return image_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage image_, original_;
    bool compare_ = false, horizontal_ = false, beforeOnly_ = false;
    double split_ = 0.5;
};

}  // namespace k58
