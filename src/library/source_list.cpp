#include "library/source_list.h"

#include "edit/edit_store.h"
#include "edit/key_memo.h"
#include "edit/photo_url.h"
#include "library/calendar_index.h"
#include "library/catalogue_store.h"
#include "library/edited_index.h"
#include "library/library_source.h"
#include "library/offline_store.h"
#include "library/photo_library.h"
#include "platform/file_url.h"
#include "platform/parallel.h"

#include <map>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <filesystem>
#include <unordered_set>

#include <QString>

namespace fs = std::filesystem;

namespace k58 {

// Whether a URL made of `path` gives it back unchanged as its local file: an absolute path
// of printable ASCII without "#" and without an empty, "." or ".." segment.
bool plainStoredPath(std::string_view path) {
    if (path.size() < 2 || path.front() != '/' || path.back() == '/') return false;
    std::size_t segment = 0;
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size()) {
            const char c = path[i];
            if (c < 0x20 || c >= 0x7f || c == '#') return false;
            if (c != '/') continue;
        }
        const std::string_view part = path.substr(segment + 1, i - segment - 1);
        if (part.empty() || part == "." || part == "..") return false;
        segment = i;
    }
    return true;
}

namespace {

fs::path filePathSourceList(const QUrl& photo) { return pathOfUrl(photo); }

// Photos at a time for one task of the conversions below: a found list of tens of thousands
// made its URLs and paths on one thread for longer than a frame.
constexpr std::size_t kPhotosPerTask = 2048;

// out[i] = make(i) for every i below `count`, in slices across the pool when there are many.
template <class T, class Make>
std::vector<T> madeInSlices(std::size_t count, const Make& make) {
    std::vector<T> out(count);
    parallelFor((count + kPhotosPerTask - 1) / kPhotosPerTask, [&](std::size_t slice) {
        for (std::size_t i = slice * kPhotosPerTask; i < std::min(count, (slice + 1) * kPhotosPerTask); ++i)
            out[i] = make(i);
    });
    return out;
}

// The file of what storedPhotoUrl makes of `stored`, read off the text when it is plain, so
// the files can be checked before their URLs are made.
std::string storedFile(std::string_view stored) {
    std::string_view file = stored;
    if (const auto at = stored.rfind("#copy-"); at != std::string_view::npos && stored.find('/', at) == std::string_view::npos)
        file = stored.substr(0, at);
    if (plainStoredPath(file)) return std::string(file);
    return pathOfUrl(storedPhotoUrl(stored));
}

// The order text of a key: itself when it is plain ASCII, else its composed form.
std::string composed(const std::string& key) {
    if (std::all_of(key.begin(), key.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return key;
    return QString::fromStdString(key).normalized(QString::NormalizationForm_C).toStdString();
}

// The short form of a path: "/private/var/…", "/private/etc/…" and "/private/tmp/…" without
// "/private", so a folder reached through either form finds photos recorded under the other.
std::string_view shortForm(std::string_view path) {
    for (std::string_view p : {"/private/var/", "/private/etc/", "/private/tmp/"})
        if (path.starts_with(p)) return path.substr(8);
    return path;
}

// The offline copies there are, from one listing of their folder, so a long list of photos
// costs no file check (and, with no copies at all, no digest) per photo.
class OfflineCopies {
public:
    OfflineCopies() {
        std::error_code ec;
        for (fs::directory_iterator it(OfflineStore::directory(), ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path& file = it->path();
            if (file.extension() == ".heic") ids_.insert(file.stem().string());
        }
    }
    bool has(const QUrl& photo) const { return !ids_.empty() && ids_.count(OfflineStore::id(photo)) > 0; }

private:
    std::unordered_set<std::string> ids_;
};

std::string lastComponentSourceList(const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path)).fileName().toStdString();
}

}  // namespace

QUrl storedPhotoUrl(std::string_view stored) { return LibraryStore::url(stored); }

std::vector<std::string> sortedByDate(std::vector<std::string> keys, const LibraryData& library) {
    struct Entry {
        Date taken;
        std::string order;
        std::string key;
    };
    std::vector<Entry> entries;
    entries.reserve(keys.size());
    for (auto& key : keys) {
        auto it = library.known.find(key);
        Date taken = it != library.known.end() && it->second.taken ? *it->second.taken : Date::distantPast();
        std::string order = composed(key);
        entries.push_back({taken, std::move(order), std::move(key)});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.taken != b.taken) return a.taken > b.taken;
        return a.order < b.order;  // UTF-8 bytes compare as code points
    });
    for (std::size_t i = 0; i < entries.size(); ++i) keys[i] = std::move(entries[i].key);
    return keys;
}

