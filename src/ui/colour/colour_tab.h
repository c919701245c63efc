#pragma once
// The inspector's Colour tab: the colour volume's place, the picker of the colour edit the
// tab works on (the whole photo or one mask layer), five sections (pins, hue curves,
// palette and harmony, layer looks, snapshots) and the reset of the whole tab.
#include <QWidget>

#include <string>

class QToolButton;

namespace k58 {

class ModelState;
class PanelSection;

class ColourTab : public QWidget {
    Q_OBJECT
public:
    ColourTab(ModelState& model, bool showsVolume, QWidget* parent = nullptr);
    PanelSection* section(const std::string& id) const;
    QWidget* targetPicker() const { return picker_; }
    QToolButton* targetMenu() const { return targetMenu_; }

private:
    ModelState& model_;
    QWidget* picker_ = nullptr;
    QToolButton* targetMenu_ = nullptr;
};

}  // namespace k58
