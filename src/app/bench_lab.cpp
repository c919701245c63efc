/*
 * Times the Lab window's response to scripted edits and prints one BENCH line per finished run.
 * benchLab fills a shared LabRun and returns; the rest happens in zero or short timers on the
 * event loop, whose callbacks pass the run along. Once the first pictures are in, the key picks
 * one of three run functions, each handing stepLoop a step to time and a closing action. Steps
 * push their times into the run, and finishBenchLab sums them up.
 */
#include "app/bench_lab.h"

#include "app/bench_drag.h"
#include "looks/ingredient.h"
#include "looks/look_builder.h"
#include "model/model_state.h"
#include "model/lab_model.h"
#include "ui/lab/builder_stage.h"
#include "ui/lab/lab_rules.h"
#include "ui/lab/lab_window.h"
#include "ui/lab/layer_list_model.h"
#include "ui/lab/layers_column.h"
#include "ui/lab/proof_board.h"

#include <QApplication>
#include <QListView>
#include <QPointer>
#include <QTimer>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace k58 {

namespace {

using ClockBenchLab = std::chrono::steady_clock;
// Counted from the end of a step, so the real period is 8 ms plus what the step itself took.
constexpr int kStepIntervalMsBenchLab = 8;
constexpr auto kReadyWithin = std::chrono::seconds(30);

double ms(ClockBenchLab::time_point a, ClockBenchLab::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

LabWindow* labWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* lab = qobject_cast<LabWindow*>(w)) return lab;
    return nullptr;
}

// The state of one run, kept alive by the callbacks that capture it. Model and window are guarded
// pointers that turn null when their object is destroyed, which the timer functions test before
// going on.
struct LabRun {
    QPointer<ModelState> model;
    QPointer<LabWindow> window;
    std::string key;
    int steps = 0;
    bool quit = false;
    int step = 0;
    std::vector<double> latency;
    int boardsShown = 0;
    ClockBenchLab::time_point lastWrite;
    // Set by the proof run alone, once a picture arrives after the last step has begun; while
    // empty, the proof line prints -1.
    std::optional<double> settled;
    qint64 lastAfter = 0;
};

void finishBenchLab(const std::shared_ptr<LabRun>& run, const std::string& extra) {
    const DragTimes t = summariseIntervals(run->latency);
    std::printf("BENCH %s %d steps: median %.2f ms, p90 %.2f ms, max %.2f ms%s\n", run->key.c_str(), run->steps,
                t.median, t.p90, t.max, extra.c_str());
    std::fflush(stdout);
    if (run->quit) {
        // _Exit runs no destructors or exit handlers and need not flush open streams, so they are
        // flushed by hand first.
        std::fflush(nullptr);
        std::_Exit(0);
    }
}

// Polls every 20 ms until `ready` holds or the time is up, then runs `then`. Each wait is a
// timer of its own, so nothing holds itself and a quit in the middle frees the run.
void pollUntil(const std::shared_ptr<LabRun>& run, std::function<bool()> ready, std::function<void()> then,
               ClockBenchLab::time_point deadline) {
    if (!run->model) return;
    // Passing the deadline also runs `then`, so it must cope with a condition that never came
    // true.
    if (ready() || ClockBenchLab::now() > deadline) {
        then();
        return;
    }
    // The lambda is not mutable, so its captured functions are const and the next poll gets
    // copies. With the model as context, the timer dies with it.
    QTimer::singleShot(20, run->model.data(), [run, ready = std::move(ready), then = std::move(then), deadline] {
        pollUntil(run, ready, then, deadline);
    });
}

// Fixes the deadline once for the whole wait. The zero timer puts even the first check after the
// caller has returned to the event loop.
void whenReady(const std::shared_ptr<LabRun>& run, std::function<bool()> ready, std::function<void()> then) {
    const auto deadline = ClockBenchLab::now() + kReadyWithin;
    QTimer::singleShot(0, run->model.data(), [run, ready = std::move(ready), then = std::move(then), deadline] {
        pollUntil(run, ready, then, deadline);
    });
}

void stepOnce(const std::shared_ptr<LabRun>& run, std::function<void(int)> step, std::function<void()> done) {
    if (!run->model || !run->window) return;
    if (run->step >= run->steps) {
        done();
        return;
    }
    // The counter rises before the step's body runs: with 4 steps, step 3 already sees run->step
    // at 4. The proof run's picture handler relies on this to recognise the last step.
    step(run->step++);
    QTimer::singleShot(kStepIntervalMsBenchLab, run->model.data(),
                       [run, step = std::move(step), done = std::move(done)] { stepOnce(run, step, done); });
}

void stepLoop(const std::shared_ptr<LabRun>& run, std::function<void(int)> step, std::function<void()> done) {
    QTimer::singleShot(0, run->model.data(),
                       [run, step = std::move(step), done = std::move(done)] { stepOnce(run, step, done); });
}

