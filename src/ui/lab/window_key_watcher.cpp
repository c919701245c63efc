#include "ui/lab/window_key_watcher.h"

#include <map>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include "looks/look_builder.h"

namespace k58 {

WindowKeyWatcher::WindowKeyWatcher(Changed changed, QWidget* parent) : QWidget(parent), changed_(std::move(changed)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    resize(0, 0);
    rewatch();
}

bool WindowKeyWatcher::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::ParentChange:
        case QEvent::Show:
        case QEvent::Hide: rewatch(); break;
        default: break;
    }
    return QWidget::event(event);
}

bool WindowKeyWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        switch (event->type()) {
            case QEvent::WindowActivate: report(true); break;
            case QEvent::WindowDeactivate:
            case QEvent::Close: report(false); break;
            default: break;
        }
    }
    // A parent moved elsewhere may have taken the watcher into another window.
    if (event->type() == QEvent::ParentChange) QTimer::singleShot(0, this, [this] { rewatch(); });
    return false;
}

void WindowKeyWatcher::report(bool key) {
    if (changed_) changed_(key);
}

void WindowKeyWatcher::rewatch() {
    // The window counts only while the watcher is shown in it (a hidden Lab is not at work).
    QWidget* now = nullptr;
    if (parentWidget() && isVisible()) now = window();
    std::vector<QPointer<QWidget>> chain;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) chain.emplace_back(w);
    const bool sameChain = chain == followed_;
    if (now == window_ && sameChain) return;
    for (const QPointer<QWidget>& w : followed_)
        if (w) w->removeEventFilter(this);
    followed_ = std::move(chain);
    for (const QPointer<QWidget>& w : followed_) w->installEventFilter(this);
    if (now == window_) return;
    const bool left = window_ != nullptr;
    window_ = now;
    if (window_) {
        report(window_->isActiveWindow());
    } else if (left && changed_) {
        // Deferred to a later turn of the event loop, and held by value: it comes even when
        // the watcher is gone by then.
        QTimer::singleShot(0, qApp, [changed = changed_] { changed(false); });
    }
}

namespace {

// Which of the Lab's watchers see a window with the keyboard, per model.
struct LabKeyState : QObject {
    explicit LabKeyState(LookBuilder* lab) : QObject(lab), lab(lab) {}
    LookBuilder* lab;
    std::map<const void*, bool> keys;
    void set(const void* watcher, bool key) {
        keys[watcher] = key;
        bool any = false;
        for (const auto& [_, k] : keys) any = any || k;
        if (any != lab->isKey()) lab->setIsKey(any);
    }
};

}  // namespace

WindowKeyWatcher* watchLabKey(LookBuilder& lab, QWidget* root) {
    auto* state = lab.findChild<LabKeyState*>(QString(), Qt::FindDirectChildrenOnly);
    if (!state) state = new LabKeyState(&lab);
    QPointer<LabKeyState> guard(state);
    auto* watcher = new WindowKeyWatcher({}, root);
    const void* id = watcher;
    watcher->setChanged([guard, id](bool key) {
        if (guard) guard->set(id, key);
    });
    // A watcher destroyed while its window was key would otherwise hold the flag up.
    QObject::connect(watcher, &QObject::destroyed, state, [guard, id] {
        if (guard) guard->set(id, false);
    });
    watcher->lower();
    watcher->show();
    return watcher;
}

}  // namespace k58
