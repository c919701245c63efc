/*
 * Slides panes in and out within a frame that clips them, fades single widgets, and hands an
 * animation length to code called during a model change. setShown stores the target and the full
 * extent, then applies the end state at once or starts anim_. Each tick goes through apply(),
 * which derives the frame's size, opacity and visibility from one share between 0 and 1.
 * resizeEvent then places the full-size content inside the frame.
 */
#include "ui/controls/pane_motion.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>

#include <algorithm>
#include <cmath>

namespace k58 {

namespace {

bool onScreen(const QWidget* w) {
    const QWidget* window = w->window();
    return window && window->isVisible() && !window->isMinimized();
}

// A fade's opacity effect, present only while it runs: an effect left on a pane would
// render the whole pane through a pixmap on every repaint.
QGraphicsOpacityEffect* fadeEffect(QWidget* w) {
    if (auto* e = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect())) return e;
    auto* e = new QGraphicsOpacityEffect(w);
    w->setGraphicsEffect(e);
    return e;
}

}  // namespace

namespace {
int currentAnimation = 0;  // the window's thread only
}  // namespace

void withAnimation(int ms, const std::function<void()>& change) {
    // Restore puts the outer value back even if change throws, so calls nest: inside 200 an inner
    // 0 holds for its own change, then 200 returns.
    const int outer = currentAnimation;
    currentAnimation = ms;
    struct Restore {
        int ms;
        ~Restore() { currentAnimation = ms; }
    } restore{outer};
    change();
}

int animationMs() { return currentAnimation; }

double paneEase(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(t);
}

SlideFrame::SlideFrame(QWidget* content, Qt::Edge edge, QWidget* parent) : QWidget(parent), content_(content), edge_(edge) {
    content_->setParent(this);
    if (vertical()) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        content_->installEventFilter(this);
    } else {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    }
    anim_.setStartValue(0.0);
    anim_.setEndValue(1.0);
    // The clock runs linearly because paneEase does the easing; both together would ease twice. A
    // hide begun at a share of 0.4 stands at 0.4 + (0 - 0.4) * 0.5 = 0.2 halfway.
    anim_.setEasingCurve(QEasingCurve::Linear);
    connect(&anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        double from = anim_.property("from").toDouble();
        apply(from + ((shown_ ? 1.0 : 0.0) - from) * paneEase(v.toDouble()));
    });
    connect(&anim_, &QVariantAnimation::finished, this, [this] {
        apply(shown_ ? 1 : 0);
        setGraphicsEffect(nullptr);
    });
    hide();
    apply(0);
}

int SlideFrame::ownSize() const {
    // A frame that has no width yet uses the content's hinted width, since the height may depend
    // on it.
    int w = width() > 0 ? width() : content_->sizeHint().width();
    int h = content_->hasHeightForWidth() ? content_->heightForWidth(w) : content_->sizeHint().height();
    return std::max(h, content_->minimumHeight());
}

void SlideFrame::followSize() {
    // A row whose bars change keeps its own height.
    if (!followContent_) return;
    width_ = std::max(ownSize(), 0);
    // During a slide the new extent is left to the next tick, which multiplies its share by
    // width_.
    if (!moving()) apply(shown_ ? 1 : 0);
}

bool SlideFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && event->type() == QEvent::LayoutRequest) followSize();
    return QWidget::eventFilter(watched, event);
}

bool SlideFrame::event(QEvent* event) {
    // The content's own limits changed: the request comes to its parent.
    if (event->type() == QEvent::LayoutRequest) followSize();
    return QWidget::event(event);
}

void SlideFrame::setShown(bool shown, int size, int ms) {
    bool changed = shown != shown_;
    shown_ = shown;
    followContent_ = vertical() && size < 0;
    width_ = std::max(followContent_ ? ownSize() : size, 0);
    // A fixed width keeps the column from being laid out again at every step of the slide.
    if (!vertical()) content_->setFixedWidth(width_);
    if (!changed) {
        // A new width (a dragged edge, a resized window) is taken at once.
        if (!moving()) apply(shown_ ? 1 : 0);
        return;
    }
    // share_ keeps the last tick's value, so a reversal continues from there. Stopping midway does
    // not emit finished, which is why the instant path below removes the effect itself.
    anim_.stop();
    if (!onScreen(this) || ms <= 0) {
        setGraphicsEffect(nullptr);
        apply(shown_ ? 1 : 0);
        return;
    }
    anim_.setProperty("from", share_);
    anim_.setDuration(ms);
    // The effect has to exist before apply(), which writes the opacity into it.
    fadeEffect(this);
    apply(share_);  // a pane coming in is there from the first frame
    anim_.start();
}

void SlideFrame::apply(double share) {
    share_ = share;
    // At rest out of sight the pane itself is hidden too, so that it does no work.
    content_->setVisible(shown_ || share > 0);
    if (share <= 0 && !shown_) {
        hide();
        if (vertical()) setFixedHeight(0);
        else setFixedWidth(0);
        return;
    }
    int w = int(std::lround(width_ * share));
    if (vertical()) setFixedHeight(w);
    else setFixedWidth(w);
    if (auto* e = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect())) e->setOpacity(share);
    show();
    // Called directly because an unchanged frame size sends no resize event, though width_ may
    // differ; the handler does not read its argument, so null will do.
    resizeEvent(nullptr);
}

void SlideFrame::resizeEvent(QResizeEvent*) {
    if (vertical()) {
        int y = edge_ == Qt::TopEdge ? height() - width_ : 0;
        content_->setGeometry(0, y, width(), width_);
        return;
    }
    // A left column of 300 uncovered to 120 gets x = -180 and shows its right-hand 120; a right
    // column stays at 0 and shows its left part.
    int x = edge_ == Qt::LeftEdge ? width() - width_ : 0;
    content_->setGeometry(x, 0, width_, height());
}

void fadeWidget(QWidget* w, bool shown, int ms) {
    auto* running = w->findChild<QPropertyAnimation*>(QStringLiteral("fade"), Qt::FindDirectChildrenOnly);
    if (running) {
        running->stop();
        running->deleteLater();
    }
    // A widget whose fade-out was interrupted is still visible, so a request to show it ends here
    // at full opacity.
    if (!onScreen(w) || ms <= 0 || w->isVisible() == shown) {
        w->setGraphicsEffect(nullptr);
        w->setVisible(shown);
        return;
    }
    QGraphicsOpacityEffect* e = fadeEffect(w);
    auto* a = new QPropertyAnimation(e, "opacity", w);
    a->setObjectName(QStringLiteral("fade"));
    a->setDuration(ms);
    a->setEasingCurve(QEasingCurve::InOutQuad);
    a->setStartValue(shown ? 0.0 : e->opacity());
    a->setEndValue(shown ? 1.0 : 0.0);
    if (shown) w->show();
    QPointer<QWidget> guard(w);
    QObject::connect(a, &QPropertyAnimation::finished, w, [guard, shown, a] {
        if (!guard) return;
        // Hiding comes before the effect is removed, or the widget could flash at full opacity.
        if (!shown) guard->hide();
        guard->setGraphicsEffect(nullptr);
        a->deleteLater();
    });
    a->start();
}

}  // namespace k58
