#include "app/bench_drag.h"

#include "app/bench_lab.h"

#include "model/model_state.h"
#include "model/colour_calls.h"
#include "model/edit_model.h"
#include "export/export_queue.h"
#include "platform/files.h"
#include "model/looks_calls.h"
#include "model/masks_calls.h"
#include "model/render_model.h"
#include "model/export_calls.h"
#include "model/core_ids_rendering.h"
#include "ui/photo/photo_area.h"
#include "ui/controls/quick_control.h"

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include <time.h>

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

std::string dragLine(const std::string& key, int steps, const DragFrames& frames) {
    const DragTimes s = summariseIntervals(frames.stepLatency);
    const DragTimes f = summariseIntervals(frames.frameLatency);
    char line[320];
    std::snprintf(line, sizeof line,
                  "BENCH %s %d steps: median %.1f ms, p90 %.1f ms, max %.1f ms; %zu frames shown, frame median %.1f ms, "
                  "p90 %.1f ms",
                  key.c_str(), steps, s.median, s.p90, s.max, frames.frameLatency.size(), f.median, f.p90);
    return line;
}

std::string firstFrameLine(const std::string& key, const DragFrames& frames) {
    if (frames.frameLatency.empty()) return "BENCH " + key + " first frame: no frame shown";
    const DragTimes later = summariseIntervals({frames.frameLatency.begin() + 1, frames.frameLatency.end()});
    char line[240];
    std::snprintf(line, sizeof line, "BENCH %s first frame %.1f ms; later frames median %.1f ms, p90 %.1f ms (%zu frames)",
                  key.c_str(), frames.frameLatency.front(), later.median, later.p90, frames.frameLatency.size() - 1);
    return line;
}

std::optional<PictureDifference> pictureDifference(const QImage& a, const QImage& b, int beyond) {
    if (a.isNull() || b.isNull() || a.size() != b.size()) return std::nullopt;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    PictureDifference d;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int i = 0; i < x.width(); ++i) {
            const int m = std::max({std::abs(qRed(p[i]) - qRed(q[i])), std::abs(qGreen(p[i]) - qGreen(q[i])),
                                    std::abs(qBlue(p[i]) - qBlue(q[i]))});
            d.maxCodes = std::max(d.maxCodes, m);
            if (m > beyond) ++d.pixelsBeyond;
        }
    }
    return d;
}

namespace {

using ClockBenchDrag = std::chrono::steady_clock;

// A pointer's motion events while a slider is dragged come at about 120 a second.
constexpr int kStepIntervalMs = 8;
// How long the last value may take to reach the screen before the run gives up on it.
constexpr auto kShownWithin = std::chrono::seconds(30);
constexpr auto kSizedWithin = std::chrono::seconds(20);
// How long after the release the window may take to draw a settled frame by itself before
// the run asks for one.
constexpr int kSettledByItselfMs = 500;
// Look clicks timed, and the pause between the frame of one and the next click.
constexpr int kLookClicks = 7;
constexpr int kLookPauseMs = 120;

// FNV-1a over a picture's rows as painted.
std::uint64_t pictureDigest(const QImage& picture) {
    std::uint64_t h = 1469598103934665603ull;
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) h = (h ^ (row[x] & 0xFFFFFFu)) * 1099511628211ull;
    }
    return h;
}