namespace {

// The reachability filter over photos whose files were asked about; `kept`, when given,
// is told each index kept.
std::vector<PhotoItem> keptReachable(std::vector<QUrl> photos, const std::vector<Presence>& there,
                                     const std::function<void(std::size_t)>& kept = {}) {
    std::optional<OfflineCopies> offline;  // listed when the first photo is found missing
    std::vector<PhotoItem> out;
    out.reserve(photos.size());
    for (std::size_t i = 0; i < photos.size(); ++i) {
        if (there[i] == Presence::absent) {
            if (!offline) offline.emplace();
            if (!offline->has(photos[i])) continue;
        }
        out.push_back(PhotoItem{std::move(photos[i])});
        if (kept) kept(i);
    }
    return out;
}

// The reachability filter in place, for photos made as items already: a long list is
// kept where it lies instead of moved into a new one.
void keepReachable(std::vector<PhotoItem>& photos, const std::vector<Presence>& there,
                   const std::function<void(std::size_t)>& kept) {
    std::optional<OfflineCopies> offline;  // listed when the first photo is found missing
    std::size_t to = 0;
    for (std::size_t i = 0; i < photos.size(); ++i) {
        if (there[i] == Presence::absent) {
            if (!offline) offline.emplace();
            if (!offline->has(photos[i].url)) continue;
        }
        if (to != i) photos[to] = std::move(photos[i]);
        ++to;
        kept(i);
    }
    photos.resize(to);
}

// The photos of stored paths or keys that can be reached, in order, with their keys. Their
// files are asked about first, and the URLs and keys made while the helpers ask. Past the
// first `checkFirst`, when one of those can be reached, the photos are listed unchecked.
// `shared`, when given, holds `stored`: it is handed on as the keys when they are the stored
// texts as they stand, none left out (tens of thousands of copied keys took milliseconds).
// `knownPlain` says every stored text is a plain path, as its maker found (a found list of
// the catalogue's keys), so none is read through again.
SourcePhotos reachableStored(const std::vector<std::string>& stored, probe::milliseconds budget, std::size_t checkFirst,
                             const std::shared_ptr<const std::vector<std::string>>& shared = nullptr,
                             bool knownPlain = false) {
    auto files = [&](std::size_t from, std::size_t to) {
        return madeInSlices<std::string>(to - from, [&](std::size_t i) { return storedFile(stored[from + i]); });
    };
    std::size_t asked = std::min(stored.size(), checkFirst);
    // Known plain, each stored text is its own file: the shared list is asked about as it is.
    const bool filesAsStored = knownPlain && shared && shared.get() == &stored;
    std::optional<probe::PresenceCheck> check;
    if (filesAsStored) check.emplace(shared, asked);
    else check.emplace(files(0, asked));
    // A plain path, which its URL gives back unchanged, is its own key: only the others are
    // worked out (and only they hold a text here). Made with the URLs, in the same slices: a
    // second round across a busy pool cost the frame another wait. Past the photos asked
    // about, a plain path's photo is left to the list to make when it is asked for.
    std::vector<PhotoItem> photos(stored.size());
    std::vector<std::uint8_t> plain(stored.size(), knownPlain ? 1 : 0);
    std::vector<std::string> worked(knownPlain ? 0 : stored.size());
    // Known plain, every photo is left to the list to make when it is asked for (which teaches
    // the memo its key), the ones asked about too: only a photo found missing is made here.
    parallelFor(knownPlain ? 0 : (stored.size() + kPhotosPerTask - 1) / kPhotosPerTask, [&](std::size_t slice) {
        for (std::size_t i = slice * kPhotosPerTask; i < std::min(stored.size(), (slice + 1) * kPhotosPerTask); ++i) {
            plain[i] = plainStoredPath(stored[i]);
            if (plain[i] && i >= asked) continue;
            photos[i].url = unlearntUrl(stored[i]);  // the key memo learns it with its key
            if (!plain[i]) worked[i] = LibraryStore::key(photos[i].url);
        }
    });
    auto key = [&](std::size_t i) -> const std::string& { return plain[i] ? stored[i] : worked[i]; };
    // The photos asked about now are the ones shown first; the memo learns the rest of a long
    // list beside the window from the list shown (PhotosModel::present).
    if (!knownPlain) {
        std::vector<QUrl> urls(asked);  // sharing the items' data, which the memo knows them by
        for (std::size_t i = 0; i < asked; ++i) urls[i] = photos[i].url;
        // Plain paths are their own keys: the memo is taught the stored texts as they stand.
        if (std::all_of(plain.begin(), plain.begin() + std::ptrdiff_t(asked), [](std::uint8_t p) { return p != 0; })) {
            learnKeys(urls, stored, asked);
        } else {
            std::vector<std::string> first(asked);
            for (std::size_t i = 0; i < asked; ++i) first[i] = key(i);
            learnKeys(urls, first, asked);
        }
    }
    std::vector<Presence> there = check->wait(budget);
    if (asked < stored.size() && std::all_of(there.begin(), there.end(), [](Presence p) { return p == Presence::absent; })) {
        // None of the first is there: the rest is asked about now, so a list of missing
        // photos is never shown as one to be sorted out later.
        probe::PresenceCheck rest(files(asked, stored.size()));
        const std::vector<Presence> more = rest.wait(budget);
        there.insert(there.end(), more.begin(), more.end());
        // Their offline copies are looked for by URL.
        parallelFor((stored.size() - asked + kPhotosPerTask - 1) / kPhotosPerTask, [&](std::size_t slice) {
            const std::size_t from = asked + slice * kPhotosPerTask;
            for (std::size_t i = from; i < std::min(stored.size(), from + kPhotosPerTask); ++i)
                if (photos[i].url.isEmpty()) photos[i].url = unlearntUrl(stored[i]);
        });
        asked = stored.size();
    }
    // A missing photo's offline copy is looked for by its URL.
    if (knownPlain)
        for (std::size_t i = 0; i < there.size(); ++i)
            if (there[i] == Presence::absent && photos[i].url.isEmpty()) photos[i].url = unlearntUrl(stored[i]);
    there.resize(stored.size(), Presence::present);  // the rest, listed unchecked
    SourcePhotos out;
    // Every photo there (the usual case) keeps the list as it is, with no pass over it.
    const bool allThere = std::none_of(there.begin(), there.end(), [](Presence p) { return p == Presence::absent; });
    std::vector<std::size_t> kept;
    std::size_t checked = 0;  // photos kept of those asked about
    if (allThere) {
        checked = asked;
    } else {
        kept.reserve(stored.size());
        keepReachable(photos, there, [&](std::size_t i) {
            kept.push_back(i);
            if (i < asked) ++checked;
        });
    }
    if (asked < stored.size()) out.unchecked = checked;
    const bool asStored = knownPlain || std::all_of(plain.begin(), plain.end(), [](std::uint8_t p) { return p != 0; });
    const std::size_t count = allThere ? stored.size() : kept.size();
    if (shared && shared.get() == &stored && asStored && count == stored.size())
        out.keys = SharedPaths(shared);
    else
        out.keys = madeInSlices<std::string>(count, [&](std::size_t k) { return key(allThere ? k : kept[k]); });
    // Each photo not made yet has a plain path, its own key, which its URL gives back.
    out.photos = PhotoList::ofKeys(out.keys.shared(), std::move(photos));
    return out;
}

}  // namespace

