#pragma once
// An indeterminate progress indicator (Qt has no spinner widget): twelve spokes fading
// round, turning only while shown.
#include <QTimer>
#include <QWidget>

namespace k58 {

class Spinner : public QWidget {
    Q_OBJECT
public:
    enum class Size { mini = 12, small = 16, large = 32 };
    explicit Spinner(Size size, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    int step() const { return step_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    int side_;
    int step_ = 0;
    QTimer timer_;
};

}  // namespace k58
