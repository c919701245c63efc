#include "model/library_calls.h"

#include "library/history_store.h"
#include "platform/file_url.h"
#include "video/video_track.h"

namespace k58::library_calls {

std::vector<EditSettings> loadHistory(const QUrl& photo) { return HistoryStore::load(photo); }

void saveHistory(const std::vector<EditSettings>& steps, const QUrl& photo) { HistoryStore::save(steps, photo); }

// What the camera wrote in the clip's track about its transfer function.
LogProfile suggestedProfile(const QUrl& clip) {
    if (!clip.isLocalFile()) return LogProfile::none;
    return VideoClip::suggestedProfile(pathOfUrl(clip));
}

}  // namespace k58::library_calls
