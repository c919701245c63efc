#pragma once
// A plain slider whose handle follows a drag relative to where it was grabbed, ten times
// finer while Shift (or Alt) is held, re-anchored when the key changes so the value never
// jumps. Clicks on the groove behave as any slider's.
#include <QSlider>

#include <optional>

namespace k58 {

class FineSlider : public QSlider {
    Q_OBJECT
public:
    explicit FineSlider(Qt::Orientation orientation, QWidget* parent = nullptr);
    // The tooltip: `help` and how to drag finely.
    void setHelp(const QString& help);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Anchor {
        double value;
        double pos;
        bool fine;
    };
    std::optional<Anchor> anchor_;
};

}  // namespace k58