double millisecondsBetween(ClockBenchDrag::time_point a, ClockBenchDrag::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The CPU time of all the process's threads so far, in milliseconds: a drag's frames cost the
// same of it on a quiet machine and a busy one, where their wall-clock intervals do not.
double processCpuMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A preview the model published, with the recipe it shows.
struct Published {
    const Image* image = nullptr;
    EditSettings settings;
    bool settled = true;  // no whole frame of it follows
    ClockBenchDrag::time_point at;
};

struct DragRun {
    QPointer<ModelState> model;
    QPointer<PhotoArea> area;
    std::string key;
    // Writes step i of the drag and gives the number it left in the edit; reads that number
    // back from a recipe.
    std::function<double(ModelState&, int)> write;
    std::function<std::optional<double>(const EditSettings&)> read;
    std::vector<double> values;  // each step's number as written
    int steps = 0;
    int previewEdge = 1600;
    // The exports behind the drag: how many, and the job once queued.
    int exportBehind = 0;
    std::optional<Uuid> exportJob;
    // How long after the settled frame the drag started, and whether the window was idle then.
    double idleAfter = 0;
    bool startedIdle = true;
    bool quit = false;
    int counter = 0;
    std::vector<ClockBenchDrag::time_point> written;  // each step's write
    double cpuAtFirstWrite = 0, cpuAtLastFrame = 0;  // the process's CPU time then (ms)
    std::vector<Published> published;        // the latest few
    int shownStep = -1;                      // the latest step a painted frame showed
    DragFrames frames;
    // Each frame shown: the window's own paint of it, and its picture's wait for that paint (ms).
    std::vector<double> paintTimes, pictureWaits;
    ClockBenchDrag::time_point lastWrite;
    // The drag's end: its last frame as painted, then the settled frame of the same edit.
    QImage lastLive;
    bool lastSettled = false;
    EditSettings lastSettings;
    bool settling = false;
    bool settleAsked = false;  // none came by itself: the run asked for a render
    ClockBenchDrag::time_point releasedAt;
    // The look clicks: the click being timed, its look and when it was made.
    bool clicking = false;
    int clicks = 0;
    std::optional<std::string> wantedLook;
    ClockBenchDrag::time_point clickedAt;
    std::vector<double> lookLatency;
    std::vector<double> lookFinished;  // to the paint of the settled frame, film included
    // Each click's first and finished pictures as painted (their digests tell a change of pixels).
    std::vector<QImage> firstPictures, finishedPictures;
    bool firstShown = false;
    EditSettings beforeLooks;
    QMetaObject::Connection onDisplay, onPaint;
};

// The model owns the run through a child object, so a quit in the middle of it frees the run;
// the timers and connections hold it only weakly.
struct DragRunOwner : QObject {
    std::shared_ptr<DragRun> run;
};

template <class F>
auto weakly(const std::shared_ptr<DragRun>& run, F f) {
    return [w = std::weak_ptr<DragRun>(run), f = std::move(f)] {
        if (const std::shared_ptr<DragRun> r = w.lock()) f(r);
    };
}

PhotoArea* photoAreaOf(ModelState& model) {
    for (QWidget* w : QApplication::allWidgets())
        if (auto* area = qobject_cast<PhotoArea*>(w); area && area->isVisible() && area->window()->isVisible()) {
            (void)model;
            return area;
        }
    return nullptr;
}

const Published* publishedOf(const DragRun& run, const Image* image) {
    for (auto it = run.published.rbegin(); it != run.published.rend(); ++it)
        if (it->image == image) return &*it;
    return nullptr;
}

// The step whose value a recipe shows: the latest written one with that value.
int stepShowing(const DragRun& run, const EditSettings& s) {
    const std::optional<double> v = run.read(s);
    if (!v) return -1;
    for (int i = int(run.values.size()) - 1; i >= 0; --i)
        if (run.values[std::size_t(i)] == *v) return i;
    return -1;
}

// How far the exports behind the drag have come.
void printExportBehind(const DragRun& run, const char* when) {
    if (!run.exportJob || !run.model) return;
    const ExportJob* job = export_calls::exportQueue(*run.model).job(*run.exportJob);
    if (!job) return;
    std::printf("BENCH export behind %s: %d of %d photos written%s\n", when, job->done, job->total,
                job->finished ? ", the export finished" : "");
    std::fflush(stdout);
}

void finish(const std::shared_ptr<DragRun>& run) {
    QObject::disconnect(run->onDisplay);
    QObject::disconnect(run->onPaint);
    // The clicks' looks leave the photo's edit: what is stored is the edit the drag left.
    if (run->model) {
        run->model->setSettings(run->beforeLooks);
        run->model->editModel().commit();
    }
    const DragTimes t = summariseIntervals(run->lookLatency), whole = summariseIntervals(run->lookFinished);
    if (run->lookLatency.empty())
        std::printf("BENCH look click: no look to click\n");
    else
        std::printf("BENCH look click: median %.1f ms; finished frame median %.1f ms, max %.1f ms (%zu clicks)\n",
                    t.median, whole.median, whole.max, run->lookFinished.size());
    // Each click in order: its times (one that waited on other work stands out) and its pictures.
    if (!run->lookFinished.empty()) {
        std::printf("BENCH look clicks (first / finished ms, picture digests):");
        for (std::size_t i = 0; i < run->lookFinished.size(); ++i)
            std::printf(" %.0f/%.0f %08x/%08x", run->lookLatency[i], run->lookFinished[i],
                        unsigned(pictureDigest(run->firstPictures[i]) & 0xFFFFFFFFu),
                        unsigned(pictureDigest(run->finishedPictures[i]) & 0xFFFFFFFFu));
        std::printf("\n");
    }
    std::fflush(stdout);
    printExportBehind(*run, "after the clicks");
    if (run->quit) std::_Exit(0);
}

void clickLook(const std::shared_ptr<DragRun>& run) {
    if (!run->model) return;
    if (run->clicks >= kLookClicks) {
        finish(run);
        return;
    }
    ++run->clicks;
    const std::optional<std::string> before = run->model->settings().lookID;
    run->clickedAt = ClockBenchDrag::now();
    run->clicking = true;
    run->firstShown = false;
    looks_calls::stepLook(*run->model, 1);
    run->wantedLook = run->model->settings().lookID;
    if (run->wantedLook == before) {  // no look to step to
        run->clicking = false;
        finish(run);
        return;
    }
    // A click whose frame never comes ends the run.
    const int click = run->clicks;
    QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(kShownWithin), run->model.data(),
                       weakly(run, [click](const std::shared_ptr<DragRun>& r) {
                           if (r->clicking && r->clicks == click) finish(r);
                       }));
}

