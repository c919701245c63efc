#pragma once
// The model's calls into the library below it (photo histories, clip facts), in one place.
#include <vector>

#include <QUrl>

#include "edit/edit_settings.h"

namespace k58::library_calls {

// The photo's stored edit steps, oldest first.
std::vector<EditSettings> loadHistory(const QUrl& photo);
// Stores the newest steps of the photo's history beside its edit.
void saveHistory(const std::vector<EditSettings>& steps, const QUrl& photo);
// The log profile a clip was shot in, from its track's transfer function.
LogProfile suggestedProfile(const QUrl& clip);

}  // namespace k58::library_calls
