#pragma once
// What the other features and views ask of the projects and the shot list, without the projects
// model's table: an edit to that state then recompiles only the projects' own files and the
// views that show them.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/model_row_fwd.h"
#include "platform/uuid.h"

namespace k58 {
struct ProjectChange;
struct ProjectComment;
class SharedProject;
struct ShotList;
}  // namespace k58

namespace k58::projects_calls {

// Whether a shot list with at least one shot is open.
bool hasShots(const ModelState& model);
void reopenLastProject(ModelState& model);
void stepShot(ModelState& model, int step);
// Whether a shot list is open, with shots or none.
bool shotListOpen(const ModelState& model);
void setShotList(ModelState& model, std::optional<ShotList> list);
// Whether a project is being made or opened, and how far it is, 0...1.
bool projectBusy(const ModelState& model);
std::optional<double> projectProgress(const ModelState& model);
void setProjectProgress(ModelState& model, std::optional<double> progress);
void cancelCreateProject(ModelState& model);
void requestOpenProject(ModelState& model, const std::filesystem::path& folder);
// The open project's file name.
std::optional<std::string> projectName(const ModelState& model);
// How many of the open project's changes wait to be shared.
std::size_t projectChangeCount(const ModelState& model);
ModelRow projectRow();
ModelRow projectChangesRow();
ModelRow projectProgressRow();
const std::optional<ShotList>& shotList(const ModelState& model);
// Files arrivals under the open shot list's names (ProjectsModel::fileToShotList).
std::vector<std::filesystem::path> fileToShotList(ModelState& model, const std::vector<std::filesystem::path>& arrivals);
void markReshoot(ModelState& model, const Uuid& id, bool reshoot);
void createProject(ModelState& model, const std::string& name, const std::filesystem::path& in, const std::string& me);
// The open project, none when no project is open.
std::shared_ptr<const SharedProject> project(const ModelState& model);
const std::vector<ProjectChange>& projectChanges(const ModelState& model);
const std::vector<ProjectComment>& projectComments(const ModelState& model);
void syncProject(ModelState& model);
void takeChange(ModelState& model, const ProjectChange& change);
void addProjectComment(ModelState& model, const std::string& text);
void closeProject(ModelState& model);
void openProject(ModelState& model, const std::filesystem::path& folder);
// Stand the project and its waiting changes in, as a sync would.
void setProject(ModelState& model, std::shared_ptr<const SharedProject> project);
void setProjectChanges(ModelState& model, std::vector<ProjectChange> changes);
// Whether project work is running or waiting.
bool projectWorking(const ModelState& model);

}  // namespace k58::projects_calls
