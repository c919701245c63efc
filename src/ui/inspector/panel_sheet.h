#pragma once
// Pictures of the inspector's tabs with every section open, one PNG per tab, for looking at
// the panels without clicking through them.
#include <set>
#include <string>
#include <vector>

namespace k58 {

class AppModel;

struct PanelSheet {
    // Every collapsible section of the Edit, Colour and Film tabs.
    static const std::set<std::string>& allSections();
    // The file of a tab: prefix + "-" + the tab's name in lower case + ".png".
    static std::string path(const std::string& prefix, const std::string& tab);
    // Renders Looks, Edit, Masks, Colour and Film at the inspector's width, dark, at scale 2,
    // and prints "panel sheet WxH -> path" or "panel sheet: <Tab> failed" for each; a file
    // that cannot be written counts as failed. Returns how many tabs failed (a tab not in this
    // build is reported but not counted).
    static int write(AppModel& model, const std::string& prefix);
};

}  // namespace k58