void startLooks(const std::shared_ptr<DragRun>& run) {
    if (!run->model) return;
    run->beforeLooks = run->model->settings();
    QTimer::singleShot(kLookPauseMs, run->model.data(), weakly(run, clickLook));
}

void printEnd(const std::shared_ptr<DragRun>& run, const QImage& settled) {
    run->settling = false;
    const std::optional<PictureDifference> d = pictureDifference(run->lastLive, settled);
    if (!d) {
        std::printf("BENCH drag end: the settled frame is %dx%d, the last live one %dx%d\n", settled.width(),
                    settled.height(), run->lastLive.width(), run->lastLive.height());
    } else {
        std::printf("BENCH drag end: last live vs settled max difference %d codes (%lld pixels beyond 2 codes; "
                    "settled frame %.0f ms after the release, %s)\n",
                    d->maxCodes, d->pixelsBeyond, millisecondsBetween(run->releasedAt, ClockBenchDrag::now()),
                    run->settleAsked ? "asked for by the benchmark" : "drawn by the window itself");
    }
    std::fflush(stdout);
    startLooks(run);
}

// Asked for only once the window has no render running: a request would stop its own.
void askForSettled(const std::shared_ptr<DragRun>& run) {
    if (!run->settling || !run->model) return;
    if (run->model->renderModel().rendering()) {
        QTimer::singleShot(20, run->model.data(), weakly(run, askForSettled));
        return;
    }
    run->settleAsked = true;
    run->model->renderModel().requestRender();
}

