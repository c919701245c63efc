#include "model/slider_hover.h"

namespace k58 {

SliderHover& SliderHover::shared() {
    static SliderHover hover;
    return hover;
}

void SliderHover::endDrag() {
    if (!dragging_) return;
    dragging_ = false;
    if (onDragEnded) onDragEnded();
}

}  // namespace k58