std::vector<PhotoItem> reachablePhotos(const std::vector<QUrl>& photos, probe::milliseconds budget) {
    std::vector<fs::path> paths = madeInSlices<fs::path>(photos.size(), [&](std::size_t i) { return filePathSourceList(photos[i]); });
    std::vector<Presence> there = probe::presence(std::move(paths), budget);
    return keptReachable(photos, there);
}

std::vector<std::size_t> unreachable(const std::vector<QUrl>& photos, probe::milliseconds budget) {
    std::vector<fs::path> paths = madeInSlices<fs::path>(photos.size(), [&](std::size_t i) { return filePathSourceList(photos[i]); });
    const std::vector<Presence> there = probe::presence(std::move(paths), budget);
    std::vector<std::size_t> out;
    std::size_t next = 0;
    keptReachable(photos, there, [&](std::size_t i) {
        for (; next < i; ++next) out.push_back(next);
        next = i + 1;
    });
    for (; next < photos.size(); ++next) out.push_back(next);
    return out;
}

std::vector<PhotoItem> inOrder(std::vector<PhotoItem> photos, GridOrder order, const LibraryData& library) {
    if (order == GridOrder::source || photos.size() < 2) return photos;
    std::vector<QUrl> urls;
    urls.reserve(photos.size());
    for (const PhotoItem& p : photos) urls.push_back(p.url);
    if (order == GridOrder::name) {
        PhotoLibrary::sortByName(urls);
    } else {
        std::vector<std::string> keys;
        keys.reserve(urls.size());
        std::map<std::string, QUrl> byKey;
        for (const QUrl& u : urls) {
            std::string key = LibraryStore::key(u);
            keys.push_back(key);
            byKey.emplace(std::move(key), u);
        }
        urls.clear();
        for (const std::string& key : sortedByDate(std::move(keys), library)) urls.push_back(byKey.at(key));
    }
    std::vector<PhotoItem> out;
    out.reserve(urls.size());
    for (QUrl& u : urls) out.push_back(PhotoItem{std::move(u)});
    return out;
}

