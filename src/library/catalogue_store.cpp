/*
 * Keeps the catalogue in memory, lets callers change it through a CatalogueEdit, and writes it to
 * its file after a delay on a worker thread. Each commit notes in `pending_` what it touched, and
 * the write empties that note, or puts it back when saving fails. If the file's stamp shows that
 * someone else wrote it, their version is read and the pending changes are laid over it, so both
 * sides' edits survive where they touch different keys. Where both are held, `writeLock_` is taken
 * before `lock_`. Listeners are called with neither held.
 */
#include "library/catalogue_store.h"

#include "library/catalogue_file.h"
#include "platform/damage_notice.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/store_lock.h"

#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace k58 {

// ---------------------------------------------------------------------------------------------
// Merging

namespace {

// Three-way merge by key: only keys where `ours` differs from `base` are carried into `theirs`.
// With base {a:1, b:2}, ours {a:1, b:3} and theirs {a:5, b:2, c:9} the result is {a:5, b:3, c:9}:
// a is unchanged here, b was changed here, and c is in neither of our maps and is never visited.
template <class Map>
void mergeKeys(Map& theirs, const Map& ours, const Map& base) {
    auto apply = [&](const std::string& key) {
        auto o = ours.find(key);
        auto b = base.find(key);
        // Same means absent from both or present in both with equal values. The presence test
        // comes first, so an end iterator is never dereferenced.
        const bool same = (o == ours.end()) == (b == base.end()) && (o == ours.end() || o->second == b->second);
        if (same) return;
        if (o == ours.end()) theirs.erase(key);
        else theirs.insert_or_assign(key, o->second);
    };
    for (const auto& entry : ours) apply(entry.first);
    // Second pass for removals: a key in `base` that `ours` no longer has is not seen by the first
    // loop.
    for (const auto& entry : base)
        if (!ours.count(entry.first)) apply(entry.first);
}

// For values with no keys to merge by: if this side changed the value it replaces theirs entirely,
// so an item the other process added to the same list is dropped.
template <class T>
void mergeWhole(T& theirs, const T& ours, const T& base) {
    if (ours != base) theirs = ours;
}

// There is no default case, so a new CatalogueMember without a line here would be passed over
// silently and its merge base would stay empty. mergePending and takeInLocked name the members one
// by one too and need the same addition.
void copyMember(LibraryData& to, const LibraryData& from, CatalogueMember m) {
    switch (m) {
        case CatalogueMember::copies: to.copies = from.copies; break;
        case CatalogueMember::known: to.known = from.known; break;
        case CatalogueMember::recentFolders: to.recentFolders = from.recentFolders; break;
        case CatalogueMember::smart: to.smart = from.smart; break;
        case CatalogueMember::lastImport: to.lastImport = from.lastImport; break;
        case CatalogueMember::imported: to.imported = from.imported; break;
        case CatalogueMember::meta: to.meta = from.meta; break;
        case CatalogueMember::collections: to.collections = from.collections; break;
    }
}

bool has(const std::bitset<catalogueMemberCount>& set, CatalogueMember m) { return set.test(std::size_t(m)); }

}  // namespace

// Joins the changes of a write that failed with those committed while it ran. `this` must be the
// earlier of the two.
void CataloguePending::add(CataloguePending&& later) {
    meta.merge(later.meta);
    collections.merge(later.collections);
    // The earlier base wins because it is what the file still holds. If the file has value 1, a
    // write of 2 fails and a commit meanwhile makes it 3, the later base is 2 but the merge must
    // compare with 1.
    for (int m = 0; m < catalogueMemberCount; ++m)
        if (later.whole.test(std::size_t(m)) && !whole.test(std::size_t(m))) {
            whole.set(std::size_t(m));
            copyMember(base, later.base, CatalogueMember(m));
        }
    replaced = replaced || later.replaced;
}

