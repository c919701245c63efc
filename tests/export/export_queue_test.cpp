#include "export/export_queue.h"

#include "engine/engine.h"
#include "platform/files.h"
#include "platform/video.h"
#include "support/clip_writer.h"
#include "support/limited_child.h"
#include "support/photo_writer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <tiffio.h>

namespace k58 {
namespace export_queue_test {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

QUrl url(const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }

ExportTask task(const fs::path& source, const fs::path& dest) {
    ExportTask t;
    t.source = url(source);
    t.dest = dest;
    return t;
}

// A renderer that writes a small file, fails for sources named "bad…" and counts how many
// renders ran at once.
struct FakeRender {
    std::shared_ptr<int> running = std::make_shared<int>(0), most = std::make_shared<int>(0);
    ExportQueue::Render render() {
        return [running = running, most = most](const ExportTask& t, std::stop_token stop) {
            ++*running;
            *most = std::max(*most, *running);
            struct Done {
                int& n;
                ~Done() { --n; }
            } done{*running};
            if (stop.stop_requested()) return false;
            if (t.source.fileName().startsWith("bad")) throw std::runtime_error("render failed");
            writeFileAtomically(t.dest, "x");
            return true;
        };
    }
};

TEST(ExportQueue, RunsOneTaskAtATimeInOrderAndAFailureDoesNotStopTheOthers) {
    TempDir dir;
    ManualScheduler scheduler;
    FakeRender fake;
    ExportQueue queue(scheduler, fake.render());
    std::vector<std::pair<int, int>> progress;
    int finished = 0;
    queue.onChanged = [&](const ExportJob& j) { progress.emplace_back(j.done, j.total); };
    queue.onFinished = [&](const ExportJob&) { ++finished; };

    const auto id = queue.enqueue("3 photos", {task("/p/a.jpg", dir / "out/a.jpg"), task("/p/bad.jpg", dir / "out/bad.jpg"),
                                               task("/p/c.jpg", dir / "out/sub/c.jpg")});
    ASSERT_TRUE(id);
    EXPECT_EQ(scheduler.pendingWorkers(), 1u) << "only the first task starts";
    EXPECT_EQ(queue.active(), std::make_pair(0, 3));
    scheduler.settle();
    EXPECT_EQ(*fake.most, 1);
    const ExportJob& job = *queue.job(*id);
    EXPECT_TRUE(job.finished);
    EXPECT_EQ(job.done, 3);
    EXPECT_EQ(job.failed, std::vector<std::string>{"bad.jpg"});
    EXPECT_EQ(job.outputs, (std::vector<fs::path>{dir / "out/a.jpg", dir / "out/sub/c.jpg"}));
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(queue.active());
    EXPECT_TRUE(queue.reserved().empty());
}

// The options' suffix follows the name the output's template made, once, and stays inside
// the folder whatever it says; a file the user chose is written as chosen.
TEST(ExportQueue, TheOutputsSuffixFollowsTheName) {
    TempDir dir;
    ManualScheduler scheduler;
    FakeRender fake;
    ExportQueue queue(scheduler, fake.render());
    struct Case {
        std::string naming, suffix;
        bool exact;
        std::string queued, written;  // as the naming made it; as the queue writes it
    };
    const Case cases[] = {
        {"{name}", "-web", false, "a.jpg", "a-web.jpg"},
        {"{name}-web", "-web", false, "a-web.jpg", "a-web 2.jpg"},  // the naming carries it; the name is taken
        {"{name}", "", false, "a.jpg", "a.jpg"},
        {"{name}", "/../x", false, "a.jpg", "a-..-x.jpg"},
        {"{name}", "-web", true, "chosen.jpg", "chosen.jpg"},
    };
    std::vector<ExportTask> tasks;
    for (const Case& c : cases) {
        ExportTask t = task("/p/a.jpg", dir / c.queued);
        t.exactDest = c.exact;
        t.output.naming = c.naming;
        t.output.options.suffix = c.suffix;
        tasks.push_back(std::move(t));
    }
    const auto id = queue.enqueue("suffixes", std::move(tasks));
    scheduler.settle();
    std::vector<fs::path> expected;
    for (const Case& c : cases) expected.push_back(dir / c.written);
    std::vector<fs::path> outputs = queue.job(*id)->outputs;
    std::sort(outputs.begin(), outputs.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(outputs, expected);
}

TEST(ExportQueue, TwoJobsIntoOneFolderNeverPickOneName) {
    TempDir dir;
    ManualScheduler scheduler;
    FakeRender fake;
    ExportQueue queue(scheduler, fake.render());
    writeFileAtomically(dir / "IMG_1.jpg", "old");
    // Two photos of one name from two folders, then a second job queued before the first ran.
    const auto first = queue.enqueue("a", {task("/p/IMG_1.jpg", dir / "IMG_1.jpg"), task("/q/IMG_1.jpg", dir / "IMG_1.jpg")});
    const auto second = queue.enqueue("b", {task("/r/IMG_1.jpg", dir / "IMG_1.jpg")});
    EXPECT_EQ(queue.active(), std::make_pair(0, 3)) << "the open jobs are summed";
    scheduler.settle();
    EXPECT_EQ(queue.job(*first)->outputs, (std::vector<fs::path>{dir / "IMG_1 2.jpg", dir / "IMG_1 3.jpg"}));
    EXPECT_EQ(queue.job(*second)->outputs, (std::vector<fs::path>{dir / "IMG_1 4.jpg"}));
    EXPECT_EQ(*readFile(dir / "IMG_1.jpg"), "old") << "no existing file is overwritten";

    // A file chosen in a save panel is written as chosen.
    ExportTask exact = task("/p/IMG_1.jpg", dir / "IMG_1.jpg");
    exact.exactDest = true;
    const auto third = queue.enqueue("c", {exact});
    scheduler.settle();
    EXPECT_EQ(queue.job(*third)->outputs, std::vector<fs::path>{dir / "IMG_1.jpg"});

    queue.clearFinished();
    EXPECT_TRUE(queue.jobs().empty());
    EXPECT_FALSE(queue.enqueue("none", {}));
}

TEST(ExportQueue, CancellingMidQueueDropsTheRestAndStopsTheRunningTask) {
    TempDir dir;
    ManualScheduler scheduler;
    FakeRender fake;
    ExportQueue queue(scheduler, fake.render());
    const auto a = queue.enqueue("a", {task("/p/1.jpg", dir / "1.jpg"), task("/p/2.jpg", dir / "2.jpg"),
                                      task("/p/3.jpg", dir / "3.jpg")});
    const auto b = queue.enqueue("b", {task("/p/4.jpg", dir / "4.jpg")});
    ASSERT_TRUE(scheduler.runNextWorker());
    scheduler.runPosted();  // 1.jpg written; 2.jpg now running
    queue.cancel(*a);       // stops 2.jpg before it renders, drops 3.jpg
    scheduler.settle();
    const ExportJob& job = *queue.job(*a);
    EXPECT_TRUE(job.finished);
    EXPECT_TRUE(job.cancelled);
    EXPECT_EQ(job.outputs, std::vector<fs::path>{dir / "1.jpg"});
    EXPECT_TRUE(job.failed.empty()) << "stopped is not failed";
    EXPECT_TRUE(queue.job(*b)->finished) << "the next job still runs";
    EXPECT_EQ(test::folderNames(dir.path()), (std::vector<std::string>{"1.jpg", "4.jpg"}));

    // Cancelling a job whose tasks have not started ends it at once.
    const auto c = queue.enqueue("c", {task("/p/5.jpg", dir / "5.jpg")});
    const auto d = queue.enqueue("d", {task("/p/6.jpg", dir / "6.jpg")});
    queue.cancel(*d);
    EXPECT_TRUE(queue.job(*d)->finished);
    scheduler.settle();
    EXPECT_TRUE(queue.job(*c)->finished);
    EXPECT_FALSE(fs::exists(dir / "6.jpg"));
}

// The export's reason is the decoder's own when it gives one; the guess at damage follows
// only a sentence that names the file and nothing more.
TEST(ExportQueue, AGuessAtDamageFollowsOnlyADecoderThatGivesNoReason) {
    TempDir dir;
    test::writeDatedJPEG(dir / "large.jpg", std::nullopt, 3000, 2000);
    writeFileAtomically(dir / "short.jpg", "\xFF\xD8\xFF\xE0 not the rest");
    const auto render = ExportQueue::engineRender(std::make_shared<Engine>());
    const auto refusal = [&](const char* name) {
        try {
            render(task(dir / name, dir / "out.jpg"), {});
            return std::string("written");
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
    };
    EXPECT_EQ(refusal("short.jpg"),
              "K-58 can't open \u201cshort.jpg\u201d. The file is cut short: it ends before the picture does.");
    // Full size, 3000 × 2000 takes far more than what 300 MB leave beside the margin.
    EXPECT_EQ(test::inAChildWithin(std::uint64_t(300) << 20, [&] { return refusal("large.jpg"); }),
              "K-58 can't open \u201clarge.jpg\u201d: it is too large for the memory available.");
    EXPECT_FALSE(fs::exists(dir / "out.jpg"));
}

TEST(ExportQueue, RealExportsThroughTheEngineAndAStoppedOneLeavesNothing) {
    TempDir dir;
    test::writeDatedJPEG(dir / "in/a.jpg", "2026:11:30 10:00:00", 64, 48);
    test::writeDatedJPEG(dir / "in/b.jpg", std::nullopt, 64, 48);
    writeFileAtomically(dir / "in/broken.jpg", "not a jpeg");
    ManualScheduler scheduler;
    auto engine = std::make_shared<Engine>();
    ExportQueue queue(scheduler, ExportQueue::engineRender(engine));
    ExportOutput small;
    small.options.longEdge = 32;
    std::vector<ExportTask> tasks;
    for (const char* n : {"a", "broken", "b"}) {
        ExportTask t = task(dir / "in" / (std::string(n) + ".jpg"), dir / "out" / (std::string(n) + ".jpg"));
        t.output = small;
        tasks.push_back(t);
    }
    const auto id = queue.enqueue("3 photos", tasks);
    scheduler.settle();
    EXPECT_EQ(queue.job(*id)->failed, std::vector<std::string>{"broken.jpg"});
    EXPECT_EQ(test::folderNames(dir / "out"), (std::vector<std::string>{"a.jpg", "b.jpg"})) << "nothing of the failed one";

    const auto stopped = queue.enqueue("1 photo", {tasks[0]});
    queue.cancel(*stopped);
    scheduler.settle();
    EXPECT_EQ(test::folderNames(dir / "out"), (std::vector<std::string>{"a.jpg", "b.jpg"})) << "no partial or temporary file";
}

}  // namespace
}  // namespace export_queue_test
}  // namespace k58

namespace k58 {
namespace export_queue_test {
namespace {

// Wider queues start several tasks at once (as far as memory allows) and still finish every
// job with each output once.
TEST(ExportQueue, AWiderQueueRendersSeveralTasksAtOnce) {
    TempDir dir;
    ManualScheduler scheduler;
    FakeRender fake;
    ExportQueue queue(scheduler, fake.render(), 3, 1);
    const auto id = queue.enqueue("4 photos", {task("/p/a.jpg", dir / "a.jpg"), task("/p/b.jpg", dir / "b.jpg"),
                                               task("/p/c.jpg", dir / "c.jpg"), task("/p/d.jpg", dir / "d.jpg")});
    EXPECT_EQ(scheduler.pendingWorkers(), 3u) << "three start, the fourth waits";
    EXPECT_EQ(queue.pending(), 1u);
    scheduler.settle();
    const ExportJob& job = *queue.job(*id);
    EXPECT_TRUE(job.finished);
    EXPECT_EQ(job.done, 4);
    EXPECT_EQ(job.outputs.size(), 4u);
    EXPECT_TRUE(queue.reserved().empty());

    // Cancelling stops every running task of the job; the job ends once, with the last.
    int finished = 0;
    queue.onFinished = [&](const ExportJob&) { ++finished; };
    const auto c = queue.enqueue("c", {task("/p/e.jpg", dir / "e.jpg"), task("/p/f.jpg", dir / "f.jpg")});
    queue.cancel(*c);
    scheduler.settle();
    EXPECT_TRUE(queue.job(*c)->finished);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(fs::exists(dir / "e.jpg"));
    EXPECT_FALSE(fs::exists(dir / "f.jpg"));
}

// A budget that holds one render keeps the queue to one task at a time.
TEST(ExportQueue, MemoryKeepsAWideQueueToOneTask) {
    TempDir dir;
    ManualScheduler scheduler;
    FakeRender fake;
    ExportQueue queue(scheduler, fake.render(), 4, std::uint64_t(1) << 62);
    queue.enqueue("2", {task("/p/a.jpg", dir / "a.jpg"), task("/p/b.jpg", dir / "b.jpg")});
    EXPECT_EQ(scheduler.pendingWorkers(), 1u);
    scheduler.settle();
    EXPECT_EQ(*fake.most, 1);
}

// Without a fixed size a task claims its own photo's estimated peak: photos too large for two
// at once in the memory budget run one at a time, small ones side by side.
TEST(ExportQueue, EachTaskClaimsItsOwnPhotosMemory) {
    TempDir dir;
    // A TIFF of a gigapixel and more, of which only the header is ever read.
    const fs::path huge = dir / "huge.tif";
    {
        TIFF* tif = TIFFOpen(huge.c_str(), "w");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t(1) << 20);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t(1) << 20);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, std::uint16_t(8));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(1));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::uint32_t(1) << 20);
        std::uint8_t byte = 0;
        TIFFWriteRawStrip(tif, 0, &byte, 1);
        TIFFClose(tif);
    }
    test::writeDatedJPEG(dir / "small.jpg");
    struct Case {
        fs::path source;
        std::size_t atOnce;
    };
    for (const Case& c : {Case{huge, 1}, Case{dir / "small.jpg", 3}}) {
        SCOPED_TRACE(c.source.filename().string());
        ManualScheduler scheduler;
        FakeRender fake;
        ExportQueue queue(scheduler, fake.render(), 3);
        queue.enqueue("3", {task(c.source, dir / "out" / "a.jpg"), task(c.source, dir / "out" / "b.jpg"),
                            task(c.source, dir / "out" / "c.jpg")});
        EXPECT_EQ(scheduler.pendingWorkers(), c.atOnce);
        scheduler.settle();
        EXPECT_EQ(queue.jobs()[0].done, 3);
    }
}

