#pragma once
// The open photo's address, which most views and model sources read without the rest of the
// photo's source (core_calls_photo_source.h), so a call added there does not rebuild them.
#include <QUrl>

#include <optional>

#include "model/model_row_fwd.h"

namespace k58::core_calls {

// The open photo's address; none without a photo.
std::optional<QUrl> currentURL(const ModelState& model);

}  // namespace k58::core_calls