// Photo records and collections are merged by the names touched, without a base: a touched name
// takes our current value, or is removed if we no longer have it, whatever the other side did to
// it. The remaining members are compared with the base kept when they were first changed.
void mergePending(LibraryData& theirs, const LibraryData& ours, const CataloguePending& pending) {
    for (const auto& key : pending.meta) {
        if (auto it = ours.meta.find(key); it != ours.meta.end()) theirs.meta.insert_or_assign(key, it->second);
        else theirs.meta.erase(key);
    }
    for (const auto& name : pending.collections) {
        if (auto it = ours.collections.find(name); it != ours.collections.end())
            theirs.collections.insert_or_assign(name, it->second);
        else theirs.collections.erase(name);
    }
    const auto& w = pending.whole;
    const auto& b = pending.base;
    if (has(w, CatalogueMember::copies)) mergeKeys(theirs.copies, ours.copies, b.copies);
    if (has(w, CatalogueMember::known)) mergeKeys(theirs.known, ours.known, b.known);
    if (has(w, CatalogueMember::smart)) mergeKeys(theirs.smart, ours.smart, b.smart);
    if (has(w, CatalogueMember::recentFolders)) mergeWhole(theirs.recentFolders, ours.recentFolders, b.recentFolders);
    if (has(w, CatalogueMember::lastImport)) mergeWhole(theirs.lastImport, ours.lastImport, b.lastImport);
    if (has(w, CatalogueMember::imported)) mergeWhole(theirs.imported, ours.imported, b.imported);
}

// ---------------------------------------------------------------------------------------------
// CatalogueEdit

void CatalogueEdit::keepBase(CatalogueMember m) {
    // Only the first call since the last write copies the value. A second copy would hold our own
    // change, and the merge would then see no difference and drop it. For the same reason this has
    // to run before the member is altered.
    if (pending_.whole.test(std::size_t(m))) return;
    pending_.whole.set(std::size_t(m));
    copyMember(pending_.base, data_, m);
}

void CatalogueEdit::setMeta(const std::string& key, PhotoMeta meta) {
    auto it = data_.meta.find(key);
    // The value from before the first change in this commit is kept, with nullopt for a key that
    // did not exist. Later calls for the same key leave it alone, so listeners get the state
    // before the whole commit. It must be copied before the record is overwritten below.
    if (!oldMeta_.count(key))
        oldMeta_.emplace(key, it == data_.meta.end() ? std::nullopt : std::optional<PhotoMeta>(it->second));
    if (it == data_.meta.end()) data_.meta.emplace(key, std::move(meta));
    else it->second = std::move(meta);
}

void CatalogueEdit::removeMeta(const std::string& key) {
    auto it = data_.meta.find(key);
    if (!oldMeta_.count(key))
        oldMeta_.emplace(key, it == data_.meta.end() ? std::nullopt : std::optional<PhotoMeta>(it->second));
    if (it != data_.meta.end()) data_.meta.erase(it);
}

void CatalogueEdit::setCollection(const std::string& name, std::vector<std::string> keys) {
    auto it = data_.collections.find(name);
    // Same rule as for photo records: first old value only, nullopt when the collection is new.
    if (!oldCollections_.count(name))
        oldCollections_.emplace(name, it == data_.collections.end() ? std::nullopt
                                                                   : std::optional<std::vector<std::string>>(it->second));
    data_.collections.insert_or_assign(name, std::move(keys));
}

void CatalogueEdit::removeCollection(const std::string& name) {
    auto it = data_.collections.find(name);
    if (!oldCollections_.count(name))
        oldCollections_.emplace(name, it == data_.collections.end() ? std::nullopt
                                                                   : std::optional<std::vector<std::string>>(it->second));
    if (it != data_.collections.end()) data_.collections.erase(it);
}