void endDrag(const std::shared_ptr<DragRun>& run) {
    if (run->model) run->model->setSliderHeld(false);
    run->releasedAt = ClockBenchDrag::now();
    // Printed once the drag is over: a first BENCH line is the drag's own.
    std::printf("%s\n%s\nBENCH drag start: %.0f ms after the settled frame, %s\n",
                dragLine(run->key, run->steps, run->frames).c_str(), firstFrameLine(run->key, run->frames).c_str(),
                run->idleAfter, run->startedIdle ? "the window idle" : "the window still busy");
    // What the frames cost the processor, from the first write to the last value's frame: with
    // exports behind the drag, theirs too.
    if (const std::size_t shown = run->frames.frameLatency.size(); shown > 0 && run->cpuAtLastFrame > 0)
        std::printf("BENCH %s CPU: %.1f ms of the process's threads a frame shown (%zu frames, %.0f ms in all%s)\n",
                    run->key.c_str(), (run->cpuAtLastFrame - run->cpuAtFirstWrite) / double(shown), shown,
                    run->cpuAtLastFrame - run->cpuAtFirstWrite, run->exportBehind > 0 ? ", the exports' included" : "");
    // The window's share of a frame: the paint that copies the picture to the screen's
    // backing store, and the picture's wait between arriving and that paint.
    if (!run->paintTimes.empty()) {
        const DragTimes paint = summariseIntervals(run->paintTimes), wait = summariseIntervals(run->pictureWaits);
        std::printf("BENCH %s paint: median %.2f ms, p90 %.2f ms, max %.2f ms; picture waited median %.2f ms, p90 %.2f ms "
                    "(%zu frames)\n",
                    run->key.c_str(), paint.median, paint.p90, paint.max, wait.median, wait.p90, run->paintTimes.size());
    }
    std::fflush(stdout);
    printExportBehind(*run, "at the drag's end");
    if (!run->model) return;
    if (run->lastLive.isNull()) return startLooks(run);  // the last value was never shown
    if (run->lastSettled) {
        std::printf("BENCH drag end: last live vs settled max difference 0 codes (the last frame was settled)\n");
        std::fflush(stdout);
        return startLooks(run);
    }
    // The picture left on screen against the settled render of the same edit: the window's
    // own when it draws one after the release, else one the run asks for.
    run->settling = true;
    QTimer::singleShot(kSettledByItselfMs, run->model.data(), weakly(run, askForSettled));
    QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(kShownWithin), run->model.data(),
                       weakly(run, [](const std::shared_ptr<DragRun>& r) {
                           if (!r->settling) return;
                           r->settling = false;
                           std::printf("BENCH drag end: no settled frame was drawn\n");
                           std::fflush(stdout);
                           startLooks(r);
                       }));
}

void painted(const std::shared_ptr<DragRun>& run) {
    if (!run->area) return;
    const auto now = ClockBenchDrag::now();
    const Published* p = publishedOf(*run, run->area->pictureSource().get());
    if (!p) return;
    if (run->clicking) {
        if (p->at >= run->clickedAt && p->settings.lookID == run->wantedLook) {
            if (!run->firstShown) {
                run->lookLatency.push_back(millisecondsBetween(run->clickedAt, now));
                run->firstPictures.push_back(run->area->picture());
            }
            run->firstShown = true;
            // The click is done when the settled frame (the film's effects drawn) is painted.
            if (!p->settled) return;
            run->clicking = false;
            run->lookFinished.push_back(millisecondsBetween(run->clickedAt, now));
            run->finishedPictures.push_back(run->area->picture());
            QTimer::singleShot(kLookPauseMs, run->model.data(), weakly(run, clickLook));
        }
        return;
    }
    if (run->settling) {
        if (p->settled && p->at >= run->releasedAt && p->settings == run->lastSettings)
            printEnd(run, run->area->picture());
        return;
    }
    const int step = stepShowing(*run, p->settings);
    if (step <= run->shownStep) return;
    run->frames.frameLatency.push_back(millisecondsBetween(run->written[std::size_t(step)], now));
    run->paintTimes.push_back(run->area->lastPaintMs());
    run->pictureWaits.push_back(run->area->lastPictureWaitMs());
    for (int i = run->shownStep + 1; i <= step; ++i)
        run->frames.stepLatency.push_back(millisecondsBetween(run->written[std::size_t(i)], now));
    run->shownStep = step;
    if (step == run->steps - 1) {
        run->cpuAtLastFrame = processCpuMilliseconds();
        run->lastLive = run->area->picture();
        run->lastSettled = p->settled;
        run->lastSettings = p->settings;
        endDrag(run);
    }
}

