// "--library-get", "--library-set" and "--bench-library": the catalogue from the command line.
#include "app/cli.h"
#include "app/mode_bodies.h"
#include "app/modes.h"

#include "edit/edit_store.h"
#include "edit/sidecars.h"
#include "library/catalogue_store.h"
#include "library/library_marks.h"
#include "library/known_photo.h"
#include "library/library_backup.h"
#include "library/library_filter.h"
#include "library/photo_library.h"
#include "platform/file_url.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <QImage>
#include <QUrl>

namespace fs = std::filesystem;

namespace k58::cli {
namespace {

// A path as written, relative ones taken against the current folder.
QUrl photoUrl(const std::string& path) { return typedFileURL(path); }

std::string trimmed(const std::string& s) {
    auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

std::vector<std::string> keywordList(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        if (auto part = trimmed(text.substr(start, end - start)); !part.empty()) out.push_back(std::move(part));
        start = end + 1;
    }
    return out;
}

// A whole number clamped to low…high, anything else 0; what was made of a text out of range
// or of no number is said on standard error.
int clampedOperand(const std::string& text, int low, int high, const char* what) {
    const std::optional<std::int64_t> n = parseInteger(text);
    const int stored = int(std::clamp<std::int64_t>(n.value_or(0), low, high));
    if (!n)
        warn("--library-set: the " + std::string(what) + " \u201C" + text + "\u201D is no whole number; stored " +
             std::to_string(stored));
    else if (*n != stored)
        warn("--library-set: the " + std::string(what) + " " + text + " is not between " + std::to_string(low) + " and " +
             std::to_string(high) + "; stored " + std::to_string(stored));
    return stored;
}

int ratingOperand(const std::string& text) { return clampedOperand(text, 0, 5, "rating"); }

// The words the usage names, or a number from −1 to 1.
int flagOperand(const std::string& text) {
    if (text == "picked") return 1;
    if (text == "rejected") return -1;
    if (text == "none") return 0;
    if (!parseInteger(text)) {
        warn("--library-set: the flag \u201C" + text + "\u201D is not picked, rejected, none or a number; stored 0");
        return 0;
    }
    return clampedOperand(text, -1, 1, "flag");
}

using ClockLibraryModes = std::chrono::steady_clock;

std::string msLibraryModes(ClockLibraryModes::time_point start) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", std::chrono::duration<double, std::milli>(ClockLibraryModes::now() - start).count());
    return text;
}

}  // namespace

void libraryGetMode(int index) {
    const auto& args = arguments();
    if (std::none_of(args.begin() + index + 1, args.end(), [](const std::string& a) { return !a.starts_with("--"); }))
        usageError("--library-get", "--library-get needs at least one photo.");
    CatalogueStore store;
    // A photo new to the catalogue brings the marks its sidecar or its own metadata hold, as
    // it does when the window lists it; a sidecar another program changed since it was last
    // seen is taken in next.
    std::vector<QUrl> shown, listable;
    for (std::size_t i = std::size_t(index) + 1; i < args.size(); ++i)
        if (args[i].rfind("--", 0) != 0) {
            shown.push_back(photoUrl(args[i]));
            // The window lists photos only: a document's or a sidecar's own XMP marks nothing.
            std::error_code ec;
            const fs::path file = pathOfUrl(shown.back());
            if (fs::is_regular_file(file, ec) && PhotoLibrary::isPhoto(file)) listable.push_back(shown.back());
        }
    const std::size_t imported = importUnseen(store, listable);
    if (refreshSidecars(store, shown) + imported > 0) store.flush();
    for (std::size_t i = std::size_t(index) + 1; i < args.size(); ++i) {
        const std::string& path = args[i];
        if (path.rfind("--", 0) == 0) continue;
        PhotoMeta m = store.meta(LibraryStore::key(photoUrl(path)));
        std::string keywords;
        for (const auto& k : m.keywords) keywords += (keywords.empty() ? "" : ", ") + k;
        std::printf("%s\t%d\t%d\t%s\n", path.c_str(), m.rating, m.flag, keywords.c_str());
    }
}

void librarySetMode(int index) {
    const auto& args = arguments();
    const auto at = std::size_t(index);
    const QUrl photo = photoUrl(args[at + 1]);
    // Only a photo the library can show gets marks: a mistyped path or a document would
    // otherwise become a catalogue entry and a sidecar beside it.
    const fs::path file = pathOfUrl(photo);
    std::error_code ec;
    if (!fs::is_regular_file(file, ec) || !PhotoLibrary::isPhoto(file))
        fail("--library-set: \u201C" + args[at + 1] + "\u201D is not a photo file the library can show.");
    const std::string key = LibraryStore::key(photo);
    const std::optional<std::string> keywords = at + 4 < args.size() ? std::optional(args[at + 4]) : std::nullopt;
    const int rating = ratingOperand(args[at + 2]), flag = flagOperand(args[at + 3]);

    CatalogueStore store;
    const bool known = store.read([&](const LibraryData& d) { return d.known.count(key) > 0; });
    std::optional<KnownPhoto> facts;
    if (!known) facts = KnownPhoto::read(photo);
    // A photo new to the catalogue enters it with the marks another program gave it (its
    // sidecar or its own metadata), as it does in the window: what this run does not set is
    // theirs, and the sidecar written below keeps it.
    importUnseen(store, {photo});
    PhotoMeta meta;
    store.commit([&](CatalogueEdit& e) {
        meta = e.meta(key);
        meta.rating = rating;
        meta.flag = flag;
        if (keywords) meta.keywords = keywordList(*keywords);
        e.setMeta(key, meta);
        if (facts) e.known().emplace(key, *facts);
    });
    store.flush();
    Sidecars::write(photo, meta);
}

