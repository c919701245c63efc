#pragma once
// An invisible widget that tells whether the window it sits in has the keyboard: at once
// when it comes into a window (or is shown in one), on every activation and deactivation of
// that window, false when the window closes, and one deferred false when it leaves the
// window or is hidden. Only its own window's changes are reported.
#include <functional>

#include <QPointer>
#include <QWidget>

namespace k58 {

class LookBuilder;

class WindowKeyWatcher : public QWidget {
    Q_OBJECT
public:
    using Changed = std::function<void(bool)>;
    explicit WindowKeyWatcher(Changed changed, QWidget* parent = nullptr);
    // Later reports go to the new callback; nothing is watched anew.
    void setChanged(Changed changed) { changed_ = std::move(changed); }
    // The window watched now; none outside a window or while hidden.
    QWidget* watchedWindow() const { return window_; }
    // How many objects the watcher follows (its window and the parents leading to it).
    int observations() const { return int(followed_.size()); }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rewatch();
    void report(bool key);

    Changed changed_;
    QPointer<QWidget> window_;
    std::vector<QPointer<QWidget>> followed_;
};

// Puts the Lab's watcher behind `root`: the model's isKey is true while any window holding
// a shown Lab view has the keyboard.
WindowKeyWatcher* watchLabKey(LookBuilder& lab, QWidget* root);

}  // namespace k58
