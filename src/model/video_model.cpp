// The generated setters of the clip's state.
#include "model/video_model.h"

namespace k58 {

#define K58_VIDEO_SETTER(...) K58_ROW_SETTER(VideoModel, __VA_ARGS__)
K58_VIDEO_ROWS(K58_VIDEO_SETTER)
#undef K58_VIDEO_SETTER

}  // namespace k58

#include "moc_video_model.cpp"  // here, so the target's shared meta-object unit skips this header