std::string orderInForce(GridOrder chosen, const LibrarySource& source) {
    using Kind = LibrarySource::Kind;
    switch (chosen) {
        case GridOrder::name: return "File name";
        case GridOrder::date: return "Date taken";
        case GridOrder::source: break;
    }
    switch (source.kind) {
        case Kind::folder: return "File name";
        case Kind::smart:
        case Kind::date:
        case Kind::all:
        case Kind::edited:
        case Kind::picks: return "Date taken";
        case Kind::files:
        case Kind::found:
        case Kind::lastImport:
        case Kind::collection: break;
    }
    return "As listed";
}

std::vector<QUrl> offlinePhotos(std::string_view folder, const LibraryData& library) {
    const OfflineCopies offline;
    std::string prefix(shortForm(folder));
    if (!prefix.ends_with('/')) prefix += '/';
    std::vector<QUrl> out;
    for (const auto& [key, facts] : library.known) {
        if (key.find("#copy-") != std::string::npos) continue;
        // A key of a name that is not UTF-8 is its file URL: its folder is found by its path.
        const std::string path = key.starts_with("file://") ? pathOfUrl(LibraryStore::url(key)).string() : std::string();
        std::string_view k = shortForm(path.empty() ? std::string_view(key) : std::string_view(path));
        if (!k.starts_with(prefix) || k.substr(prefix.size()).find('/') != std::string_view::npos) continue;
        QUrl url = LibraryStore::url(key);
        if (offline.has(url)) out.push_back(std::move(url));
    }
    // The catalogue's maps are unordered: give equal names a fixed order before sorting.
    std::sort(out.begin(), out.end(), [](const QUrl& a, const QUrl& b) { return a.path() < b.path(); });
    PhotoLibrary::sortByName(out);
    return out;
}

