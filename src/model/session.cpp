// The library session: the shown source and the open photo kept in the user defaults as they
// change, and brought back at launch.
#include "model/model_state.h"
#include "model/photos_model.h"
#include "model/catalogue_model.h"
#include "model/search_model.h"
#include "model/whats_new.h"

#include "edit/edit_store.h"
#include "library/catalogue_store.h"
#include "library/library_session.h"
#include "platform/defaults_store.h"

#include <cstdlib>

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

void CatalogueModel::saveSession() {
    ++m_.requests_.sessionSaves;
    if (!m_.librarySource()) return;
    // Each write is the whole defaults file, and a found list's source runs to megabytes:
    // only what changed is written, and a source written before is not encoded again while
    // the defaults still hold what was written for it.
    if (!savedSourceBytes_ || savedSource_ != m_.librarySource() || !m_.defaults_->holds(sourceKey, *savedSourceBytes_)) {
        auto source = std::make_shared<const DefaultsValue>(bytesOf(sessionSourceData(*m_.librarySource())));
        if (!m_.defaults_->holds(sourceKey, *source)) m_.defaults_->set(sourceKey, *source);
        savedSource_ = m_.librarySource();
        savedSourceBytes_ = std::move(source);
    }
    if (auto url = m_.currentURL()) {
        std::string key = LibraryStore::key(*url);
        if (m_.defaults_->text(currentKey) != key) m_.defaults_->set(currentKey, std::move(key));
    } else {
        m_.defaults_->remove(currentKey);
    }
}

void CatalogueModel::restoreSession() {
    SessionKeys stored;
    if (auto data = m_.defaults_->data(sourceKey)) stored.source = std::string(data->begin(), data->end());
    stored.current = m_.defaults_->text(currentKey);
    SessionKeys kept = forgetOldTestChart(*catalogue_, stored);
    if (kept.source != stored.source)
        store(*m_.defaults_, sourceKey,
              kept.source ? std::optional<DefaultsValue>(bytesOf(*kept.source)) : std::nullopt);
    if (kept.current != stored.current)
        store(*m_.defaults_, currentKey, kept.current ? std::optional<DefaultsValue>(*kept.current) : std::nullopt);

    m_.searchModel().startSearchIndexing(12);
    m_.searchModel().groupFaces();

    // A support run counts as one whatever the variable holds, also nothing.
    const bool supportRun = std::getenv("QUILLFERN_SUPPORT") != nullptr;
    const bool earlierSession = stored.source || stored.current;
    switch (whatsNewAtLaunch(supportRun, m_.defaults_->text(whatsNewSeenKey), earlierSession)) {
        case WhatsNewAtLaunch::show: {
            QPointer<ModelState> self(&m_);
            m_.scheduler_->after(whatsNewDelay, [self] {
                if (self) self->setShowingWhatsNew(true);
            });
            break;
        }
        case WhatsNewAtLaunch::markSeen: markWhatsNewSeen(*m_.defaults_); break;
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
                for (std::size_t i = 0; i < m_.photos().size(); ++i)
                    if (m_.photos()[i].url == *current) {
                        if (m_.currentIndex() != int(i)) m_.photosModel().select(int(i));
                        break;
                    }
            if (!m_.photos().empty()) return;
        }
    }
    auto fallback = catalogue_->read([](const LibraryData& data) { return fallbackSource(data); });
    if (fallback) openSource(*fallback);
}

}  // namespace k58
