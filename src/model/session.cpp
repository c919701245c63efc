// The library session: the shown source and the open photo kept in the user defaults as they
// change, and brought back at launch.
#include "model/app_model.h"

#include "edit/edit_store.h"
#include "library/catalogue_store.h"
#include "library/library_session.h"
#include "platform/defaults_store.h"
#include "platform/files.h"

namespace k58 {

namespace {

constexpr const char* sourceKey = "session.source";
constexpr const char* currentKey = "session.current";
constexpr const char* whatsNewKey = "whatsnew.seen";
constexpr const char* whatsNewVersion = "0.4";

DefaultsData bytesOf(const std::string& text) { return DefaultsData(text.begin(), text.end()); }

// A key with nothing to hold is removed, never written empty.
void store(DefaultsStore& defaults, const char* key, const std::optional<DefaultsValue>& value) {
    if (value) defaults.set(key, *value);
    else defaults.remove(key);
}

}  // namespace

void AppModel::saveSession() {
    ++requests_.sessionSaves;
    if (!librarySource()) return;
    defaults_->set(sourceKey, bytesOf(sessionSourceData(*librarySource())));
    if (auto url = currentURL()) defaults_->set(currentKey, LibraryStore::key(*url));
    else defaults_->remove(currentKey);
}

void AppModel::restoreSession() {
    SessionKeys stored;
    if (auto data = defaults_->data(sourceKey)) stored.source = std::string(data->begin(), data->end());
    stored.current = defaults_->text(currentKey);
    SessionKeys kept = forgetOldTestChart(*catalogue_, stored);
    if (kept.source != stored.source)
        store(*defaults_, sourceKey,
              kept.source ? std::optional<DefaultsValue>(bytesOf(*kept.source)) : std::nullopt);
    if (kept.current != stored.current)
        store(*defaults_, currentKey, kept.current ? std::optional<DefaultsValue>(*kept.current) : std::nullopt);

    startSearchIndexing(12);
    groupFaces();

    if (!isSupportRun() && defaults_->text(whatsNewKey) != whatsNewVersion) {
        QPointer<AppModel> self(this);
        scheduler_->after(whatsNewDelay, [self] {
            if (self) self->setShowingWhatsNew(true);
        });
    }

    if (auto source = kept.source ? sessionSource(*kept.source) : std::nullopt) {
        bool worthOpening =
            catalogue_->read([&](const LibraryData& data) { return sourceHasPhotos(*source, data); });
        if (worthOpening) {
            std::optional<QUrl> current;
            if (kept.current) current = LibraryStore::url(*kept.current);
            openSource(*source);
            if (current)
                for (std::size_t i = 0; i < photos().size(); ++i)
                    if (photos()[i].url == *current) {
                        if (currentIndex() != int(i)) select(int(i));
                        break;
                    }
            if (!photos().empty()) return;
        }
    }
    auto fallback = catalogue_->read([](const LibraryData& data) { return fallbackSource(data); });
    if (fallback) openSource(*fallback);
}

}  // namespace k58
