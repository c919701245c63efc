#include "model/model_parts.h"
#include "model/render_model.h"
#include "model/edit_model.h"
#include "model/colour_model.h"
#include "model/snapshots_model.h"
#include "model/looks_model.h"
#include "model/search_model.h"

#include "model/slider_hover.h"

namespace k58 {

namespace {

using Mode = Throttle::Mode;

}  // namespace

ModelParts::ModelParts(ModelState& m)
    : commit(*m.scheduler_, EditModel::commitDelay, Mode::postpone, [&m] { m.editModel().commit(); }),
      toast(*m.scheduler_, ModelState::toastDuration, Mode::postpone, [&m] { m.setToast(std::nullopt); }),
      hover(*m.scheduler_, LooksModel::hoverShowDelay, Mode::postpone, [&m] { m.looksModel().showHoveredLook(); }),
      lookThumbs(*m.scheduler_, Millis(0), Mode::whenReleased, [&m] { m.looksModel().renderLookThumbs(); },
                 &SliderHover::shared().hold(), LooksModel::backgroundRest),
      palette(*m.scheduler_, Millis(0), Mode::whenReleased, [&m] { m.colourModel().measurePalette(); },
              &SliderHover::shared().hold(), LooksModel::backgroundRest),
      snapshotThumbs(*m.scheduler_, Millis(0), Mode::whenReleased, [&m] { m.snapshotsModel().refreshSnapshotThumbs(); },
                     &SliderHover::shared().hold(), LooksModel::backgroundRest),
      searchTable(*m.scheduler_, Millis(0), Mode::whenReleased, [&m] { m.searchModel().buildSearchTable(); },
                  &SliderHover::shared().hold(), LooksModel::backgroundRest),
      preview(m),
      redecoder(m),
      prefetcher(m),
      thumbs(m) {
    // Only the model made last hears of a drag's end (the window's; a test's older ones stay quiet).
    QPointer<ModelState> self(&m);
    dragListener = SliderHover::shared().hold().listen([self] {
        if (self && ModelState::current() == self) self->renderModel().onDragEnded();
    });
}

ModelParts::~ModelParts() { SliderHover::shared().hold().forget(dragListener); }

}  // namespace k58
