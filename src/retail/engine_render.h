#pragma once
// The retail tools' view of a photo through the engine: its file rendered with the edit and
// look as the preview shows it.
#include <memory>

#include "retail/photo_render.h"

namespace k58 {

class Engine;

// Engine::processed at most the long edge asked for (scaled down when the render comes out
// larger), or at full size for a long edge of 0 or infinity; the engine is shared with the
// window's previews, from any thread.
PhotoRender enginePhotoRender(std::shared_ptr<const Engine> engine);

}  // namespace k58
