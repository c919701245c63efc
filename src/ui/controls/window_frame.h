#pragma once
// The rules of the main window's frame that need no widget: the inspector's tabs and their
// change marks, the column edges' drag arithmetic, column widths laid out in the window,
// and the dial bank's banks.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/model_types.h"

namespace k58 {

class ModelState;

// The inspector's tab switch: Looks and Edit both show the Adjust panel.
enum class InspectorTab : std::uint8_t { adjust, film, colour, masks };
std::string_view rawValue(InspectorTab tab);  // "Adjust", "Film", "Colour", "Masks"
std::optional<InspectorTab> inspectorTabFromRaw(std::string_view raw);
InspectorTab inspectorTab(PanelTab tab);
PanelTab panelTab(InspectorTab tab);
// Whether the tab's title carries the change mark " •".
bool tabMarked(const ModelState& model, InspectorTab tab);

// A column edge's width during a drag: start ± the horizontal translation, within the range.
double edgeDragWidth(double start, double translation, double lower, double upper, bool columnOnLeft);

// The widths the side columns get in a window: as stored, but together never so wide that
// the photo is left less than `minPhoto` (a damaged or hand-edited width of 10000 still
// leaves a usable window).
struct ColumnWidths {
    int look = 0;
    int right = 0;
};
ColumnWidths layOutColumns(int windowWidth, double lookWidth, bool showLook, double rightWidth, bool showRight,
                           int minPhoto = 360);

// The dial bank: the bank names the switch offers, the fields of the chosen bank, and the
// name the switch highlights.
struct DialBankRules {
    static const std::vector<std::pair<std::string, std::vector<std::string>>>& banks();
    static std::vector<std::string> bankNames(const std::vector<std::string>& quickKeys);
    static std::vector<std::string> keys(const std::string& dialBank, const std::vector<std::string>& quickKeys);
    static std::string highlighted(const std::string& dialBank, const std::vector<std::string>& quickKeys);
    // The dial's title: the control's own, but "Protect skin" for skin.
    static std::string dialTitle(const std::string& key);
};

}  // namespace k58
