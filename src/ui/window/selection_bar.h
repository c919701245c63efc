#pragma once
// The floating bar of actions on a multiple selection: the count, the merges, syncing the
// edit, the ghost mannequin, the consistency check, cutouts and export. It keeps no state;
// the centre shows it while two or more photos are selected and the strip is shown.
#include <QWidget>

#include <functional>

#include "ui/commands/window_menus.h"

class QLabel;

namespace k58 {

class GlassButton;
class MenuPill;

// "2 selected" and "Export 2".
QString selectedCountText(std::size_t selected);
QString exportSelectedText(std::size_t selected);

class SelectionBar : public QWidget {
    Q_OBJECT
public:
    SelectionBar(ModelState& model, std::function<MenuContext()> context, QWidget* parent = nullptr);
    QLabel* count() const { return count_; }
    MenuPill* merge() const { return merge_; }
    GlassButton* button(const QString& title) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();
    ModelState& model_;
    std::function<MenuContext()> context_;
    QLabel* count_;
    MenuPill* merge_;
    std::vector<GlassButton*> buttons_;
    GlassButton* export_;
};

}  // namespace k58
