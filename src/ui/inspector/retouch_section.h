#pragma once
// The Edit tab's Retouch section: what a click on the photo does (Heal, Clone, Soften or
// Remove), the tool's button, the size and feather of new spots or of the selected spot, the
// selected spot's opacity, new source and removal, the dust view, and a line counting the
// edit's spots or removals with the gestures that work on the photo. It keeps no state: every
// control reads and writes the model.
#include <QString>

#include <optional>
#include <string>
#include <string_view>

#include "ui/controls/panel_section.h"

namespace k58 {

class ModelState;

namespace retouch_section {

enum Mode { heal = 0, clone = 1, soften = 2, remove = 3 };
// The picker's value: Remove while removing, else the selected spot's kind, else the kind of
// new spots.
int mode(const ModelState& model);
// Choosing a mode sets the kind of new spots and, as one undo step, of the selected spot;
// Remove enters the removal tool.
void chooseMode(ModelState& model, int mode);

// The Size and Feather sliders show the selected spot's value in percent, else the new-spot
// setting; a write sets both. The Opacity slider is the selected spot's alone.
double size(const ModelState& model);
void setSize(ModelState& model, double percent);
double feather(const ModelState& model);
void setFeather(ModelState& model, double percent);
std::optional<double> opacity(const ModelState& model);
void setOpacity(ModelState& model, double percent);

// Which panel shows under the tool row.
enum class Panel { none, heal, removal };
Panel panel(const ModelState& model);

// The tool button's face.
struct ToolFace {
    QString title;
    const char* symbol;
    QString help;
    bool active;  // the tool is on (else the button is the prominent one)
    // By the symbol's text: equal literals need not share an address.
    bool operator==(const ToolFace& o) const {
        return title == o.title && std::string_view(symbol ? symbol : "") == std::string_view(o.symbol ? o.symbol : "") &&
               help == o.help && active == o.active;
    }
};
ToolFace toolFace(const ModelState& model);

// Reset is offered while the edit holds spots or removals; it empties both in one undo step.
bool resetOffered(const ModelState& model);
void reset(ModelState& model);

QString spotHint(std::size_t count);
QString removalHint(std::size_t count);

// "1.5 %"; "50" (halves away from zero); "100 %".
std::string sizeText(double value);
std::string wholeText(double value);
std::string percentText(double value);

}  // namespace retouch_section

class RetouchSection : public PanelSection {
    Q_OBJECT
public:
    RetouchSection(ModelState& model, QWidget* parent = nullptr);
};

}  // namespace k58
