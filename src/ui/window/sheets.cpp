#include "ui/window/sheets.h"

#include "ui/controls/save_look_sheet.h"

namespace k58 {

void registerSheets(SheetPresenter& presenter, AppModel& model) {
    using P = AppModel::Prop;
    presenter.registerSheet(P::savingLook, [&model](QWidget* parent) { return new SaveLookSheet(model, parent); });
}

}  // namespace k58