std::optional<SourcePhotos> sourcePhotos(const LibrarySource& source, const LibraryData& library,
                                         const EditedIndex& edited, probe::milliseconds budget, std::size_t checkFirst) {
    using Kind = LibrarySource::Kind;
    auto fromKeys = [&](std::vector<std::string> keys) { return reachableStored(sortedByDate(std::move(keys), library), budget, checkFirst); };
    auto knownKeys = [&](const auto& keep) {
        std::vector<std::string> keys;
        for (const auto& [key, facts] : library.known)
            if (keep(key, facts)) keys.push_back(key);
        return keys;
    };

    switch (source.kind) {
        case Kind::folder: {
            const fs::path folder = source.text;
            // A folder whose drive does not answer in time is treated as not connected,
            // rather than listed and waited for.
            if (probe::presence({folder}, budget).front() != Presence::present) {
                std::vector<QUrl> offline = offlinePhotos(source.text, library);
                if (!offline.empty()) {
                    SourcePhotos shown;
                    std::vector<PhotoItem> items;
                    for (auto& url : offline) items.push_back(PhotoItem{std::move(url)});
                    shown.photos = std::move(items);
                    shown.toast = "\u201C" + lastComponentSourceList(source.text) +
                                  "\u201D isn't connected: showing its offline copies";
                    return shown;
                }
            }
            SourcePhotos listed;
            listed.photos = PhotoLibrary::photos(folder);
            return listed;
        }
        case Kind::files:
        case Kind::found:
            return reachableStored(source.paths, budget, checkFirst, source.paths.shared(), source.paths.knownPlain());
        case Kind::lastImport: return reachableStored(library.lastImport, budget, checkFirst);
        case Kind::collection: {
            auto it = library.collections.find(source.text);
            if (it == library.collections.end()) return SourcePhotos{};
            return reachableStored(it->second, budget, checkFirst);
        }
        case Kind::smart: {
            auto it = library.smart.find(source.text);
            if (it == library.smart.end()) return std::nullopt;
            const SmartRules& rules = it->second;
            return fromKeys(knownKeys([&](const std::string& key, const KnownPhoto& facts) {
                return rules.matches(key, &facts, metaOf(library, key), edited.containsKey(key));
            }));
        }
        case Kind::date:
            return fromKeys(knownKeys([&](const std::string&, const KnownPhoto& facts) {
                return facts.taken && CalendarIndex::dayKey(*facts.taken).starts_with(source.text);
            }));
        case Kind::all: return fromKeys(knownKeys([](const std::string&, const KnownPhoto&) { return true; }));
        case Kind::edited:
            return fromKeys(knownKeys([&](const std::string& key, const KnownPhoto&) { return edited.containsKey(key); }));
        case Kind::picks: {
            std::vector<std::string> keys;
            for (const auto& [key, meta] : library.meta)
                if (meta.flag == 1) keys.push_back(key);
            return fromKeys(std::move(keys));
        }
    }
    return SourcePhotos{};
}

std::string emptySourceMessage(const LibrarySource& source) {
    if (source.kind == LibrarySource::Kind::all) return "No photos in the library yet. Open a folder or import a card.";
    return "Nothing in \u201C" + source.title() + "\u201D.";
}

void rememberFolder(CatalogueStore& store, const std::string& path) {
    store.commit([&](CatalogueEdit& e) {
        auto& recent = e.recentFolders();
        std::erase(recent, path);
        recent.insert(recent.begin(), path);
        if (recent.size() > recentFolderLimit) recent.resize(recentFolderLimit);
    });
}

void storeFacts(CatalogueStore& store, std::vector<KnownPair> facts) {
    if (facts.empty()) return;
    store.commit([&](CatalogueEdit& e) {
        auto& known = e.known();
        for (auto& [key, photo] : facts) known.try_emplace(std::move(key), std::move(photo));
    });
}

void replaceFacts(CatalogueStore& store, std::vector<KnownPair> facts) {
    if (facts.empty()) return;
    store.commit([&](CatalogueEdit& e) {
        auto& known = e.known();
        for (auto& [key, photo] : facts) {
            auto [at, added] = known.try_emplace(key, photo);
            if (added) continue;
            photo.added = at->second.added;
            at->second = std::move(photo);
        }
    });
}

}  // namespace k58
