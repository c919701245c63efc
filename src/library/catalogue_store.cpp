#include "library/catalogue_store.h"

#include "library/catalogue_file.h"
#include "platform/files.h"
#include "platform/log.h"

#include <system_error>

namespace fs = std::filesystem;

namespace k58 {

// ---------------------------------------------------------------------------------------------
// CatalogueEdit

void CatalogueEdit::setMeta(const std::string& key, PhotoMeta meta) {
    auto it = data_.meta.find(key);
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

CatalogueStore::CatalogueStore(fs::path file, std::chrono::milliseconds delay)
    : file_(std::move(file)), delay_(delay) {
    readFileLocked();
    worker_ = std::thread([this] { worker(); });
}

CatalogueStore::~CatalogueStore() {
    {
        std::lock_guard guard(timerLock_);
        stopping_ = true;
    }
    timerWake_.notify_all();
    worker_.join();
    writeNow();
}

void CatalogueStore::readFileLocked() {
    problems_.clear();
    setAsideFirst_ = false;
    data_ = LibraryData{};
    auto bytes = readFile(file_, readLimit::catalogue);
    if (!bytes) {
        std::error_code ec;
        auto status = fs::symlink_status(file_, ec);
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
        CatalogueEdit edit(data_);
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
            for (int m = 0; m < catalogueMemberCount; ++m)
                if (result.members.test(std::size_t(m))) memberChanges_[std::size_t(m)] = revision_;
            return true;
        };
        try {
            change(edit);
        } catch (...) {
            bool changed = finish();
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

CatalogueChange CatalogueStore::replace(LibraryData data) {
    CatalogueChange result;
    result.replaced = true;
    result.members.set();
    {
        std::unique_lock lock(lock_);
        data_ = std::move(data);
        result.revision = ++revision_;
        ++changes_;
        memberChanges_.fill(revision_);
    }
    schedule();
    notify(result);
    return result;
}

CatalogueChange CatalogueStore::reload() {
    flush();
    CatalogueChange result;
    result.replaced = true;
    result.members.set();
    {
        std::lock_guard writing(writeLock_);
        std::unique_lock lock(lock_);
        readFileLocked();
        result.revision = ++revision_;
        encodedAny_ = false;
        // What is in memory now is what the file holds.
        written_ = changes_.load();
    }
    notify(result);
    return result;
}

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
        lock.unlock();
        writeNow();
        lock.lock();
    }
}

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
    std::lock_guard writing(writeLock_);
    std::string text;
    std::uint64_t at;
    {
        std::shared_lock lock(lock_);
        at = changes_;
        if (at == written_) return;
        text = encodeLocked();
    }
    std::error_code ec;
    if (setAsideFirst_ && fs::symlink_status(file_, ec).type() != fs::file_type::not_found) {
        if (!setAsideDamaged(file_)) {
            logLine("the catalogue was not saved, so as not to replace " + file_.string() +
                    ", which did not read whole and could not be set aside");
            return;
        }
    }
    setAsideFirst_ = false;
    try {
        writeFileAtomically(file_, text);
    } catch (const std::exception& e) {
        logLine(std::string("the catalogue was not saved (") + e.what() + "); it is written again with the next change");
        return;
    }
    written_ = at;
    ++writeCount_;
    { std::lock_guard guard(timerLock_); }
    writtenWake_.notify_all();
}

void CatalogueStore::flush() { writeNow(); }

bool CatalogueStore::waitUntilWritten(std::chrono::milliseconds limit) {
    std::unique_lock lock(timerLock_);
    return writtenWake_.wait_for(lock, limit, [&] { return changes_.load() == written_.load(); });
}

std::uint64_t CatalogueStore::writeCount() const { return writeCount_; }

}  // namespace k58
