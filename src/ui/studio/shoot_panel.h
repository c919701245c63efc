#pragma once
// The right-hand panel of the Shoot workspace: the live check of the open frame against the
// set's reference, the cameras and what each can do, the overlay, and, folded in "Set up",
// whatever is idle (the shot list, the check, the overlay) with the sets and what happens to
// new photos. A feature in use gets its own card; an idle one waits in "Set up".
#include <QScrollArea>

#include <functional>

class QVBoxLayout;

namespace k58 {

class GlassButton;
class ModelState;
struct MenuContext;

class ShootPanel : public QScrollArea {
    Q_OBJECT
public:
    ShootPanel(ModelState& model, std::function<MenuContext()> context, QWidget* parent = nullptr);
    // The panel's buttons by title, for the checks (none when not shown).
    GlassButton* button(const QString& title) const;
    // The top-level card titles, in order.
    QStringList cardTitles() const;

protected:
    void showEvent(QShowEvent*) override;

private:
    void rebuild();
    ModelState& model_;
    std::function<MenuContext()> context_;
    QWidget* page_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    bool writingStrength_ = false;
    bool stale_ = false;
};

}  // namespace k58
