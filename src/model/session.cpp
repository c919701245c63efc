// The library session: the shown source and the open photo kept in the user defaults as they
// change, and brought back at launch.
#include "model/core_calls_photos.h"
#include "model/core_calls_current_url.h"
#include "model/core_calls_current_index.h"
#include "model/core_services.h"
#include "model/model_handle.h"
#include "model/photos_model.h"
#include "model/catalogue_model.h"
#include "model/search_model.h"
#include "model/whats_new.h"
#include "model/sheets_model.h"
#include "model/library_model_calls.h"

#include "edit/edit_store.h"
#include "library/catalogue_store.h"
#include "library/library_session.h"
#include "library/library_source.h"
#include "platform/defaults_store.h"
#include "model/core_calls_requests.h"
#include "model/model_requests.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>

namespace k58 {

namespace {

constexpr const char* sourceKey = "session.source";
constexpr const char* currentKey = "session.current";

DefaultsData bytesOf(const std::string& text) { return DefaultsData(text.begin(), text.end()); }

// A key with nothing to hold is removed, never written empty.
void store(DefaultsStore& defaults, const char* key, const std::optional<DefaultsValue>& value) {
    if (value) defaults.set(key, *value);
    else defaults.remove(key);
}

}  // namespace

// The session's two keys as last asked for, written under `lock`: at once for a short list,
// beside the window for a long one, and at once for whatever waits when the catalogue closes.
struct CatalogueModel::SessionWriter {
    std::mutex lock;
    DefaultsStore* defaults = nullptr;  // none once closed
    bool due = false;
    std::shared_ptr<const LibrarySource> source;
    std::uint64_t sourceWrite = 0;  // which write of the shown source `source` is
    std::optional<std::string> current;
    // The source last encoded: it is not encoded again while the defaults hold those bytes.
    std::shared_ptr<const LibrarySource> encodedFor;
    std::shared_ptr<const DefaultsValue> bytes;

    void writeLocked() {
        if (!defaults || !due || !source) return;
        due = false;
        if (!bytes || encodedFor != source) {
            bytes = std::make_shared<const DefaultsValue>(bytesOf(sessionSourceData(*source)));
            encodedFor = source;
        }
        if (!defaults->holds(sourceKey, *bytes)) defaults->set(sourceKey, *bytes);
        if (current) {
            if (defaults->text(currentKey) != current) defaults->set(currentKey, *current);
        } else {
            defaults->remove(currentKey);
        }
    }
};

namespace {

// A source of more photos than this is written beside the window.
constexpr std::size_t kWrittenAtOnce = 1024;

}  // namespace

void CatalogueModel::librarySourceWritten() {
    ++sourceWrites_;
    saveSession();
}

void CatalogueModel::saveSession() {
    ++core_calls::requestLog(m_).sessionSaves;
    if (!library_model_calls::librarySource(m_)) return;
    if (!sessionWriter_) {
        sessionWriter_ = std::make_shared<SessionWriter>();
        sessionWriter_->defaults = &core_calls::defaults(m_);
    }
    SessionWriter& writer = *sessionWriter_;
    std::optional<std::string> current;
    if (auto url = core_calls::currentURL(m_)) current = LibraryStore::key(*url);
    std::unique_lock hold(writer.lock);
    if (!writer.defaults) return;
    // The source shown before, when long, is let go of beside the window: its last holder is
    // often this writer, and freeing tens of thousands of paths took milliseconds.
    std::shared_ptr<const LibrarySource> before;
    if (!writer.source || writer.sourceWrite != sourceWrites_) {
        // A copy shares the paths of the model's own source, which never change.
        before = std::exchange(writer.source, std::make_shared<const LibrarySource>(*library_model_calls::librarySource(m_)));
        writer.sourceWrite = sourceWrites_;
    }
    writer.current = std::move(current);
    writer.due = true;
    if (before && before->paths.size() > kWrittenAtOnce) {
        if (writer.encodedFor == before) writer.encodedFor.reset();
        core_calls::scheduler(m_).detach(TaskPriority::utility, [before = std::move(before)]() mutable { before.reset(); });
    }
    if (writer.source->paths.size() <= kWrittenAtOnce) return writer.writeLocked();
    hold.unlock();
    core_calls::scheduler(m_).detach(TaskPriority::utility, [writer = sessionWriter_] {
        std::lock_guard beside(writer->lock);
        writer->writeLocked();
    });
}

void CatalogueModel::writeSessionNow() {
    if (!sessionWriter_) return;
    std::lock_guard hold(sessionWriter_->lock);
    sessionWriter_->writeLocked();
}

void CatalogueModel::closeSession() {
    if (!sessionWriter_) return;
    std::lock_guard hold(sessionWriter_->lock);
    sessionWriter_->writeLocked();
    sessionWriter_->defaults = nullptr;
}

void CatalogueModel::restoreSession() {
    SessionKeys stored;
    if (auto data = core_calls::defaults(m_).data(sourceKey)) stored.source = std::string(data->begin(), data->end());
    stored.current = core_calls::defaults(m_).text(currentKey);
    SessionKeys kept = forgetOldTestChart(*catalogue_, stored);
    if (kept.source != stored.source)
        store(core_calls::defaults(m_), sourceKey,
              kept.source ? std::optional<DefaultsValue>(bytesOf(*kept.source)) : std::nullopt);
    if (kept.current != stored.current)
        store(core_calls::defaults(m_), currentKey, kept.current ? std::optional<DefaultsValue>(*kept.current) : std::nullopt);

    core_calls::searchModel(m_).startSearchIndexing(12);
    core_calls::searchModel(m_).groupFaces();

    // A support run counts as one whatever the variable holds, also nothing.
    const bool supportRun = std::getenv("QUILLFERN_SUPPORT") != nullptr;
    const bool earlierSession = stored.source || stored.current;
    switch (whatsNewAtLaunch(supportRun, core_calls::defaults(m_).text(whatsNewSeenKey), earlierSession)) {
        case WhatsNewAtLaunch::show: {
            ModelHandle self(m_);
            core_calls::scheduler(m_).after(whatsNewDelay, [self] {
                if (self) core_calls::sheetsModel(*self).setShowingWhatsNew(true);
            });
            break;
        }
        case WhatsNewAtLaunch::markSeen: markWhatsNewSeen(core_calls::defaults(m_)); break;
        case WhatsNewAtLaunch::nothing: break;
    }

    if (auto source = kept.source ? sessionSource(*kept.source) : std::nullopt) {
        bool worthOpening =
            catalogue_->read([&](const LibraryData& data) { return sourceHasPhotos(*source, data); });
        if (worthOpening) {
            std::optional<QUrl> current;
            if (kept.current) current = LibraryStore::url(*kept.current);
            openSource(*source);
            if (current)
                for (std::size_t i = 0; i < core_calls::photos(m_).size(); ++i)
                    if (core_calls::photos(m_)[i].url == *current) {
                        if (core_calls::currentIndex(m_) != int(i)) core_calls::photosModel(m_).select(int(i));
                        break;
                    }
            if (!core_calls::photos(m_).empty()) return;
        }
    }
    auto fallback = catalogue_->read([](const LibraryData& data) { return fallbackSource(data); });
    if (fallback) openSource(*fallback);
}

}  // namespace k58
