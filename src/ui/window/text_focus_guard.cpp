#include "ui/window/text_focus_guard.h"

#include "ui/commands/menu_bar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace k58 {

namespace {

bool isTextField(QWidget* w) { return w && w == focusedTextField(); }

}  // namespace

TextFocusGuard::TextFocusGuard(QWidget* window) : QObject(window), window_(window) {
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (!old || !isTextField(now) || now->window() != window_) return;
        // The widget that had the focus went away: the focus moved on by itself.
        if (old->isVisible() && old->isEnabled()) return;
        QPointer<QWidget> f(now);
        QMetaObject::invokeMethod(
            this, [this, f] { if (f && f->hasFocus()) release(f); }, Qt::QueuedConnection);
    });
}

TextFocusGuard::~TextFocusGuard() {
    if (qApp) qApp->removeEventFilter(this);
}

QWidget* TextFocusGuard::field() const {
    QWidget* f = focusedTextField();
    return f && window_ && f->window() == window_ ? f : nullptr;
}

void TextFocusGuard::release(QWidget* f) {
    // The window keeps the keyboard, so the menu bar's keys match again.
    f->clearFocus();
}

bool TextFocusGuard::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier) break;
            QWidget* f = field();
            if (!f || watched != f) break;
            // After the field has had its Escape (a completer or an open value field closes first).
            QPointer<QWidget> p(f);
            QMetaObject::invokeMethod(
                this, [this, p] { if (p && p->hasFocus()) release(p); }, Qt::QueuedConnection);
            break;
        }
        case QEvent::MouseButtonPress: {
            auto* w = qobject_cast<QWidget*>(watched);
            if (!w || !w->isWidgetType() || w->window() != window_) break;
            QWidget* f = field();
            if (f && w != f && !f->isAncestorOf(w)) release(f);
            break;
        }
        default: break;
    }
    return false;
}

}  // namespace k58
