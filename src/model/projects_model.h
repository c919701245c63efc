#pragma once
// Shot lists and shared projects on the window's model: the open shot list (importing one
// from CSV, filing arriving frames to it, stepping through its shots) and the open shared
// project (making one, opening, syncing, taking or ignoring the others' changes, comments).
// Owned by the window's model (ModelState::projectsModel()); it keeps the shot list's and the
// project's state in its own table below and announces writes with `changed`, so views of
// projects include this and the core (model_state.h) and nothing of the other features.
#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "model/feature_rows.h"
#include "platform/uuid.h"
#include "projects/project_change.h"
#include "projects/shot_list.h"

class QUrl;

namespace k58 {

class ModelState;
class ProjectSync;
struct ProjectPhoto;
class SharedProject;
using SharedProjectRef = std::shared_ptr<const SharedProject>;

// The projects' state: X(name, setter, type, initial, kind, handler), as feature_rows.h reads
// it. The project's timer is its sync object's.
#define K58_PROJECTS_ROWS(X)                                                                     \
    X(projectProgress, setProjectProgress, std::optional<double>, std::nullopt, obs, no)        \
    X(shotList, setShotList, std::optional<ShotList>, std::nullopt, obs, no)                    \
    X(shotListImporting, setShotListImporting, bool, false, obs, no)                            \
    X(project, setProject, SharedProjectRef, nullptr, obs, no)                                  \
    X(projectChanges, setProjectChanges, std::vector<ProjectChange>, {}, obs, no)               \
    X(projectComments, setProjectComments, std::vector<ProjectComment>, {}, obs, no)            \
    X(projectPeople, setProjectPeople, std::vector<std::string>, {}, obs, no)

K58_FEATURE_STATE(ProjectsProp, ProjectsState, K58_PROJECTS_ROWS)

class ProjectsModel : public QObject {
    Q_OBJECT

public:
    K58_FEATURE_MODEL(Projects, K58_PROJECTS_ROWS)

    // ---- shot lists ----
    // Reads the CSV file off the window's thread into a new list (named `name`, or the file's
    // name without extension), which becomes the open one and is saved; the outcome is toasted.
    // shotListImporting is set meanwhile.
    void importShotList(const std::filesystem::path& file, const std::string& name,
                        const std::vector<std::string>& angles);
    // Drops the import under way: its list is not opened.
    void cancelShotListImport();
    // Files arriving frames to the open list (renamed by its template; slates switch the shot)
    // and saves it; where each file is now, one path per path given. Without a list the paths
    // come back as they are.
    std::vector<std::filesystem::path> fileToShotList(const std::vector<std::filesystem::path>& arrivals);
    void stepShot(int step);
    void setCurrentShot(const std::optional<Uuid>& id);
    void markReshoot(const Uuid& id, bool reshoot);
    // The stored lists' names; opening one makes it the open list.
    std::vector<std::string> savedShotLists() const;
    void openShotList(const std::string& name);
    // Closes the list and forgets it as the active one (its file stays).
    void turnOffShotList();
    void setShotNaming(const std::string& naming);
    void setFramesPerShot(int frames);
    // The codes read from a frame; the barcode reader unless a test gives its own.
    std::function<std::vector<std::string>(const std::filesystem::path&)> slateReader;

    // ---- shared projects ----
    // Shares the window's photos (the selection of two or more, else all; clips and virtual
    // copies left out) as "NAME.k58project" in `in`, off the window's thread with progress
    // in projectProgress; the project opens when it is made.
    void createProject(const std::string& name, const std::filesystem::path& in, const std::string& me);
    // Stops making the project between photos; what is written stays.
    void cancelCreateProject();
    void openProject(const std::filesystem::path& folder);
    // Opening from the window (its command, the command line, a drop): first asks my name
    // (namingForProject holds the folder meanwhile) when I have never given one, so the
    // others see who I am.
    void requestOpenProject(const std::filesystem::path& folder);
    // The name asked for is given: stored, and the waiting project opened. A blank name
    // changes nothing and keeps asking.
    void nameMeAndOpen(const std::string& name);
    void cancelNaming();
    // Whether I have given a name ("project.me" holds more than spaces).
    bool named() const;
    // At start: the project that was open when the program last ended opens again.
    void reopenLastProject();
    // Whether a folder is a project to open: named "….k58project", or holding a project file.
    static bool isProjectFolder(const std::filesystem::path& folder);
    void syncProject();
    void takeChange(const ProjectChange& change);
    void ignoreChange(const ProjectChange& change);
    void addProjectComment(const std::string& text);
    void resolveComment(const ProjectComment& comment);
    void closeProject();
    // The project photo the open photo is, if any.
    std::optional<ProjectPhoto> currentProjectPhoto() const;
    // My name in projects ("project.me", "Me" when unset); setting it reopens the project.
    std::string me() const;
    void setMe(const std::string& name);
    // The place last chosen for a new project, else the suggested sync folder.
    std::optional<std::filesystem::path> suggestedPlace() const;
    // Whether project work is running or waiting (tests and quitting wait for it).
    bool projectWorking() const;

Q_SIGNALS:
    // Every write of an observed row.
    void changed(ProjectsProp prop);

private:
    friend class ModelState;
    friend class AppModel;
    void mirror();
    void storeList(const ShotList& list);
    // Their marks made mine: one step of the library's undo history.
    void takeMarks(const QUrl& photo, const ProjectMarks& marks);

    ModelState& m_;
    std::unique_ptr<ProjectSync> sync_;
    std::uint64_t importRun_ = 0;
    std::shared_ptr<std::stop_source> createStop_;
    std::uint64_t createRun_ = 0;
    ProjectsState state_;
};

namespace core_calls {
// The core's ProjectsModel (ModelState::projectsModel), for a view that holds only the core.
ProjectsModel& projectsModel(const ModelState& model);
}  // namespace core_calls

}  // namespace k58
