#pragma once
// The hue circle with the harmony scheme's hues marked and each colour family of the photo
// drawn where the harmony moves it, with a line from its own hue.
#include <QWidget>

namespace k58 {

class ModelState;

class HarmonyWheel : public QWidget {
    Q_OBJECT
public:
    explicit HarmonyWheel(ModelState& model, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {74, 74}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ModelState& model_;
};

}  // namespace k58