// Drops entries whose final state equals the old one, so a key added and removed again within one
// commit leaves no trace. Only what remains marks its member as touched, which decides whether the
// commit counts as a change at all.
void CatalogueEdit::settle() {
    std::erase_if(oldMeta_, [&](const auto& entry) {
        auto it = data_.meta.find(entry.first);
        bool now = it != data_.meta.end();
        return now == entry.second.has_value() && (!now || it->second == *entry.second);
    });
    std::erase_if(oldCollections_, [&](const auto& entry) {
        auto it = data_.collections.find(entry.first);
        bool now = it != data_.collections.end();
        return now == entry.second.has_value() && (!now || it->second == *entry.second);
    });
    if (!oldMeta_.empty()) touched_.set(std::size_t(CatalogueMember::meta));
    if (!oldCollections_.empty()) touched_.set(std::size_t(CatalogueMember::collections));
}

// ---------------------------------------------------------------------------------------------
// CatalogueStore

fs::path CatalogueStore::defaultFile() { return supportDirectory() / "Library.json"; }

namespace {

// Counts from 1 across the process, so no two stores share a number, even when created on
// different threads.
std::uint64_t nextInstance() {
    static std::atomic<std::uint64_t> last = 0;
    return ++last;
}

}  // namespace

// The file is read before the worker starts, so no other thread can see the store yet and no lock
// is needed.
CatalogueStore::CatalogueStore(fs::path file, std::chrono::milliseconds delay)
    : file_(std::move(file)), delay_(delay), instance_(nextInstance()) {
    readFileLocked();
    worker_ = std::thread([this] { worker(); });
}

// The worker leaves without writing when told to stop, so whatever is still unsaved is written
// here, after the join.
CatalogueStore::~CatalogueStore() {
    {
        std::lock_guard guard(timerLock_);
        stopping_ = true;
    }
    timerWake_.notify_all();
    worker_.join();
    writeNow();
}

// Resets everything tied to the file and reads it afresh, dropping pending changes. Once other
// threads can reach the store, the caller must hold `lock_` exclusively.
void CatalogueStore::readFileLocked() {
    problems_.clear();
    setAsideFirst_ = false;
    data_ = LibraryData{};
    pending_ = {};
    auto bytes = readFile(file_, readLimit::catalogue);
    seen_ = bytes.stamp;
    if (!bytes) {
        std::error_code ec;
        auto status = fs::symlink_status(file_, ec);
        // A file that does not exist is a new, empty catalogue and no problem. Any other outcome,
        // including a status that could not be determined or a link that leads nowhere, counts as
        // an unreadable file that must be kept aside.
        if (status.type() == fs::file_type::not_found) return;
        problems_ = {"the file could not be read"};
    } else {
        CatalogueRead read = readCatalogue(*bytes);
        data_ = std::move(read.data);
        problems_ = std::move(read.problems);
    }
    if (problems_.empty()) return;
    setAsideFirst_ = true;
    std::string what;
    for (const auto& p : problems_) what += (what.empty() ? "" : "; ") + p;
    logLine(file_.filename().string() + " did not read whole (" + what +
            "); what could be read is open, and the file is kept aside as \u201C" + file_.filename().string() +
            " (damaged)\u201D before the catalogue is saved again");
    noticeDamage("The library catalogue is damaged: what could be read is open, and the file is kept as \u201C" +
                 file_.filename().string() + " (damaged)\u201D.");
}

LibraryData CatalogueStore::copy() const {
    std::shared_lock lock(lock_);
    return data_;
}

PhotoMeta CatalogueStore::meta(const std::string& key) const {
    std::shared_lock lock(lock_);
    return metaOf(data_, key);
}

std::uint64_t CatalogueStore::revision() const {
    std::shared_lock lock(lock_);
    return revision_;
}

std::vector<std::string> CatalogueStore::loadProblems() const {
    std::shared_lock lock(lock_);
    return problems_;
}

