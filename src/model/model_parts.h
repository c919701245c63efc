#pragma once
// The model's working parts that views never read: the throttles that space out its
// background work and the jobs that supersede each other. Held behind AppModel's private
// pointer, so only the model's own files see (and recompile for) them.
#include "model/app_model.h"
#include "model/model_parts.h"
#include "model/preview_renderer.h"
#include "platform/throttle.h"

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace k58 {

struct AppModel::Parts {
    explicit Parts(AppModel& model);
    ~Parts();

    Throttle commit;      // the debounced commit after the last edit
    Throttle toast;       // the toast's end
    Throttle hover;       // a look tile's hover preview
    Throttle lookThumbs;  // the look tiles on the open photo
    Throttle palette;     // the photo's hue families
    Throttle redecode;    // the raw proxy developed anew with the edit's decode options
    Throttle prefetch;    // the neighbours' decodes after a step
    Throttle snapshotThumbs;  // snapshot pictures asked for during a drag, made after it

    PreviewRenderer preview;
    JobLine zoomLine, seekLine;

    NewestJob lookThumbRun, paletteRun, redecodeRun, prefetchRun;

    // What the pending redecode develops, fixed when it was asked for.
    struct Redecode {
        QUrl url;
        DecodeKey key;
        LoadToken token;
        double time = 0;
    };
    std::optional<Redecode> redecodeWanted;
    int redecodesRunning = 0;
    // The first step of the prefetch the throttle starts.
    std::function<void()> prefetchStart;

    // The strip's and the grid's thumbnail pump (thumb_pump.cpp).
    struct ThumbPump {
        std::vector<QUrl> queue;  // the wishes, newest last
        UrlSet wanted;            // queued or being made
        std::vector<QUrl> order;  // the stored thumbnails, oldest first
        int workers = 0;
        int generation = 0;  // raised by a reset: older workers publish nothing
        // Raised for a photo when a newer picture of it was stored or asked for, so a worker
        // still making an older one publishes nothing; a photo asked for again while its
        // worker runs is queued anew when that one ends.
        std::map<QUrl, std::uint64_t> tickets;
        std::set<QUrl> again;
    };
    ThumbPump thumbs;

    int dragListener = 0;
};

}  // namespace k58
