#pragma once
// A grading wheel: the hue ring clockwise from the right, a wash toward the centre and the
// puck at the hue's angle and the amount's distance; a drag sets both, a double-click
// returns to none.
#include <QWidget>

#include <functional>

#include "edit/sub_records.h"

namespace k58 {

class ColourWheel : public QWidget {
    Q_OBJECT
public:
    explicit ColourWheel(const QString& title, QWidget* parent = nullptr);
    bool showWheel(const GradeWheel& wheel);
    const GradeWheel& wheel() const { return wheel_; }
    void setWrite(std::function<void(GradeWheel)> write) { write_ = std::move(write); }
    QSize sizeHint() const override { return {120, 150}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;

private:
    double radius() const;
    QPointF centre() const;
    void writeAt(QPointF at);
    QString title_;
    GradeWheel wheel_;
    bool tracking_ = false;
    std::function<void(GradeWheel)> write_;
};

}  // namespace k58
