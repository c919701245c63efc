#pragma once
// Raw input the widgets do not hand over themselves: a two-finger swipe that steps photos,
// the held Space bar that turns drags into panning, and scroll events caught for one widget.
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>

class QWidget;
class QWheelEvent;

namespace k58 {

// One scroll event as the swipe tracker reads it.
struct SwipeEvent {
    enum class Phase { none, began, changed, ended, cancelled };
    double dx = 0, dy = 0;
    bool precise = false;   // pixel deltas (a trackpad), not wheel notches
    Phase phase = Phase::none;
    bool momentum = false;  // the coasting after the fingers left
    std::chrono::steady_clock::time_point time{};
};
SwipeEvent swipeEvent(const QWheelEvent& event);

// A sideways two-finger swipe: one step per gesture once it travelled more than 70 points.
// Input stacks that report no phases (X11 smooth scrolling) end a gesture after a pause of
// 150 ms, or one swipe would be the last.
class SwipeTracker {
public:
    static constexpr double distance = 70;
    static constexpr std::chrono::milliseconds pause{150};
    // True when the event belongs to a swipe (the caller then consumes it).
    bool handle(const SwipeEvent& event, const std::function<void()>& next, const std::function<void()>& previous);
    double carry() const { return carry_; }
    bool fired() const { return fired_; }

private:
    double carry_ = 0;
    bool fired_ = false;
    std::chrono::steady_clock::time_point last_{};
};

// The Space bar held to pan: the key decisions apart from any event filter.
class SpaceToPanState {
public:
    enum class Key { down, repeat, up };
    // Whether the key event is taken; `allowed` is false while a text field has focus or
    // panning is not possible, `modifiers` true with Control, Alt or Meta held.
    bool key(Key key, bool allowed, bool modifiers);
    void clear() { held_ = false; }
    bool held() const { return held_; }

private:
    bool held_ = false;
};

// The application-wide Space watcher of a zoomed view: started while the view shows,
// cleared when the application or the focused window changes (a sheet may take the key-up).
class SpaceToPan : public QObject {
    Q_OBJECT
public:
    explicit SpaceToPan(QObject* parent = nullptr);
    ~SpaceToPan() override;
    void start(std::function<bool()> active);
    void stop();
    bool held() const { return state_.held(); }

Q_SIGNALS:
    void heldChanged(bool held);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setHeld(bool held);
    SpaceToPanState state_;
    std::function<bool()> active_;
    bool started_ = false;
};

// Whether a text field has keyboard focus (the arrow keys and Space then belong to it).
bool textHasFocus();

}  // namespace k58
