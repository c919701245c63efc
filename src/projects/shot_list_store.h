#pragma once
// The stored shot lists: one JSON file per list in "Shot lists" of the support folder, and
// the active list, reopened at start-up, remembered under "shotlist.active". Reading a CSV
// file of SKUs into shots lives here too.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "projects/shot_list.h"

namespace k58 {

class DefaultsStore;

struct ShotListStore {
    // Each takes the support folder (empty: the process's) and the defaults (none: the
    // process's), so two stores can stand side by side.

    // "Shot lists" in the support folder, made when missing (a failure is ignored).
    static std::filesystem::path directory(const std::filesystem::path& support = {});
    // The list's file: its name with "/" and ":" (and control characters) turned into "-", and
    // ".json"; a name too long for a file name is cut to the longest that fits.
    static std::filesystem::path file(std::string_view name, const std::filesystem::path& support = {});
    // Writes the list whole and makes it the active one (also when writing failed, which is
    // logged). A file of that name that does not read is set aside first, never replaced.
    // Pretty-printed, or compact when that text would be more than a list's file may have;
    // a list too large even so is not written (and logged), so its file keeps what it held.
    static void save(const ShotList& list, DefaultsStore* prefs = nullptr, const std::filesystem::path& support = {});
    // The size of the text `save` writes for the list.
    static std::size_t storedSize(const ShotList& list);
    // The most a list's file may have: what the store reads back (readLimit::store).
    static std::size_t fileLimit();
    // The most text a list may have when it is made from a CSV file: half the file limit, the
    // rest left for the frames filed to it.
    static std::size_t importBudget() { return fileLimit() / 2; }
    // None when the file is missing or does not read (the latter with a "K-58: " line).
    static std::optional<ShotList> load(std::string_view name, const std::filesystem::path& support = {});
    // The names of the stored lists (file names without ".json"), in code-point order.
    static std::vector<std::string> all(const std::filesystem::path& support = {});
    // `load` of the active list; a file there that does not read is also told to the window
    // (noticeDamage), since the list the user left open is then missing.
    static std::optional<ShotList> loadActive(DefaultsStore* prefs = nullptr, const std::filesystem::path& support = {});
    // Forgets the active list (its file stays).
    static void turnOff(DefaultsStore* prefs = nullptr);

    // ---- CSV ----
    // The rows of a CSV text: the delimiter (";", tab or ",") guessed from the first line,
    // fields in double quotes (a doubled quote is one), fields trimmed of spaces and tabs,
    // rows with no field left out.
    static std::vector<std::vector<std::string>> rows(std::string_view text);
    // One shot per product row and angle: columns found by the header's words (SKU, title,
    // colourway, angle), the angles split at ";", "|", "/" and ","; rows without angles take
    // `defaultAngles`, or one shot with no angle. Stops after `limit` + 1 shots, so that a
    // file that would make more than `limit` is told by the size and never made whole.
    static std::vector<Shot> shots(std::string_view csvText, const std::vector<std::string>& defaultAngles,
                                   std::size_t limit = ShotList::maxShots);
    // The text of a CSV file's bytes: UTF-8 or UTF-16 after a byte-order mark, else UTF-8
    // when the bytes are UTF-8, else the Windows Western code page that spreadsheets write
    // (Latin-1 with its printable characters in 0x80–0x9F).
    static std::string decodeText(std::string_view bytes);
};

// What importing a CSV file gives: the new list (none when nothing came of it) and the
// message to show.
struct ShotListImport {
    std::optional<ShotList> list;
    std::string message;
};
// Reads the file into a new list named `name`, or the file's name without its extension;
// its first shot current, the default naming, one frame per shot. Refused, saying why, when
// it would make more than ShotList::maxShots shots or more text than
// ShotListStore::importBudget.
ShotListImport importShotList(const std::filesystem::path& file, const std::string& name,
                              const std::vector<std::string>& angles);

namespace detail {
// For tests: another limit for ShotListStore::fileLimit (0 sets the store's own back).
void setShotListFileLimit(std::size_t bytes);
}  // namespace detail

// The angles typed in the shot-list sheet: split at ",", trimmed of spaces and tabs, empty
// ones left out.
std::vector<std::string> anglesFromField(std::string_view field);

}  // namespace k58
