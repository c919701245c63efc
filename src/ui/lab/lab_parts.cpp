#include "ui/lab/lab_parts.h"

#include <QWidget>

namespace k58 {

namespace {

QWidget* emptyPage(LabPart part, QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName("lab-empty-part");
    page->setProperty("labPart", int(part));
    if (part == LabPart::keyWatcher) page->setFixedSize(0, 0);
    return page;
}

}  // namespace

QWidget* makeLabPart(LabPart part, AppModel& model, LookBuilder& builder, const std::optional<Uuid>& id,
                     QWidget* parent) {
    (void)model;
    (void)builder;
    (void)id;
    switch (part) {
        case LabPart::variantSwitcher: return emptyPage(part, parent);
        case LabPart::dialsBar: return emptyPage(part, parent);
        case LabPart::variationsGrid: return emptyPage(part, parent);
        case LabPart::arrowsView: return emptyPage(part, parent);
        case LabPart::zoomedPhoto: return emptyPage(part, parent);
        case LabPart::layerInspector: return emptyPage(part, parent);
        case LabPart::groupInspector: return emptyPage(part, parent);
        case LabPart::extrasPanel: return emptyPage(part, parent);
        case LabPart::historyList: return emptyPage(part, parent);
        case LabPart::keyWatcher: return emptyPage(part, parent);
    }
    return emptyPage(part, parent);
}

bool labPartIsEmpty(const QWidget* view) { return view && view->objectName() == "lab-empty-part"; }

}  // namespace k58
