/*
 * Holds the arithmetic and lookup rules of the window frame, apart from any widget. Tabs are
 * translated between the panel's set and the inspector's smaller one, and dragged or stored column
 * widths are limited to what fits. The dial bank functions share one fixed table, in front of
 * which a "Quick" bank built from the user's keys can appear.
 */
#include "ui/controls/window_frame.h"

#include "model/core_calls_flags.h"
#include "ui/controls/quick_control.h"

#include <algorithm>
#include <cmath>

namespace k58 {

std::string_view rawValue(InspectorTab tab) {
    // Indexed by the enum's value, so the names must stay in the order adjust, film, colour,
    // masks.
    static constexpr std::array<std::string_view, 4> raw{"Adjust", "Film", "Colour", "Masks"};
    return raw[std::size_t(tab)];
}

// Compares exactly, including case: "Film" gives the film tab, while "film" gives none.
std::optional<InspectorTab> inspectorTabFromRaw(std::string_view raw) {
    for (int i = 0; i < 4; ++i)
        if (rawValue(InspectorTab(i)) == raw) return InspectorTab(i);
    return std::nullopt;
}

InspectorTab inspectorTab(PanelTab tab) {
    switch (tab) {
        case PanelTab::looks:
        case PanelTab::edit: return InspectorTab::adjust;
        case PanelTab::masks: return InspectorTab::masks;
        case PanelTab::colour: return InspectorTab::colour;
        case PanelTab::film: return InspectorTab::film;
    }
    return InspectorTab::adjust;
}

// Not a full inverse of inspectorTab(): looks maps to adjust, and adjust maps back to edit.
PanelTab panelTab(InspectorTab tab) {
    switch (tab) {
        case InspectorTab::adjust: return PanelTab::edit;
        case InspectorTab::film: return PanelTab::film;
        case InspectorTab::colour: return PanelTab::colour;
        case InspectorTab::masks: return PanelTab::masks;
    }
    return PanelTab::edit;
}

bool tabMarked(const ModelState& model, InspectorTab tab) {
    switch (tab) {
        case InspectorTab::adjust:
            // One changed section that belongs to the Adjust panel is enough; changes in other
            // sections do not mark this tab.
            for (const auto& id : core_calls::changedSections(model))
                if (core_calls::adjustSectionKeys().count(id)) return true;
            return false;
        case InspectorTab::film: return core_calls::filmIsOn(model);
        case InspectorTab::colour: return !core_calls::menuFlags(model).colourIsDefault;
        case InspectorTab::masks: return false;
    }
    return false;
}

double edgeDragWidth(double start, double t, double lower, double upper, bool columnOnLeft) {
    // Dragging right widens a column on the left and narrows one on the right. With a right column
    // at 320, a move of 50 gives 270, which a lower limit of 300 raises to 300.
    double w = columnOnLeft ? start + t : start - t;
    if (w <= lower) return lower;
    if (w > upper) return upper;
    return w;
}

ColumnWidths layOutColumns(int windowWidth, double lookWidth, bool showLook, double rightWidth, bool showRight,
                           int minPhoto) {
    double look = showLook ? std::max(0.0, lookWidth) : 0;
    double right = showRight ? std::max(0.0, rightWidth) : 0;
    double room = std::max(0, windowWidth - minPhoto);
    // Both columns shrink by the same factor, keeping their proportions. In a window of 1000 with
    // 360 kept for the photo, room is 640; widths of 300 and 500 are scaled by 0.8 to 240 and 400.
    // The test for a sum above 0 avoids dividing by zero.
    if (look + right > room && look + right > 0) {
        double scale = room / (look + right);
        look *= scale;
        right *= scale;
    }
    // Rounding down keeps the two whole numbers from adding up to more than the room.
    return {int(std::floor(look)), int(std::floor(right))};
}

const std::vector<std::pair<std::string, std::vector<std::string>>>& DialBankRules::banks() {
    // Light must stay first: keys() falls back to the front entry, while highlighted() falls back
    // to the name "Light".
    static const std::vector<std::pair<std::string, std::vector<std::string>>> list{
        {"Light", {"exposure", "contrast", "highlights", "shadows", "whites", "blacks"}},
        {"Colour", {"temp", "tint", "vibrance", "saturation"}},
        {"Presence", {"texture", "clarity", "dehaze", "sharpening", "noiseReduction"}},
        {"Look", {"strength", "warmth", "fade", "skin"}},
        {"Film", {"stockAmount", "filmExposure", "push", "density", "colorSeparation", "edgeEffect"}},
        {"Grain", {"grain", "grainSize", "grainSoftness", "halation", "halationSize", "bloom"}},
        {"Print", {"printerRed", "printerGreen", "printerBlue", "toningAmount", "paperTone", "vignette"}},
    };
    return list;
}

std::vector<std::string> DialBankRules::bankNames(const std::vector<std::string>& quickKeys) {
    std::vector<std::string> out;
    // "Quick" is offered only when at least one of the user's keys names a known control.
    if (std::any_of(quickKeys.begin(), quickKeys.end(), [](const std::string& k) { return QuickControl::find(k); }))
        out.push_back("Quick");
    for (const auto& [name, keys] : banks()) out.push_back(name);
    return out;
}

std::vector<std::string> DialBankRules::keys(const std::string& dialBank, const std::vector<std::string>& quickKeys) {
    if (dialBank == "Quick") {
        std::vector<std::string> out;
        // Unknown keys are dropped and the user's order is kept.
        for (const auto& k : quickKeys)
            if (QuickControl::find(k)) out.push_back(k);
        return out;
    }
    for (const auto& [name, keys] : banks())
        if (name == dialBank) return keys;
    return banks().front().second;
}

std::string DialBankRules::highlighted(const std::string& dialBank, const std::vector<std::string>& quickKeys) {
    auto names = bankNames(quickKeys);
    return std::find(names.begin(), names.end(), dialBank) != names.end() ? dialBank : "Light";
}

std::string DialBankRules::dialTitle(const std::string& key) {
    if (key == "skin") return "Protect skin";
    // A key without a control is shown as it is.
    const QuickControl* c = QuickControl::find(key);
    return c ? c->title : key;
}

}  // namespace k58
