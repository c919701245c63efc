/*
 * Decides whether a launch shows the sheet, stores the mark that it was seen, and supplies its
 * rows with the action behind each one. The decision writes nothing itself; the mark
 * markWhatsNewSeen stores is what later turns the answer to nothing. Rows and actions are tied
 * only by position.
 */
#include "model/whats_new.h"

#include "model/core_calls_tab.h"
#include "model/workspaces.h"
#include "model/sheets_model.h"
#include "platform/defaults_store.h"

namespace k58 {

WhatsNewAtLaunch whatsNewAtLaunch(bool supportRun, const std::optional<std::string>& seen, bool earlierSession) {
    // An absent mark never equals the version. So "0.5" gives nothing, "0.4" gives show, and no
    // mark gives show or markSeen depending on earlierSession.
    if (supportRun || seen == whatsNewVersion) return WhatsNewAtLaunch::nothing;
    // Any other mark was left by an earlier version.
    if (seen || earlierSession) return WhatsNewAtLaunch::show;
    return WhatsNewAtLaunch::markSeen;
}

// Raising whatsNewVersion makes a mark stored here differ again, which brings the sheet back once
// more.
void markWhatsNewSeen(DefaultsStore& defaults) { defaults.set(whatsNewSeenKey, std::string(whatsNewVersion)); }

const std::vector<WhatsNewRow>& whatsNewRows() {
    // The tools of this version, by the names the menus give them on Linux.
    static const std::vector<WhatsNewRow> rows{
        {"camera", "Shoot tethered",
         "File \u203A Camera on a Cable\u2026 or the Shoot workspace: each frame appears as you take it, filed by day "
         "under Tethered in your import folder, with your import rules applied."},
        {"film.stack", "Grade a clip",
         "Open a clip, choose its log format (Film \u203A Footage), then any look. Trim it on the timeline and export "
         "ProRes, HEVC or H.264."},
        {"shippingbox", "Look packs",
         "Look \u203A Make a Look Pack\u2026: your looks as LUTs for editors and cameras, Lightroom profiles, a read-me "
         "and promo pictures, in one folder."},
        {"printer", "Print and proof",
         "File \u203A Print\u2026 (Ctrl+P) lays photos out on a page for your printer; Photo \u203A Soft Proof for Print "
         "shows them through its profile first."},
        {"bag", "For studios",
         "Studio \u203A Export for Retailers\u2026 sizes and names photos to each shop's rules; a shot list renames "
         "frames as you shoot; Share as Project\u2026 lets a team work on one shoot."},
    };
    // Built on the first call and kept for the rest of the run, so the reference stays valid.
    return rows;
}

// The case numbers are indexes into whatsNewRows(): reordering or inserting a row there means
// changing them here too. Rows 2 and 4 only raise a sheet and leave the workspace as it is.
void showWhatsNewChange(ModelState& m, std::size_t row) {
    switch (row) {
        case 0: setWorkspace(m, Workspace::shoot); return;
        case 1:
            setWorkspace(m, Workspace::edit);
            core_calls::setTab(m, PanelTab::film);
            return;
        case 2: core_calls::sheetsModel(m).setShowingPackSheet(true); return;
        case 3: setWorkspace(m, Workspace::output); return;
        case 4: core_calls::sheetsModel(m).setShowingRetail(true); return;
        default: return;
    }
}

}  // namespace k58
