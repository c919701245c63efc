#include "model/library_calls.h"

namespace k58::library_calls {

// The history file comes with the library's edit history.
std::vector<EditSettings> loadHistory(const QUrl&) { return {}; }
void saveHistory(const std::vector<EditSettings>&, const QUrl&) {}

// The transfer function of a clip's track is not read yet: every clip opens as Rec.709.
LogProfile suggestedProfile(const QUrl&) { return LogProfile::none; }

}  // namespace k58::library_calls
