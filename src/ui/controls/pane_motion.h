#pragma once
// The panes' comings and goings: a side column slides in from its edge while fading in, and
// out the same way; the header fades. Only a shown window animates: a hidden one (and the
// first layout) takes the new state at once.
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace k58 {

// The eased share of an animation's time, ease in and out.
double paneEase(double t);

// Holds a pane at its full size and shows as much of it as the slide has uncovered, the
// pane's far side leading (a left column enters from the left edge, a bar row from the
// bottom). Side columns slide across their width, rows across their height.
class SlideFrame : public QWidget {
    Q_OBJECT
public:
    SlideFrame(QWidget* content, Qt::Edge edge, QWidget* parent = nullptr);
    // Shows or hides the pane at `size` (its width, or its height for a row; below 0: the
    // row's own height, followed as its content changes); animated over `ms` when the
    // window is on screen.
    void setShown(bool shown, int size, int ms);
    bool shownTarget() const { return shown_; }
    int targetWidth() const { return shown_ ? width_ : 0; }
    bool moving() const { return anim_.state() == QAbstractAnimation::Running; }
    QWidget* content() const { return content_; }

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool vertical() const { return edge_ == Qt::TopEdge || edge_ == Qt::BottomEdge; }
    int ownSize() const;
    void followSize();
    void apply(double share);
    QWidget* content_;
    Qt::Edge edge_;
    bool shown_ = false;
    bool followContent_ = false;
    int width_ = 0;  // the pane's full extent across the slide
    double share_ = 0;
    QVariantAnimation anim_;
};

// Runs a change of the model inside an animation of `ms`: a view that moves under the change
// asks animationMs() while it hears it (0 outside any), so the same change made elsewhere
// without one takes effect at once.
void withAnimation(int ms, const std::function<void()>& change);
int animationMs();

// Fades a widget in (shown first) or out (hidden at the end) over `ms`; at once when its
// window is not on screen.
void fadeWidget(QWidget* widget, bool shown, int ms);

}  // namespace k58
