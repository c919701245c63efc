// The pictures of a look pack: every look shown on the seller's own photos. The samples are
// decoded once, the looks' pictures are made several looks at a time, and each look's slider
// video is encoded on threads of its own while the next looks render.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <thread>

#include "looks/pack_readme.h"
#include "packs/look_pack_steps.h"
#include "packs/look_sample.h"
#include "packs/promo.h"
#include "engine/render_ops.h"
#include "platform/name_text.h"
#include "platform/error.h"
#include "platform/parallel.h"

namespace fs = std::filesystem;

namespace k58::LookPack::detail {

namespace {

constexpr int sampleLongEdge = 1800;
const QSize tileSize{900, 1125};

// A square photo counts as landscape and gets the 2048 by 1365 box.
QSize boxFor(const Image& image) {
    return image.height() <= image.width() ? QSize(2048, 1365) : QSize(1365, 2048);
}

std::string numbered(int number, const std::string& rest) {
    char digits[16];
    // Two digits is the least width, which keeps the files in order by name up to 99: 7 gives
    // "07", 120 gives "120".
    std::snprintf(digits, sizeof digits, "%02d", number);
    return digits + std::string(" \u2013 ") + rest;
}

// What the looks share of one photo: filled once by prepare, then just read by the look threads.
// No sample means that the photo didn't load; no before picture means that it wasn't asked for or
// couldn't be made.
struct Prepared {
    std::optional<LookSample> sample;
    QSize box;
    std::optional<QImage> beforeBox, beforeCarousel;
    bool finished = false;
};

// Slider videos waiting to be encoded, taken by a few threads of their own.
class VideoQueue {
public:
    // With no threads, as when slider videos are off, nothing would take a job, so add must not be
    // called then.
    VideoQueue(int threads, std::stop_token stop) : stop_(stop) {
        for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { run(); });
    }
    ~VideoQueue() { finish(); }

    void add(std::function<void(std::stop_token)> job) {
        std::lock_guard guard(lock_);
        jobs_.push_back(std::move(job));
        changed_.notify_one();
    }
    // Waits for every job; the first failure is thrown.
    void finish() {
        {
            std::lock_guard guard(lock_);
            closing_ = true;
            changed_.notify_all();
        }
        for (auto& w : workers_)
            if (w.joinable()) w.join();
        workers_.clear();
        // Read after the joins, when no worker can set it any more. The exchange empties the slot,
        // so the destructor's own finish after this one has no workers to join and nothing left to
        // throw.
        if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    }
    bool busy() {
        std::lock_guard guard(lock_);
        return !jobs_.empty() || running_ > 0;
    }

private:
    void run() {
        for (;;) {
            std::function<void(std::stop_token)> job;
            {
                std::unique_lock guard(lock_);
                changed_.wait(guard, [&] { return closing_ || !jobs_.empty(); });
                // Closing alone doesn't send a worker home: it goes on taking jobs until the queue
                // is empty, so videos queued before finish are still dealt with.
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
                ++running_;
            }
            try {
                // After a stop the waiting jobs are still taken but not run, so the queue empties
                // quickly and finish isn't held up.
                if (!stop_.stop_requested() && !failure_) job(stop_);
            } catch (...) {
                std::lock_guard guard(lock_);
                if (!failure_) failure_ = std::current_exception();
            }
            std::lock_guard guard(lock_);
            --running_;
        }
    }

    std::stop_token stop_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::function<void(std::stop_token)>> jobs_;
    std::vector<std::thread> workers_;
    std::exception_ptr failure_;
    int running_ = 0;
    bool closing_ = false;
};

}  // namespace

