#pragma once
// One open shared project: a folder that a sync service keeps in step between a few people.
// Its layout:
//   project.json                     the project file, written by the owner
//   proxies/<photo id>.heic|.jpg|.json  the working copies of the photos (offline copies)
//   edits/<writer>/<photo id>.json   each person's edit of each photo (with its marks)
//   comments/<writer>.json           every comment a person wrote
//   people/<writer>.json             the name a person goes by, as shown to the others
// A writer is an installation's id (project_identity.h): two people who go by one name
// never write one file. Folders and files under a name instead are those of older versions,
// read as that person's. Each file has one owner, who alone writes it, whole (a new file
// renamed into place) and only when its bytes change; everybody reads everything. What arrives half-synced or
// damaged does not decode and is skipped until it does; a sync service's conflict copy of a
// file is read beside it. Nothing read from the folder becomes a path outside it: photo ids
// are checked, person folders come from the folder's own listing, and symbolic links in the
// folder are neither followed nor written through.
//
// Not thread-safe: one job at a time works on a project (ProjectSync runs them in a line).
// Reading remembers what each file held, by its stamp, so a pass over an unchanged folder
// reads no file again.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "projects/project_change.h"
#include "projects/project_records.h"

namespace k58 {

struct EditSettings;

class SharedProject {
public:
    // `writer` is my id; without one I write under my name as older versions did.
    SharedProject(std::filesystem::path folder, ProjectFile file, std::string me, std::string writer = {});
    ~SharedProject();
    SharedProject(const SharedProject&) = delete;
    SharedProject& operator=(const SharedProject&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    const ProjectFile& file() const { return file_; }
    void setFile(ProjectFile file);
    // My name as typed, and the key my files go by in "edits" and "comments": my id, else
    // the folder name of my name.
    const std::string& me() const { return me_; }
    std::string myKey() const { return writer_.empty() ? personFolderName(me_) : writer_; }
    // Folder names that older versions of mine wrote under (my name now and the names I went
    // by before): mine too, so never somebody else's changes.
    void setFormerNames(const std::vector<std::string>& folderNames);
    bool isMine(const std::string& key) const;
    bool isMine(const ProjectComment& comment) const;

    // Where new projects are suggested: "K-58 Projects" in the first sync folder of the
    // home folder that exists ("Nextcloud", "Dropbox", "Sync" for Syncthing); none without.
    static std::optional<std::filesystem::path> defaultLocation();

    // The project file of a folder. Throws QuillfernError "“FOLDER” isn't a K-58 project (or
    // it hasn't finished syncing)." when "project.json" is missing, unreadable or lacks a key.
    // A photo record whose id or original could lead outside the folder is left out with a
    // "K-58: " line; its sentence is added to `notices`.
    static ProjectFile load(const std::filesystem::path& folder, std::vector<std::string>* notices = nullptr);

    // A photo's id, the same on every machine whatever folder it is in: the first 10 bytes of
    // the SHA-256 of "NAME|SIZE" (size 0 when it can't be read), as 20 hexadecimal digits.
    static std::string photoID(const std::filesystem::path& photo);

    // The entries of a folder that are there to read, in the file system's order: hidden
    // entries (sync services' temporaries and placeholders, ours) and symbolic links left
    // out. Empty for a folder that is missing, unreadable or itself a link.
    static std::vector<std::filesystem::path> listing(const std::filesystem::path& folder);

    // Writes "project.json" (making the folder). Throws QuillfernError.
    void saveFile() const;

    // The keys of the other people who have published edits, in listing order.
    std::vector<std::string> people() const;
    // The name a key goes by: the name a writer gave ("Someone" until it has arrived), or
    // the folder name itself for a folder named by a name.
    std::string personName(const std::string& key);
    // Writes my name under "people" when it is not what is there. Throws QuillfernError.
    void announce();

    // Everybody's comments, oldest first (a stable sort: equal dates keep the files' order),
    // each with the key of the file it came from. A conflict copy's comments join its
    // file's; a comment in two files counts once, as the writers' own files, then the older
    // versions' files, then the copies have it.
    std::vector<ProjectComment> comments();

    // Adds the comment to my comments file, or replaces the one with its id. Comments of
    // conflict copies of my file are taken in, so none is lost; a file of mine that does not
    // read is set aside as "NAME (damaged)" first. `lock`, when given, is a store path whose
    // lock serialises this with other processes of mine. Throws QuillfernError.
    void addComment(const ProjectComment& comment, const std::filesystem::path& lock = {});

    // Copies the working copies of photos whose original is missing here into the offline
    // copies folder, under their offline ids, so the library shows them from there. Never
    // replaces a file and never reports a failure: what can't be copied now is tried again
    // at the next opening. Returns how many photos gained a copy.
    int installProxies(const std::filesystem::path& offlineCopies) const;

    // Writes my edit of the photo when its bytes differ from what is published; true when
    // written. Failures are logged, and tried again at the next publish.
    bool publish(const PublishedEdit& edit, const ProjectPhoto& photo);

    // The other people's edits that are new to me and differ from mine, newest first (a
    // stable sort). Theirs replaces mine only where it holds something: a default recipe
    // never replaces a real one, nor default marks real ones; a change holding nothing else
    // is not offered. `seen` maps a change id to the date of their file when I last took or
    // ignored it; a file no more than half a second later than that is seen. A conflict copy
    // of an edit file is offered beside the file, also in my own folder (another machine of
    // mine), unless it holds the same edit.
    // `seenEdits`, when given, holds the edits taken or ignored in this run by change id: a
    // file within that half second that holds another edit than the one seen is new all the
    // same (a second edit saved at once after the first).
    // My edit of a photo; marks none when I don't keep marks (they are then not compared).
    using MyEdit = std::function<PublishedEdit(const ProjectPhoto&)>;
    using SeenDates = std::map<std::string, double>;
    using SeenEdits = std::map<std::string, PublishedEdit>;
    std::vector<ProjectChange> changes(const MyEdit& mine, const SeenDates& seen, const SeenEdits* seenEdits = nullptr);

    // Whether a change (its settings filled in) is seen under these dates and edits.
    static bool isSeen(const ProjectChange& change, const SeenDates& seen, const SeenEdits* seenEdits = nullptr);

    // The photo of the project whose original is the given file (same-file test).
    std::optional<ProjectPhoto> photoFor(const std::filesystem::path& file) const;

private:
    struct Cache;
    std::filesystem::path folder_;
    ProjectFile file_;
    std::string me_;
    std::string writer_;
    std::vector<std::string> former_;
    std::unique_ptr<Cache> cache_;
};

}  // namespace k58