void step(const std::shared_ptr<DragRun>& run) {
    if (!run->model) return;
    if (run->counter < run->steps) {
        if (run->counter == 0) run->cpuAtFirstWrite = processCpuMilliseconds();
        run->written.push_back(ClockBenchDrag::now());
        run->values.push_back(run->write(*run->model, run->counter));
        ++run->counter;
        QTimer::singleShot(kStepIntervalMs, Qt::PreciseTimer, run->model.data(), weakly(run, step));
        return;
    }
    // The last value is written: the run ends when its frame is painted, or gives up.
    QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(kShownWithin), run->model.data(),
                       weakly(run, [](const std::shared_ptr<DragRun>& r) {
                           if (r->shownStep < r->steps - 1) {
                               r->shownStep = r->steps;  // what comes later is not this drag's
                               endDrag(r);
                           }
                       }));
}

void start(const std::shared_ptr<DragRun>& run);

// Exports queued behind a drag are under way: their first photos are being rendered.
constexpr int kExportUnderWayMs = 600;

// Queues the exports behind the drag: the open photo that many times, into a folder of the
// support folder; then starts the drag once they run.
void startBehindExports(const std::shared_ptr<DragRun>& run) {
    ModelState& model = *run->model;
    const std::optional<QUrl> url = model.currentURL();
    if (!url) {
        std::printf("BENCH export behind: no open photo to export\n");
        std::fflush(stdout);
        return start(run);
    }
    const std::filesystem::path folder = supportDirectory() / "bench exports";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    export_calls::exportPhotos(model, std::vector<QUrl>(std::size_t(run->exportBehind), *url), ExportOptions{}, folder);
    for (const ExportJob& job : export_calls::exportQueue(model).jobs())
        if (!job.finished) run->exportJob = job.id;
    QTimer::singleShot(kExportUnderWayMs, run->model.data(), weakly(run, [](const std::shared_ptr<DragRun>& r) {
        const bool running = r->model && export_calls::exportQueue(*r->model).running();
        std::printf("BENCH export behind: %d photos queued, %s\n", r->exportBehind,
                    running ? "exporting as the drag starts" : "but none is being exported");
        std::fflush(stdout);
        start(r);
    }));
}

// The drag starts once the window is idle: no render running and none of the work it does
// while idle on a settled frame (the grain a drag's first frame will need), as a photographer
// who looks at the picture before reaching for a slider finds it.
void waitForIdle(const std::shared_ptr<DragRun>& run, ClockBenchDrag::time_point from) {
    if (!run->model) return;
    const RenderModel& r = run->model->renderModel();
    const bool idle = !r.rendering() && !r.makingAhead();
    if (idle || ClockBenchDrag::now() > from + kShownWithin) {
        run->idleAfter = millisecondsBetween(from, ClockBenchDrag::now());
        run->startedIdle = idle;
        if (run->exportBehind > 0) return startBehindExports(run);
        start(run);
        return;
    }
    QTimer::singleShot(20, run->model.data(),
                       weakly(run, [from](const std::shared_ptr<DragRun>& r) { waitForIdle(r, from); }));
}

void startWhenIdle(const std::shared_ptr<DragRun>& run) { waitForIdle(run, ClockBenchDrag::now()); }

// Grows the window by what the photo area lacks of width × height; returns the window's size
// asked for, or an empty size when it lacked nothing.
QSize growArea(PhotoArea* area, int width, int height) {
    const int growW = std::max(0, width - area->width()), growH = std::max(0, height - area->height());
    if (growW == 0 && growH == 0) return {};
    QWidget* window = area->window();
    const QSize asked(window->width() + growW, window->height() + growH);
    window->resize(asked);
    return asked;
}

