#pragma once
// The sheets of the main window that this build has, registered with its presenter. Each
// is built anew with the model on every presentation.
#include "ui/window/sheet_presenter.h"

namespace k58 {

void registerSheets(SheetPresenter& presenter, ModelState& model);

}  // namespace k58
