#pragma once
// The variant switcher's rows and menu from the Lab's variants, and what its side-by-side
// toggle does. Plain functions, so they are tested without a window.
#include <string>
#include <vector>

namespace k58 {

class LookBuilder;

struct VariantPill {
    int index = 0;
    std::string name;
    bool current = false;
    std::string help;  // "Variant B"
    friend bool operator==(const VariantPill&, const VariantPill&) = default;
};
std::vector<VariantPill> variantPills(const std::vector<std::string>& names, int current);

enum class VariantAction { newCopy, newEmpty, separator, blend, remove };
struct VariantMenuItem {
    VariantAction action;
    std::string title;  // empty for a separator
    bool enabled = true;
    bool destructive = false;
    friend bool operator==(const VariantMenuItem&, const VariantMenuItem&) = default;
};
// The "+" menu: the two new items always enabled (the model adds nothing at six), blending
// and removing only with two variants or more.
std::vector<VariantMenuItem> variantMenu(const std::vector<std::string>& names, int current);
// Runs one menu item on the model.
void runVariantAction(LookBuilder& lab, VariantAction action);

inline constexpr const char* variantMenuHelp =
    "Variants: other versions of the look to try things on, compare and blend. They're saved with it";
bool showsSideBySideToggle(int variants);
// The help describes what a click does.
const char* sideBySideHelp(bool on);
// Flips side by side; turning it on away from the photo brings the photo to the stage, with
// one render for both.
void toggleSideBySide(LookBuilder& lab);

}  // namespace k58
