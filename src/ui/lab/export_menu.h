#pragma once
// The Lab's Export button: a menu that writes the look as it is now as a colour table, a
// Lightroom profile and preset or versions for log footage, or hands it to the look-pack
// sheet. Disabled while the look has no layers.
#include <QToolButton>

#include <string>
#include <vector>

#include "edit/enums.h"

namespace k58 {

class LookBuilder;

// One item of the menu; an empty title is a divider, `sub` a submenu's items.
struct ExportItem {
    std::string title;
    std::vector<LogProfile> logs;  // for log footage: the encodings written
    bool cube = false, lightroom = false, pack = false;
    // False while this build cannot write that kind: shown, and disabled.
    bool built = true;
    std::vector<ExportItem> sub;
};
// The menu, top to bottom.
std::vector<ExportItem> exportMenuItems();

class ExportMenu : public QToolButton {
    Q_OBJECT
public:
    explicit ExportMenu(LookBuilder& builder, QWidget* parent = nullptr);

private:
    void refresh();
    LookBuilder& builder_;
};

}  // namespace k58
