#pragma once
// The sheets of selling looks and handing them to other software, registered with the
// window's presenter, and the panels their models ask the window for.
#include "ui/window/sheet_presenter.h"

namespace k58 {

void registerLookSheets(SheetPresenter& presenter, ModelState& model);

}  // namespace k58
