#pragma once
// The one owner of "Library.json" in a process. It holds the catalogue in memory behind one
// lock; every change is a commit of typed operations, after which the store tells its
// listeners what changed and writes the whole file on its own worker 0.4 s after the first
// commit of a burst (later commits in the burst ride along). flush() writes at once, for
// quitting, backing up and command-line runs.
//
// Other processes (a second window, command-line runs) write the same file: each write
// holds the file's StoreLock, and when the file changed since this store last saw it, the
// store's own changes are merged onto what is there instead of replacing it.
//
// A file that did not read whole (damaged, cut short, from a newer version) is set aside as
// "Library.json (damaged)" before the first write replaces it; a failed write is logged and
// tried again with the next commit or flush.
#include <array>
#include <atomic>
#include <bitset>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "library/library_data.h"
#include "platform/files.h"

namespace k58 {

// What one commit changed. `meta` and `collections` hold, for every photo key and collection
// the commit changed, the value before it (none: there was no entry); that is what the
// library undo history keeps.
struct CatalogueChange {
    std::uint64_t revision = 0;  // the store's revision after the commit
    std::map<std::string, std::optional<PhotoMeta>> meta;
    std::map<std::string, std::optional<std::vector<std::string>>> collections;
    std::bitset<catalogueMemberCount> members;  // the members that changed, by CatalogueMember
    bool replaced = false;  // the whole catalogue was replaced (reload, restore): start over

    bool changed(CatalogueMember m) const { return members.test(std::size_t(m)); }
    bool empty() const { return members.none() && !replaced; }
};

// What this process changed since it last read or wrote the file: the keys of the marks
// and collections it set, and for the members handed out whole, their values before the
// first change. A write merges exactly these onto the file another process may have
// replaced meanwhile.
struct CataloguePending {
    std::set<std::string> meta, collections;
    std::bitset<catalogueMemberCount> whole;  // members handed out since, by CatalogueMember
    LibraryData base;                         // those members as they were before
    bool replaced = false;                    // the whole catalogue was replaced: no merge

    bool empty() const { return meta.empty() && collections.empty() && whole.none() && !replaced; }
    // Takes in what `later` changed after this (a write that failed keeps both).
    void add(CataloguePending&& later);
};

// `theirs` (the file as another process left it) with this process's changes on top: the
// marks and collections it set, and each key of a member handed out whole whose value
// `ours` holds differently from the base (whole lists: ours when changed at all).
void mergePending(LibraryData& theirs, const LibraryData& ours, const CataloguePending& pending);

// The typed operations of one commit. Metadata and collections change only through their
// setters, so the commit knows each value it replaced; the other members are handed out
// whole and count as changed once asked for.
class CatalogueEdit {
public:
    const LibraryData& data() const { return data_; }

    // The photo's marks, or the defaults when it has none.
    const PhotoMeta& meta(const std::string& key) const { return metaOf(data_, key); }
    void setMeta(const std::string& key, PhotoMeta meta);
    void removeMeta(const std::string& key);

    void setCollection(const std::string& name, std::vector<std::string> keys);
    void removeCollection(const std::string& name);

    decltype(LibraryData::copies)& copies() { return member(CatalogueMember::copies, data_.copies); }
    decltype(LibraryData::known)& known() { return member(CatalogueMember::known, data_.known); }
    std::vector<std::string>& recentFolders() { return member(CatalogueMember::recentFolders, data_.recentFolders); }
    decltype(LibraryData::smart)& smart() { return member(CatalogueMember::smart, data_.smart); }
    std::vector<std::string>& lastImport() { return member(CatalogueMember::lastImport, data_.lastImport); }
    std::vector<std::string>& imported() { return member(CatalogueMember::imported, data_.imported); }

private:
    friend class CatalogueStore;
    CatalogueEdit(LibraryData& data, CataloguePending& pending) : data_(data), pending_(pending) {}
    template <class T>
    T& member(CatalogueMember m, T& value) {
        touched_.set(std::size_t(m));
        keepBase(m);
        return value;
    }
    void keepBase(CatalogueMember m);
    // Drops the entries whose value ended as it began.
    void settle();

    LibraryData& data_;
    CataloguePending& pending_;
    std::bitset<catalogueMemberCount> touched_;
    std::map<std::string, std::optional<PhotoMeta>> oldMeta_;
    std::map<std::string, std::optional<std::vector<std::string>>> oldCollections_;
};

class CatalogueStore {
public:
    // "Library.json" in the support folder.
    static std::filesystem::path defaultFile();

