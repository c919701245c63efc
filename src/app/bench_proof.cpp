// `--bench-drag N --bench-key proof`: soft proofing switched on and off N times on the open
// photo, each time until the new frame is shown; the times from the switch to the frame.
#include "app/bench_drag.h"

#include "model/core_calls.h"
#include "model/core_calls_rendering.h"
#include "model/model_handle.h"
#include "model/print_model.h"
#include "model/render_model.h"
#include "model/studio_calls.h"
#include "print/printer_profiles.h"

#include <QPointer>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace k58 {

// Sets up the switches and returns; the timing runs in later timer events. Each timeout checks
// whether the new frame is there, records the interval and makes the next switch. An even count
// leaves proofing as it was at the start, an odd one reversed, if nothing else switches it.
void benchProof(ModelState& model, int steps, bool quit) {
    const ProofSettings& proof = studio_calls::proof(model);
    const auto path = SoftProof::profileToProofWith(proof.profilePath, proof.added);
    if (!path) {
        std::printf("BENCH proof: no printer profile (add one, or give --proof-profile)\n");
        std::fflush(stdout);
        if (quit) std::_Exit(0);
        return;
    }
    ProofSettings s = studio_calls::proof(model);
    s.profilePath = path;
    studio_calls::setProof(model, s);
    using Clock = std::chrono::steady_clock;
    struct Run {
        int left = 0;
        int shownCount = 0;
        Clock::time_point started;
        std::vector<double> ms;
        bool quit = false;
    };
    // The timer's handler outlives this call; it and toggle hold copies of one pointer to the same
    // counters.
    auto run = std::make_shared<Run>();
    // With at least two switches the list of times is not empty when front() is read.
    run->left = std::max(steps, 2);
    run->quit = quit;
    ModelHandle m(model);
    auto* timer = new QTimer(core_calls::object(model));
    timer->setInterval(1);
    auto toggle = [m, run] {
        // The count and time are taken before the switch, so a frame that comes quickly still
        // counts as new.
        run->shownCount = core_calls::renderCount(*m);
        run->started = Clock::now();
        studio_calls::setProofing(*m, !studio_calls::proofing(*m));
    };
    QObject::connect(timer, &QTimer::timeout, core_calls::object(model), [m, run, timer, toggle] {
        if (!m) return timer->stop();
        // A changed count alone is not enough: a render still in progress postpones the reading to
        // a later tick.
        if (core_calls::renderCount(*m) == run->shownCount || core_calls::renderModel(*m).rendering()) return;
        run->ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - run->started).count());
        if (--run->left > 0) return toggle();
        timer->stop();
        const DragTimes t = summariseIntervals(run->ms);
        std::printf("BENCH proof %zu switches: median %.1f ms, p90 %.1f ms, max %.1f ms (the first, with the cube made, %.1f ms)\n",
                    run->ms.size(), t.median, t.p90, t.max, run->ms.front());
        // _Exit runs no cleanup and need not write buffered output, so the flush has to come
        // first.
        std::fflush(stdout);
        if (run->quit) std::_Exit(0);
    });
    toggle();
    timer->start();
}

}  // namespace k58
