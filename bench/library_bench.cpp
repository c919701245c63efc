// Enumerating a folder of 10,000 small photos with their facts, as opening a folder new to
// the catalogue does: the sorted listing, then the facts read in parallel batches; beside it
// the listing alone and the facts read one photo after another. Peak memory of the whole.
#include "library/photo_facts.h"
#include "library/photo_library.h"
#include "platform/codec.h"
#include "process_memory.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace library_bench {
namespace {

using namespace k58;
namespace fs = std::filesystem;

constexpr int kPhotos = 10000;

using bench::peakRssKb;
using bench::resetPeakRss;

// 10,000 JPEGs of 24 × 16 pixels, each with a camera, lens, ISO and capture time.
fs::path photoFolder() {
    const fs::path dir = fs::temp_directory_path() / "k58-bench" / "library-10000";
    // The marker is written last, so a run that stopped halfway leaves none and the next run
    // writes the photos again. Once it exists the folder is reused as it stands: after a change to
    // the pixels, metadata or count below, delete the folder or the old photos are measured.
    if (fs::exists(dir / "done")) return dir;
    fs::create_directories(dir);
    const Image pixels = Image::constant({24, 16}, 0.3f, 0.4f, 0.5f);
    for (int i = 0; i < kPhotos; ++i) {
        WriteOptions o;
        o.metadata.setText("Exif.Image.Make", "SONY");
        o.metadata.setText("Exif.Image.Model", "ILCE-7M4");
        o.metadata.setText("Exif.Photo.LensModel", "FE 35mm F1.4 GM");
        // ISO runs from 100 to 6400 in steps of 100 and then repeats: photo 63 gets 6400, photo 64
        // gets 100 again.
        o.metadata.setText("Exif.Photo.ISOSpeedRatings", std::to_string(100 + i % 64 * 100));
        char when[32];
        // Photo 3725 gets day 15 and 01:02:05. Days stay within 10 to 29, so each is valid in
        // November.
        std::snprintf(when, sizeof when, "2026:11:%02d %02d:%02d:%02d", 10 + i % 20, i / 3600 % 24, i / 60 % 60, i % 60);
        o.metadata.setText("Exif.Photo.DateTimeOriginal", when);
        char name[32];
        std::snprintf(name, sizeof name, "DSC%05d.JPG", i);
        writeImage(pixels, dir / name, o);
    }
    std::ofstream(dir / "done") << "x";
    return dir;
}

std::vector<QUrl> urlsOf(const std::vector<PhotoItem>& items) {
    std::vector<QUrl> urls;
    urls.reserve(items.size());
    for (const auto& i : items) urls.push_back(i.url);
    return urls;
}

void enumerateWithFacts(benchmark::State& state) {
    const fs::path dir = photoFolder();
    long peak = 0;
    std::size_t read = 0;
    for (auto _ : state) {
        resetPeakRss();
        const auto items = PhotoLibrary::photos(dir);
        std::vector<KnownPair> known;
        known.reserve(items.size());
        // Batches are appended without a lock, so this relies on readFacts handing them over one
        // at a time.
        read = readFacts(urlsOf(items), [&](std::vector<KnownPair>&& batch) {
            for (auto& p : batch) known.push_back(std::move(p));
        });
        benchmark::DoNotOptimize(known.data());
        peak = std::max(peak, peakRssKb());
    }
    state.counters["photos"] = double(read);
    // The library multiplies this kind of counter by the iteration count itself, so it takes one
    // pass's photos, not a running total.
    state.counters["photos/s"] = benchmark::Counter(double(read), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_MB"] = double(peak) / 1024;
}

void listFolder(benchmark::State& state) {
    const fs::path dir = photoFolder();
    for (auto _ : state) benchmark::DoNotOptimize(PhotoLibrary::photos(dir));
}

void factsOneAfterAnother(benchmark::State& state) {
    // Listed before the loop, so neither the listing nor a first run's writing of the photos is
    // timed.
    const auto urls = urlsOf(PhotoLibrary::photos(photoFolder()));
    for (auto _ : state)
        for (const QUrl& url : urls) benchmark::DoNotOptimize(KnownPhoto::read(url));
    state.counters["photos/s"] = benchmark::Counter(double(urls.size()), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

// Each repetition calls the function afresh for a single pass, so its peak starts again from 0;
// only the statistics over the five are printed.
BENCHMARK(enumerateWithFacts)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(listFolder)->Unit(benchmark::kMillisecond);
BENCHMARK(factsOneAfterAnother)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
}  // namespace library_bench
