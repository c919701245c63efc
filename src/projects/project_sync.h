#pragma once
// An open shared project kept in step: opened from its folder, synced on opening, every 8
// seconds and on closing (my edits published, the others' changes and everybody's comments
// collected), changes taken or ignored, comments posted and resolved. The window's model
// owns one and shows its state; this object does the work.
//
// Its state and operations belong to the main thread. The file work runs on the scheduler's
// workers, one job after another in the order asked (so two comments of mine never race for
// my comments file), and its results come back to the main thread; a sync asked for while
// one waits to start is that same sync. Closing or opening another project drops the
// results of work begun for the one before.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QUrl>

#include "platform/tasks.h"
#include "projects/project_change.h"
#include "projects/project_records.h"

namespace k58 {

class DefaultsStore;
class SharedProject;

// Where one person's machine keeps what a project reads and writes outside its folder.
struct ProjectPlaces {
    std::filesystem::path support;  // the support folder

    static ProjectPlaces standard();  // the process's support folder
    std::filesystem::path editFile(const QUrl& photo) const;       // as the edit store names it
    std::filesystem::path lastGoodFile(const QUrl& photo) const;
    std::filesystem::path offlineCopies() const;
    // The lock that keeps two processes of mine from writing my comments file at once.
    std::filesystem::path commentsLock(const std::filesystem::path& project) const;
    // This installation's id, under which it writes in every project (made once). Throws.
    std::string writer() const;
};

// My edit of a photo as the edit store holds it: the edit file, else (empty or damaged) its
// last good copy with a "K-58: " line, else the default edit.
EditSettings storedEdit(const ProjectPlaces& places, const QUrl& photo);

// The key of a project folder's seen dates in the defaults: "project.seen." and the first 6
// bytes of the SHA-256 of its path in hexadecimal; "project.seen." alone for none.
std::string projectSeenKey(const std::optional<std::filesystem::path>& folder);

// "Ann and Bob changed 3 photos (Studio › Project)" for the fresh changes; none without.
std::optional<std::string> changesToast(const std::vector<ProjectChange>& fresh);

class ProjectSync {
public:
    struct Hooks {
        // Ends the open photo's edit (commit, save) so the edit store holds it; before each sync.
        std::function<void()> endEdit;
        // Makes their change mine: where it takes the edit, the open photo's in one undoable
        // step, any other's saved to its edit file (with its thumbnail refreshed); where it
        // takes the marks, the photo's rating, flag, label and keywords.
        std::function<void(const QUrl& photo, const ProjectChange& change)> applyChange;
        // The photo's marks that travel with my edit; none where marks are not kept.
        std::function<std::optional<ProjectMarks>(const QUrl& photo)> marks;
        std::function<void(const std::string&)> toast;
        // The project, its changes, comments or people changed.
        std::function<void()> changed;
        // A project was opened: show its photos.
        std::function<void(const SharedProject&)> opened;
        // Whether the project sheet is up (a first change found then is not toasted).
        std::function<bool()> sheetShown;
        // A record of the folder that was left out, for the user to hear of.
        std::function<void(const std::string&)> notice;
    };

    static constexpr Millis interval{8000};
    // The folder names I went by before I renamed myself (a list of texts in the defaults):
    // what older versions of mine wrote under them is mine, not somebody else's.
    static constexpr const char* formerNamesKey = "project.formerNames";

    ProjectSync(Scheduler& scheduler, DefaultsStore& prefs, ProjectPlaces places, Hooks hooks);
    ~ProjectSync();
    ProjectSync(const ProjectSync&) = delete;
    ProjectSync& operator=(const ProjectSync&) = delete;

    // ---- State (main thread) ----
    std::shared_ptr<const SharedProject> project() const { return project_; }
    const std::vector<ProjectChange>& changes() const { return changes_; }   // newest first
    const std::vector<ProjectComment>& comments() const { return comments_; }  // oldest first
    const std::vector<std::string>& people() const { return people_; }       // the others' folder names
    // Whether work is running or waiting (a test or a quit waits for it).
    bool working() const;

    // ---- Operations (main thread) ----
    // Loads the folder's project (a failure is toasted and changes nothing), installs the
    // working copies of photos whose originals are missing here, remembers it under
    // "project.last", shows it, syncs and starts the timer. My name is "project.me", "Me"
    // (and stored) when unset.
    void open(const std::filesystem::path& folder);
    void sync();
    void take(const ProjectChange& change);
    void ignore(const ProjectChange& change);
    // Posts a comment on the open photo when it is a photo of the project and the text holds
    // more than spaces and tabs (it is kept as typed).
    void addComment(const std::string& text, const std::optional<QUrl>& current);
    // Flips the resolved mark of a comment of mine; others' comments are left alone.
    void resolve(const ProjectComment& comment);
    // Syncs a last time, stops the timer and forgets the project (it is not reopened at the
    // next start).
    void close();
    // At start: opens the project that was open when the program last ended, if any.
    void reopenLast();

    // The photo of the project that the open photo is, if any.
    std::optional<ProjectPhoto> currentPhoto(const std::optional<QUrl>& current) const;
    std::string seenKey() const;
    std::map<std::string, double> seenDates() const;
    void markSeen(const ProjectChange& change);

private:
    struct Line;
    struct Work;
    struct Pass;

    // `prepare` runs on the main thread when the job's turn comes and gives the worker's part
    // (or nothing to skip it), which gives what then runs on the main thread.
    void enqueue(std::function<std::function<std::function<void()>()>()> prepare);
    void queueSync(std::shared_ptr<Work> work, bool last);
    void apply(const Pass& pass);
    void armTimer();
    void tick(TaskHandle handle);

    Scheduler& scheduler_;
    DefaultsStore& prefs_;
    ProjectPlaces places_;
    Hooks hooks_;
    std::shared_ptr<Line> line_;
    std::shared_ptr<Work> work_;  // the open project's, with what its jobs remember
    std::shared_ptr<const SharedProject> project_;
    std::vector<ProjectChange> changes_;
    std::vector<ProjectComment> comments_;
    std::vector<std::string> people_;
    std::map<std::string, PublishedEdit> seenEdits_;
    TaskHandle timer_;
    bool syncWaiting_ = false;
};

}  // namespace k58