void proofRun(const std::shared_ptr<LabRun>& run) {
    LookBuilder& lab = run->model->labModel().builder();
    LookBuilderView* view = run->window->view();
    ProofGrid* grid = view->stage()->proofBoard()->grid();
    chooseLabMode(lab, LookBuilder::Mode::proof);
    auto boardReady = [run] {
        const LookBuilder& b = run->model->labModel().builder();
        return !b.rendering() && !b.proof().empty() && !b.proof().front().after.isNull();
    };
    whenReady(run, boardReady, [run, grid] {
        LookBuilder& b = run->model->labModel().builder();
        const Uuid top = b.stack().layers.back().id;
        QObject::connect(&b, &LookBuilder::changed, grid, [run, grid](LookBuilder::Change c) {
            const LookBuilder& lab = run->model->labModel().builder();
            // Passes over other kinds of change, and pictures announced while a render is still
            // going or with no proof to show.
            if (c != LookBuilder::Change::pictures || lab.rendering() || lab.proof().empty()) return;
            const qint64 key = lab.proof().front().after.cacheKey();
            // An unchanged cache key means the same picture as last time, which must not count as
            // another board shown.
            if (key == run->lastAfter) return;
            run->lastAfter = key;
            grid->repaint();
            ++run->boardsShown;
            if (run->step >= run->steps) run->settled = ms(run->lastWrite, ClockBenchLab::now());
        });
        stepLoop(
            run,
            [run, grid, top](int i) {
                const auto t0 = ClockBenchLab::now();
                run->lastWrite = t0;
                // The strength swings around 50 within 20 to 80, starting at 50 for step 0.
                run->model->labModel().builder().updateLayer(top, "Strength",
                                                  [i](LookLayer& l) { l.amount = dragValue(i, 0, 100); });
                // repaint() paints before it returns, where update() would only queue it, so the
                // time taken next includes the paint.
                grid->repaint();
                run->latency.push_back(ms(t0, ClockBenchLab::now()));
            },
            [run] {
                // The last step's render may still be under way, so the line waits for `settled`,
                // or for the time limit.
                whenReady(run, [run] { return run->settled.has_value(); }, [run] {
                    char extra[160];
                    std::snprintf(extra, sizeof extra, " to the painted board; %d renders shown; the last shown %.0f ms after the last step",
                                  run->boardsShown, run->settled.value_or(-1));
                    finishBenchLab(run, extra);
                });
            });
    });
}

void modesRun(const std::shared_ptr<LabRun>& run) {
    BuilderStage* stage = run->window->view()->stage();
    // Shared because the step and the closing action are separate functions, copied from timer to
    // timer, that must see the same lists. One slot per mode.
    auto perMode = std::make_shared<std::array<std::vector<double>, 4>>();
    stepLoop(
        run,
        [run, stage, perMode](int i) {
            const std::size_t m = std::size_t(i) % labModes.size();
            const auto t0 = ClockBenchLab::now();
            chooseLabMode(run->model->labModel().builder(), labModes[m]);
            stage->repaint();
            const double took = ms(t0, ClockBenchLab::now());
            run->latency.push_back(took);
            (*perMode)[m].push_back(took);
        },
        [run, perMode] {
            std::string extra = " from choosing a mode to the painted stage; medians";
            for (std::size_t m = 0; m < labModes.size(); ++m) {
                char part[64];
                std::snprintf(part, sizeof part, "%s %s %.2f ms", m ? "," : "", LookBuilder::title(labModes[m]),
                              summariseIntervals((*perMode)[m]).median);
                extra += part;
            }
            finishBenchLab(run, extra);
        });
}

void rowsRun(const std::shared_ptr<LabRun>& run) {
    LayerList* list = run->window->view()->layers()->list();
    stepLoop(
        run,
        [run, list](int i) {
            LayerListModel* m = list->model();
            // Both ids are read before the clock starts. With rows A B C, step 0 drops C at the
            // top (C A B) and step 1 drops it past the end (A B C), so every second step restores
            // the order.
            const Uuid bottom = m->rows().back().id;
            const Uuid top = m->rows().front().id;
            const auto t0 = ClockBenchLab::now();
            if (i % 2 == 0) m->dropRow(bottom, 0);
            else m->dropRow(top, m->rowCount());
            // A list view draws its rows on its viewport, so that is the widget to repaint.
            list->view()->viewport()->repaint();
            run->latency.push_back(ms(t0, ClockBenchLab::now()));
        },
        [run] { finishBenchLab(run, " from a row's drop to the painted list"); });
}

}  // namespace

bool isLabBenchKey(const std::string& key) { return key == "lab-proof" || key == "lab-modes" || key == "lab-rows"; }

void benchLab(ModelState& model, int steps, const std::string& key, bool quit) {
    auto run = std::make_shared<LabRun>();
    run->model = &model;
    run->window = labWindow();
    run->key = key;
    // At least four steps, so that each of the four modes gets a time for its median.
    run->steps = std::max(steps, 4);
    run->quit = quit;
    if (!run->window) {
        std::printf("BENCH %s: no Lab window\n", key.c_str());
        std::fflush(stdout);
        return;
    }
    model.labModel().openLookBuilderFromPhoto();
    LookBuilder& lab = model.labModel().builder();
    // Layers are added in this order; an id that matches no ingredient adds none.
    for (const char* id : {"matte", "teal-orange", "wash"})
        for (const Ingredient& i : Ingredient::all())
            if (i.id == id) lab.add(i);
    run->window->present();
    // Waits for the opening render to end, so that it does not weigh on the first steps.
    whenReady(run, [run] { return !run->model->labModel().builder().before().isNull() && !run->model->labModel().builder().rendering(); },
              [run] {
                  if (run->key == "lab-proof") proofRun(run);
                  else if (run->key == "lab-modes") modesRun(run);
                  else rowsRun(run);
              });
}

}  // namespace k58