// Works in two stages: the samples are prepared in parallel, then threads render the looks on them
// and hand the slider videos to a queue. A failure on a thread is kept and stops the phase, and
// the calling thread throws it once the stage has ended. The steps are reported from the calling
// thread alone, through the two ticks, which read counters kept under progressLock. Needs at least
// one sample, which build sees to.
void makePictures(const ImagePhase& ph) {
    const Inputs& in = ph.inputs;
    const PackOptions& o = in.options;
    const std::size_t sampleCount = in.samples.size(), lookCount = in.looks.size();
    // No author means no brand at all, rather than an empty text passed on to be drawn.
    const std::optional<std::string> brand = o.author.empty() ? std::nullopt : std::optional<std::string>(o.author);

    // One stop for the phase: the caller's, or the first failure of any of its threads.
    std::stop_source phaseStop;
    // Runs at once if the caller has already asked for a stop, so the phase's token is right from
    // the start.
    std::stop_callback forward(ph.stop, [&] { phaseStop.request_stop(); });
    const std::stop_token stop = phaseStop.get_token();
    std::mutex failureLock;
    std::exception_ptr failure;
    // To be called inside a catch block, as it takes the exception being handled. The first one is
    // kept, since later ones may merely follow from the stop it sets off.
    auto fail = [&] {
        std::lock_guard guard(failureLock);
        if (!failure) failure = std::current_exception();
        phaseStop.request_stop();
    };
    // Called when the stage's threads have ended. The failure goes first, so a real error isn't
    // reported as a stop, and the caller's own token is checked, not the phase's, which a failure
    // sets too.
    auto rethrow = [&] {
        if (failure) std::rethrow_exception(failure);
        checkStop(ph.stop);
    };

    // The samples, each decoded, masked and rendered without a look once.
    std::vector<Prepared> prepared(sampleCount);
    std::mutex progressLock;
    // Each sample is three parts of work, counted as they end: decoding, rendering, its pictures.
    int samplePartsDone = 0;
    auto partDone = [&] {
        std::lock_guard guard(progressLock);
        ++samplePartsDone;
    };
    auto prepare = [&](std::size_t i) {
        if (stop.stop_requested()) return;
        try {
            Prepared p;
            p.sample = LookSample::load(in.samples[i], sampleLongEdge, ph.engine);
            partDone();
            if (p.sample) {
                p.box = boxFor(p.sample->image);
                auto before = p.sample->render(nullptr, ph.engine, nullptr, stop);
                partDone();
                if (before) {
                    // Baked once and used for both sizes of the before picture.
                    const Image baked = Offscreen::bake(*before);
                    if (o.previews) p.beforeBox = Promo::picture(baked, p.box);
                    if (o.promo || o.sliderVideo) p.beforeCarousel = Promo::picture(baked, Promo::carouselSize);
                }
            }
            std::lock_guard guard(progressLock);
            p.finished = true;
            prepared[i] = std::move(p);
            // Brings each sample to three parts: one that loaded has counted its decoding and
            // rendering and adds 1 here; one that didn't has counted the decoding and adds 2.
            samplePartsDone += 1 + (prepared[i].sample ? 0 : 1);  // a photo that did not load has no render
        } catch (...) {
            fail();
        }
    };
    // Progress runs on with every sample done, whichever it is; the steps' texts keep their order.
    std::size_t sampleSteps = 0;
    auto sampleTick = [&] {
        std::lock_guard guard(progressLock);
        const double done = double(samplePartsDone) / 3;
        // The first step shows before any work is done; a later one when that many samples' worth
        // of work is over. With 4 samples and 7 parts done, done is 2.33, so three steps have been
        // shown and the third stands at 0.33.
        while (sampleSteps < sampleCount && (sampleSteps == 0 || double(sampleSteps) <= done)) {
            ph.steps.step("Preparing " + in.samples[sampleSteps].fileName().toStdString());
            ++sampleSteps;
        }
        ph.steps.within(done - double(sampleSteps - 1));
    };
    sampleTick();
    runReporting([&] { parallelFor(sampleCount, prepare); }, sampleTick);
    sampleTick();
    rethrow();
    while (sampleSteps < sampleCount) ph.steps.step("Preparing " + in.samples[sampleSteps++].fileName().toStdString());

    std::vector<const Prepared*> loaded;
    // The pointers stay good because prepared isn't resized after this.
    for (const Prepared& p : prepared)
        if (p.sample) loaded.push_back(&p);
    if (loaded.empty()) return;
    const int m = int(loaded.size());
    // The first photo that loaded, which need not be the first sample. The tiles and the slider
    // videos are made on it.
    const Prepared& hero = *loaded.front();
    for (const Prepared* p : loaded) {
        if (o.previews && !p->beforeBox)
            ph.tally.problem("The before picture of " + p->sample->url.fileName().toStdString() + " couldn't be made.");
        // Without promo slides just the slider video needs this picture, and that is made on the
        // hero, so a miss on another photo isn't reported.
        if ((o.promo || o.sliderVideo) && !p->beforeCarousel && (o.promo || p == &hero))
            ph.tally.problem("The promo picture of " + p->sample->url.fileName().toStdString() + " couldn't be made.");
    }

    const fs::path previews = ph.folder / "Previews", promo = ph.folder / "Promo (Instagram 4\u00d75)";
    if (o.previews) makeFolder(previews);
    if (o.promo || o.sliderVideo) makeFolder(promo);

    // The looks, several at a time; a look's work is one render per sample and its pictures.
    std::vector<std::optional<QImage>> tiles(lookCount);
    // Progress in units of work: one a sample, and a slider video counts as two.
    const double videoUnits = o.sliderVideo ? 2 : 0;
    std::vector<double> unitsDone(lookCount, 0);
    // Three loaded photos and a slider video make 3 + 2 = 5 units a look.
    const double unitsPerLook = m + videoUnits;
    // Declared after the lock, the counters and the brand that its jobs use by reference, so its
    // threads are joined before those go away.
    VideoQueue videos(o.sliderVideo ? 2 : 0, stop);

    // A missing picture is noted and the work goes on, so one that can't be drawn costs the pack
    // just that file.
    auto save = [&](const std::optional<QImage>& picture, const fs::path& file, const std::string& what) {
        if (!picture) {
            ph.tally.problem(what + " couldn't be made.");
            return;
        }
        Promo::writeJPEG(*picture, file, 0.9);
        ph.tally.files += 1;
    };
    auto unitDone = [&](std::size_t k, double part = 1) {
        std::lock_guard guard(progressLock);
        unitsDone[k] += part;
    };

    auto lookWork = [&](std::size_t k) {
        if (stop.stop_requested()) return;
        try {
            const Look& look = in.looks[k];
            const std::string safe = safeName(look.name);
            for (int j = 0; j < m && !stop.stop_requested(); ++j) {
                const Prepared& p = *loaded[std::size_t(j)];
                const std::string photo = p.sample->url.fileName().toStdString();
                auto rendered = p.sample->render(&look, ph.engine, nullptr, stop);
                // Has to come before the test below, or a render given up because of the stop
                // would be listed as a problem.
                if (stop.stop_requested()) return;
                if (!rendered) {
                    ph.tally.problem("\u201c" + shownName(look.name) + "\u201d couldn't be rendered on " + photo + ".");
                    // Counts both halves at once, since this photo gets no pictures.
                    unitDone(k);
                    continue;
                }
                const Image after = Offscreen::bake(*rendered);
                // Several looks are in work at a time, so the render is let go as soon as it is
                // baked rather than held while the pictures are drawn.
                rendered.reset();
                unitDone(k, 0.5);  // the render; its pictures are the other half
                if (j == 0) {
                    // Used at the end for the cover and the grid of all looks. Each look writes
                    // its own slot, so no lock is needed.
                    tiles[k] = Promo::picture(after, tileSize);
                    if (!tiles[k])
                        ph.tally.problem("The tile of \u201c" + shownName(look.name) + "\u201d couldn't be made.");
                }
                if (o.previews) {
                    const auto shown = Promo::picture(after, p.box);
                    std::optional<QImage> both;
                    if (shown && p.beforeBox) both = Promo::beforeAfter(*p.beforeBox, *shown, p.box, 0.5, true, brand);
                    save(both, previews / (safe + " \u2013 " + std::to_string(j + 1) + ".jpg"),
                         "The preview of \u201c" + shownName(look.name) + "\u201d on " + photo);
                }
                std::optional<QImage> carousel;
                if (o.promo || (o.sliderVideo && j == 0)) carousel = Promo::picture(after, Promo::carouselSize);
                if (o.promo) {
                    // Each look takes m + 1 numbers, a title card and one slide a photo, so the
                    // files sort look by look. With 2 photos the second look has block 3: its card
                    // is 04 and its slides are 05 and 06.
                    const int block = int(k) * (m + 1);
                    if (j == 0) {
                        std::optional<QImage> card;
                        if (carousel)
                            card = Promo::titleCard(*carousel, look.name, o.name + " \u00b7 v" + o.version,
                                                    Promo::carouselSize, brand);
                        save(card, promo / (numbered(block + 1, safe) + ".jpg"),
                             "The title card of \u201c" + shownName(look.name) + "\u201d");
                    }
                    std::optional<QImage> slide;
                    if (carousel && p.beforeCarousel)
                        slide = Promo::beforeAfter(*p.beforeCarousel, *carousel, Promo::carouselSize, 0.5, true, brand);
                    save(slide, promo / (numbered(block + j + 2, safe + " before-after") + ".jpg"),
                         "The promo slide of \u201c" + shownName(look.name) + "\u201d on " + photo);
                }
                if (o.sliderVideo && j == 0) {
                    if (carousel && hero.beforeCarousel) {
                        const fs::path file = promo / (safe + " \u2013 slider.mp4");
                        // The pictures, the index and the file name are copied because the job may
                        // run after lookWork has returned. What is taken by reference belongs to
                        // makePictures.
                        videos.add([&, k, before = *hero.beforeCarousel, shown = *carousel, file](std::stop_token s) {
                            double shownSoFar = 0;
                            Promo::sliderVideo(before, shown, Promo::carouselSize, 6, 30, brand, file, s, [&](double done) {
                                std::lock_guard guard(progressLock);
                                // Adds the growth since the last call, because done is a running
                                // total: going from 0.25 to 0.5 adds 2 × 0.25 = 0.5 units.
                                unitsDone[k] += videoUnits * (done - shownSoFar);
                                shownSoFar = done;
                            });
                            ph.tally.files += 1;
                        });
                    } else {
                        ph.tally.problem("The slider video of \u201c" + shownName(look.name) +
                                         "\u201d couldn't be made.");
                        std::lock_guard guard(progressLock);
                        unitsDone[k] += videoUnits;  // no video to wait for
                    }
                }
                unitDone(k, 0.5);
            }
        } catch (...) {
            fail();
        }
    };

    std::size_t lookSteps = 0;
    auto lookTick = [&] {
        std::lock_guard guard(progressLock);
        double units = 0;
        for (double u : unitsDone) units += u;
        // With 5 units a look and 8 done over all the looks, done is 1.6: two steps have been
        // shown and the second stands at 0.6. Which looks the units came from doesn't matter.
        const double done = units / unitsPerLook;  // in looks' worth of work
        while (lookSteps < lookCount && (lookSteps == 0 || double(lookSteps) <= done)) {
            ph.steps.step("Previews of \u201c" + shownName(in.looks[lookSteps].name) + "\u201d");
            ++lookSteps;
        }
        ph.steps.within(done - double(lookSteps - 1));
    };
    int parallel = in.parallelLooks > 0 ? in.parallelLooks
                                        : std::clamp(usableCores(), 1, 8);
    // More threads than looks would find nothing to do: 3 looks on 8 cores get 3 threads.
    parallel = std::max(1, std::min(parallel, int(lookCount)));
    // The tick subtracts 1 from an unsigned step count, so it needs at least one look to have
    // shown a step.
    if (lookCount > 0) {
        lookTick();
        runReporting(
            [&] {
                // Threads of their own take the looks in turn; what each render does in
                // parallel inside runs on the whole pool, not only on these.
                std::atomic<std::size_t> next{0};
                std::vector<std::thread> workers;
                for (int t = 0; t < parallel; ++t)
                    workers.emplace_back([&] {
                        // The shared counter gives out each index once, so a thread that finishes
                        // early takes the next look.
                        for (std::size_t k = next++; k < lookCount; k = next++) lookWork(k);
                    });
                // The look threads are the ones that add videos, so they are joined before the
                // queue is closed; a job added after its workers had left would not be run.
                for (auto& w : workers) w.join();
                try {
                    videos.finish();
                } catch (...) {
                    fail();
                }
            },
            lookTick);
        lookTick();
    }
    rethrow();
    // Fractions of videos may add up to just under a whole look, and skipped work may not be
    // counted, so the remaining steps are shown here to keep one step a look in the total.
    while (lookSteps < lookCount)
        ph.steps.step("Previews of \u201c" + shownName(in.looks[lookSteps++].name) + "\u201d");

    std::vector<std::pair<std::string, QImage>> shown;
    // Keeps the pack order and leaves out looks whose tile couldn't be made, so the cover's height
    // goes by the tiles there are.
    for (std::size_t k = 0; k < lookCount; ++k)
        if (tiles[k]) shown.emplace_back(in.looks[k].name, *tiles[k]);
    if (shown.empty()) return;
    save(Promo::grid(shown, QSizeF(2400, Promo::coverHeight(int(shown.size()))), o.name, brand),
         ph.folder / "Cover.jpg", "The cover");
    // The 99 sorts this after the numbered slides as long as their numbers stay below it.
    if (o.promo)
        save(Promo::grid(shown, QSizeF(Promo::carouselSize), o.name, brand), promo / "99 \u2013 all looks.jpg",
             "The grid of all looks");
}

}  // namespace k58::LookPack::detail
