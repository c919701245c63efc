// The generated setters of the projects' state.
#include "model/projects_model.h"

#include "projects/shared_project.h"

namespace k58 {

#define K58_PROJECTS_SETTER(...) K58_ROW_SETTER(ProjectsModel, __VA_ARGS__)
K58_PROJECTS_ROWS(K58_PROJECTS_SETTER)
#undef K58_PROJECTS_SETTER

}  // namespace k58

#include "moc_projects_model.cpp"  // here, so the target's shared meta-object unit skips this header
