#include "ui/lab/export_menu.h"

#include "looks/look_builder.h"

namespace k58 {

ExportMenu::ExportMenu(LookBuilder& builder, QWidget* parent) : QToolButton(parent), builder_(builder) {
    setText("Export");
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    connect(&builder_, &LookBuilder::changed, this, [this](LookBuilder::Change c) {
        if (c == LookBuilder::Change::stack) refresh();
    });
    refresh();
}

void ExportMenu::refresh() { setEnabled(!builder_.stack().layers.empty()); }

}  // namespace k58
