// The generated setters of the projects' state.
#include "model/projects_model.h"
#include "model/projects_calls.h"

#include "model/model_row_type.h"

#include "projects/shared_project.h"

namespace k58 {

// Defines the setters of the projects' observed state from its row table, then the free functions
// of projects_calls, which forward to the ProjectsModel of the given model. Callers of those
// functions need only forward declarations, so a change to the table doesn't recompile them. Most
// of the functions add no logic; the few that do turn an absent list, project or progress into a
// plain answer.
#define K58_PROJECTS_SETTER(...) K58_ROW_SETTER(ProjectsModel, __VA_ARGS__)
// The table applies the macro to its rows, and the wrapper adds the class name in front, so a row
// added to the table gets its setter here without further code.
K58_PROJECTS_ROWS(K58_PROJECTS_SETTER)
#undef K58_PROJECTS_SETTER

namespace projects_calls {

// An open list without shots gives false here but true from shotListOpen.
bool hasShots(const ModelState& model) {
    const auto& list = core_calls::projectsModel(model).shotList();
    return list && !list->shots.empty();
}
void stepShot(ModelState& model, int step) { core_calls::projectsModel(model).stepShot(step); }
bool shotListOpen(const ModelState& model) { return core_calls::projectsModel(model).shotList().has_value(); }
// Changes the observed state only; unlike ProjectsModel::storeList it doesn't call
// ShotListStore::save.
void setShotList(ModelState& model, std::optional<ShotList> list) { core_calls::projectsModel(model).setShotList(std::move(list)); }
// Tests whether there is a progress value, not its size: a job that has just begun, at 0.0, is
// busy.
bool projectBusy(const ModelState& model) { return core_calls::projectsModel(model).projectProgress().has_value(); }
std::optional<double> projectProgress(const ModelState& model) { return core_calls::projectsModel(model).projectProgress(); }
void cancelCreateProject(ModelState& model) { core_calls::projectsModel(model).cancelCreateProject(); }
std::size_t projectChangeCount(const ModelState& model) { return core_calls::projectsModel(model).projectChanges().size(); }
ModelRow projectRow() { return ProjectsProp::project; }
ModelRow projectChangesRow() { return ProjectsProp::projectChanges; }
// Any value makes createProject return at once, so whoever sets one here must set none when the
// work ends.
void setProjectProgress(ModelState& model, std::optional<double> progress) {
    core_calls::projectsModel(model).setProjectProgress(progress);
}
ModelRow projectProgressRow() { return ProjectsProp::projectProgress; }
void requestOpenProject(ModelState& model, const std::filesystem::path& folder) {
    core_calls::projectsModel(model).requestOpenProject(folder);
}
std::optional<std::string> projectName(const ModelState& model) {
    const auto& p = core_calls::projectsModel(model).project();
    return p ? std::optional<std::string>(p->file().name) : std::nullopt;
}

void reopenLastProject(ModelState& model) { core_calls::projectsModel(model).reopenLastProject(); }
// Refers to the model's own state: copy the list before calling anything that may replace it.
const std::optional<ShotList>& shotList(const ModelState& model) { return core_calls::projectsModel(model).shotList(); }
std::vector<std::filesystem::path> fileToShotList(ModelState& model, const std::vector<std::filesystem::path>& arrivals) {
    return core_calls::projectsModel(model).fileToShotList(arrivals);
}
void markReshoot(ModelState& model, const Uuid& id, bool reshoot) { core_calls::projectsModel(model).markReshoot(id, reshoot); }
void createProject(ModelState& model, const std::string& name, const std::filesystem::path& in, const std::string& me) {
    core_calls::projectsModel(model).createProject(name, in, me);
}
// The returned pointer shares ownership, so the project stays readable even if it is closed
// meanwhile.
std::shared_ptr<const SharedProject> project(const ModelState& model) { return core_calls::projectsModel(model).project(); }
const std::vector<ProjectChange>& projectChanges(const ModelState& model) { return core_calls::projectsModel(model).projectChanges(); }
const std::vector<ProjectComment>& projectComments(const ModelState& model) { return core_calls::projectsModel(model).projectComments(); }
void syncProject(ModelState& model) { core_calls::projectsModel(model).syncProject(); }
void takeChange(ModelState& model, const ProjectChange& change) { core_calls::projectsModel(model).takeChange(change); }
void addProjectComment(ModelState& model, const std::string& text) { core_calls::projectsModel(model).addProjectComment(text); }
void closeProject(ModelState& model) { core_calls::projectsModel(model).closeProject(); }
void openProject(ModelState& model, const std::filesystem::path& folder) { core_calls::projectsModel(model).openProject(folder); }
// Replaces only the observed copy. The sync isn't told, so syncProject and closeProject still act
// on the sync's own project, and the next mirror() overwrites this one.
void setProject(ModelState& model, std::shared_ptr<const SharedProject> project) {
    core_calls::projectsModel(model).setProject(std::move(project));
}
void setProjectChanges(ModelState& model, std::vector<ProjectChange> changes) {
    core_calls::projectsModel(model).setProjectChanges(std::move(changes));
}
// Wider than projectBusy: it is also true while the sync itself is working.
bool projectWorking(const ModelState& model) { return core_calls::projectsModel(model).projectWorking(); }

}  // namespace projects_calls

}  // namespace k58

#include "moc_projects_model.cpp"  // here, so the target's shared meta-object unit skips this header