// While the queue runs, a render's freed full-size buffer goes to the next render of its size;
// once the queue is idle nothing is held for it.
TEST(ExportQueue, FullSizeBuffersPassFromOneRenderToTheNextWhileItRuns) {
    TempDir dir;
    ManualScheduler scheduler;
    const Extent frame{3000, 3000};  // beyond the pool of small buffers; never touched
    std::vector<const float*> buffers;
    std::vector<std::size_t> keptAtStart;
    ExportQueue queue(
        scheduler,
        [&](const ExportTask&, std::stop_token) {
            keptAtStart.push_back(LargeBufferReuse::keptBytes());
            buffers.push_back(Image::uninitialised(frame).data());
            return true;
        },
        1, 1);
    queue.enqueue("2", {task("/p/a.jpg", dir / "a.jpg"), task("/p/b.jpg", dir / "b.jpg")});
    scheduler.settle();
    ASSERT_EQ(buffers.size(), 2u);
    EXPECT_EQ(keptAtStart, (std::vector<std::size_t>{0, frame.pixelCount() * 16}));
    EXPECT_EQ(buffers[0], buffers[1]);
    EXPECT_EQ(LargeBufferReuse::keptBytes(), 0u);
}

}  // namespace
}  // namespace export_queue_test
}  // namespace k58

