/*
 * Plays scripts of starts, stops, presses and releases against a throttle on a hand-driven clock
 * and compares the exact milliseconds at which its action ran. Every script gets a fresh
 * scheduler, hold and throttle, so its times count from zero. A second test covers what such a
 * script does not show: the pending state, a delay given to a single start, a throttle destroyed
 * while it still owes a firing, and an action that starts its own throttle.
 */
#include "platform/throttle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace k58;
using namespace std::chrono_literals;

namespace {

// One step of a script on the hand-driven clock: at `at` ms, start ('s'), stop ('x'),
// press the hold ('p') or release it ('r').
struct Event {
    // Counted from the script's beginning, not from the event before, so events must stand in time
    // order; several may share a time.
    int at;
    char what;
};

struct Case {
    std::string what;
    Throttle::Mode mode;
    int delay;
    int rest;
    std::vector<Event> events;
    std::vector<int> fires;  // the times the action ran
    int until = 2000;        // the clock is run to here
};

std::vector<int> play(const Case& c) {
    ManualScheduler scheduler;
    Hold hold;
    std::vector<int> fired;
    auto now = [&] {
        return int(std::chrono::duration_cast<Millis>(scheduler.now().time_since_epoch()).count());
    };
    // Declared last, so it is destroyed first, while the scheduler, the hold and the list it was
    // given still exist.
    Throttle throttle(scheduler, Millis(c.delay), c.mode, [&] { fired.push_back(now()); }, &hold, Millis(c.rest));
    for (const Event& e : c.events) {
        // Whatever falls due up to and including e.at fires before the event itself is applied.
        scheduler.advance(Millis(e.at - now()));
        switch (e.what) {
            case 's': throttle.start(); break;
            case 'x': throttle.stop(); break;
            case 'p': hold.press(); break;
            case 'r': hold.release(); break;
        }
    }
    scheduler.advance(Millis(c.until - now()));
    return fired;
}

}  // namespace

// In the released mode a firing needs both its delay over and the hold up. With a delay of 180 and
// a rest of 60, a start at 10 is due at 190; held until 900, it fires at 960. A press at 930
// breaks that rest, and a release at 1200 gives 1260.
TEST(Throttle, EachModeFiresWhenItSays) {
    using M = Throttle::Mode;
    // In the first active mode, the start at 0 fires at once, those at 10 and 20 share one firing
    // at 100, the start at 150 is owed at 200 and the one at 260 at 300.
    const std::vector<Case> cases{
        {"postpone: once, a delay after the last start", M::postpone, 450, 0,
         {{0, 's'}, {100, 's'}, {300, 's'}}, {750}},
        {"postpone: separate bursts fire separately", M::postpone, 100, 0, {{0, 's'}, {500, 's'}}, {100, 600}},
        {"postpone: a stop drops the firing", M::postpone, 100, 0, {{0, 's'}, {50, 'x'}}, {}},
        {"postpone ignores the hold", M::postpone, 100, 0, {{0, 'p'}, {0, 's'}}, {100}},
        {"first active: at once, then once per delay while starts come", M::firstActive, 100, 0,
         {{0, 's'}, {10, 's'}, {20, 's'}, {150, 's'}, {260, 's'}}, {0, 100, 200, 300}},
        {"first active: a lone start fires once", M::firstActive, 100, 0, {{0, 's'}}, {0}},
        {"first active: after a quiet interval, at once again", M::firstActive, 100, 0,
         {{0, 's'}, {250, 's'}}, {0, 250}},
        {"first active: a stop drops the owed one", M::firstActive, 100, 0, {{0, 's'}, {10, 's'}, {20, 'x'}}, {0}},
        {"when released, without a hold: as postpone", M::whenReleased, 180, 0, {{0, 's'}, {100, 's'}}, {280}},
        {"when released: waits for the release", M::whenReleased, 180, 0,
         {{0, 'p'}, {10, 's'}, {900, 'r'}}, {900}},
        {"when released: the rest follows the release", M::whenReleased, 180, 60,
         {{0, 'p'}, {10, 's'}, {900, 'r'}}, {960}},
        {"when released: held again within the rest, waits again", M::whenReleased, 180, 60,
         {{0, 'p'}, {10, 's'}, {900, 'r'}, {930, 'p'}, {1200, 'r'}}, {1260}},
        {"when released: a release before the delay changes nothing", M::whenReleased, 180, 60,
         {{0, 'p'}, {10, 's'}, {50, 'r'}}, {190}},
        {"when released: a start while waiting times anew", M::whenReleased, 180, 0,
         {{0, 'p'}, {10, 's'}, {400, 's'}, {500, 'r'}}, {580}},
        {"when released: a stop while waiting drops it", M::whenReleased, 180, 0,
         {{0, 'p'}, {10, 's'}, {400, 'x'}, {500, 'r'}}, {}},
        {"when released: a release with nothing owed fires nothing", M::whenReleased, 180, 0,
         {{0, 'p'}, {500, 'r'}}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(play(c), c.fires) << c.what;
}

TEST(Throttle, PendingTheDelayOfAStartAndADestroyedThrottle) {
    ManualScheduler scheduler;
    Hold hold;
    int fired = 0;
    {
        Throttle t(scheduler, 100ms, Throttle::Mode::whenReleased, [&] { ++fired; }, &hold);
        EXPECT_FALSE(t.isPending());
        t.start(40ms);
        EXPECT_EQ(t.delay(), 40ms);
        EXPECT_TRUE(t.isPending());
        scheduler.advance(40ms);
        EXPECT_EQ(fired, 1);
        EXPECT_FALSE(t.isPending());
        hold.press();
        t.start();
        // Long enough for the delay to be over, so only the pressed hold keeps the action back.
        scheduler.advance(100ms);
        EXPECT_TRUE(t.isPending()) << "waiting for the release";
        // Leaves a firing owed when the block ends. Were the destroyed throttle still reached by
        // the clock or by the release, fired would go past 1.
        t.start();
    }
    // The timer and the listener of a destroyed throttle do nothing.
    scheduler.advance(500ms);
    hold.release();
    EXPECT_EQ(fired, 1);

    // An action that starts its own throttle again is taken as a new request.
    std::unique_ptr<Throttle> again;
    // The count stands at 1, so runs 10, 20 and 30 ms after the start bring it to 4, and the last
    // does not start again. The pointer is declared beforehand because the action refers to it.
    again = std::make_unique<Throttle>(scheduler, 10ms, Throttle::Mode::postpone, [&] {
        if (++fired < 4) again->start();
    });
    again->start();
    scheduler.advance(100ms);
    EXPECT_EQ(fired, 4);
}
