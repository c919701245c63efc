#pragma once
// The Lab stage's arrows: what the look does to colour, each of 141 sample colours drawn as
// an arrow from where it sits in OKLab to where the look puts it, in a view turned by
// dragging or seen from above. The turn is the view's own; the from-above choice the Lab's.
#include <QWidget>

#include <optional>
#include <vector>

#include "looks/look_stack.h"
#include "ui/lab/arrows_geometry.h"

class QLabel;
class QPainter;
class QVariantAnimation;

namespace k58 {

class GlassSegmented;
class LookBuilder;

class ArrowsView : public QWidget {
    Q_OBJECT
public:
    explicit ArrowsView(LookBuilder& lab, QWidget* parent = nullptr);
    ~ArrowsView() override;
    // Rebuilds the arrows from the Lab's stack.
    void compute();
    // Draws the arrows seen at a turn into a painter over a view of `size` points.
    static void draw(QPainter& p, QSizeF size, const std::vector<LabArrow>& arrows, ArrowTurn turn);

    const std::vector<LabArrow>& arrows() const { return arrows_; }
    ArrowTurn turn() const { return turn_; }
    GlassSegmented* switcher() const { return switch_; }
    QLabel* caption() const { return caption_; }
    int computations() const { return computations_; }
    // The switch chosen: the choice written, then the pitch eased to it.
    void choose(bool fromAbove);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void changeEvent(QEvent*) override;

private:
    void refreshControls();
    void recolour();
    LookBuilder& lab_;
    GlassSegmented* switch_;
    QLabel* caption_;
    QVariantAnimation* animation_;
    std::vector<LabArrow> arrows_;
    std::optional<LookStack> computedFor_;
    ArrowTurn turn_;
    std::optional<QPointF> press_;
    std::optional<ArrowTurn> start_;
    int computations_ = 0;
};

}  // namespace k58
