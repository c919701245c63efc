#pragma once

namespace k58 {

// A scroll-wheel event as the brush sizing reads it (from QWheelEvent in the photo view).
struct BrushScroll {
    double dx = 0;  // horizontal scrolling delta
    double dy = 0;  // vertical scrolling delta
    bool precise = false;   // pixel deltas from a trackpad, not wheel notches
    bool momentum = false;  // the scroll continues after the fingers left the pad
    bool inverted = false;  // the direction is inverted from the device ("natural" scrolling)
};

}  // namespace k58
