#include "model/library_calls.h"

#include "library/history_store.h"

namespace k58::library_calls {

std::vector<EditSettings> loadHistory(const QUrl& photo) { return HistoryStore::load(photo); }

void saveHistory(const std::vector<EditSettings>& steps, const QUrl& photo) { HistoryStore::save(steps, photo); }

// The transfer function of a clip's track is not read yet: every clip opens as Rec.709.
LogProfile suggestedProfile(const QUrl&) { return LogProfile::none; }

}  // namespace k58::library_calls
