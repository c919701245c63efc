/*
 * A glass button that owns one menu and pops it up just under itself, refilled from the model at
 * each opening, so its entries are never older than the click.
 */
#include "ui/studio/overlay_menu_button.h"

#include "ui/controls/icons.h"
#include "ui/photo/overlays/shoot_overlay_view.h"
#include "ui/controls/theme.h"

#include <QMenu>

namespace k58 {

OverlayMenuButton::OverlayMenuButton(ModelState& model, QWidget* parent)
    : GlassButton(QStringLiteral("Overlay"), ButtonLook::glass, parent), model_(model) {
    setObjectName("overlayMenu");
    setIcon(symbolIcon("square.dashed", Theme::fg()));
    setToolTip(QStringLiteral("A guide over the photo while shooting: a retailer's crop, a magazine cover, the previous "
                              "frame or your own PNG"));
    auto* menu = new QMenu(this);
    connect(menu, &QMenu::aboutToShow, menu, [this, menu] {
        // Drops the entries of the last opening, which would otherwise stay above the fresh ones.
        menu->clear();
        fillOverlayMenu(menu, model_);
    });
    connect(this, &QAbstractButton::clicked, this, [this, menu] { menu->popup(mapToGlobal(QPoint(0, height()))); });
}

}  // namespace k58
