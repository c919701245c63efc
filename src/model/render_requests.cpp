// The model's requests to the render side and to neighbouring features. Each entry counts
// itself in requests(); the features that own the work (preview and zoom renders, decodes,
// thumbnails, the palette, masks of mask layers, snapshots, playback,
// the library session) fill in its body.
#include "model/model_state.h"

#include <cmath>

namespace k58 {


}  // namespace k58
