#pragma once
// Taking edit sidecars found beside photos into the edit store, for photos that have no
// edit of their own: run off the window's thread whenever a list of photos is shown. The
// app model then marks the imported photos edited, redraws their thumbnails and reloads
// the open photo's edit when it was among them.
#include <stop_token>
#include <vector>

#include <QUrl>

namespace k58 {

// For each photo in order: skipped when it has an edit file (the stored edit wins) or its
// sidecar holds no edit; otherwise the sidecar's edit is saved through the edit store.
// Returns the photos that took an edit. Stops between photos once `stop` is requested.
std::vector<QUrl> importEditSidecars(const std::vector<QUrl>& photos, std::stop_token stop = {});

}  // namespace k58
