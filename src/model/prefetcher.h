#pragma once
// The photos beside the open one decoded (and rendered with their stored edit) in the
// background, `prefetchDelay` after a step, one at a time, so the next one shows at once. A
// newer step stops the prefetch under way. While a slider is held no neighbour is started
// (a raw's development beside the drag takes the cores its frames need): the prefetch goes
// on `backgroundRest` after the release. Owned by the model behind its private pointer.
#include "model/model_types.h"
#include "platform/throttle.h"

#include <functional>

namespace k58 {

class ModelState;

class Prefetcher {
public:
    explicit Prefetcher(ModelState& model);

    // The neighbours of the open photo in the direction of the last step, after the delay.
    void neighbours();

private:
    ModelState& model_;
    Throttle throttle_;
    NewestJob run_;
    std::function<void()> first_;  // the step of the prefetch the throttle starts next
};

}  // namespace k58
