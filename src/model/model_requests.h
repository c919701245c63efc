#pragma once
// The model's request counts, apart from its class, for a reader of core_calls::requests.
#include <string>

namespace k58 {

// How often the model asked the render side and its neighbours for work, and with what.
// The entry points count themselves, so tests and the self-test can check what a change
// set off without rendering anything.
struct ModelRequests {
    int render = 0;
    int zoomRender = 0;
    int redecode = 0;
    int lookThumbs = 0;
    double lookThumbsDelay = -1;
    int palette = 0;
    double paletteDelay = -1;
    int layerMasks = 0;
    int volumeRender = 0;
    int stripThumbs = 0;
    int refreshDisplay = 0;
    int snapshotThumbs = 0;
    int fullBase = 0;
    int videoFrame = 0;
    int sessionSaves = 0;
    std::string lastAutoSnapshot;  // "Before " and the change's name
};

}  // namespace k58
