// The generated setters of the projects' state.
#include "model/projects_model.h"
#include "model/projects_calls.h"

#include "model/model_state.h"
#include "model/model_row.h"

#include "projects/shared_project.h"

namespace k58 {

#define K58_PROJECTS_SETTER(...) K58_ROW_SETTER(ProjectsModel, __VA_ARGS__)
K58_PROJECTS_ROWS(K58_PROJECTS_SETTER)
#undef K58_PROJECTS_SETTER

namespace projects_calls {

bool hasShots(const ModelState& model) {
    const auto& list = model.projectsModel().shotList();
    return list && !list->shots.empty();
}
void stepShot(ModelState& model, int step) { model.projectsModel().stepShot(step); }
bool shotListOpen(const ModelState& model) { return model.projectsModel().shotList().has_value(); }
void setShotList(ModelState& model, std::optional<ShotList> list) { model.projectsModel().setShotList(std::move(list)); }
bool projectBusy(const ModelState& model) { return model.projectsModel().projectProgress().has_value(); }
std::optional<double> projectProgress(const ModelState& model) { return model.projectsModel().projectProgress(); }
void cancelCreateProject(ModelState& model) { model.projectsModel().cancelCreateProject(); }
std::size_t projectChangeCount(const ModelState& model) { return model.projectsModel().projectChanges().size(); }
ModelRow projectRow() { return ProjectsProp::project; }
ModelRow projectChangesRow() { return ProjectsProp::projectChanges; }
void setProjectProgress(ModelState& model, std::optional<double> progress) {
    model.projectsModel().setProjectProgress(progress);
}
ModelRow projectProgressRow() { return ProjectsProp::projectProgress; }
void requestOpenProject(ModelState& model, const std::filesystem::path& folder) {
    model.projectsModel().requestOpenProject(folder);
}
std::optional<std::string> projectName(const ModelState& model) {
    const auto& p = model.projectsModel().project();
    return p ? std::optional<std::string>(p->file().name) : std::nullopt;
}

void reopenLastProject(ModelState& model) { model.projectsModel().reopenLastProject(); }
const std::optional<ShotList>& shotList(const ModelState& model) { return model.projectsModel().shotList(); }
std::vector<std::filesystem::path> fileToShotList(ModelState& model, const std::vector<std::filesystem::path>& arrivals) {
    return model.projectsModel().fileToShotList(arrivals);
}
void markReshoot(ModelState& model, const Uuid& id, bool reshoot) { model.projectsModel().markReshoot(id, reshoot); }
void createProject(ModelState& model, const std::string& name, const std::filesystem::path& in, const std::string& me) {
    model.projectsModel().createProject(name, in, me);
}
std::shared_ptr<const SharedProject> project(const ModelState& model) { return model.projectsModel().project(); }
const std::vector<ProjectChange>& projectChanges(const ModelState& model) { return model.projectsModel().projectChanges(); }
const std::vector<ProjectComment>& projectComments(const ModelState& model) { return model.projectsModel().projectComments(); }
void syncProject(ModelState& model) { model.projectsModel().syncProject(); }
void takeChange(ModelState& model, const ProjectChange& change) { model.projectsModel().takeChange(change); }
void addProjectComment(ModelState& model, const std::string& text) { model.projectsModel().addProjectComment(text); }
void closeProject(ModelState& model) { model.projectsModel().closeProject(); }
void openProject(ModelState& model, const std::filesystem::path& folder) { model.projectsModel().openProject(folder); }
void setProject(ModelState& model, std::shared_ptr<const SharedProject> project) {
    model.projectsModel().setProject(std::move(project));
}
void setProjectChanges(ModelState& model, std::vector<ProjectChange> changes) {
    model.projectsModel().setProjectChanges(std::move(changes));
}
bool projectWorking(const ModelState& model) { return model.projectsModel().projectWorking(); }

}  // namespace projects_calls

}  // namespace k58

#include "moc_projects_model.cpp"  // here, so the target's shared meta-object unit skips this header
