#pragma once
// Qt's animations (slides, fades, eases) on the scheduler's hand-driven clock: while one of
// these lives, every QAbstractAnimation of the thread moves only when the test advances the
// clock, so a test checks a slide half way and at its end without waiting.
#include <QAbstractAnimation>
#include <QCoreApplication>

#include <algorithm>
#include <chrono>

#include "platform/tasks.h"

namespace k58::test {

class HandAnimations : public QAnimationDriver {
public:
    explicit HandAnimations(ManualScheduler& clock) : clock_(clock), start_(clock.now()) { install(); }
    ~HandAnimations() override { uninstall(); }

    qint64 elapsed() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - start_).count();
    }
    // Moves the clock on in frames of at most `frame` (delays falling due on the way fire),
    // the animations and the events they post following each frame.
    void run(Millis by, Millis frame = Millis(16)) {
        while (by.count() > 0) {
            // Qt registers a started animation on the next turn of the event loop.
            QCoreApplication::processEvents();
            const Millis step = std::min(by, frame);
            clock_.advance(step);
            by -= step;
            advanceAnimation();
        }
        QCoreApplication::processEvents();
    }
    // Advances frame by frame until `done` holds, at most `limit` of clock time; whether it held.
    template <class F>
    bool runUntil(F done, Millis limit = Millis(5000)) {
        for (Millis spent{0}; !done() && spent < limit; spent += Millis(16)) run(Millis(16));
        return done();
    }

private:
    ManualScheduler& clock_;
    MonotonicClock::time_point start_;
};

}  // namespace k58::test
