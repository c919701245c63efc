#pragma once
// What views read of what marks the core's photo list: the strip thumbnails, the unreadable and
// the edited, each row X(name, setter, type) as the photos section of the core's table has it
// (the photos themselves: core_calls_photos.h; the writes: core_calls_photo_list_set.h).
#include <QMetaObject>

#include <filesystem>
#include <functional>
#include <vector>

#include "library/photo_item.h"
#include "model/core_calls_photo_list_rows.h"
#include "model/feature_calls.h"
#include "model/model_row_fwd.h"
#include "model/model_types.h"

class QObject;

namespace k58::core_calls {

K58_CORE_READS_PHOTO_MARKS(K58_CORE_CALL_DECLARE_GET)

// Whether writing `file` would replace a photo of the library (ModelState::isLibraryPhoto).
bool isLibraryPhoto(const ModelState& model, const std::filesystem::path& file, const std::vector<QUrl>& sources = {});
// Runs `then` with a photo's address each time its strip thumbnail is stored, while `context`
// lives (ModelState::thumbnailChanged).
QMetaObject::Connection onThumbnailChanged(ModelState& model, QObject* context, std::function<void(const QUrl&)> then);

}  // namespace k58::core_calls
