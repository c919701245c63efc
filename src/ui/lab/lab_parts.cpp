#include "ui/lab/lab_parts.h"

#include <QWidget>

#include "ui/lab/arrows_view.h"
#include "ui/lab/dials_bar.h"
#include "ui/lab/extras_panel.h"
#include "ui/lab/group_inspector.h"
#include "ui/lab/lab_history_list.h"
#include "ui/lab/lab_zoomed_photo.h"
#include "ui/lab/layer_inspector.h"
#include "ui/lab/variant_switcher.h"
#include "ui/lab/variations_grid.h"
#include "ui/lab/window_key_watcher.h"

namespace k58 {

namespace {

QWidget* emptyPage(LabPart part, QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName("lab-empty-part");
    page->setProperty("labPart", int(part));
    // The key watcher's place has nothing to show, so its page takes up no room.
    if (part == LabPart::keyWatcher) page->setFixedSize(0, 0);
    return page;
}

}  // namespace

QWidget* makeLabPart(LabPart part, ModelState& model, LookBuilder& builder, const std::optional<Uuid>& id,
                     QWidget* parent) {
    switch (part) {
        case LabPart::variantSwitcher: return new VariantSwitcher(builder, parent);
        case LabPart::dialsBar: return new DialsBar(builder, parent);
        case LabPart::variationsGrid: return new VariationsGrid(builder, parent);
        case LabPart::arrowsView: return new ArrowsView(builder, parent);
        case LabPart::zoomedPhoto: return new LabZoomedPhoto(builder, parent);
        case LabPart::layerInspector:
            // An inspector is bound to one id for its whole life, so without an id there is
            // nothing to build it on and the page is used.
            return id ? new LayerInspector(model, builder, *id, parent) : emptyPage(part, parent);
        case LabPart::groupInspector: return id ? new GroupInspector(builder, *id, parent) : emptyPage(part, parent);
        case LabPart::extrasPanel: return new ExtrasPanel(builder, parent);
        case LabPart::historyList: return new LabHistoryList(builder, parent);
        case LabPart::keyWatcher: return watchLabKey(builder, parent);
    }
    // Reached only by a value outside the enum; it keeps the result non-null.
    return emptyPage(part, parent);
}

// A null view counts as not empty.
bool labPartIsEmpty(const QWidget* view) { return view && view->objectName() == "lab-empty-part"; }

}  // namespace k58