namespace k58 {
namespace export_queue_test {
namespace {

TEST(ExportQueue, AQueuedClipIsGradedAndExported) {
    TempDir dir;
    test::ClipSpec spec;
    spec.frames = 12;
    fs::create_directories(dir / "in");
    test::writeClip(dir / "in/clip.mov", spec);
    test::writeDatedJPEG(dir / "in/photo.jpg", std::nullopt, 64, 48);
    ManualScheduler scheduler;
    ExportQueue queue(scheduler, ExportQueue::engineRender(std::make_shared<Engine>()));
    std::vector<std::optional<double>> shares;  // the clip's progress as the owner sees it
    queue.onClipProgress = [&](std::optional<double> f) { shares.push_back(f); };
    ExportOutput web;
    web.options.videoCodec = VideoCodec::h264;
    web.options.longEdge = 32;
    std::vector<ExportTask> tasks{task(dir / "in/clip.mov", dir / "out/clip.mp4"),
                                  task(dir / "in/photo.jpg", dir / "out/photo.jpg")};
    for (auto& t : tasks) t.output = web;
    const auto id = queue.enqueue("2 items", tasks);
    scheduler.settle();
    const ExportJob* job = queue.job(*id);
    ASSERT_NE(job, nullptr);
    EXPECT_TRUE(job->failed.empty()) << (job->reasons.empty() ? "" : job->reasons.front());
    EXPECT_EQ(job->done, 2);
    EXPECT_TRUE(job->notes.empty());
    EXPECT_EQ(test::folderNames(dir / "out"), (std::vector<std::string>{"clip.mp4", "photo.jpg"}));
    const ClipInfo info = Video::info(dir / "out/clip.mp4");
    EXPECT_EQ(info.pixelSize, (Extent{32, 24}));
    EXPECT_EQ(exportEndMessage(*job), "Exported 2 items");
    ASSERT_GE(shares.size(), 3u);
    EXPECT_EQ(shares.front(), 0.0) << "0 as the clip starts";
    EXPECT_EQ(shares[shares.size() - 2], 1.0);
    EXPECT_EQ(shares.back(), std::nullopt) << "none once its task has ended";
    for (std::size_t i = 2; i + 1 < shares.size(); ++i) EXPECT_GE(*shares[i], *shares[i - 1]);

    // A stopped clip leaves nothing behind.
    const auto stopped = queue.enqueue("1 clip", {task(dir / "in/clip.mov", dir / "out/again.mp4")});
    queue.cancel(*stopped);
    scheduler.settle();
    EXPECT_EQ(test::folderNames(dir / "out"), (std::vector<std::string>{"clip.mp4", "photo.jpg"}));
}

TEST(ExportQueue, WhatAClipLackedIsSaidAtTheEnd) {
    ExportJob job;
    job.title = "clip.mov";
    job.notes = {"K-58 couldn't read 2 frames of \u201Cclip.mov\u201D: the frame before each stands in its place."};
    EXPECT_EQ(exportEndMessage(job),
              "Exported clip.mov. K-58 couldn't read 2 frames of \u201Cclip.mov\u201D: the frame before each stands in its place.");
}

}  // namespace
}  // namespace export_queue_test
}  // namespace k58
