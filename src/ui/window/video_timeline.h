#pragma once
// The bar under an open clip: play and pause, the strip of the clip's frames with the
// playhead, the part played and the trimmed-away parts (press or drag to scrub), the trim
// menu and the time readout.
#include <QWidget>

class QLabel;
class QToolButton;

namespace k58 {

class ModelState;
class GlassButton;

// The play button's help and accessible name.
QString playButtonHelp(bool playing);
QString playButtonName(bool playing);

// The strip of frames: draws from the model's rows, decodes nothing, and turns presses and
// drags into the model's scrub; Left and Right step a frame, as the accessible increment does.
class ClipStrip : public QWidget {
    Q_OBJECT
public:
    explicit ClipStrip(ModelState& model, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void scrubTo(double x);
    ModelState& model_;
    bool scrubbing_ = false;
};

class VideoTimeline : public QWidget {
    Q_OBJECT
public:
    explicit VideoTimeline(ModelState& model, QWidget* parent = nullptr);
    GlassButton* playButton() const { return play_; }
    ClipStrip* strip() const { return strip_; }
    QToolButton* trimButton() const { return trim_; }
    QLabel* readout() const { return readout_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();
    ModelState& model_;
    GlassButton* play_;
    ClipStrip* strip_;
    QToolButton* trim_;
    QLabel* readout_;
};

}  // namespace k58
