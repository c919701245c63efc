#pragma once
// The hue circle with the harmony scheme's hues marked and each colour family of the photo
// drawn where the harmony moves it, with a line from its own hue.
#include <QWidget>

namespace k58 {

class AppModel;

class HarmonyWheel : public QWidget {
    Q_OBJECT
public:
    explicit HarmonyWheel(AppModel& model, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {74, 74}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    AppModel& model_;
};

}  // namespace k58
