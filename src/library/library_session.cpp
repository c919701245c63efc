/*
 * Turns a library source into session text and back, judges whether a stored source still leads to
 * photos, picks another when it does not, and clears the old test chart out of the catalogue, the
 * session keys and the disk. The checks turn stored paths or catalogue keys into URLs and then
 * into file paths, which go to the file probe with a time budget. Nothing is remembered between
 * calls, and the one change to the catalogue is the commit in forgetOldTestChart.
 */
#include "library/library_session.h"

#include "edit/edit_store.h"
#include "edit/photo_url.h"
#include "library/catalogue_store.h"
#include "library/library_source.h"
#include "library/photo_library.h"
#include "library/source_list.h"
#include "platform/file_url.h"
#include "platform/files.h"
#include "platform/json_text.h"

#include <algorithm>
#include <filesystem>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace k58 {
namespace {

fs::path filePath(const QUrl& photo) { return pathOfUrl(photo); }

// Only a definite "absent" means no. A probe that could not answer within the budget counts as a
// file being there, so photos on a slow disk are not given up.
bool anyFileThere(const std::vector<QUrl>& photos, probe::milliseconds budget) {
    std::vector<fs::path> paths;
    paths.reserve(photos.size());
    for (const QUrl& url : photos) paths.push_back(filePath(url));
    return probe::any(paths, budget) != Presence::absent;
}

std::vector<QUrl> knownPhotos(const LibraryData& library) {
    std::vector<QUrl> out;
    out.reserve(library.known.size());
    for (const auto& [key, facts] : library.known) out.push_back(LibraryStore::url(key));
    return out;
}

}  // namespace

std::string sessionSourceData(const LibrarySource& source) { return toJson(source).dump(); }

// Damaged text and well-formed JSON that is not a source both end as none, so a caller has a
// single failure case to handle.
std::optional<LibrarySource> sessionSource(const std::string& data) {
    try {
        // The null pointer only selects the overload; fromJson never reads it.
        return fromJson(parseJsonText(data), static_cast<LibrarySource*>(nullptr));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool sourceHasPhotos(const LibrarySource& source, const LibraryData& library, probe::milliseconds budget) {
    using Kind = LibrarySource::Kind;
    switch (source.kind) {
        case Kind::folder:
            return probe::presence({fs::path(source.text)}, budget).front() == Presence::present &&
                   !PhotoLibrary::photos(source.text).empty();
        case Kind::files: {
            std::vector<QUrl> photos;
            // Listed files are stored paths that may end in "#copy-N", while collection members
            // are catalogue keys, hence the different conversions to a URL here and below.
            for (const auto& stored : source.paths) photos.push_back(storedPhotoUrl(stored));
            return anyFileThere(photos, budget);
        }
        case Kind::collection: {
            auto it = library.collections.find(source.text);
            // The session keeps only the collection's name, so one deleted or renamed since then
            // is not found and has no photos.
            if (it == library.collections.end()) return false;
            std::vector<QUrl> photos;
            for (const auto& key : it->second) photos.push_back(LibraryStore::url(key));
            return anyFileThere(photos, budget);
        }
        case Kind::all: return anyFileThere(knownPhotos(library), budget);
        default: return true;
    }
}

std::optional<LibrarySource> fallbackSource(const LibraryData& library, probe::milliseconds budget) {
    // Each folder gets the whole budget: three stalled folders can take three budgets before the
    // known photos are tried. The lambda holds its own copy of the path, so it does not refer to
    // the library's string.
    for (const auto& folder : library.recentFolders) {
        // A folder on a stalled mount is passed over rather than waited for.
        auto lists = probe::within<bool>(budget, [folder] { return !PhotoLibrary::photos(folder).empty(); });
        if (lists.value_or(false)) return LibrarySource::folder(folder);
    }
    if (anyFileThere(knownPhotos(library), budget)) return LibrarySource::all();
    return std::nullopt;
}

SessionKeys forgetOldTestChart(CatalogueStore& store, SessionKeys session) {
    const fs::path chart = supportDirectory() / oldTestChartName;
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(chart.string()));
    const std::string key = LibraryStore::key(url);

    // Looks under a read first, so a catalogue without the chart gets no commit.
    bool traced = store.read([&](const LibraryData& d) {
        return d.known.count(key) || d.meta.count(key) ||
               std::any_of(d.collections.begin(), d.collections.end(),
                           [&](const auto& c) { return std::count(c.second.begin(), c.second.end(), key) > 0; }) ||
               std::count(d.lastImport.begin(), d.lastImport.end(), key) > 0;
    });
    if (traced) {
        store.commit([&](CatalogueEdit& e) {
            if (e.data().known.count(key)) e.known().erase(key);
            e.removeMeta(key);
            // The shortened lists are gathered first and stored afterwards, because setCollection
            // during the walk would change the map being iterated.
            std::vector<std::pair<std::string, std::vector<std::string>>> changed;
            for (const auto& [name, members] : e.data().collections)
                if (std::count(members.begin(), members.end(), key)) {
                    auto kept = members;
                    std::erase(kept, key);
                    changed.emplace_back(name, std::move(kept));
                }
            for (auto& [name, kept] : changed) e.setCollection(name, std::move(kept));
            if (std::count(e.data().lastImport.begin(), e.data().lastImport.end(), key))
                std::erase(e.lastImport(), key);
        });
    }

    // A stored list of only the chart (or of nothing) is no session at all.
    if (session.source) {
        if (auto source = sessionSource(*session.source); source && source->kind == LibrarySource::Kind::files &&
                                                            std::all_of(source->paths.begin(), source->paths.end(),
                                                                        [&](const std::string& p) {
                                                                            // A stored list may name the chart by its catalogue
                                                                            // key or by its plain path, so either form counts.
                                                                            return p == key || p == chart.string();
                                                                        })) {
            session.source.reset();
            session.current.reset();
        }
    }
    // Covers a session whose source stays, such as all photos with the chart open. An unset
    // current photo never equals the key.
    if (session.current == key) session.current.reset();

    // The files are removed on each call, whether or not the catalogue knew the chart. The error
    // code overloads keep a file that is already gone or cannot be removed from throwing.
    std::error_code ec;
    fs::path editFile = EditStore::file(url);
    fs::remove(chart, ec);
    fs::remove(editFile, ec);
    // replace_extension changes the path it is called on, so it works on a copy. It swaps the last
    // extension: a name ending in ".json" then ends in ".snapshots.json".
    fs::remove(fs::path(editFile).replace_extension(".snapshots.json"), ec);
    return session;
}

}  // namespace k58
