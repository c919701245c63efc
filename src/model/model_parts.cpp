#include "model/model_parts.h"

#include "model/slider_hover.h"

namespace k58 {

namespace {

using Mode = Throttle::Mode;

}  // namespace

AppModel::Parts::Parts(AppModel& m)
    : commit(*m.scheduler_, commitDelay, Mode::postpone, [&m] { m.commit(); }),
      toast(*m.scheduler_, toastDuration, Mode::postpone, [&m] { m.setToast(std::nullopt); }),
      hover(*m.scheduler_, hoverShowDelay, Mode::postpone, [&m] { m.showHoveredLook(); }),
      lookThumbs(*m.scheduler_, Millis(0), Mode::whenReleased, [&m] { m.renderLookThumbs(); },
                 &SliderHover::shared().hold(), backgroundRest),
      palette(*m.scheduler_, Millis(0), Mode::whenReleased, [&m] { m.measurePalette(); },
              &SliderHover::shared().hold(), backgroundRest),
      snapshotThumbs(*m.scheduler_, Millis(0), Mode::whenReleased, [&m] { m.refreshSnapshotThumbs(); },
                     &SliderHover::shared().hold(), backgroundRest),
      searchTable(*m.scheduler_, Millis(0), Mode::whenReleased, [&m] { m.buildSearchTable(); },
                  &SliderHover::shared().hold(), backgroundRest),
      preview(m),
      redecoder(m),
      prefetcher(m),
      thumbs(m) {
    // Only the model made last hears of a drag's end (the window's; a test's older ones stay quiet).
    QPointer<AppModel> self(&m);
    dragListener = SliderHover::shared().hold().listen([self] {
        if (self && AppModel::current() == self) self->onDragEnded();
    });
}

AppModel::Parts::~Parts() { SliderHover::shared().hold().forget(dragListener); }

}  // namespace k58
