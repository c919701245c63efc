#include "app/bench_drag.h"

#include "model/app_model.h"
#include "model/slider_hover.h"
#include "ui/quick_control.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace k58 {

DragTimes summariseIntervals(std::vector<double> v) {
    DragTimes t;
    if (v.empty()) return t;
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    t.median = v[n / 2];
    t.p90 = v[std::min(n - 1, std::size_t(std::floor(0.9 * double(n))))];
    t.max = v.back();
    return t;
}

double dragValue(int step, double lower, double upper) {
    return std::sin(step / 5.0) * (upper - lower) * 0.3 + (lower + upper) * 0.5;
}

namespace {

using Clock = std::chrono::steady_clock;

struct DragRun {
    QPointer<AppModel> model;
    const QuickControl* control = nullptr;
    int steps = 0;
    bool quit = false;
    int counter = 0;
    std::vector<double> intervals;
    Clock::time_point previous, start;
};

void step(const std::shared_ptr<DragRun>& run) {
    auto now = Clock::now();
    if (run->counter > 0) run->intervals.push_back(std::chrono::duration<double, std::milli>(now - run->previous).count());
    run->previous = now;
    if (!run->model) return;
    if (run->counter < run->steps) {
        EditSettings s = run->model->settings();
        s.*(run->control->field) = dragValue(run->counter, run->control->lower, run->control->upper);
        run->model->setSettings(std::move(s));
        ++run->counter;
        QTimer::singleShot(1, run->model.data(), [run] { step(run); });
        return;
    }
    SliderHover::shared().endDrag();
    DragTimes t = summariseIntervals(run->intervals);
    double total = std::chrono::duration<double>(now - run->start).count();
    std::printf("BENCH %s %d steps: median %.1f ms, p90 %.1f ms, max %.1f ms, total %.2f s\n",
                run->control->key.c_str(), run->steps, t.median, t.p90, t.max, total);
    std::fflush(stdout);
    if (run->quit) std::_Exit(0);
}

}  // namespace

void benchDrag(AppModel& model, int steps, const std::string& key, bool quit) {
    const QuickControl* control = QuickControl::find(key);
    if (!control) {
        std::printf("BENCH unknown key %s\n", key.c_str());
        std::fflush(stdout);
        return;
    }
    auto run = std::make_shared<DragRun>();
    run->model = &model;
    run->control = control;
    run->steps = std::max(steps, 4);
    run->quit = quit;
    SliderHover::shared().beginDrag();
    run->previous = run->start = Clock::now();
    step(run);
}

}  // namespace k58
