#pragma once
// How the retail tools see a photo: rendered with an edit and look, as the preview shows it,
// at most a long edge long. The engine gives it; tests and tools may give their own.
#include <functional>
#include <optional>
#include <stop_token>

#include "platform/image.h"

class QUrl;

namespace k58 {

struct EditSettings;
struct Look;

// The finished picture of the photo, none when stopped. Throws QuillfernError when the photo
// can't be read or rendered. Called from several threads at once.
using PhotoRender = std::function<std::optional<Image>(const QUrl& photo, const EditSettings& settings,
                                                       const Look* look, double longEdge, std::stop_token stop)>;

}  // namespace k58
