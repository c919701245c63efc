/*
 * Wires the model's delayed and background work to the feature models: each throttle is bound to
 * the model's scheduler and, when it fires, calls back into the model it was built with. One
 * listener on the drag's hold ties them to the end of a drag.
 */
#include "model/model_parts.h"
#include "model/model_state.h"
#include "model/render_model.h"
#include "model/edit_model.h"
#include "model/colour_model.h"
#include "model/snapshots_calls.h"
#include "model/looks_model.h"
#include "model/search_model.h"

namespace k58 {

namespace {

using Mode = Throttle::Mode;

}  // namespace

// dragHold is declared last and so is still null while the throttles are built, which is why they
// take the hold from the model.
ModelParts::ModelParts(ModelState& m)
    : commit(m.scheduler(), EditModel::commitDelay, Mode::postpone, [&m] { m.editModel().commit(); }),
      toast(m.scheduler(), ModelState::toastDuration, Mode::postpone, [&m] { m.setToast(std::nullopt); }),
      hover(m.scheduler(), LooksModel::hoverShowDelay, Mode::postpone, [&m] { m.looksModel().showHoveredLook(); }),
      lookThumbs(m.scheduler(), Millis(0), Mode::whenReleased, [&m] { m.looksModel().renderLookThumbs(); },
                 m.dragHold().get(), ModelState::backgroundRest),
      palette(m.scheduler(), Millis(0), Mode::whenReleased, [&m] { m.colourModel().measurePalette(); },
              m.dragHold().get(), ModelState::backgroundRest),
      snapshotThumbs(m.scheduler(), Millis(0), Mode::whenReleased, [&m] { snapshots_calls::refreshSnapshotThumbs(m); },
                     m.dragHold().get(), ModelState::backgroundRest),
      searchTable(m.scheduler(), Millis(0), Mode::whenReleased, [&m] { m.searchModel().buildSearchTable(); },
                  m.dragHold().get(), ModelState::backgroundRest),
      preview(m),
      redecoder(m),
      prefetcher(m),
      thumbs(m) {
    dragHold = m.dragHold();
    dragListener = dragHold->listen([&m] { m.renderModel().onDragEnded(); });
}

// The hold is shared and may outlive the model, so the listener, which captures the model by
// reference, has to be taken off it here.
ModelParts::~ModelParts() { dragHold->forget(dragListener); }

}  // namespace k58
