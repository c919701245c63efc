/*
 * Pairs the keys of photos just read with catalogue keys whose files are gone, and carries records
 * and edit files from one key to another. Pairing runs in two steps: factMatches works on
 * catalogue data alone, then confirm asks the disk, and the pairs are returned without being
 * applied. locatePairs instead finds photos under a chosen folder and applies each pair itself
 * through move, which in turn calls moveFiles for the edit files. Nothing is kept between calls;
 * the records live in the CatalogueEdit passed in. Virtual copies are skipped when pairing and
 * travel with their original in move.
 */
#include "library/relink.h"

#include "edit/edit_store.h"
#include "edit/photo_url.h"
#include "library/catalogue_store.h"
#include "platform/file_url.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <QDir>
#include <QUrl>

namespace fs = std::filesystem;

namespace k58 {
namespace {

// Uses lstat, so a symbolic link counts as existing even when its target is gone, as with a link
// to an unplugged disk. Any failure, a denied folder included, reads as not existing.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string lastComponent(const std::string& key) {
    auto slash = key.rfind('/');
    return slash == std::string::npos ? key : key.substr(slash + 1);
}

// A key directly under the root, or one without a slash, gives "/": "/a.jpg" gives "/", "/x/a.jpg"
// gives "/x".
std::string parentOf(const std::string& key) {
    auto slash = key.rfind('/');
    return slash == std::string::npos || slash == 0 ? "/" : key.substr(0, slash);
}

// Empty components are dropped, so "/mnt//card/" gives "mnt" and "card", and volumeIsConnected can
// index the parts without minding doubled slashes.
std::vector<std::string> parts(const std::string& path) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < path.size()) {
        auto j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        if (j > i) out.push_back(path.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

// The path a key (of a file, not a copy) names: the key of a name that is not UTF-8 is its
// file URL, any other key the path itself.
std::string pathOfKey(const std::string& key) {
    return key.starts_with("file://") ? pathOfUrl(LibraryStore::url(key)).string() : key;
}

// The standardised path of a photo URL without its fragment: the key of its file.
std::string fileKeyOf(const QUrl& url) { return LibraryStore::key(fileOnly(url)); }

// Renames without replacing: a target that exists makes it fail.
void renameNoReplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    // Any other error, such as a target that exists or a source that is gone, ends here with both
    // names as they were. Only a kernel or file system that does not know the flag goes on to the
    // hard link.
    if (errno != EINVAL && errno != ENOSYS) return;
    // A file system without the flag: a hard link fails on an existing target too.
    if (::link(from.c_str(), to.c_str()) == 0) ::unlink(from.c_str());
}

// An empty rel stands for the folder itself, and a folder of "/" gets no second slash, so the
// result can be compared with a stored path as text.
std::string joined(const std::string& folder, const std::string& rel) {
    if (rel.empty()) return folder;
    return folder.ends_with('/') ? folder + rel : folder + "/" + rel;
}

}  // namespace

std::string Relink::shortForm(const std::string& path) {
    // All three prefixes start with the eight characters of "/private", so cutting eight leaves
    // the second slash in place: "/private/var/a.jpg" becomes "/var/a.jpg".
    for (const char* p : {"/private/var/", "/private/etc/", "/private/tmp/"})
        if (path.starts_with(p)) return path.substr(8);
    return path;
}

std::unordered_map<std::string, std::vector<std::string>> Relink::missingByName(const LibraryData& data) {
    std::unordered_map<std::string, std::vector<std::string>> out;
    // The disk is not asked here: keys whose files still exist are listed too, and confirm drops
    // them later. Names come from the decoded path, so a file URL key and a plain path key with
    // the same file name meet in one list.
    for (const auto& [key, facts] : data.known)
        if (key.find("#copy-") == std::string::npos) out[lastComponent(pathOfKey(key))].push_back(key);
    return out;
}

bool Relink::volumeIsConnected(const std::string& path) {
    const std::vector<std::string> p = parts(path);
    std::string volume;
    // The length checks keep the indexing in range. For "/run/media/ann/card/a.jpg" the volume is
    // "/run/media/ann/card"; "/home/ann/a.jpg" matches no pattern, and a path on no removable
    // volume counts as connected.
    if (p.size() >= 2 && (p[0] == "Volumes" || p[0] == "mnt")) volume = "/" + p[0] + "/" + p[1];
    else if (p.size() >= 3 && p[0] == "media") volume = "/media/" + p[1] + "/" + p[2];
    else if (p.size() >= 4 && p[0] == "run" && p[1] == "media") volume = "/run/media/" + p[2] + "/" + p[3];
    if (volume.empty()) return true;
    struct stat st {}, parent {};
    if (::stat(volume.c_str(), &st) != 0) return false;
    if (::stat(parentOf(volume).c_str(), &parent) != 0) return false;
    // A mounted volume lies on a device of its own; the folder left behind does not.
    return st.st_dev != parent.st_dev;
}

