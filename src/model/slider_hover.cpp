/*
 * Holds the window's one slider-drag monitor, built on the first call.
 */
#include "model/slider_hover.h"

namespace k58 {

SliderHover& SliderHover::shared() {
    static SliderHover hover;
    return hover;
}

}  // namespace k58
