#pragma once
// The right-hand panel of the output workspace: a header line saying which photos the
// routes act on and five cards of every way a photo leaves the program (export and the
// saved export presets, retailers and cutouts, the client, other applications, sharing).
// It keeps no state; a route is shown disabled only while its own rule says so.
#include <QScrollArea>

#include <functional>

#include "ui/commands/window_menus.h"

class QLabel;
class QVBoxLayout;

namespace k58 {

class GlassButton;

// "This photo, or all 40 in the strip", or "3 selected photos".
QString outputHeaderText(std::size_t photos, std::size_t selected);
// "Export 3 photos with “Web”".
QString presetRunHelp(std::size_t targets, const std::string& preset);

class OutputPanel : public QScrollArea {
    Q_OBJECT
public:
    OutputPanel(ModelState& model, std::function<MenuContext()> context, QWidget* parent = nullptr);
    QLabel* headerLine() const { return header_; }
    GlassButton* button(const QString& title) const;
    // The Run buttons of the preset rows, in preset order.
    const std::vector<GlassButton*>& runButtons() const { return runs_; }

protected:
    void showEvent(QShowEvent*) override;

private:
    void refresh();
    void rebuildPresets();
    ModelState& model_;
    std::function<MenuContext()> context_;
    QLabel* header_;
    QWidget* presetRows_;
    QWidget* projectRow_;
    QVBoxLayout* presetColumn_;
    std::vector<std::pair<GlassButton*, std::function<bool(const MenuContext&)>>> buttons_;
    std::vector<GlassButton*> runs_;
};

}  // namespace k58