std::vector<Relink::Candidates> Relink::factMatches(const std::vector<std::pair<std::string, KnownPhoto>>& fresh,
                                                   const LibraryData& data) {
    std::vector<Candidates> result;
    if (fresh.empty()) return result;
    const auto byName = missingByName(data);
    for (const auto& [newKey, facts] : fresh) {
        // Only old keys with exactly the same file name, case included, are considered, so a photo
        // renamed as well as moved finds no candidates.
        auto candidates = byName.find(lastComponent(pathOfKey(newKey)));
        if (candidates == byName.end()) continue;
        Candidates c{newKey, {}};
        for (const std::string& old : candidates->second) {
            if (old == newKey) continue;
            auto known = data.known.find(old);
            if (known == data.known.end()) continue;
            const KnownPhoto& was = known->second;
            // Both capture times must be known, since a shared name alone is weak evidence:
            // cameras reuse their numbers. Times of 10.0 and 10.9 pass, 10.0 and 11.0 do not; the
            // negated comparison turns away a NaN as well.
            if (!facts.taken || !was.taken || !(std::abs(facts.taken->sinceReference - was.taken->sinceReference) < 1))
                continue;
            // Camera and size can only rule a candidate out when both sides know them. An entry
            // recorded without a camera or with size 0 still matches on name and time.
            if (!facts.camera.empty() && !was.camera.empty() && facts.camera != was.camera) continue;
            if (facts.size >= 1 && was.size >= 1 && facts.size != was.size) continue;
            c.old.push_back(old);
        }
        if (!c.old.empty()) result.push_back(std::move(c));
    }
    return result;
}

std::vector<KeyMove> Relink::confirm(const std::vector<Candidates>& candidates) {
    std::vector<KeyMove> result;
    std::set<std::string> used;
    for (const auto& c : candidates)
        for (const std::string& old : c.old) {
            // An old file that still exists means the new one is a duplicate, not a move, so its
            // edits stay put. A file on an unmounted volume only looks gone, and must keep its
            // records until the volume returns.
            if (used.count(old) || exists(pathOfKey(old)) || !volumeIsConnected(pathOfKey(old))) continue;
            // Each old key is given out once, first come first served: if two new files both list
            // the same old key, the first takes it and the second goes on to its next candidate or
            // gets none.
            used.insert(old);
            result.push_back({old, c.newKey});
            break;
        }
    return result;
}

std::vector<KeyMove> Relink::matches(const std::vector<std::pair<std::string, KnownPhoto>>& fresh,
                                     const LibraryData& data) {
    return confirm(factMatches(fresh, data));
}

void Relink::moveFiles(const QUrl& from, const QUrl& to) {
    const fs::path a = EditStore::file(from), b = EditStore::file(to);
    auto with = [](fs::path p, const char* extension) { return p.replace_extension(extension); };
    // Each file is treated on its own, so a missing history or an occupied target does not hold
    // back the others. replace_extension swaps only the last extension: "a.json" gives
    // "a.history.json".
    for (const auto& [source, target] : {std::pair{a, b}, std::pair{with(a, "history.json"), with(b, "history.json")},
                                         std::pair{with(a, "snapshots.json"), with(b, "snapshots.json")},
                                         std::pair{with(a, "steps.json"), with(b, "steps.json")}})
        if (exists(source) && !exists(target)) renameNoReplace(source, target);
}

void Relink::move(CatalogueEdit& e, const std::string& from, const std::string& to) {
    // Without this the records would be taken out and put back under the same key for nothing;
    // locatePairs can pass equal keys.
    if (from == to) return;
    const QUrl oldURL = LibraryStore::url(from), newURL = LibraryStore::url(to);
    const std::string oldPath = fileKeyOf(oldURL), newPath = fileKeyOf(newURL);
    const auto& data = e.data();
    auto count = data.copies.find(oldPath);
    // Read before any record changes, as it bounds the loop and is written back under the new path
    // at the end. The loop includes the original as n = 0, so a count of 2 moves three keys.
    const std::int64_t copies = count == data.copies.end() ? 0 : count->second;
    for (std::int64_t n = 0; n <= copies; ++n) {
        const std::string o = n == 0 ? from : LibraryStore::key(withCopy(oldURL, n));
        const std::string w = n == 0 ? to : LibraryStore::key(withCopy(newURL, n));
        moveFiles(LibraryStore::url(o), LibraryStore::url(w));
        if (auto m = data.meta.find(o); m != data.meta.end()) {
            // Copied out first, because the entry found lives in the map that removeMeta is about
            // to change. The facts below are copied before their erase for the same reason.
            PhotoMeta value = m->second;
            e.removeMeta(o);
            e.setMeta(w, std::move(value));
        }
        if (data.known.count(o)) {
            auto& known = e.known();
            KnownPhoto value = known.at(o);
            known.erase(o);
            known[w] = std::move(value);
        }
        // The changed lists are gathered first and set after the loop, since setCollection would
        // alter the map being walked. Replacing in place keeps the photo's position in its
        // collection.
        std::vector<std::pair<std::string, std::vector<std::string>>> changed;
        for (const auto& [name, keys] : data.collections)
            if (std::find(keys.begin(), keys.end(), o) != keys.end()) {
                std::vector<std::string> now = keys;
                std::replace(now.begin(), now.end(), o, w);
                changed.emplace_back(name, std::move(now));
            }
        for (auto& [name, keys] : changed) e.setCollection(name, std::move(keys));
        if (std::find(data.lastImport.begin(), data.lastImport.end(), o) != data.lastImport.end())
            std::replace(e.lastImport().begin(), e.lastImport().end(), o, w);
    }
    if (count != data.copies.end()) {
        auto& all = e.copies();
        // Erased before it is set, so that when both keys name the same file the count survives.
        all.erase(oldPath);
        all[newPath] = copies;
    }
}

