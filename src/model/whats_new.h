#pragma once
// What's New: the sheet that shows a user coming from an earlier version what changed, once,
// and the changes it lists with what each one's "Show Me" puts on screen.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace k58 {

class DefaultsStore;
class ModelState;

// The user-defaults key and the mark that means the sheet has been seen.
inline constexpr const char* whatsNewSeenKey = "whatsnew.seen";
inline constexpr const char* whatsNewVersion = "0.5";

// What a launch that restores the session does about the sheet.
enum class WhatsNewAtLaunch {
    nothing,   // a support or test run, or already seen
    show,      // someone who used an earlier version and has not seen it
    markSeen,  // a first start: nothing is new to a new user, so it never comes up for them
};
// `supportRun`: QUILLFERN_SUPPORT is set; `seen`: the stored mark; `earlierSession`: an
// earlier run left its session (the library source or the open photo) in the defaults.
WhatsNewAtLaunch whatsNewAtLaunch(bool supportRun, const std::optional<std::string>& seen, bool earlierSession);

// Closing the sheet, however it closes, writes the mark.
void markWhatsNewSeen(DefaultsStore& defaults);

struct WhatsNewRow {
    const char* symbol;
    const char* heading;
    std::string text;
};
// The five tools this version adds, in the sheet's order.
const std::vector<WhatsNewRow>& whatsNewRows();
// Puts the window into the state that shows the change of that row (out of range: nothing).
void showWhatsNewChange(ModelState& model, std::size_t row);

}  // namespace k58
