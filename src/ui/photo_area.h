#pragma once
// The photo in the middle of the main window: the model's current preview on the stage
// colour, fitted with a margin. A stand-in for the full photo view, kept to drawing only.
#include <QImage>
#include <QWidget>

#include <memory>

#include "model/model_types.h"

namespace k58 {

class AppModel;

class PhotoArea : public QWidget {
    Q_OBJECT
public:
    explicit PhotoArea(AppModel& model, QWidget* parent = nullptr);
    // The picture being drawn (in the screen's colours), for tests and the screenshot check.
    const QImage& picture() const { return picture_; }
    // The model image the picture being drawn was made from (none while there is none).
    const ImageRef& pictureSource() const { return pictureSource_; }

Q_SIGNALS:
    // A new picture is drawn (or none).
    void pictureChanged();
    // The area has been painted, for a benchmark timing what reaches the screen.
    void painted();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refresh();

    AppModel& model_;
    ImageRef shown_;       // the model image the picture was made from
    QImage picture_;
    ImageRef pictureSource_;
    std::shared_ptr<int> generation_ = std::make_shared<int>(0);
    int pictureGeneration_ = 0;  // the request the shown picture answers
};

// The model's image converted for the screen: 8 bits in the screen's colours, none when empty.
QImage screenPicture(const Image& image);

}  // namespace k58
