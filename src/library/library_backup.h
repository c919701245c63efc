#pragma once
// Daily library backups: dated copies of what the user made (the catalogue, presets, camera
// matches, import rules, every edit file and the user's looks) in "Backups" of the support
// folder, at most one a day, the newest 14 kept (and 3 made before restores). A file
// unchanged since the previous backup is a hard link to that backup's copy, so a day
// without changes costs directory entries, not data. A backup is an ordinary folder: its
// files copied back into the support folder by hand restore it too.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "library/date.h"

namespace k58 {

struct LibraryBackup {
    // One backup as the user sees it.
    struct Entry {
        std::filesystem::path url;  // the backup folder
        std::string name;           // its folder name
        std::int64_t photos = 0;    // catalogue records with a rating, a flag or keywords
        std::int64_t edits = 0;     // edit files directly in its "Edits" folder
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // The files and folders of the support folder a backup holds, in this order.
    // Every store that holds what a user made; caches (thumbnails, the search index, offline
    // copies) are left out, as they are made again.
    static constexpr std::array<const char*, 12> files{
        "Library.json",        "Presets.json",         "Export presets.json", "Camera matches.json",
        "Import rules.json",   "Lens profiles.json",   "Lab ingredients.json", "Lab proof sets.json",
        "People.json",         "Retailer presets.json", "Sets.json",          "Colourways.json"};
    static constexpr std::array<const char*, 3> folders{"Edits", "My Looks", "Shot lists"};
    static constexpr std::size_t keptDaily = 14;
    static constexpr std::size_t keptBeforeRestore = 3;

    // "Backups" in the support folder.
    static std::filesystem::path directory();
    // The day name of a date: "yyyy-MM-dd" in the computer's time zone.
    static std::string dayName(Date date);
    // The name of the backup made just before a restore: "before-restore yyyy-MM-dd HHmmss".
    static std::string beforeRestoreName(Date date);

    // Makes a backup named `name` (the day name of `now` when none) and returns its folder;
    // none when one of that name exists and `force` is off, when the support folder holds
    // none of `files` (there is no library yet), or when it could not be finished. Built
    // under a hidden work name and moved into place, so a listed backup is always whole;
    // a forced one replaces the old folder only once it is complete. Edit history files
    // are left out. Prunes old backups after each one it finishes. Never throws.
    // The catalogue's pending write should be flushed by the caller first.
    //
    // Every file is read before it is copied: one that does not read whole (a catalogue cut
    // short, an edit that is not JSON) is left out, so a damaged store never becomes a
    // backup; their names, relative to the support folder, go to `leftOut`, one "K-58: "
    // line names them and the window says so (noticeDamage).
    static std::optional<std::filesystem::path> daily(Date now, bool force = false,
                                                      const std::optional<std::string>& name = std::nullopt,
                                                      std::vector<std::string>* leftOut = nullptr);
    // The day's backup as the application makes it at launch: daily(now) with the log line
    // "K-58: backed up the library to PATH" when one was made.
    static std::optional<std::filesystem::path> launchBackup(Date now);
    // The window's one sentence for stores a backup left out.
    static std::string leftOutNotice(const std::vector<std::string>& leftOut);

    // The backups, newest name first (every "before-restore" one ahead of the day backups).
    // Counts are read once per backup and kept until its catalogue or "Edits" folder changes.
    static std::vector<Entry> list();
    // Removes day and other backups beyond the newest 14, and "before-restore" backups
    // beyond the newest 3; but never the newest backup whose catalogue reads whole, so
    // weeks on a damaged catalogue do not prune the last good one away.
    static void prune();

    // Puts a backup's files back into the support folder, after backing up the present state
    // as "before-restore …". Nothing present is deleted. An edit file changed since the
    // backup (newer than the backup's copy) is kept, as the photos edited since keep their
    // newer edits; every other file of the backup is written back, with the time it had.
    // Throws QuillfernError at the first file that cannot be read or written; what was
    // written before it stays restored.
    static void restore(const std::filesystem::path& backup);
};

}  // namespace k58
