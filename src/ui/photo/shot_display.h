#pragma once
// The shot display over the photo: while a shot list with shots is open (and the crop is not
// being set), a small glass card at the photo's top left names the current shot and the
// progress, with buttons for the previous and next shot and one that opens the board.
#include <QWidget>

class QLabel;
class QToolButton;

namespace k58 {

class ModelState;
class PhotoStage;

class ShotDisplay : public QWidget {
    Q_OBJECT
public:
    ShotDisplay(ModelState& model, PhotoStage* stage);
    QLabel* titleLabel() const { return title_; }
    QLabel* progressLabel() const { return progress_; }
    QToolButton* boardButton() const { return board_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();
    void place();
    ModelState& model_;
    PhotoStage* stage_;
    QLabel* title_ = nullptr;
    QLabel* progress_ = nullptr;
    QToolButton* previous_ = nullptr;
    QToolButton* next_ = nullptr;
    QToolButton* board_ = nullptr;
};

}  // namespace k58
