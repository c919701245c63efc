#pragma once
// The photo in the middle of the main window: the model's current preview on the stage
// colour, fitted with a margin. A stand-in for the full photo view, kept to drawing only.
#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

#include "model/model_types.h"

namespace k58 {

class ModelState;
class PicturePool;
class ScreenRows;

class PhotoArea : public QWidget {
    Q_OBJECT
public:
    explicit PhotoArea(ModelState& model, QWidget* parent = nullptr);
    // The picture being drawn (in the screen's colours), for tests and the screenshot check.
    const QImage& picture() const { return picture_; }
    // The model image the picture being drawn was made from (none while there is none).
    const ImageRef& pictureSource() const { return pictureSource_; }
    // For a benchmark: how long the latest paint took (ms), and how long its picture waited
    // between arriving and that paint starting.
    double lastPaintMs() const { return paintMs_; }
    double lastPictureWaitMs() const { return waitMs_; }
    // The pictures a drag's frames draw their rows into before they are resampled.
    const std::shared_ptr<PicturePool>& drawnPool() const;

Q_SIGNALS:
    // A new picture is drawn (or none).
    void pictureChanged();
    // The area has been painted, for a benchmark timing what reaches the screen.
    void painted();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    // The device pixels a model image of `natural` pixels is drawn into when the view wants it
    // prepared at that size on the worker (so a paint copies it unscaled); none to convert it
    // as it is.
    virtual QSize preparedSizeFor(QSize natural) const;
    // Converts the shown image again when the size it is wanted at changed (a resize, a mat).
    void refit();
    // The window moved to a screen drawn otherwise (its colours or backing factor): the shown
    // image is converted again for it.
    virtual void screenMoved();
    // The size of the model image the picture was made from (the picture's own size without one).
    QSize naturalSize() const;
    // Where the pictures of the previews are made at the size they are drawn: one frame after
    // another of a drag writes the same few.
    const std::shared_ptr<PicturePool>& picturePool() const;

private:
    void refresh();

    ModelState& model_;
    ImageRef shown_;       // the model image the picture was made from
    QImage picture_;
    ImageRef pictureSource_;
    std::shared_ptr<int> generation_ = std::make_shared<int>(0);
    int pictureGeneration_ = 0;  // the request the shown picture answers
    QSize preparedFor_;          // what the latest conversion was asked to prepare
    long long pictureAtNs_ = 0;  // when the picture arrived (steady clock)
    double paintMs_ = 0, waitMs_ = 0;
};

// The engine's conversions (engine/screen_picture.h) in this screen's colours (screenColours()).
// The model's image converted for the screen: 8 bits in the screen's colours, none when empty;
// resampled to `size` when one is given. With `pool`, written into a picture of it where it
// can be (and kept there, already relabelled RGB32 where it is opaque).
QImage screenPicture(const Image& image, QSize size = {}, PicturePool* pool = nullptr);

// The same picture drawn from a render's finished rows as it makes them, where it is drawn
// in sRGB bytes, at the image's own size or resampled from them as the rows come; `size` and
// `pool` as above. `sizeFor` gives the size wanted for an image of a natural size (none for its
// own). With `drawnPool`, the rows of a resampled picture are drawn at their own size into a
// picture of it.
std::shared_ptr<ScreenRows> screenRows(std::function<QSize(QSize natural)> sizeFor, std::shared_ptr<PicturePool> pool,
                                       std::shared_ptr<PicturePool> drawnPool = nullptr);

}  // namespace k58