std::vector<Relink::MissingFolder> Relink::missingFolders(const LibraryData& data) {
    std::vector<std::string> order;
    std::map<std::string, std::pair<int, int>> counts;
    // One disk test per folder: a folder with a thousand photos is looked up once, and the answer
    // is reused for the rest.
    std::map<std::string, bool> present;
    for (const auto& [key, facts] : data.known) {
        if (key.find("#copy-") != std::string::npos) continue;
        const std::string folder = parentOf(pathOfKey(key));
        auto cached = present.find(folder);
        bool here = cached != present.end() ? cached->second : (present[folder] = exists(folder));
        if (here) continue;
        // A folder enters the order list only on its first missing photo, so it appears once
        // however many photos it held.
        auto [it, fresh] = counts.try_emplace(folder, 0, 0);
        if (fresh) order.push_back(folder);
        ++it->second.first;
        if (exists(EditStore::file(LibraryStore::url(key)).string())) ++it->second.second;
    }
    for (const std::string& f : data.recentFolders) {
        // A remembered folder is added with zero photos only if it is gone and not already
        // counted, in either its long or its short spelling; otherwise one folder could be listed
        // twice.
        if (counts.count(f) || counts.count(shortForm(f)) || exists(f)) continue;
        bool known = false;
        for (const auto& [folder, c] : counts)
            if (shortForm(folder) == shortForm(f)) known = true;
        if (known) continue;
        counts[f] = {0, 0};
        order.push_back(f);
    }
    std::vector<MissingFolder> out;
    for (const auto& f : order) out.push_back({f, counts[f].first, counts[f].second});
    // Stable, so folders with equally many photos keep the order in which they were found, and
    // empty remembered folders come last.
    std::stable_sort(out.begin(), out.end(), [](const MissingFolder& a, const MissingFolder& b) { return a.photos > b.photos; });
    return out;
}

std::vector<KeyMove> Relink::locatePairs(CatalogueEdit& e, const std::string& missing, const std::string& chosen) {
    std::vector<KeyMove> result;
    const std::string base = shortForm(missing);
    // The closing slash keeps a sibling out: "/old/trip/" does not match "/old/trip2/a.jpg".
    const std::string prefix = base.ends_with('/') ? base : base + "/";
    // A copy of the keys, because move erases from and inserts into the known photos while this
    // loop runs.
    std::vector<std::string> keys;
    for (const auto& [key, facts] : e.data().known) keys.push_back(key);
    for (const std::string& key : keys) {
        if (key.find("#copy-") != std::string::npos) continue;
        const std::string path = pathOfKey(key), s = shortForm(path);
        if (!s.starts_with(prefix)) continue;
        // The part after the missing folder is kept: with "/old/trip" missing and "/new" chosen,
        // "/old/trip/day1/a.jpg" is looked for at "/new/day1/a.jpg".
        const std::string candidate = joined(chosen, s.substr(prefix.size()));
        if (!exists(candidate)) continue;
        const std::string newKey = LibraryStore::key(urlOfPath(candidate));
        // A key the catalogue already knows is left alone, so its records are not overwritten by
        // those of the missing photo. The exception is a photo found back at its own old path,
        // which is reported as a pair too.
        if (!e.data().known.count(newKey) || candidate == path) {
            move(e, key, newKey);
            result.push_back({key, newKey});
        }
    }
    std::vector<std::string> folders;
    for (const std::string& f : e.data().recentFolders) {
        const std::string s = shortForm(f);
        // The missing folder becomes the chosen one, folders inside it follow with their relative
        // path, and others stay. Two entries that end up equal are merged at the first one's
        // place.
        std::string now = s == base ? chosen : s.starts_with(prefix) ? joined(chosen, s.substr(prefix.size())) : f;
        if (std::find(folders.begin(), folders.end(), now) == folders.end()) folders.push_back(std::move(now));
    }
    if (folders != e.data().recentFolders) e.recentFolders() = std::move(folders);
    return result;
}

std::string Relink::foundMessage(std::size_t n) {
    return "Found the edits of " + std::to_string(n) + " photo" + (n == 1 ? "" : "s") + " that moved here";
}

std::string Relink::locatedMessage(std::size_t n, const std::string& name) {
    if (n == 0) return "None of its photos are in \u201c" + name + "\u201d";
    return "Reconnected " + std::to_string(n) + " photo" + (n == 1 ? "" : "s") + " in \u201c" + name + "\u201d";
}

}  // namespace k58
