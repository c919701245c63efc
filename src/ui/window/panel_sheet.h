#pragma once
// Pictures of the inspector's tabs with every section open, one PNG per tab (and of the Lab's
// inspectors and editors), for looking at the panels without clicking through them.
#include <functional>
#include <set>
#include <string>
#include <vector>

class QImage;
class QWidget;

namespace k58 {

class ModelState;

struct PanelSheet {
    // Every collapsible section of the Edit, Colour and Film tabs.
    static const std::set<std::string>& allSections();
    // The file of a tab: prefix + "-" + the tab's name in lower case + ".png".
    static std::string path(const std::string& prefix, const std::string& tab);
    // Renders Looks, Edit, Masks, Colour and Film at the inspector's width, dark, at scale 2,
    // and prints "panel sheet WxH -> path" or "panel sheet: <Tab> failed" for each; a file
    // that cannot be written counts as failed. Returns how many tabs failed (a tab not in this
    // build is reported but not counted).
    static int write(ModelState& model, const std::string& prefix);
    // A panel (taken over) laid out at a fixed width on the panel's ground and drawn at scale
    // 2 once `ready` holds (or a while has passed); null when it cannot be drawn.
    static QImage render(QWidget* panel, double width, const std::function<bool()>& ready = {});
    // Writes a picture as PNG; false when it cannot be written.
    static bool writePicture(const QImage& image, const std::string& path);
};

}  // namespace k58
