#pragma once
// The shoot overlay over the fitted photo: a retailer's crop and product box, a magazine
// cover's layout, the previous frame as a ghost, or the user's PNG. It takes no clicks.
#include <QDateTime>
#include <QImage>
#include <QString>

#include "ui/photo/overlays/photo_overlay.h"

class QMenu;

namespace k58 {

struct ShootOverlay;

// Draws the overlay into a view of `size` (points), as the overlay view does; the ghost and
// the user's picture given (null when there is none).
void paintShootOverlay(QPainter& p, QSizeF size, const ShootOverlay& overlay, const QImage& ghost, const QImage& custom);

class ShootOverlayView : public PhotoOverlay {
    Q_OBJECT
public:
    ShootOverlayView(ModelState& model, PhotoStage* stage);

protected:
    void paintEvent(QPaintEvent*) override;
    bool wanted() const override;

private:
    // The user's PNG, read again only when its path or modification time changes.
    const QImage& customImage();
    QString customPath_;
    QDateTime customTime_;
    QImage custom_;
};

// Fills a menu with the overlay's choices: the kinds (the retailer crops in a submenu), the
// ghost's difference switch and the strengths; each choice saves the overlay.
void fillOverlayMenu(QMenu* menu, ModelState& model);

}  // namespace k58
