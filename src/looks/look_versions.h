#pragma once
// The kept versions of a user look: its changelog, the rows of the versions sheet, a note
// rewritten, and an archived version brought back as a new one. Only the user's own looks
// (those with a folder) have versions; the archive itself is made by LookLibrary::save.
#include <string>
#include <string_view>
#include <vector>

#include "colour/look.h"
#include "looks/look_change.h"

namespace k58::LookLibrary {

// One row of a look's version list, newest first.
struct VersionInfo {
    std::string version;
    LookDate date{};
    std::string note;
    bool current = false;
    friend bool operator==(const VersionInfo&, const VersionInfo&) = default;
};

// Whether a version text may name a folder under "versions": whole numbers joined by single
// dots ("1.0", "1.10", "2"), at most 32 characters. A record's version is outside input (a
// look folder can come from someone else), so nothing else is ever made into a path.
bool isVersionText(std::string_view version);

// The look's changelog, oldest first: the stored one, or the one implicit entry of its
// version ("First version", dated at its creation) when none is stored. Empty for a look
// without a folder and for a record that is missing or does not read.
std::vector<LookChange> changelog(const Look& look);

// The changelog newest first, the entry of the look's current version marked.
std::vector<VersionInfo> versions(const Look& look);

// Gives the first entry of `version` a new note and writes the record back (an implicit
// entry becomes stored). Keys of the record this program does not know stay as they are.
// Does nothing for a look without a folder or a record that does not read. Throws
// QuillfernError when the record cannot be written.
void setNote(const Look& look, const std::string& version, const std::string& note);

// Brings the archived `version` back as a new version of the look (a save over it, so the
// state it replaces is archived and the version number still goes up). The archived record
// gives the film settings (else the look's own) and the recipe; a missing base table is no
// error. Throws QuillfernError: "Only your own looks have versions.", "There's no version V
// of NAME." for a version text that names no version folder, the cube reader's error, or
// the save's.
Look restore(const Look& look, const std::string& version);

// The sentence that says a restore went well: “NAME” is back to version V (saved as vN).
std::string restoredMessage(const std::string& name, const std::string& version, const std::string& savedAs);

}  // namespace k58::LookLibrary
