#include "model/whats_new.h"

#include "model/model_state.h"
#include "platform/defaults_store.h"

namespace k58 {

WhatsNewAtLaunch whatsNewAtLaunch(bool supportRun, const std::optional<std::string>& seen, bool earlierSession) {
    if (supportRun || seen == whatsNewVersion) return WhatsNewAtLaunch::nothing;
    // Any other mark was left by an earlier version.
    if (seen || earlierSession) return WhatsNewAtLaunch::show;
    return WhatsNewAtLaunch::markSeen;
}

void markWhatsNewSeen(DefaultsStore& defaults) { defaults.set(whatsNewSeenKey, std::string(whatsNewVersion)); }

const std::vector<WhatsNewRow>& whatsNewRows() {
    // The keys as the menus show them on Linux, and the system's own appearance by the name
    // View › Appearance gives it.
    static const std::vector<WhatsNewRow> rows{
        {"sidebar.left", "The look on the left",
         "The look on the photo, its strength, where it goes and every look in one list. Adjustments are on the "
         "right, in sections that open independently, several at a time."},
        {"dial.medium", "Four layouts",
         "View \u203A Standard, Dials, Spread or Compact (Ctrl+Alt+1\u20134). Dials puts large controls under the "
         "photo; Spread shows two columns of adjustments; Compact keeps everything in one column with two tabs."},
        {"cube.transparent", "Colour space in 3-D",
         "At the top of the Colour tab, and large beside the photo with one click (V)."},
        {"circle.lefthalf.filled", "Light and dark",
         "View \u203A Appearance: match the system, or keep K-58 light or dark. Scopes and the colour space stay "
         "dark, so colours are judged the same way."},
        {"ruler", "Rulers",
         "Every slider is a ruler with a needle that follows your pointer: drag sideways anywhere on it (Alt for "
         "fine steps), double-click to reset, click the number to type one."},
    };
    return rows;
}

void showWhatsNewChange(ModelState& m, std::size_t row) {
    switch (row) {
        case 0:
            m.setLayout(WindowLayout::standard);
            m.setShowLookColumn(true);
            return;
        case 1: m.setLayout(WindowLayout::dials); return;
        case 2:
            m.setTab(PanelTab::colour);
            m.setVolumeExpanded(true);
            return;
        case 3: m.setAppearance(m.appearance() == Appearance::light ? Appearance::dark : Appearance::light); return;
        case 4: m.setTab(PanelTab::edit); return;
        default: return;
    }
}

}  // namespace k58
