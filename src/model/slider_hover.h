#pragma once
// The slider-drag monitor shared by every slider of the window: whether one is being
// dragged (background work that would stutter the drag waits meanwhile), and the callback
// of the model that was made last, run when a drag ends.
#include <functional>

namespace k58 {

class SliderHover {
public:
    static SliderHover& shared();

    bool dragging() const { return dragging_; }
    void beginDrag() { dragging_ = true; }
    // Ends a drag in progress and runs onDragEnded; does nothing without a drag.
    void endDrag();

    std::function<void()> onDragEnded;

private:
    bool dragging_ = false;
};

}  // namespace k58