CatalogueChange CatalogueStore::commit(const std::function<void(CatalogueEdit&)>& change) {
    CatalogueChange result;
    {
        std::unique_lock lock(lock_);
        CatalogueEdit edit(data_, pending_);
        // Whatever a throwing change did before it threw still counts, so the file and the
        // listeners never miss it.
        auto finish = [&] {
            edit.settle();
            result.meta = std::move(edit.oldMeta_);
            result.collections = std::move(edit.oldCollections_);
            result.members = edit.touched_;
            if (result.empty()) {
                result.revision = revision_;
                return false;
            }
            result.revision = ++revision_;
            ++changes_;
            // Only the names are noted. The merge looks up their values at write time, so several
            // commits to one key before a write need a single entry.
            for (const auto& entry : result.meta) pending_.meta.insert(entry.first);
            for (const auto& entry : result.collections) pending_.collections.insert(entry.first);
            for (int m = 0; m < catalogueMemberCount; ++m)
                if (result.members.test(std::size_t(m))) memberChanges_[std::size_t(m)] = revision_;
            return true;
        };
        try {
            change(edit);
        } catch (...) {
            bool changed = finish();
            // Released before notifying, as a listener that reads the store would otherwise block
            // on this thread's own lock.
            lock.unlock();
            if (changed) {
                schedule();
                notify(result);
            }
            throw;
        }
        if (!finish()) return result;
    }
    schedule();
    notify(result);
    return result;
}

// The change carries no old values per key. Listeners have to go by `replaced` and treat every
// member as changed.
CatalogueChange CatalogueStore::replace(LibraryData data) {
    CatalogueChange result;
    result.replaced = true;
    result.members.set();
    {
        std::unique_lock lock(lock_);
        data_ = std::move(data);
        pending_.replaced = true;  // written as it is, over whatever the file holds
        result.revision = ++revision_;
        ++changes_;
        memberChanges_.fill(revision_);
    }
    schedule();
    notify(result);
    return result;
}

CatalogueChange CatalogueStore::reload() {
    // Saves unsaved commits first, since the read below discards `pending_` and the data in
    // memory.
    flush();
    CatalogueChange result;
    result.replaced = true;
    result.members.set();
    {
        std::lock_guard writing(writeLock_);
        std::unique_lock lock(lock_);
        readFileLocked();
        result.revision = ++revision_;
        // The read does not move `memberChanges_`, so the cached texts would still look current.
        // This forces every member to be encoded again.
        encodedAny_ = false;
        // What is in memory now is what the file holds.
        written_ = changes_.load();
    }
    notify(result);
    return result;
}

// Needs `writeLock_` and an exclusive `lock_`. `changes_` is left alone, because taking in what
// the file already holds is no reason to write it.
CatalogueChange CatalogueStore::takeInLocked(LibraryData theirs, const FileStamp& stamp) {
    seen_ = stamp;
    // Later merges compare with the file as it is now.
    LibraryData base;
    // Copied before the merge, which alters `theirs`: the base has to be the file's own value, not
    // the merged one.
    for (int m = 0; m < catalogueMemberCount; ++m)
        if (pending_.whole.test(std::size_t(m))) copyMember(base, theirs, CatalogueMember(m));
    mergePending(theirs, data_, pending_);
    pending_.base = std::move(base);

    CatalogueChange change;
    // Collects old values in the form a commit reports: the former value for a changed or removed
    // key, nullopt for an added one.
    auto differ = [](const auto& before, const auto& after, auto& out) {
        for (const auto& [key, value] : before) {
            auto it = after.find(key);
            if (it == after.end() || !(it->second == value)) out.emplace(key, value);
        }
        for (const auto& [key, value] : after)
            if (!before.count(key)) out.emplace(key, std::nullopt);
    };
    differ(data_.meta, theirs.meta, change.meta);
    differ(data_.collections, theirs.collections, change.collections);
    auto mark = [&](CatalogueMember m, bool changed) {
        if (changed) change.members.set(std::size_t(m));
    };
    mark(CatalogueMember::meta, !change.meta.empty());
    mark(CatalogueMember::collections, !change.collections.empty());
    mark(CatalogueMember::copies, data_.copies != theirs.copies);
    mark(CatalogueMember::known, data_.known != theirs.known);
    mark(CatalogueMember::recentFolders, data_.recentFolders != theirs.recentFolders);
    mark(CatalogueMember::smart, data_.smart != theirs.smart);
    mark(CatalogueMember::lastImport, data_.lastImport != theirs.lastImport);
    mark(CatalogueMember::imported, data_.imported != theirs.imported);
    if (change.empty()) {
        change.revision = revision_;
        return change;
    }
    data_ = std::move(theirs);
    change.revision = ++revision_;
    for (int m = 0; m < catalogueMemberCount; ++m)
        if (change.members.test(std::size_t(m))) memberChanges_[std::size_t(m)] = revision_;
    return change;
}

