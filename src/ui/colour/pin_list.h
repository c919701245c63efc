#pragma once
// The pins of the Colour tab's target, one painted row each: the placed and moved colours,
// the title and summary, and the on/off, solo and remove buttons; a click selects. Above
// them, the pin tool bar: five buttons for what a drag on a pin does.
#include <QWidget>

#include <optional>

#include "edit/color_edit.h"

namespace k58 {

class ModelState;

class PinToolBar : public QWidget {
    Q_OBJECT
public:
    explicit PinToolBar(ModelState& model, QWidget* parent = nullptr);
    QRectF buttonRect(PinTool tool) const;
    QSize sizeHint() const override { return {300, 36}; }
    QSize minimumSizeHint() const override { return {120, 36}; }

protected:
    bool event(QEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    std::optional<PinTool> toolAt(QPointF at) const;
    ModelState& model_;
};

class PinList : public QWidget {
    Q_OBJECT
public:
    explicit PinList(ModelState& model, QWidget* parent = nullptr);
    enum class Part { row, onOff, solo, remove };
    // The row of a pin and its buttons, in widget points.
    QRectF rowRect(int index) const;
    QRectF partRect(int index, Part part) const;
    std::optional<std::pair<int, Part>> partAt(QPointF at) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {120, sizeHint().height()}; }

protected:
    bool event(QEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    void follow();
    ModelState& model_;
    int shownCount_ = -1;
};

}  // namespace k58
