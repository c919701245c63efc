#pragma once
// The playing clip over the photo: the model's latest graded frame, fitted whole and centred
// where the photo is drawn, the bars beside it left clear. Shown only while the clip plays;
// it starts, stops and seeks nothing.
#include <QImage>
#include <QWidget>

namespace k58 {

class ModelState;
class PhotoStage;

// A frame of `frame`'s size fitted whole into `area`, centred (empty for an empty frame).
QRectF playerFrameRect(QSizeF frame, const QRectF& area);

class VideoPlayerView : public QWidget {
    Q_OBJECT
public:
    VideoPlayerView(ModelState& model, PhotoStage* stage);
    // Where the frame is drawn now, in the stage's points.
    QRectF frameRect() const;

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void refresh();
    ModelState& model_;
    PhotoStage* stage_;
};

}  // namespace k58
