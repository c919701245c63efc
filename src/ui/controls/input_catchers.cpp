#include "ui/controls/input_catchers.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWheelEvent>
#include <QWindow>

#include <cmath>

namespace k58 {

SwipeEvent swipeEvent(const QWheelEvent& e) {
    SwipeEvent s;
    s.precise = !e.pixelDelta().isNull();
    QPointF d = s.precise ? QPointF(e.pixelDelta()) : QPointF(e.angleDelta()) / 8.0;
    s.dx = d.x();
    s.dy = d.y();
    switch (e.phase()) {
        case Qt::ScrollBegin: s.phase = SwipeEvent::Phase::began; break;
        case Qt::ScrollUpdate: s.phase = SwipeEvent::Phase::changed; break;
        case Qt::ScrollEnd: s.phase = SwipeEvent::Phase::ended; break;
        case Qt::ScrollMomentum: s.momentum = true; break;
        default: break;
    }
    s.time = std::chrono::steady_clock::now();
    return s;
}

bool SwipeTracker::handle(const SwipeEvent& e, const std::function<void()>& next,
                          const std::function<void()>& previous) {
    if (!e.precise) return false;
    using P = SwipeEvent::Phase;
    if (e.phase == P::began || (e.phase == P::none && !e.momentum && last_ != decltype(last_){} &&
                                e.time - last_ > pause)) {
        carry_ = 0;
        fired_ = false;
    }
    if (e.phase == P::none || e.phase == P::began || e.phase == P::changed) last_ = e.time;
    if (e.phase == P::ended || e.phase == P::cancelled) {
        carry_ = 0;
        fired_ = false;
        return false;
    }
    if (e.momentum) return fired_;
    if (!(std::fabs(e.dx) > 1.2 * std::fabs(e.dy))) return false;
    carry_ += e.dx;
    if (fired_ || !(std::fabs(carry_) > distance)) return true;
    fired_ = true;
    if (carry_ < 0) {
        if (next) next();
    } else if (previous) {
        previous();
    }
    return true;
}

bool SpaceToPanState::key(Key key, bool allowed, bool modifiers) {
    switch (key) {
        case Key::up:
            if (!held_) return false;
            held_ = false;
            return true;
        case Key::repeat:
        case Key::down:
            if (held_) return true;
            if (key == Key::repeat || !allowed || modifiers) return false;
            held_ = true;
            return true;
    }
    return false;
}

bool textHasFocus() {
    QWidget* w = QApplication::focusWidget();
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w);
}

SpaceToPan::SpaceToPan(QObject* parent) : QObject(parent) {}

SpaceToPan::~SpaceToPan() { stop(); }

void SpaceToPan::start(std::function<bool()> active) {
    active_ = std::move(active);
    if (started_ || !qApp) return;
    started_ = true;
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s != Qt::ApplicationActive) setHeld(false);
    });
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { setHeld(false); });
}

void SpaceToPan::stop() {
    if (started_ && qApp) {
        qApp->removeEventFilter(this);
        disconnect(qApp, nullptr, this, nullptr);
    }
    started_ = false;
    setHeld(false);
}

void SpaceToPan::setHeld(bool held) {
    if (state_.held() == held) return;
    if (!held) state_.clear();
    Q_EMIT heldChanged(held);
}

bool SpaceToPan::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    // A key event reaches the filter once per widget up the chain; judge it at the window.
    if (!watched->isWindowType()) return false;
    auto* k = static_cast<QKeyEvent*>(event);
    if (k->key() != Qt::Key_Space) return false;
    bool before = state_.held();
    SpaceToPanState::Key key = event->type() == QEvent::KeyRelease
                                   ? (k->isAutoRepeat() ? SpaceToPanState::Key::repeat : SpaceToPanState::Key::up)
                                   : (k->isAutoRepeat() ? SpaceToPanState::Key::repeat : SpaceToPanState::Key::down);
    bool allowed = !textHasFocus() && (!active_ || active_());
    bool mods = k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    bool taken = state_.key(key, allowed, mods);
    if (state_.held() != before) Q_EMIT heldChanged(state_.held());
    return taken;
}

}  // namespace k58
