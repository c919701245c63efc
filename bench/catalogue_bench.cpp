// The catalogue at the size of a large library: reading "Library.json" against parsing the
// same text with nlohmann/json alone, writing it, and changing the library filter.
#include "edit/edit_store.h"
#include "library/catalogue_file.h"
#include "library/catalogue_store.h"
#include "library/edited_index.h"
#include "library/library_filter.h"
#include "library/library_source.h"
#include "library/source_list.h"
#include "process_memory.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include <QUrl>

using namespace k58;

namespace catalogue_bench {
namespace {

struct Library {
    std::vector<PhotoItem> photos;
    LibraryData data;
    std::string text;
};

// The photos of the command line's library benchmark: 20 day folders, one photo in ten rated.
const Library& library(std::size_t n) {
    static std::map<std::size_t, Library> made;
    auto [it, fresh] = made.try_emplace(n);
    if (!fresh) return it->second;
    Library& lib = it->second;
    for (std::size_t i = 0; i < n; ++i) {
        char path[96];
        std::snprintf(path, sizeof path, "/Volumes/Photos/2026/2026-11-%zu/DSC%05zu.ARW", 10 + i % 20, i);
        lib.photos.push_back(PhotoItem{QUrl::fromLocalFile(path)});
        std::string key = LibraryStore::key(lib.photos.back().url);
        lib.data.known.emplace(key, KnownPhoto{Date{790000000.0 + double(i)}, Date{789000000.5 + double(i)}, "SONY ILCE-7M4",
                                               "FE 35mm F1.4 GM", std::int64_t(100 + (i % 64) * 100), false, true,
                                               std::int64_t(24000000 + i)});
        if (key.ends_with("3.ARW")) lib.data.meta.emplace(key, PhotoMeta{3, 1, {"beach"}, "", ""});
    }
    lib.text = encodeCatalogue(lib.data);
    return lib;
}

// The catalogue written to a file of its own, for the loads from disk.
const std::filesystem::path& catalogueFile(std::size_t n) {
    static std::map<std::size_t, std::filesystem::path> made;
    auto [it, fresh] = made.try_emplace(n);
    if (fresh) {
        auto dir = std::filesystem::temp_directory_path() / "k58-bench" / ("catalogue-" + std::to_string(n));
        std::filesystem::create_directories(dir);
        it->second = dir / "Library.json";
        std::ofstream(it->second, std::ios::binary) << library(n).text;
    }
    return it->second;
}

std::string fileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The floor for loading: the file read and parsed by nlohmann/json alone.
void BM_LoadFileWithNlohmannAlone(benchmark::State& state) {
    const auto& file = catalogueFile(std::size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(fileText(file)));
    state.counters["peak_MB"] = bench::peakGrowthMb([&] { benchmark::DoNotOptimize(nlohmann::json::parse(fileText(file))); });
}
BENCHMARK(BM_LoadFileWithNlohmannAlone)->Arg(100000)->Unit(benchmark::kMillisecond);

// The catalogue store opening the same file: read, parse and take in every record.
void BM_LoadCatalogueStore(benchmark::State& state) {
    const auto& file = catalogueFile(std::size_t(state.range(0)));
    for (auto _ : state) {
        CatalogueStore store(file, std::chrono::hours(1));
        benchmark::DoNotOptimize(store.revision());
    }
    state.counters["peak_MB"] = bench::peakGrowthMb([&] {
        CatalogueStore store(file, std::chrono::hours(1));
        benchmark::DoNotOptimize(store.revision());
    });
    // What an open catalogue holds once the file is read.
    bench::resetPeakRss();
    const long before = bench::rssKb();
    CatalogueStore kept(file, std::chrono::hours(1));
    state.counters["held_MB"] = double(bench::rssKb() - before) / 1024.0;
}
BENCHMARK(BM_LoadCatalogueStore)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ParseWithNlohmannAlone(benchmark::State& state) {
    const Library& lib = library(std::size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(lib.text));
    state.SetBytesProcessed(std::int64_t(state.iterations() * lib.text.size()));
}
BENCHMARK(BM_ParseWithNlohmannAlone)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ReadCatalogue(benchmark::State& state) {
    const Library& lib = library(std::size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(readCatalogue(lib.text));
    state.SetBytesProcessed(std::int64_t(state.iterations() * lib.text.size()));
}
BENCHMARK(BM_ReadCatalogue)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_EncodeCatalogue(benchmark::State& state) {
    const Library& lib = library(std::size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(encodeCatalogue(lib.data));
}
BENCHMARK(BM_EncodeCatalogue)->Arg(100000)->Unit(benchmark::kMillisecond);

// One rating changed and the file written at once: the members that did not change are not
// encoded again.
void BM_WriteAfterOneRating(benchmark::State& state) {
    const Library& lib = library(std::size_t(state.range(0)));
    auto dir = std::filesystem::temp_directory_path() / "k58-library-bench";
    std::filesystem::create_directories(dir);
    {
        CatalogueStore store(dir / "Library.json", std::chrono::hours(1));
        store.replace(lib.data);
        store.flush();
        int rating = 0;
        for (auto _ : state) {
            store.commit([&](CatalogueEdit& e) { e.setMeta("/Volumes/Photos/x.ARW", PhotoMeta{++rating % 6, 0, {}, "", ""}); });
            store.flush();
        }
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WriteAfterOneRating)->Arg(100000)->Unit(benchmark::kMillisecond);

// The filter changes, the catalogue does not: one pass over the photos' marks.
void BM_FilterChange(benchmark::State& state) {
    const Library& lib = library(std::size_t(state.range(0)));
    VisiblePhotos visible;
    visible.setPhotos(lib.photos);
    LibraryFilter threeStars, picks;
    threeStars.minRating = 3;
    picks.flag = FlagFilter::picks;
    visible.indices(1, threeStars, "", lib.data);
    bool flip = false;
    for (auto _ : state) benchmark::DoNotOptimize(visible.indices(1, (flip = !flip) ? picks : threeStars, "", lib.data).size());
}
BENCHMARK(BM_FilterChange)->Arg(100000)->Unit(benchmark::kMillisecond);

// A rating changed: the marks of every photo are looked up again, then the pass.
void BM_FilterAfterACatalogueChange(benchmark::State& state) {
    const Library& lib = library(std::size_t(state.range(0)));
    VisiblePhotos visible;
    visible.setPhotos(lib.photos);
    LibraryFilter threeStars;
    threeStars.minRating = 3;
    std::int64_t revision = 0;
    for (auto _ : state) benchmark::DoNotOptimize(visible.indices(++revision, threeStars, "", lib.data).size());
}
BENCHMARK(BM_FilterAfterACatalogueChange)->Arg(100000)->Unit(benchmark::kMillisecond);

// One photo rated, the commit taken into the visible list as it happens, then the pass.
void BM_FilterAfterOneRating(benchmark::State& state) {
    const Library& lib = library(std::size_t(state.range(0)));
    LibraryData data = lib.data;
    VisiblePhotos visible;
    visible.setPhotos(lib.photos);
    LibraryFilter threeStars;
    threeStars.minRating = 3;
    std::int64_t revision = 1;
    visible.indices(revision, threeStars, "", data);
    const std::string key = LibraryStore::key(lib.photos[7].url);
    CatalogueChange change;
    change.meta[key] = std::nullopt;
    for (auto _ : state) {
        data.meta[key].rating = int(revision % 6);
        visible.applyChange(change, ++revision, data);
        benchmark::DoNotOptimize(visible.indices(revision, threeStars, "", data).size());
    }
}
BENCHMARK(BM_FilterAfterOneRating)->Arg(100000)->Unit(benchmark::kMillisecond);

// A search typed: each photo's texts against the search text.
void BM_SearchChange(benchmark::State& state) {
    const Library& lib = library(std::size_t(state.range(0)));
    VisiblePhotos visible;
    visible.setPhotos(lib.photos);
    visible.indices(1, {}, "x", lib.data);
    bool flip = false;
    for (auto _ : state) benchmark::DoNotOptimize(visible.indices(1, {}, (flip = !flip) ? "beach" : "iso 400", lib.data).size());
}
BENCHMARK(BM_SearchChange)->Arg(100000)->Unit(benchmark::kMillisecond);

// All photos of the library opened: every known photo in date order, each checked on disk
// (none is there, so each also asks for its offline copy).
void BM_OpenAllPhotos(benchmark::State& state) {
    const Library& lib = library(std::size_t(state.range(0)));
    const EditedIndex edited = EditedIndex::snapshot();
    for (auto _ : state)
        benchmark::DoNotOptimize(sourcePhotos(LibrarySource::all(), lib.data, edited, std::chrono::seconds(5)));
}
BENCHMARK(BM_OpenAllPhotos)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace catalogue_bench
