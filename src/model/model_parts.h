#pragma once
// The model's working parts that views never read: the throttles that space out its
// background work, the jobs that supersede each other and the controllers of its background
// renders and decodes. Held behind the model's private
// pointer, so only the model's own files see (and recompile for) them.
#include <memory>
#include <mutex>

#include "model/model_types.h"
#include "model/prefetcher.h"
#include "model/preview_renderer.h"
#include "model/redecoder.h"
#include "model/thumb_pump.h"
#include "platform/throttle.h"

namespace k58 {

class ModelState;

class CatalogueStore;

// The catalogue as background readers see it: cleared under the lock when the catalogue
// closes, so a read in progress ends first and none begins after.
struct CatalogueGate {
    std::mutex lock;
    CatalogueStore* store = nullptr;
};

struct ModelParts {
    explicit ModelParts(ModelState& model);
    ~ModelParts();

    Throttle commit;      // the debounced commit after the last edit
    Throttle toast;       // the toast's end
    Throttle hover;       // a look tile's hover preview
    Throttle lookThumbs;  // the look tiles on the open photo
    Throttle palette;     // the photo's hue families
    Throttle snapshotThumbs;  // snapshot pictures asked for during a drag, made after it
    Throttle searchTable;     // the whole library's search table, made ready after changes

    std::shared_ptr<CatalogueGate> catalogueGate = std::make_shared<CatalogueGate>();

    PreviewRenderer preview;
    Redecoder redecoder;    // the raw proxy developed anew with the edit's decode options
    Prefetcher prefetcher;  // the neighbours' decodes after a step
    ThumbPump thumbs;       // the strip's and the grid's thumbnails
    JobLine zoomLine, seekLine;

    NewestJob lookThumbRun, paletteRun;

    std::shared_ptr<Hold> dragHold;  // the model's, whose listener the parts forget at their end
    int dragListener = 0;
};

}  // namespace k58
