/*
 * Works out the pills and menu rows from the variant names and the current index, and carries out
 * the chosen action on the LookBuilder. Building the rows leaves the builder alone;
 * runVariantAction and toggleSideBySide are what change it.
 */
#include "ui/lab/variant_switcher_rules.h"

#include "looks/look_builder.h"

namespace k58 {

std::vector<VariantPill> variantPills(const std::vector<std::string>& names, int current) {
    std::vector<VariantPill> pills;
    // Names A and B with current 1 give pill 1 the name "B", the current mark and the help
    // "Variant B". A current index outside the list marks no pill.
    for (int i = 0; i < int(names.size()); ++i)
        pills.push_back({i, names[std::size_t(i)], i == current, "Variant " + names[std::size_t(i)]});
    return pills;
}

std::vector<VariantMenuItem> variantMenu(const std::vector<std::string>& names, int current) {
    const bool several = names.size() >= 2;
    // An index outside the list gives an empty name instead of reading past the end.
    const std::string name = current >= 0 && current < int(names.size()) ? names[std::size_t(current)] : "";
    return {
        {VariantAction::newCopy, "New Variant from This One"},
        {VariantAction::newEmpty, "New Empty Variant"},
        {VariantAction::separator, ""},
        {VariantAction::blend, "Blend the Variants on a Pad", several},
        {VariantAction::separator, ""},
        {VariantAction::remove, "Remove Variant " + name, several, true},
    };
}

void runVariantAction(LookBuilder& lab, VariantAction action) {
    switch (action) {
        case VariantAction::newCopy: lab.addVariant(true); break;
        case VariantAction::newEmpty: lab.addVariant(false); break;
        case VariantAction::blend: lab.makeMix(); break;
        // Removes whichever variant is current when the action runs, not one remembered from when
        // the menu was built.
        case VariantAction::remove: lab.removeVariant(lab.variant()); break;
        case VariantAction::separator: break;
    }
}

bool showsSideBySideToggle(int variants) { return variants >= 2; }

const char* sideBySideHelp(bool on) { return on ? "One variant at a time" : "The variants side by side on the photo"; }

void toggleSideBySide(LookBuilder& lab) {
    const bool on = !lab.sideBySide();
    // The mode first: the flag's change then starts the one render the new stage needs.
    if (on && lab.mode() != LookBuilder::Mode::photo) lab.setMode(LookBuilder::Mode::photo);
    lab.setSideBySide(on);
}

}  // namespace k58