CatalogueChange CatalogueStore::refresh() {
    CatalogueChange change;
    {
        std::lock_guard writing(writeLock_);
        const FileStamp now = fileStamp(file_);
        // Our own writes update `seen_`, so they end here. A deleted file is ignored too, and the
        // catalogue in memory stays.
        if (now == seen_ || !now.exists) return change;
        auto bytes = readFile(file_, readLimit::catalogue);
        // `seen_` is left as it was, so the next refresh tries the file again.
        if (!bytes) return change;
        CatalogueRead read = readCatalogue(*bytes);
        if (!read.problems.empty()) {
            // Another process left a file that does not read whole: kept aside before this
            // store writes again, never taken in.
            seen_ = bytes.stamp;
            setAsideFirst_ = true;
            return change;
        }
        // Taken only now, so readers and commits are not held up while the file is read and
        // parsed.
        std::unique_lock lock(lock_);
        change = takeInLocked(std::move(read.data), bytes.stamp);
    }
    if (!change.empty()) notify(change);
    return change;
}

// The list is copied and called without its lock, so a listener may add or remove listeners. One
// removed during a round can still be called in that round.
void CatalogueStore::notify(const CatalogueChange& change) {
    std::vector<std::shared_ptr<Listener>> listeners;
    {
        std::lock_guard guard(listenersLock_);
        for (const auto& [id, listener] : listeners_) listeners.push_back(listener);
    }
    for (const auto& listener : listeners) (*listener)(change);
}

int CatalogueStore::addListener(Listener listener) {
    std::lock_guard guard(listenersLock_);
    int id = nextListener_++;
    listeners_.emplace_back(id, std::make_shared<Listener>(std::move(listener)));
    return id;
}