    // Reads `file` now (a missing file is an empty catalogue). `delay` is how long after the
    // first commit of a burst the file is written.
    explicit CatalogueStore(std::filesystem::path file = defaultFile(),
                            std::chrono::milliseconds delay = std::chrono::milliseconds(400));
    // Writes what is not written yet.
    ~CatalogueStore();
    CatalogueStore(const CatalogueStore&) = delete;
    CatalogueStore& operator=(const CatalogueStore&) = delete;

    const std::filesystem::path& file() const { return file_; }

    // Runs `f` with the catalogue under the lock (shared with other readers) and returns its
    // result. `f` must not commit.
    template <class F>
    decltype(auto) read(F&& f) const {
        std::shared_lock lock(lock_);
        return f(static_cast<const LibraryData&>(data_));
    }
    // The same, `f` given the catalogue's version beside it.
    template <class F>
    decltype(auto) readVersioned(F&& f) const {
        std::shared_lock lock(lock_);
        return f(static_cast<const LibraryData&>(data_), CatalogueVersion{instance_, revision_});
    }
    LibraryData copy() const;
    PhotoMeta meta(const std::string& key) const;
    // Raised by every commit that changes something.
    std::uint64_t revision() const;
    // This store's number in CatalogueVersion.
    std::uint64_t instance() const { return instance_; }
    // What the last reading of the file could not take in; empty when it read whole.
    std::vector<std::string> loadProblems() const;

    // Runs `change` under the lock as one commit: then, when it changed anything, raises the
    // revision, schedules the write and tells the listeners (after the lock is released, on
    // this thread). Returns what changed. `change` must not call back into the store.
    CatalogueChange commit(const std::function<void(CatalogueEdit&)>& change);
    // Replaces the whole catalogue (restoring a backup, a whole value from elsewhere).
    CatalogueChange replace(LibraryData data);
    // Writes what is unwritten, then reads the file again; the listeners get a replaced
    // change. For a file replaced from outside (a restored backup).
    CatalogueChange reload();
    // Takes in what another process wrote to the file since this one last read or wrote it,
    // keeping this process's unwritten changes on top; the listeners get the photos and
    // members that changed. Nothing happens when the file is the one last seen. Any thread.
    CatalogueChange refresh();

    // Writes now what is not written yet, and returns when it is on disk (or the write
    // failed and was logged). Any thread.
    void flush();
    // Waits until nothing is left to write, at most `limit`; true when nothing is left.
    bool waitUntilWritten(std::chrono::milliseconds limit);
    // Writes that reached the disk since the store was made.
    std::uint64_t writeCount() const;

    using Listener = std::function<void(const CatalogueChange&)>;
    int addListener(Listener listener);
    void removeListener(int id);

private:
    void readFileLocked();
    // Under lock_: the file's data with the pending changes on top replaces data_; returns
    // what that changed for the listeners.
    CatalogueChange takeInLocked(LibraryData theirs, const FileStamp& stamp);
    void notify(const CatalogueChange& change);
    void schedule();
    void worker();
    void writeNow();
    CatalogueChange writeLocked();
    std::string encodeLocked();

    const std::filesystem::path file_;
    const std::chrono::milliseconds delay_;

    mutable std::shared_mutex lock_;  // guards the catalogue and the counters below
    LibraryData data_;
    std::uint64_t revision_ = 0;
    const std::uint64_t instance_;  // unique in the process
    std::atomic<std::uint64_t> changes_ = 0;  // commits that changed something; compared with written_
    std::array<std::uint64_t, catalogueMemberCount> memberChanges_{};
    std::vector<std::string> problems_;
    // Changes not yet in the file: changed under lock_ held alone, or held shared by the
    // write under way (writeLock_), which no commit can pass and no reader looks at.
    CataloguePending pending_;

    // Writing: one at a time; the encoded members are kept until their member changes.
    std::mutex writeLock_;       // also guards the two below
    bool setAsideFirst_ = false;  // the file on disk did not read whole
    FileStamp seen_;              // the file as this store last read or wrote it
    std::atomic<std::uint64_t> written_ = 0;  // the value of changes_ that the file holds
    std::array<std::string, catalogueMemberCount> encoded_;
    std::array<std::uint64_t, catalogueMemberCount> encodedAt_{};
    bool encodedPretty_ = true;
    bool encodedAny_ = false;
    std::atomic<std::uint64_t> writeCount_ = 0;

    // The delayed write.
    std::mutex timerLock_;
    std::condition_variable timerWake_;
    std::condition_variable writtenWake_;
    std::optional<std::chrono::steady_clock::time_point> due_;
    bool stopping_ = false;
    std::thread worker_;

    std::mutex listenersLock_;
    std::vector<std::pair<int, std::shared_ptr<Listener>>> listeners_;
    int nextListener_ = 1;
};

}  // namespace k58
