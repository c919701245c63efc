#pragma once
// The slider-drag monitor shared by every slider of the window: whether one is being
// dragged (background work that would stutter the drag waits for the release, and the
// preview takes the engine's quicker interactive path meanwhile). Throttles wait on its
// hold; models listen to it for the drag's end.
#include "platform/throttle.h"

namespace k58 {

class SliderHover {
public:
    static SliderHover& shared();

    bool dragging() const { return hold_.held(); }
    void beginDrag() { hold_.press(); }
    // Ends a drag in progress and tells the hold's listeners; does nothing without a drag.
    void endDrag() { hold_.release(); }
    Hold& hold() { return hold_; }

private:
    Hold hold_;
};

}  // namespace k58