void waitForSize(const std::shared_ptr<DragRun>& run, double edge, int width, int height, QSize asked,
                 ClockBenchDrag::time_point deadline) {
    const QImage& picture = run->area ? run->area->picture() : QImage();
    const bool sized = std::max(picture.width(), picture.height()) + 1 >= int(edge);
    if ((sized && run->model && !run->model->renderModel().rendering()) || ClockBenchDrag::now() > deadline) {
        startWhenIdle(run);
        return;
    }
    // Once the window has the size asked, the panels beside the photo may still have taken
    // part of what it grew by as they filled: grow it again by what the area lacks.
    if (run->area && run->area->window()->size() == asked)
        if (const QSize again = growArea(run->area, width, height); again.isValid()) asked = again;
    QTimer::singleShot(20, run->model.data(),
                       weakly(run, [edge, width, height, asked, deadline](const std::shared_ptr<DragRun>& r) {
                           waitForSize(r, edge, width, height, asked, deadline);
                       }));
}

// Grows the window until the preview can be previewEdge pixels long, then starts once
// a picture of that size is drawn (or the wait is over).
void sizeThenStart(const std::shared_ptr<DragRun>& run) {
    PhotoArea* area = run->area;
    const ImageRef proxy = run->model->proxy();
    if (!area || !proxy || proxy->extent().empty()) {
        startWhenIdle(run);
        return;
    }
    const double backing = area->devicePixelRatioF();
    const double aspect = double(proxy->width()) / proxy->height();
    const double edge = std::min<double>(run->previewEdge, proxy->extent().longEdge());
    const int width = int(std::ceil((aspect >= 1 ? edge : edge * aspect) / backing));
    const int height = int(std::ceil((aspect >= 1 ? edge / aspect : edge) / backing));
    const QSize asked = growArea(area, width, height);
    if (!asked.isValid()) {
        startWhenIdle(run);
        return;
    }
    waitForSize(run, edge, width, height, asked, ClockBenchDrag::now() + kSizedWithin);
}

void start(const std::shared_ptr<DragRun>& run) {
    if (!run->model) return;
    ModelState& model = *run->model;
    run->onDisplay = QObject::connect(&model, &ModelState::renderingChanged, &model,
                                      [w = std::weak_ptr<DragRun>(run)](ModelState::Prop p) {
        const std::shared_ptr<DragRun> run = w.lock();
        if (!run || p != core::display || !run->model) return;
        const ModelState& m = *run->model;
        if (!m.display() || !m.displayRendered()) return;
        run->published.push_back(
            Published{m.display().get(), m.displayRendered()->settings, m.renderModel().displaySettled(), ClockBenchDrag::now()});
        if (run->published.size() > 16) run->published.erase(run->published.begin());
    });
    if (run->area)
        run->onPaint = QObject::connect(run->area, &PhotoArea::painted, run->area, weakly(run, painted));
    if (run->area && model.display()) {
        const QImage& picture = run->area->picture();
        std::printf("preview %d\u00d7%d\n", picture.width(), picture.height());
        if (std::max(picture.width(), picture.height()) + 1 < run->previewEdge)
            std::printf("preview edge %d asked: the photo's preview is smaller, or the window could not grow\n",
                        run->previewEdge);
    }
    model.setSliderHeld(true);
    step(run);
}

}  // namespace