void benchLibraryMode(int index) {
    const std::int64_t count = parseInteger(arguments()[std::size_t(index) + 1]).value_or(0);
    if (count < 0) fail("--bench-library needs a number of photos of 0 or more.");
    const auto n = std::size_t(count);

    // The synthetic catalogue lives in a folder of its own, so the user's stays as it was.
    std::string folder = (fs::temp_directory_path() / "k58-bench-library-XXXXXX").string();
    if (!mkdtemp(folder.data())) fail("Couldn't make a folder for the benchmark's catalogue.");
    struct Cleanup {
        fs::path path;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } cleanup{folder};
    // Everything the benchmark writes, its daily backup included, goes into that folder: the
    // run ends with this mode, so the support folder can be moved for the whole process.
    setenv("QUILLFERN_SUPPORT", folder.c_str(), 1);
    const fs::path file = fs::path(folder) / "Library.json";

    std::vector<QUrl> photos;
    photos.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        char path[96];
        std::snprintf(path, sizeof path, "/Volumes/Photos/2026/2026-11-%zu/DSC%05zu.ARW", 10 + i % 20, i);
        photos.push_back(QUrl::fromLocalFile(QString::fromLatin1(path)));
    }

    auto start = ClockLibraryModes::now();
    std::vector<std::string> keys;
    keys.reserve(n);
    for (const QUrl& photo : photos) keys.push_back(LibraryStore::key(photo));
    std::printf("key() \u00D7 %zu: %s\n", n, msLibraryModes(start).c_str());
    std::fflush(stdout);

    LibraryData data;
    const Date now = Date::now();
    for (std::size_t i = 0; i < n; ++i) {
        KnownPhoto facts;
        facts.camera = "SONY ILCE-7M4";
        facts.lens = "FE 35mm F1.4 GM";
        facts.iso = 100 + std::int64_t(photos[i].toLocalFile().size() % 64) * 100;
        facts.taken = now;
        facts.raw = true;
        data.known.emplace(keys[i], std::move(facts));
        if (keys[i].ends_with("3.ARW")) data.meta.emplace(keys[i], PhotoMeta{3, 1, {"beach"}, "", ""});
    }

    CatalogueStore store(file);
    start = ClockLibraryModes::now();
    store.replace(std::move(data));
    store.flush();
    std::string took = msLibraryModes(start);
    std::error_code ec;
    auto size = fs::file_size(file, ec);
    std::printf("save: %s, %llu bytes\n", took.c_str(), ec ? 0ULL : static_cast<unsigned long long>(size));
    std::fflush(stdout);

    start = ClockLibraryModes::now();
    store.reload();
    std::size_t loaded = store.read([](const LibraryData& d) { return d.known.size(); });
    std::printf("load: %s, %zu photos\n", msLibraryModes(start).c_str(), loaded);
    std::fflush(stdout);

    // The window's filter: the list is opened once; a frame after a change of the marks reads
    // them and passes the filter, one after a change of the filter only passes it.
    std::vector<PhotoItem> items;
    items.reserve(n);
    for (const QUrl& photo : photos) items.push_back({photo});
    VisiblePhotos visible;
    LibraryFilter threeStars;
    threeStars.minRating = 3;
    auto filter = [&](std::int64_t revision, const LibraryFilter& f) {
        return store.read([&](const LibraryData& d) { return visible.indices(revision, f, "", d).size(); });
    };
    start = ClockLibraryModes::now();
    visible.setPhotos(items);
    filter(1, LibraryFilter{});
    std::printf("open the list \u00D7 %zu: %s\n", n, msLibraryModes(start).c_str());
    start = ClockLibraryModes::now();
    std::size_t kept = filter(2, threeStars);
    std::printf("filter by key \u00D7 %zu: %s (%zu)\n", n, msLibraryModes(start).c_str(), kept);
    LibraryFilter picks = threeStars;
    picks.flag = FlagFilter::picks;
    start = ClockLibraryModes::now();
    filter(1, picks);
    std::printf("filter again (keys cached): %s\n", msLibraryModes(start).c_str());
    std::fflush(stdout);

    // What the application does after each change: one commit, the write left to the worker.
    start = ClockLibraryModes::now();
    const CatalogueChange change =
        store.commit([&](CatalogueEdit& e) { e.setMeta(n > 7 ? keys[7] : "/Volumes/Photos/bench.ARW", PhotoMeta{5, 1, {}, "", ""}); });
    std::printf("save as seen by the app (background): %s\n", msLibraryModes(start).c_str());
    // The window's frame after that change: the change taken into the marks, then the pass.
    start = ClockLibraryModes::now();
    kept = store.read([&](const LibraryData& d) {
        visible.applyChange(change, 3, d);
        return visible.indices(3, picks, "", d).size();
    });
    std::printf("filter after a change \u00D7 %zu: %s (%zu)\n", n, msLibraryModes(start).c_str(), kept);
    store.flush();

    if (auto thumb = value("--thumb")) {
        start = ClockLibraryModes::now();
        PhotoLibrary::quickThumbnail(urlOfPath(*thumb), 240);
        std::printf("thumbnail from the file: %s\n", msLibraryModes(start).c_str());
        std::fflush(stdout);
    }

    start = ClockLibraryModes::now();
    auto backup = LibraryBackup::daily(Date::now());
    std::printf("daily backup: %s \u2192 %s\n", msLibraryModes(start).c_str(), backup ? backup->filename().c_str() : "none");
}

}  // namespace k58::cli
