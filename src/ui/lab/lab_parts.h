#pragma once
// The places in the Lab that views of their own fill: the variant switcher of the top bar,
// the dials bar and the variations, arrows and 100 % views of the stage, the inspectors,
// extras and history of the layers column, and the watcher of the window's keyboard. Each
// place asks here for its view; a view not yet built is an empty page.
#include <optional>

#include "platform/uuid.h"

class QWidget;

namespace k58 {

class ModelState;
class LookBuilder;

enum class LabPart {
    variantSwitcher,  // top bar, after the caption
    dialsBar,         // stage, along the bottom in every mode but the variations
    variationsGrid,   // stage, the variations mode
    arrowsView,       // stage, the arrows mode
    zoomedPhoto,      // stage, the photo at 100 %
    layerInspector,   // layers column, for the selected layer (`id`)
    groupInspector,   // layers column, for the selected group (`id`)
    extrasPanel,      // layers column, the Extras pane
    historyList,      // layers column, the History pane
    keyWatcher,       // behind the whole Lab: writes whether its window has the keyboard
};

// A new view for the place, owned by `parent`; never null.
QWidget* makeLabPart(LabPart part, ModelState& model, LookBuilder& builder, const std::optional<Uuid>& id,
                     QWidget* parent);
// Whether the place still holds an empty page.
bool labPartIsEmpty(const QWidget* view);

}  // namespace k58