namespace {

// A drag of a colour pin with the Twist tool on the Colour tab: the open edit's first pin,
// or one placed on a mid skin tone when it has none.
void dragsAPin(DragRun& run, ModelState& model) {
    model.setTab(PanelTab::colour);
    colour_calls::setColourTarget(model, std::nullopt);
    if (colour_calls::targetColour(model).pins.empty()) colour_calls::addPin(model, {0.65, 0.06, 0.05}, std::nullopt);
    const ColorPin from = colour_calls::targetColour(model).pins.front();
    colour_calls::setPinTool(model, PinTool::twist);
    run.write = [from](ModelState& m, int i) {
        colour_calls::dragPin(m, from.id, from, dragValue(i, -100, 100), 0);
        for (const auto& p : colour_calls::targetColour(m).pins)
            if (p.id == from.id) return p.dH;
        return std::nan("");
    };
    run.read = [id = from.id](const EditSettings& s) -> std::optional<double> {
        for (const auto& p : s.colour.pins)
            if (p.id == id) return p.dH;
        return std::nullopt;
    };
}

// A stroke of the mask brush on the Masks tab: a new brush layer, one dab per step along a
// zigzag, each a little more than the dab spacing from the last; the number shown is the
// stroke's point count.
void paintsABrush(DragRun& run, ModelState& model) {
    masks_calls::setMaskBrushSize(model, 5);
    masks_calls::addMask(model, MaskPart::Kind::brush);  // selected, painting, on the Masks tab
    const std::optional<Uuid> part = masks_calls::selectedPartID(model);
    auto points = [part](const EditSettings& s) -> std::optional<double> {
        for (const MaskLayer& l : s.masks)
            for (const MaskPart& p : l.parts)
                if (part && p.id == *part) {
                    std::size_t n = 0;
                    for (const auto& stroke : p.strokes) n += stroke.points.size();
                    return double(n);
                }
        return std::nullopt;
    };
    run.write = [points](ModelState& m, int i) {
        masks_calls::maskPaint(m, {0.2 + 0.6 * (i % 60) / 60.0, 0.3 + 0.05 * ((i / 60) % 8)}, i == 0);
        return points(m.settings()).value_or(std::nan(""));
    };
    run.read = points;
}

// A drag of a heal spot with the retouch tool: a spot in the middle with its source beside
// it, moved to and fro one step a motion event; the number shown is the spot's x.
void dragsASpot(DragRun& run, ModelState& model) {
    if (!masks_calls::retouchMode(model)) masks_calls::toggleRetouch(model);
    masks_calls::addSpot(model, {0.5, 0.5}, Point{0.42, 0.5});
    const std::optional<Uuid> id = masks_calls::selectedSpot(model);
    auto x = [id](const EditSettings& s) -> std::optional<double> {
        for (const RetouchSpot& spot : s.spots)
            if (id && spot.id == *id) return spot.x;
        return std::nullopt;
    };
    run.write = [id, x](ModelState& m, int i) {
        EditSettings s = m.settings();
        for (RetouchSpot& spot : s.spots)
            if (id && spot.id == *id) spot.x = dragValue(i, 0.4, 0.6);
        m.setSettings(std::move(s));
        return x(m.settings()).value_or(std::nan(""));
    };
    run.read = x;
}

}  // namespace

void benchDrag(ModelState& model, int steps, const std::string& key, bool quit, int previewEdge, int exportBehind) {
    if (isLabBenchKey(key)) return benchLab(model, steps, key, quit);
    if (key == "proof") return benchProof(model, steps, quit);
    auto run = std::make_shared<DragRun>();
    if (key == "pin") {
        dragsAPin(*run, model);
    } else if (key == "brush") {
        paintsABrush(*run, model);
    } else if (key == "spot") {
        dragsASpot(*run, model);
    } else {
        const QuickControl* control = QuickControl::find(key);
        if (!control) {
            std::printf("BENCH unknown key %s\n", key.c_str());
            std::fflush(stdout);
            return;
        }
        double EditSettings::*field = control->field;
        const double lower = control->lower, upper = control->upper;
        run->write = [field, lower, upper](ModelState& m, int i) {
            EditSettings s = m.settings();
            s.*field = dragValue(i, lower, upper);
            const double v = s.*field;
            m.setSettings(std::move(s));
            return v;
        };
        run->read = [field](const EditSettings& s) -> std::optional<double> { return s.*field; };
    }
    run->key = key;
    run->model = &model;
    run->area = photoAreaOf(model);
    run->steps = std::max(steps, 4);
    run->quit = quit;
    run->previewEdge = previewEdge;
    run->exportBehind = std::max(exportBehind, 0);
    auto* owner = new DragRunOwner;
    owner->setParent(&model);
    owner->run = run;
    sizeThenStart(run);
}

}  // namespace k58
