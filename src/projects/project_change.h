#pragma once
// An edit of a project photo that another person published, differs from mine and is new to
// me: offered to take or to keep mine. Never stored.
#include <string>

#include "edit/edit_settings.h"
#include "projects/project_records.h"

namespace k58 {

struct ProjectChange {
    std::string person;  // their folder name under "edits"
    ProjectPhoto photo;
    EditSettings settings;  // their edit of the photo
    double date = 0;        // their edit file's modification time, seconds since 1970

    // person + "/" + photo id: also the key of its seen date.
    std::string id() const { return person + "/" + photo.id; }
    friend bool operator==(const ProjectChange&, const ProjectChange&) = default;
};

}  // namespace k58