void CatalogueStore::removeListener(int id) {
    std::lock_guard guard(listenersLock_);
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

// ---------------------------------------------------------------------------------------------
// Writing

void CatalogueStore::schedule() {
    {
        std::lock_guard guard(timerLock_);
        // A write already due covers this change as well, so the delay runs from the first commit
        // of a burst. With a delay of 500 ms, commits at 0, 100 and 400 ms share one write at 500
        // ms.
        if (due_) return;
        due_ = std::chrono::steady_clock::now() + delay_;
    }
    timerWake_.notify_all();
}

void CatalogueStore::worker() {
    std::unique_lock lock(timerLock_);
    for (;;) {
        timerWake_.wait(lock, [&] { return stopping_ || due_.has_value(); });
        if (stopping_) return;
        if (timerWake_.wait_until(lock, *due_, [&] { return stopping_; })) return;
        // Taken before writing: a commit that comes while the file is written schedules the
        // next write.
        due_.reset();
        // writeLocked takes `timerLock_` itself and commits need it to schedule, so it cannot stay
        // held during the write.
        lock.unlock();
        writeNow();
        lock.lock();
    }
}

// Encodes again only the members changed since their cached text was made. Passing from 3000 to
// 3001 known photos switches to the compact form, so all of them are redone. The cache is used
// only under `writeLock_`, which is why a shared `lock_` is enough here.
std::string CatalogueStore::encodeLocked() {
    bool pretty = writesPretty(data_);
    for (int m = 0; m < catalogueMemberCount; ++m) {
        auto i = std::size_t(m);
        if (encodedAny_ && pretty == encodedPretty_ && encodedAt_[i] == memberChanges_[i]) continue;
        encoded_[i] = encodeCatalogueMember(data_, CatalogueMember(m), pretty);
        encodedAt_[i] = memberChanges_[i];
    }
    encodedAny_ = true;
    encodedPretty_ = pretty;
    return assembleCatalogue(encoded_, pretty);
}

void CatalogueStore::writeNow() {
    // What another process changed is told once the write is over and its locks are free,
    // so a listener may read or commit at once.
    const CatalogueChange outside = writeLocked();
    if (!outside.empty()) notify(outside);
}

CatalogueChange CatalogueStore::writeLocked() {
    std::lock_guard writing(writeLock_);
    CatalogueChange outside;
    // Equal counts mean every commit is already in the file. After a failed write they stay apart,
    // so the next call tries again.
    if (changes_.load() == written_.load()) return outside;
    // Held from reading what another process left to naming the new file.
    StoreLock fileLock(file_);
    std::optional<LibraryData> theirs;
    FileStamp theirStamp;
    if (const FileStamp now = fileStamp(file_); now.exists && now != seen_) {
        auto bytes = readFile(file_, readLimit::catalogue);
        CatalogueRead read = bytes ? readCatalogue(*bytes) : CatalogueRead{};
        if (bytes && read.problems.empty()) {
            theirs = std::move(read.data);
            theirStamp = bytes.stamp;
        } else {
            setAsideFirst_ = true;  // not ours to replace unseen
        }
    }
    std::string text;
    std::uint64_t at;
    CataloguePending inFile;
    if (theirs) {
        std::unique_lock lock(lock_);
        // After a replace the other version is dropped unmerged.
        if (!pending_.replaced) outside = takeInLocked(std::move(*theirs), theirStamp);
        // The count, the text and the pending changes are taken in one hold of the lock, so they
        // describe the same state. A commit made after it starts a fresh `pending_` whose base is
        // what is being written.
        at = changes_;
        text = encodeLocked();
        inFile = std::exchange(pending_, {});
    } else {
        // Commits wait for this hold as for an exclusive one, but the window's reads go on
        // while the text is made (a 100,000-photo library's photos take a tenth of a second).
        std::shared_lock lock(lock_);
        at = changes_;
        text = encodeLocked();
        inFile = std::exchange(pending_, {});
    }
    auto keepPending = [&] {
        std::unique_lock lock(lock_);
        inFile.add(std::move(pending_));
        pending_ = std::move(inFile);
    };
    std::error_code ec;
    // If the file has vanished meanwhile there is nothing to keep, and the write goes ahead.
    if (setAsideFirst_ && fs::symlink_status(file_, ec).type() != fs::file_type::not_found) {
        if (!setAsideDamaged(file_)) {
            logLine("the catalogue was not saved, so as not to replace " + file_.string() +
                    ", which did not read whole and could not be set aside");
            keepPending();
            return outside;
        }
    }
    setAsideFirst_ = false;
    try {
        writeFileAtomically(file_, text);
    } catch (const std::exception& e) {
        logLine(std::string("the catalogue was not saved (") + e.what() + "); it is written again with the next change");
        keepPending();
        return outside;
    }
    // Records our own file as seen, so the next refresh or write does not take it for another
    // process's.
    seen_ = fileStamp(file_);
    // Uses the count from encoding time, not the current one: if the text was made at 5 and a
    // commit has since made it 6, the store still counts as unsaved.
    written_ = at;
    ++writeCount_;
    { std::lock_guard guard(timerLock_); }
    // The lock taken and dropped just before makes this wait for a thread in waitUntilWritten that
    // has checked the counts but is not yet asleep, which would otherwise miss the wake-up.
    writtenWake_.notify_all();
    return outside;
}

void CatalogueStore::flush() { writeNow(); }

// Only waits and starts no write itself. Returns false if changes are still unsaved at the limit,
// as after a failed write.
bool CatalogueStore::waitUntilWritten(std::chrono::milliseconds limit) {
    std::unique_lock lock(timerLock_);
    return writtenWake_.wait_for(lock, limit, [&] { return changes_.load() == written_.load(); });
}

std::uint64_t CatalogueStore::writeCount() const { return writeCount_; }

}  // namespace k58
