#pragma once
// The records of a shared project folder: "project.json", the comments files, and the names
// that the people of a project and their photos go by in it. The folder arrives from other
// machines through a sync service, so everything read from it is outside input: records are
// read strictly and names are checked before they become paths.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/uuid.h"

namespace k58 {

// Whole seconds since 1970 (UTC): the dates of the records.
using ProjectTime = std::int64_t;
ProjectTime projectNow();

// "2024-05-01T09:30:00Z". Reading also takes an offset ("+02:00") in place of the "Z";
// none for anything else.
std::string projectDateText(ProjectTime time);
std::optional<ProjectTime> parseProjectDate(std::string_view text);

struct ProjectPhoto {
    std::string id;        // 20 lower-case hexadecimal digits
    std::string name;      // the photo's file name
    std::string original;  // the absolute path of the original on the owner's machine
    friend bool operator==(const ProjectPhoto&, const ProjectPhoto&) = default;
};

struct ProjectFile {
    std::string name;
    ProjectTime created = 0;
    std::string owner;
    std::vector<ProjectPhoto> photos;  // in the order the owner shared them
    friend bool operator==(const ProjectFile&, const ProjectFile&) = default;
};

struct ProjectComment {
    Uuid id;
    std::string photo;   // the id of the photo it is about
    std::string author;  // the name as typed
    std::string text;
    ProjectTime date = 0;
    bool resolved = false;
    // Not stored: whose file it was read from (the writer's key, see below); empty for a
    // comment not read from a project folder.
    std::string writer;
    // A new comment: a new id, written now, not resolved.
    static ProjectComment make(std::string photo, std::string author, std::string text);
    // The stored fields; where a comment was read from does not make it another comment.
    friend bool operator==(const ProjectComment& a, const ProjectComment& b) {
        return a.id == b.id && a.photo == b.photo && a.author == b.author && a.text == b.text && a.date == b.date &&
               a.resolved == b.resolved;
    }
};

// "project.json": pretty-printed with sorted keys.
std::string encodeProjectFile(const ProjectFile& file);
// Every key of the file and its photos is required; keys it does not know are ignored.
// None when anything is missing or of the wrong kind.
std::optional<ProjectFile> decodeProjectFile(std::string_view bytes);

// A comments file: one JSON array of comments, pretty-printed.
std::string encodeComments(const std::vector<ProjectComment>& comments);
// Strict, like the project file: one comment lacking a key fails the whole file.
std::optional<std::vector<ProjectComment>> decodeComments(std::string_view bytes);

// ---- Names ----

// The folder (and comments file) name of a person: the name as typed with every "/" and then
// every ":" turned into "-". Leading dots become "-" too, and an empty name is "-", so no
// name makes a hidden entry, or one that climbs out of "edits" ("..").
std::string personFolderName(std::string_view name);

// Whether text is a writer's id: exactly 32 lower-case hexadecimal digits. Each installation
// writes its files in a project under its id ("edits/ID/", "comments/ID.json"), so two
// people who go by one name never write one file; the name they typed is only shown.
// Folders and files of any other name are those an older version wrote under the name.
bool isWriterId(std::string_view text);

// Whether text is a photo id: exactly 20 lower-case hexadecimal digits. An id becomes part
// of file names in the folder, so nothing else is accepted.
bool isPhotoId(std::string_view text);

// Whether a photo record's original can stand for a file here: an absolute path without
// "." or ".." steps, empty steps or control characters, whose last step is the photo's name.
bool acceptableOriginal(std::string_view original, std::string_view name);

// Why a photo record is left out of a project ("its id ... is not a photo id"), or none
// for one that is fine.
std::optional<std::string> photoRecordProblem(const ProjectPhoto& photo);

// The file a sync service's conflict copy (or kept-both copy) of "a.json" stands beside, for
// every form the services write it in:
//   a.sync-conflict-20240501-093000-ABC.json   Syncthing
//   a (conflicted copy 2024-05-01 093000).json Nextcloud, ownCloud; "(X's conflicted copy …)" Dropbox
//   a (conflict).json, a (Conflict 2).json,    any bracketed note that says "conflict"
//   a (SFConflict x 2024-05-01-09-30-00).json  (Seafile and others)
//   a (1).json                                 a copy kept beside, numbered
//   a_conflict-20240501-093000.json            older ownCloud
//   a.json.conflict                            a marker after the extension
//   ID-LAPTOP.json                             OneDrive's machine name after a hyphen; only
//                                              after an id, since a name may hold a hyphen
// All give "a.json"; none for any other name (a hidden one included).
std::optional<std::string> conflictCopyOf(std::string_view fileName);

// Whether two photo paths name the same file: a path beginning "/private/var/",
// "/private/etc/" or "/private/tmp/" is compared without its first 8 characters.
bool sameFile(std::string_view a, std::string_view b);

}  // namespace k58
