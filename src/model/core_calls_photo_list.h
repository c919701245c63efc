#pragma once
// What views read of what marks the core's photo list: the strip thumbnails, the unreadable and
// the edited, as the photos section of the core's table has them (the photos themselves:
// core_calls_photos.h; the writes: core_calls_photo_list_set.h). Declared by hand, not from the
// rows' list (core_calls_photo_list_rows.h); core_calls.cpp checks that the two agree.
#include <QMetaObject>

#include <filesystem>
#include <functional>
#include <vector>

#include "library/photo_item.h"
#include "model/model_row_fwd.h"
#include "model/model_types.h"

class QObject;

namespace k58::core_calls {

const UrlImageMap& stripThumbs(const ModelState& model);
const UrlTextMap& unreadable(const ModelState& model);
const UrlSet& editedURLs(const ModelState& model);

// Whether writing `file` would replace a photo of the library (ModelState::isLibraryPhoto).
bool isLibraryPhoto(const ModelState& model, const std::filesystem::path& file, const std::vector<QUrl>& sources = {});
// Runs `then` with a photo's address each time its strip thumbnail is stored, while `context`
// lives (ModelState::thumbnailChanged).
QMetaObject::Connection onThumbnailChanged(ModelState& model, QObject* context, std::function<void(const QUrl&)> then);

}  // namespace k58::core_calls
